#include "admin/path_browser.h"

void BrowseForPathname_E(GlobalsStruct&, ConfigStruct&) {}
