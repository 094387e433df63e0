// The post-configuration steps: each rebuilds run-time state from the current
// option values and may run several times in one run.
#ifndef QUORVEL_CONFIG_POST_CONFIG_SETUP_H
#define QUORVEL_CONFIG_POST_CONFIG_SETUP_H

struct GlobalsStruct;
struct ConfigStruct;

void PostConfigSetupDirectories_E(GlobalsStruct& gs, ConfigStruct& cs);
void PostConfigSetupSecurity_E(GlobalsStruct& gs, ConfigStruct& cs);
void PostConfigSetupNetworking_E(GlobalsStruct& gs, ConfigStruct& cs);
void PostConfigSetupMultithreading_E(GlobalsStruct& gs, ConfigStruct& cs);
void PostConfigSetupInterviews_E(GlobalsStruct& gs, ConfigStruct& cs);
void PostConfigSetupGraph_E(GlobalsStruct& gs, ConfigStruct& cs);
void PostConfigSetupOutput_E(GlobalsStruct& gs, ConfigStruct& cs);
void PostConfigSetupConfigMode_E(GlobalsStruct& gs, ConfigStruct& cs);

// Log set-up: directories, log source text, format, log fields and derived fields.
void PostConfigSetupLog_E(GlobalsStruct& gs, ConfigStruct& cs);
// Writes every log field description back into the option table.
void AddLogFieldInfoBackToConfig_E(GlobalsStruct& gs, ConfigStruct& cs);

// Database fields and cross-reference groups, compiled filters, page descriptors.
void PostConfigSetupDatabase_E(GlobalsStruct& gs, ConfigStruct& cs);
void PostConfigSetupFilters_E(GlobalsStruct& gs, ConfigStruct& cs);
void PostConfigSetupPages_E(GlobalsStruct& gs, ConfigStruct& cs);

#endif
