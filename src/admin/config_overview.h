// The overview and menu panels of a configuration's page.
#ifndef QUORVEL_ADMIN_CONFIG_OVERVIEW_H
#define QUORVEL_ADMIN_CONFIG_OVERVIEW_H

struct GlobalsStruct;
struct ConfigStruct;
class ScanLogInfo;

// The scan may be null.
void GenerateConfigurationOverview_E(GlobalsStruct& gs, ConfigStruct& cs, ScanLogInfo* scan);
void GenerateConfigurationMenu_E(GlobalsStruct& gs, ConfigStruct& cs, bool isPreferences, bool isDefaultConfig);

#endif
