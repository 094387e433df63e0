#include "admin/config_overview.h"

void GenerateConfigurationOverview_E(GlobalsStruct&, ConfigStruct&, ScanLogInfo*) {}
void GenerateConfigurationMenu_E(GlobalsStruct&, ConfigStruct&, bool, bool) {}
