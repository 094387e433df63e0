// The main configuration page, and the preferences and default-configuration pages.
#ifndef QUORVEL_ADMIN_CONFIG_PAGE_H
#define QUORVEL_ADMIN_CONFIG_PAGE_H

#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;
class ScanLogInfo;

// With a current page buffer the page is rendered into it and the run goes
// on; otherwise it is sent and the run ends. The scan may be null.
void GenerateMainConfigPage_E(GlobalsStruct& gs, ConfigStruct& cs, ScanLogInfo* scan, bool isPreferences,
                              bool isDefaultConfig);
// The label of a category ("menu", "overview" or an option category's short name).
sstring GetCategoryLabel_E(GlobalsStruct& gs, ConfigStruct& cs, const char* shortName, bool shortForm);
// One row of a two-column information table; the label's markup is expanded, the value written as it is.
void AddConfigInfoTableRow_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& label, const sstring& value);

#endif
