// Expiry of old data: subtracting the hits dated before a cutoff from the
// segments, and pruning the subitem trees of the items left without hits.
#ifndef QUORVEL_DATABASE_EXPIRY_H
#define QUORVEL_DATABASE_EXPIRY_H

#include <ctime>

#include "database/hit_query.h"

struct GlobalsStruct;
struct ConfigStruct;

// Removes every hit dated before local midnight expire_database_data days
// ago (a whole number from 1 up) from the connected database: each entry
// whose date/time item is a finest-level date before that midnight is
// subtracted from itself and from every ancestor date in the same
// combination of the other fields; then the subitem trees are pruned of
// items without hits and the whole database is written (WriteDatabase_E).
// Every cross-reference group must hold the date/time field. After an error
// nothing is committed (the connected writer stages every file until
// WriteDatabase_E commits); subtractMode is off again when it returns.
void ExpireDatabaseData_E(GlobalsStruct& gs, ConfigStruct& cs);
// The expiry cutoff for a run at now: local midnight at the start of the
// day days before now, as local wall-clock seconds in UTC arithmetic (the
// scale DateTimeItemToTime gives item times in).
long ExpiryCutoff(time_t now, long days);
// The subtraction of ExpireDatabaseData_E for a given cutoff: every entry
// dated before it is subtracted from itself and its ancestor dates, and all
// segments are written with the entries that fell to zero dropped. The
// subitem trees and the items are left as they are.
void SubtractExpiredHits_E(GlobalsStruct& gs, ConfigStruct& cs, long cutoff);
// Prunes every field's subitem tree of the subtrees that have no hits.
void EliminateUnusedSubitems_E(GlobalsStruct& gs, ConfigStruct& cs);
// Prunes, below item, the children whose subtrees have no hits under query
// (field is limited to each child in turn; query keeps the last such limit).
void EliminateUnusedSubitemsRecursive_E(GlobalsStruct& gs, ConfigStruct& cs, HitQuery& query, long field,
                                        unsigned long item);

#endif
