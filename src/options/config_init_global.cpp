/*
 * ConfigInitGlobal does nothing; ConfigInitGlobal_E declares the global options.
 */
#include "options/config_init.h"

void ConfigInitGlobal(GlobalsStruct&, ConfigStruct&) {}
