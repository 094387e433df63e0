/*
 * ConfigInitMisc does nothing; ConfigInitMisc_E declares the kDeclMisc options.
 */
#include "options/config_init.h"

void ConfigInitMisc(GlobalsStruct&, ConfigStruct&) {}
