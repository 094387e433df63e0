// The post-configuration step of the statistics pages: the configuration's
// three page descriptors (the apparent statistics root, the statistics page
// and the get-hits page) from their options.
#ifndef QUORVEL_REPORTS_PAGE_SETUP_H
#define QUORVEL_REPORTS_PAGE_SETUP_H

struct GlobalsStruct;
struct ConfigStruct;
class PageDescriptor;

void PostConfigSetupPages_E(GlobalsStruct& gs, ConfigStruct& cs);

// Fills pd from the page options: the by-number option (may be null) when its
// text is neither empty nor "none", else the by-name option. fieldOut receives
// the option's database field, givenOut whether a page was named; both may be null.
void GetPageDescriptor_E(GlobalsStruct& gs, ConfigStruct& cs, PageDescriptor& pd, const char* byNumberOption,
                         const char* byNameOption, long* fieldOut, bool* givenOut);

// The 1-based view number that the page given by number names; 0 when the
// page is not given by number.
long StatsPageViewNumber_E(GlobalsStruct& gs, ConfigStruct& cs);

// Most days a "recentdays:" element may name.
const long kMaxRecentDays = 1000;

#endif
