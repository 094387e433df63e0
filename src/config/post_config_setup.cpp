#include "config/post_config_setup.h"

void PostConfigSetupDirectories_E(GlobalsStruct&, ConfigStruct&) {}
void PostConfigSetupSecurity_E(GlobalsStruct&, ConfigStruct&) {}
void PostConfigSetupNetworking_E(GlobalsStruct&, ConfigStruct&) {}
void PostConfigSetupMultithreading_E(GlobalsStruct&, ConfigStruct&) {}
void PostConfigSetupInterviews_E(GlobalsStruct&, ConfigStruct&) {}
void PostConfigSetupGraph_E(GlobalsStruct&, ConfigStruct&) {}
void PostConfigSetupOutput_E(GlobalsStruct&, ConfigStruct&) {}
void PostConfigSetupConfigMode_E(GlobalsStruct&, ConfigStruct&) {}
void PostConfigSetupLog_E(GlobalsStruct&, ConfigStruct&) {}
void AddLogFieldInfoBackToConfig_E(GlobalsStruct&, ConfigStruct&) {}
void PostConfigSetupDatabase_E(GlobalsStruct&, ConfigStruct&) {}
void PostConfigSetupFilters_E(GlobalsStruct&, ConfigStruct&) {}
void PostConfigSetupPages_E(GlobalsStruct&, ConfigStruct&) {}
