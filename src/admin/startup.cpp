#include "admin/startup.h"

#include "foundation/globals_struct.h"

void CleanupStartup(GlobalsStruct& gs) {
    for (ConfigFileInfo* info : gs.configurationList) delete info;
    gs.configurationList.clear();
}

void MainMenu_E(GlobalsStruct&, ConfigStruct&, bool) {}

void StartupBrowse_E(GlobalsStruct&, ConfigStruct&, bool) {}
