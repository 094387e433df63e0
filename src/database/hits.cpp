#include "database/hits.h"

HitsInfo Hits_E(GlobalsStruct&, ConfigStruct&, const PageDescriptor&) { return HitsInfo(); }

void ExpireDatabaseData_E(GlobalsStruct&, ConfigStruct&) {}

// Stand-ins until the hit database is built.
void InitializeDatabase_E(GlobalsStruct&, ConfigStruct&) {}

void CreateAllDatabases_E(GlobalsStruct&, ConfigStruct&) {}

void MarkHits_E(GlobalsStruct&, ConfigStruct&, LogEntry&, bool) {}
