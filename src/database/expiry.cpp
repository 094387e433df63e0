#include "database/hits.h"

void ExpireDatabaseData_E(GlobalsStruct&, ConfigStruct&) {}
