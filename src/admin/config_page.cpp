#include "admin/config_page.h"

void GenerateMainConfigPage_E(GlobalsStruct&, ConfigStruct&, ScanLogInfo*, bool, bool) {}
