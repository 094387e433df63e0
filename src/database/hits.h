// Hit accounting (setting up the database record, creating the segments and
// accounting one log entry), hit queries for a page, and expiry of old data.
#ifndef QUORVEL_DATABASE_HITS_H
#define QUORVEL_DATABASE_HITS_H

#include <ctime>
#include <vector>

#include "database/database.h"
#include "database/hit_query.h"

struct GlobalsStruct;
struct ConfigStruct;
class LogEntry;

// ---- Hit accounting (hit_accounting.cpp)

// One-time set-up of the DatabaseInfo.
void InitializeDatabase_E(GlobalsStruct& gs, ConfigStruct& cs);
// Creates the segment objects of every cross-reference group, once.
void CreateAllDatabases_E(GlobalsStruct& gs, ConfigStruct& cs);
// Accounts one accepted log entry (adding false: items only, no hit).
void MarkHits_E(GlobalsStruct& gs, ConfigStruct& cs, LogEntry& entry, bool adding);
// Makes the additions MarkHits_E has collected and not yet made: before the
// segments are written, and before anything subtracts from them.
void FlushMarkedHits_E(GlobalsStruct& gs, ConfigStruct& cs);

// ---- Hit queries and the read cache (hits.cpp)
//
// A query answers how many hits and bytes fall inside its limits: the
// first cross-reference group that holds every limited field is chosen, each
// of its fields' limits is expanded into the items that carry the counts (the
// items themselves, or for a leaves-only field the leaves below them), and the
// entries of every combination are summed. Keys are read through a read cache
// of two generations per group (memory-only tables in the DatabaseInfo): a key
// read again stays in the new generation, the rest is dropped two swaps later.
// The cache is off while subtractMode is set or database_read_cache_size is 0,
// and is emptied whenever a segment's contents change (segmentChanges).

// Hits and bytes of the items the query selects, under the DatabaseInfo's lock.
HitsInfo Hits_E(GlobalsStruct& gs, ConfigStruct& cs, const HitQuery& query);
// The same query without taking the lock. (0, 0) when no group holds every
// limited field; after an error, the totals of the combinations read before it.
HitsInfo Hits2_E(GlobalsStruct& gs, ConfigStruct& cs, const HitQuery& query);
// Hits and bytes of one key of a group (one item per group field), through the
// read cache; (0, 0) when the group's segment holds no such key.
HitsInfo GetHitsWithGroup_E(GlobalsStruct& gs, ConfigStruct& cs, unsigned long group, const DBId& key);
// Appends the items that carry item's counts: item itself, or for a
// leaves-only field its true leaves.
void GetTrueDBLeavesBelow_E(GlobalsStruct& gs, ConfigStruct& cs, std::vector<unsigned long>& list, long field,
                            unsigned long item);
// Appends the bottom-level descendants of item, depth first in child-list
// order; item itself when it has no children. A child list that leads back to
// an item above it is an internal error.
void GetTrueLeavesBelow_E(GlobalsStruct& gs, ConfigStruct& cs, std::vector<unsigned long>& list, long field,
                          unsigned long item);
// "" for the database fields built on the page, date/time and host log
// fields; link for every other field.
sstring LeafLink(GlobalsStruct& gs, ConfigStruct& cs, long field, const sstring& link);
// Deletes both read-cache generations of every group and their arrays.
void CleanupReadCaches(DatabaseInfo& info);

// ---- Expiry and pruning (expiry.cpp)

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
// scale DateTimeToTimeT_E gives item times in).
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
