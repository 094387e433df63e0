// Hit accounting queries, and expiry of old data.
#ifndef QUORVEL_DATABASE_HITS_H
#define QUORVEL_DATABASE_HITS_H

#include "database/database.h"

struct GlobalsStruct;
struct ConfigStruct;
class PageDescriptor;

class LogEntry;

// One-time set-up of the DatabaseInfo.
void InitializeDatabase_E(GlobalsStruct& gs, ConfigStruct& cs);
// Creates the segment objects of every cross-reference group, once.
void CreateAllDatabases_E(GlobalsStruct& gs, ConfigStruct& cs);
// Accounts one accepted log entry (adding false: items only, no hit).
void MarkHits_E(GlobalsStruct& gs, ConfigStruct& cs, LogEntry& entry, bool adding);

// Hits and bytes of the items the page selects, under the DatabaseInfo's lock.
HitsInfo Hits_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page);
// Removes the data dated before the expiry day of expire_database_data.
void ExpireDatabaseData_E(GlobalsStruct& gs, ConfigStruct& cs);

#endif
