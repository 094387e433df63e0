#include "admin/startup.h"

#include "foundation/errors.h"
#include "foundation/globals_struct.h"
#include "foundation/html_escape.h"
#include "foundation/page_output.h"
#include "reports/page_header_footer.h"

void CleanupStartup(GlobalsStruct&) {}

// A small complete page until the full menus exist: the name, the version,
// and the proof its forms will carry.
void MainMenu_E(GlobalsStruct& gs, ConfigStruct& cs, bool) {
    StartCGIPage_E(gs, cs);
    if (gs.errorFlag) return;
    sstring version = sstring(" ") + VersionNumber();
    AddToCGIPage_E(gs, cs, "<html>\n<head><title>Quorvel</title></head>\n<body>\n<h1>Quorvel", version.c_str(),
                   "</h1>\n<form method=post action=\"", HTMLEscape(gs.programName).c_str(), "\">\n");
    if (gs.errorFlag) return;
    WriteProofField_E(gs, cs);
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "</form>\n</body>\n");
    if (gs.errorFlag) return;
    FinishPageAndRun_E(gs, cs);
}

void StartupBrowse_E(GlobalsStruct&, ConfigStruct&, bool) {}

void ReadConfigurations_E(GlobalsStruct&, ConfigStruct&) {}
void GenerateConfigurationsMenu_E(GlobalsStruct&, ConfigStruct&, const sstring&, const sstring&, const sstring&, bool,
                                  bool, bool) {}
bool ConfigurationsExist(GlobalsStruct&, const sstring&, bool) { return false; }
void StartStartupPageCommand_E(GlobalsStruct&, ConfigStruct&) {}
void MiddleStartupPageCommand_E(GlobalsStruct&, ConfigStruct&) {}
void EndStartupPageCommand_E(GlobalsStruct&, ConfigStruct&) {}
