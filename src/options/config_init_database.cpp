/*
 * ConfigInitDatabase does nothing; ConfigInitDatabase_E declares the database options.
 */
#include "options/config_init.h"

void ConfigInitDatabase(GlobalsStruct&, ConfigStruct&) {}
