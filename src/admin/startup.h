// The main menu, the start pages and the configuration list they offer.
#ifndef QUORVEL_ADMIN_STARTUP_H
#define QUORVEL_ADMIN_STARTUP_H

#include <vector>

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

// Fills the record's configuration list and unreadable-configuration list
// from the "Configs" folder.
void ReadConfigurations_E(GlobalsStruct& gs, ConfigStruct& cs);
// The names of every listed configuration, password-protected and hidden
// ones included, in listing order. Reading the list applies each
// configuration's options to the pair in turn: decide anything that depends
// on the request's own options first.
std::vector<sstring> ListedConfigurationNames_E(GlobalsStruct& gs, ConfigStruct& cs);
// Writes one select menu of the listed configurations.
void GenerateConfigurationsMenu_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& selectName,
                                  const sstring& selectedName, const sstring& interviewType,
                                  bool includePasswordProtected, bool blankFirst, bool skipHidden);
// Some listed configuration has exactly this interview type and needs no
// password, or includePasswordProtected is set.
bool ConfigurationsExist(GlobalsStruct& gs, const sstring& interviewType, bool includePasswordProtected);
// The start, middle and end of one row of the administrative menu.
void StartStartupPageCommand_E(GlobalsStruct& gs, ConfigStruct& cs);
void MiddleStartupPageCommand_E(GlobalsStruct& gs, ConfigStruct& cs);
void EndStartupPageCommand_E(GlobalsStruct& gs, ConfigStruct& cs);
// Releases what the menus kept in the record (nothing until the menus are built).
void CleanupStartup(GlobalsStruct& gs);
// The administrative check of the full menu. True when the menu may be
// shown; false with the error flag set (a password page sent, or the refusal).
bool PassesMenuCheck_E(GlobalsStruct& gs, ConfigStruct& cs);
// Sends the administrative menu, or with limited the user menu, and ends the run.
void MainMenu_E(GlobalsStruct& gs, ConfigStruct& cs, bool limited);
// Sends the page that asks for the configuration to view; the flag is not used.
void StartupBrowse_E(GlobalsStruct& gs, ConfigStruct& cs, bool unused);

#endif
