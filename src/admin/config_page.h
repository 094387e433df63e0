// The main configuration page, and the preferences and default-configuration pages.
#ifndef QUORVEL_ADMIN_CONFIG_PAGE_H
#define QUORVEL_ADMIN_CONFIG_PAGE_H

#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;
class ScanLogInfo;

// Whether this request may see the configuration pages (a configuration's,
// the preferences and the default configuration), whose options, log and
// database folder, and scans of the log, are the administrator's: always
// outside web mode; in web mode with the administrative proof, or for a
// loopback client of the built-in server or a trusted host. Anyone else is
// sent the password page (or an error for a proof or password that proves
// nothing), and the run ends.
bool MayShowConfigurationPages_E(GlobalsStruct& gs, ConfigStruct& cs);
// The page, to a request that may see it (above). With a current page buffer
// the page is rendered into it and the run goes on; otherwise it is sent and
// the run ends. The scan may be null.
void GenerateMainConfigPage_E(GlobalsStruct& gs, ConfigStruct& cs, ScanLogInfo* scan, bool isPreferences,
                              bool isDefaultConfig);
// The label of a category ("menu", "overview" or an option category's short name).
sstring GetCategoryLabel_E(GlobalsStruct& gs, ConfigStruct& cs, const char* shortName, bool shortForm);
// One row of a two-column information table; the label's markup is expanded, the value written as it is.
void AddConfigInfoTableRow_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& label, const sstring& value);

#endif
