/*
 * ConfigInitLog does nothing; ConfigInitLog_E declares the log options.
 */
#include "options/config_init.h"

void ConfigInitLog(GlobalsStruct&, ConfigStruct&) {}
