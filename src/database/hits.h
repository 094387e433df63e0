// Hit accounting (setting up the database record, creating the segments and
// accounting one log entry), hit queries for a page, and expiry of old data.
#ifndef QUORVEL_DATABASE_HITS_H
#define QUORVEL_DATABASE_HITS_H

#include "database/database.h"

struct GlobalsStruct;
struct ConfigStruct;
class PageDescriptor;
class LogEntry;

// ---- Hit accounting (hit_accounting.cpp)

// One-time set-up of the DatabaseInfo.
void InitializeDatabase_E(GlobalsStruct& gs, ConfigStruct& cs);
// Creates the segment objects of every cross-reference group, once.
void CreateAllDatabases_E(GlobalsStruct& gs, ConfigStruct& cs);
// Accounts one accepted log entry (adding false: items only, no hit).
void MarkHits_E(GlobalsStruct& gs, ConfigStruct& cs, LogEntry& entry, bool adding);

// ---- Hit queries and the read cache (hits.cpp)

// Hits and bytes of the items the page selects, under the DatabaseInfo's lock.
HitsInfo Hits_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page);

// ---- Expiry and pruning (expiry.cpp)

// Removes the data dated before the expiry day of expire_database_data.
void ExpireDatabaseData_E(GlobalsStruct& gs, ConfigStruct& cs);

#endif
