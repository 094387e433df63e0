// The body of a statistics page between its header and footer.
#ifndef QUORVEL_REPORTS_PAGE_LAYOUT_H
#define QUORVEL_REPORTS_PAGE_LAYOUT_H

struct GlobalsStruct;
struct ConfigStruct;
class PageDescriptor;

void GenerateStatisticsPage_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page);
// The view menu, the instructions box and the view.
void GenerateStatisticsSection_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page);
// The view the active view label names, then its table toolbar unless noToolbar.
void GenerateStatisticsView_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page, bool noToolbar);

#endif
