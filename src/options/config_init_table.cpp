/*
 * ConfigInitTable does nothing; ConfigInitTable_E declares the table options.
 */
#include "options/config_init.h"

void ConfigInitTable(GlobalsStruct&, ConfigStruct&) {}
