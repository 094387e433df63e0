// The main menu, the start pages and the configuration list they offer.
#ifndef QUORVEL_ADMIN_STARTUP_H
#define QUORVEL_ADMIN_STARTUP_H

#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;

// One configuration of the menus' configuration list.
class ConfigFileInfo {
public:
    // Its file name in the "Configs" folder, also its name in every menu.
    sstring fileName;
    sstring interviewType;
    bool passwordRequired = false;
    bool hiddenInUserMenu = false;
};

// Releases what the menus kept in the record (nothing until the menus are built).
void CleanupStartup(GlobalsStruct& gs);
// Sends the administrative menu, or with limited the user menu, and ends the run.
void MainMenu_E(GlobalsStruct& gs, ConfigStruct& cs, bool limited);
// Sends the page that asks for the configuration to view; the flag is not used.
void StartupBrowse_E(GlobalsStruct& gs, ConfigStruct& cs, bool unused);

#endif
