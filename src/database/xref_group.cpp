#include "database/xref_group.h"

void BuildXrefGroupsFromCGI_E(GlobalsStruct&, ConfigStruct&) {}

void BuildXrefGroupsFromConfig_E(GlobalsStruct&, ConfigStruct&) {}

void CleanupXrefs_E(GlobalsStruct&, ConfigStruct&) {}
