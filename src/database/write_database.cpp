/*
 * Defines both database entry points with empty bodies, so calling them changes nothing.
 */
#include "database/write_database.h"

void ConnectToDatabase_E(GlobalsStruct&, ConfigStruct&) {}

void WriteDatabase_E(GlobalsStruct&, ConfigStruct&, bool) {}
