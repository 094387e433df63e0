#include "log/read_log.h"

void ReadLog_E(GlobalsStruct&, ConfigStruct&, bool, bool, bool) {}
