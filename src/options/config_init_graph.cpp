/*
 * Both functions do nothing; their _E namesakes declare the graph options.
 */
#include "options/config_init.h"

void ConfigInitGraph(GlobalsStruct&, ConfigStruct&) {}
void ConfigInitGraph2(GlobalsStruct&, ConfigStruct&) {}
