/*
 * ConfigInitAnnotations does nothing; ConfigInitAnnotations_E declares the annotation options.
 */
#include "options/config_init.h"

void ConfigInitAnnotations(GlobalsStruct&, ConfigStruct&) {}
