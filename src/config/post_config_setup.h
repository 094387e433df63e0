// The post-configuration steps of the configuration model: each rebuilds
// run-time state from the current option values and may run several times in
// one run. The steps that set up log fields and filters, database fields and
// page descriptors live with what they set up (log/log_setup,
// database/database_setup, reports/page_setup).
#ifndef QUORVEL_CONFIG_POST_CONFIG_SETUP_H
#define QUORVEL_CONFIG_POST_CONFIG_SETUP_H

struct GlobalsStruct;
struct ConfigStruct;

// Images belong to pages: the pages of a web run or of the built-in server,
// and static report files. A console run draws none, so it makes no image
// folders.
bool RunMakesImages(const GlobalsStruct& gs, const ConfigStruct& cs);
// Directories and URLs, the database directory, image folders and the ALL_ICON and GO_ICON texts.
void PostConfigSetupDirectories_E(GlobalsStruct& gs, ConfigStruct& cs);
// security_level from security_mode.
void PostConfigSetupSecurity_E(GlobalsStruct& gs, ConfigStruct& cs);
// A web run never starts the built-in server: its web_server_port is 0.
void PostConfigSetupNetworking_E(GlobalsStruct& gs, ConfigStruct& cs);
void PostConfigSetupMultithreading_E(GlobalsStruct& gs, ConfigStruct& cs);
void PostConfigSetupInterviews_E(GlobalsStruct& gs, ConfigStruct& cs);
// The normalised light direction and the pie slice colour table.
void PostConfigSetupGraph_E(GlobalsStruct& gs, ConfigStruct& cs);
void PostConfigSetupOutput_E(GlobalsStruct& gs, ConfigStruct& cs);
// Canonical configuration_mode, in the record and in the option table.
void PostConfigSetupConfigMode_E(GlobalsStruct& gs, ConfigStruct& cs);

// Writes every log field description back into the option table as a
// log_field_index instance (derived fields included).
void AddLogFieldInfoBackToConfig_E(GlobalsStruct& gs, ConfigStruct& cs);
// Sets log_field_count and grows the table; slots are never removed. A count
// above kMaxLogFields is refused.
void SetNumLogFields_E(GlobalsStruct& gs, ConfigStruct& cs, long count);
const long kMaxLogFields = 100;

#endif
