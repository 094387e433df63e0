#include "admin/edit_limits.h"

void GenerateEditLimitsPage_E(GlobalsStruct&, ConfigStruct&) {}
