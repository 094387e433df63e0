// The post-configuration steps: each rebuilds run-time state from the current
// option values and may run several times in one run.
#ifndef QUORVEL_CONFIG_POST_CONFIG_SETUP_H
#define QUORVEL_CONFIG_POST_CONFIG_SETUP_H

#include <ctime>
#include <vector>

#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;
class PageDescriptor;

// Directories and URLs, the database directory, image folders and the ALL_ICON and GO_ICON texts.
void PostConfigSetupDirectories_E(GlobalsStruct& gs, ConfigStruct& cs);
// security_level from security_mode.
void PostConfigSetupSecurity_E(GlobalsStruct& gs, ConfigStruct& cs);
// The run's host name; a web run never starts the built-in server.
void PostConfigSetupNetworking_E(GlobalsStruct& gs, ConfigStruct& cs);
void PostConfigSetupMultithreading_E(GlobalsStruct& gs, ConfigStruct& cs);
void PostConfigSetupInterviews_E(GlobalsStruct& gs, ConfigStruct& cs);
// The normalised light direction and the pie slice colour table.
void PostConfigSetupGraph_E(GlobalsStruct& gs, ConfigStruct& cs);
void PostConfigSetupOutput_E(GlobalsStruct& gs, ConfigStruct& cs);
// Canonical configuration_mode, in the record and in the option table.
void PostConfigSetupConfigMode_E(GlobalsStruct& gs, ConfigStruct& cs);

// Log set-up: directories, log source text, format and date codes, log fields
// and derived fields, field icons and field name texts.
void PostConfigSetupLog_E(GlobalsStruct& gs, ConfigStruct& cs);
// Records which log and database field plays which role and adds the derived
// log fields (found by name, so running it again adds nothing); ends by
// writing the log fields back into the option table.
void SetupDerivedLogFields_E(GlobalsStruct& gs, ConfigStruct& cs);
// Applies the named log format (GetLogFileFormat_E) and then rebuilds the
// derived fields, so that a format's preset fields never lack them. Use this
// wherever a format is applied.
void ApplyLogFileFormat_E(GlobalsStruct& gs, ConfigStruct& cs);
// "FIELD_ICON_" + name for the log field of every database field.
void PostConfigSetupFieldIcons_E(GlobalsStruct& gs, ConfigStruct& cs);
// Writes every log field description back into the option table as a
// log_field_index instance (derived fields included).
void AddLogFieldInfoBackToConfig_E(GlobalsStruct& gs, ConfigStruct& cs);
// Sets log_field_count and grows the table; slots are never removed. A count
// above kMaxLogFields is refused.
void SetNumLogFields_E(GlobalsStruct& gs, ConfigStruct& cs, long count);
const long kMaxLogFields = 100;

// Database fields and cross-reference groups, compiled filters, page descriptors.
void PostConfigSetupDatabase_E(GlobalsStruct& gs, ConfigStruct& cs);
// A hook for checks of the database fields; it checks nothing.
void VerifyDatabaseFieldInfo_E(GlobalsStruct& gs, ConfigStruct& cs);
void PostConfigSetupFilters_E(GlobalsStruct& gs, ConfigStruct& cs);
void PostConfigSetupPages_E(GlobalsStruct& gs, ConfigStruct& cs);

// Fills pd from the page options: the by-number option (may be null) when its
// text is neither empty nor "none", else the by-name option. fieldOut receives
// the option's database field, givenOut whether a page was named; both may be null.
void GetPageDescriptor_E(GlobalsStruct& gs, ConfigStruct& cs, PageDescriptor& pd, const char* byNumberOption,
                         const char* byNameOption, long* fieldOut, bool* givenOut);

// Most days a "recentdays:" element may name.
const long kMaxRecentDays = 1000;
// The day items ("07/Mar/2001 __:__:__") of the local calendar day of now and
// the days - 1 days before it, today first.
std::vector<sstring> RecentDayItems(time_t now, long days);

#endif
