/*
 * Both functions do nothing; their _E namesakes declare the options.
 */
#include "options/config_init.h"

void ConfigInitOutput(GlobalsStruct&, ConfigStruct&) {}
void ConfigInitStructure(GlobalsStruct&, ConfigStruct&) {}
