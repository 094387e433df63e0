#include "server/server_util.h"

void WriteLogEntry_E(GlobalsStruct&, ConfigStruct&) {}
