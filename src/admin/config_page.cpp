#include "admin/config_page.h"

void GenerateMainConfigPage_E(GlobalsStruct&, ConfigStruct&, ScanLogInfo*, bool, bool) {}
sstring GetCategoryLabel_E(GlobalsStruct&, ConfigStruct&, const char* shortName, bool) { return shortName; }
void AddConfigInfoTableRow_E(GlobalsStruct&, ConfigStruct&, const sstring&, const sstring&) {}
