#include "admin/startup.h"

#include "foundation/globals_struct.h"

void CleanupStartup(GlobalsStruct&) {}

void MainMenu_E(GlobalsStruct&, ConfigStruct&, bool) {}

void StartupBrowse_E(GlobalsStruct&, ConfigStruct&, bool) {}
