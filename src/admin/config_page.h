// The main configuration page, and the preferences and default-configuration pages.
#ifndef QUORVEL_ADMIN_CONFIG_PAGE_H
#define QUORVEL_ADMIN_CONFIG_PAGE_H

struct GlobalsStruct;
struct ConfigStruct;
class ScanLogInfo;

// With a current page buffer the page is rendered into it and the run goes
// on; otherwise it is sent and the run ends. The scan may be null.
void GenerateMainConfigPage_E(GlobalsStruct& gs, ConfigStruct& cs, ScanLogInfo* scan, bool isPreferences,
                              bool isDefaultConfig);

#endif
