/*
 * ConfigInitHeader does nothing; ConfigInitHeader_E declares the header options.
 */
#include "options/config_init.h"

void ConfigInitHeader(GlobalsStruct&, ConfigStruct&) {}
