// The overview view.
#ifndef QUORVEL_REPORTS_OVERVIEW_VIEW_H
#define QUORVEL_REPORTS_OVERVIEW_VIEW_H

struct GlobalsStruct;
struct ConfigStruct;
class PageDescriptor;

// The totals of the page (hits, bytes, days covered, averages per day),
// optionally the counts of distinct items, and links to the page's other views.
void GenerateOverview_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page);
// One row of the totals table: the expanded label and the value as it stands.
void AddOverviewRow_E(GlobalsStruct& gs, ConfigStruct& cs, const char* label, const char* value);

#endif
