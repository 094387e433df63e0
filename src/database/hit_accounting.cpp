#include "database/hits.h"

void InitializeDatabase_E(GlobalsStruct&, ConfigStruct&) {}

void CreateAllDatabases_E(GlobalsStruct&, ConfigStruct&) {}

void MarkHits_E(GlobalsStruct&, ConfigStruct&, LogEntry&, bool) {}
