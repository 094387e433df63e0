// The overview view.
#ifndef QUORVEL_REPORTS_OVERVIEW_VIEW_H
#define QUORVEL_REPORTS_OVERVIEW_VIEW_H

struct GlobalsStruct;
struct ConfigStruct;
class PageDescriptor;

void GenerateOverview_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page);

#endif
