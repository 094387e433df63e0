// The graphs of traffic over time view.
#ifndef QUORVEL_REPORTS_LINE_GRAPH_VIEW_H
#define QUORVEL_REPORTS_LINE_GRAPH_VIEW_H

struct GlobalsStruct;
struct ConfigStruct;
class PageDescriptor;

void GenerateLineGraphView_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page);

#endif
