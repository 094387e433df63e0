// The body of a statistics page between its header and footer.
#ifndef QUORVEL_REPORTS_PAGE_LAYOUT_H
#define QUORVEL_REPORTS_PAGE_LAYOUT_H

struct GlobalsStruct;
struct ConfigStruct;
class PageDescriptor;

// Works on a copy of the page: the view may narrow it, and the parts written
// after the view show it as narrowed.
void GenerateStatisticsPage_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page);
// The view menu, the instructions box and the view; the view may narrow the
// page in place.
void GenerateStatisticsSection_E(GlobalsStruct& gs, ConfigStruct& cs, PageDescriptor& page);
// The view the active view label names, then its table toolbar unless
// noToolbar; a table or date graph view narrows the page in place.
void GenerateStatisticsView_E(GlobalsStruct& gs, ConfigStruct& cs, PageDescriptor& page, bool noToolbar);

#endif
