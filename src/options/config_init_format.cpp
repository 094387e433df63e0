/*
 * These three functions do nothing; their _E namesakes declare the options.
 */
#include "options/config_init.h"

void ConfigInitFormat(GlobalsStruct&, ConfigStruct&) {}
void ConfigInitFilter(GlobalsStruct&, ConfigStruct&) {}
void ConfigInitLocation(GlobalsStruct&, ConfigStruct&) {}
