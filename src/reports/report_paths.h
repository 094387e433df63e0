// Where a page of a static report lies inside the report: one folder per
// database field, named for the page's limit on it, then one for the view.
#ifndef QUORVEL_REPORTS_REPORT_PATHS_H
#define QUORVEL_REPORTS_REPORT_PATHS_H

#include "foundation/sstring.h"

struct GlobalsStruct;
class PageDescriptor;

// The folder of the page shown as view, relative to the report's root and
// ending in "/": per field the limit's item number, or for several items
// their numbers in limit order joined by "_"; then the view number. A name
// longer than 200 bytes is shortened to "h" and 16 hex digits of its hash.
sstring ReportPageFolder(GlobalsStruct& gs, const PageDescriptor& page, long view);
// The way up from a page's folder to the report's root: "../" once per
// field and once for the view.
sstring ReportRootFromPage(GlobalsStruct& gs);
// The link from one page file of the report to the page shown as view.
sstring ReportPageLink(GlobalsStruct& gs, const PageDescriptor& page, long view);

#endif
