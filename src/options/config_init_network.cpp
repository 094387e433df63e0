/*
 * These four functions have empty bodies; their _E namesakes declare the options.
 */
#include "options/config_init.h"

void ConfigInitNetwork(GlobalsStruct&, ConfigStruct&) {}
void ConfigInitSecurity(GlobalsStruct&, ConfigStruct&) {}
void ConfigInitServerSideInclude(GlobalsStruct&, ConfigStruct&) {}
void ConfigInitOptimization(GlobalsStruct&, ConfigStruct&) {}
