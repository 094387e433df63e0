// The graphs of traffic over time view.
#ifndef QUORVEL_REPORTS_LINE_GRAPH_VIEW_H
#define QUORVEL_REPORTS_LINE_GRAPH_VIEW_H

#include "foundation/sstring.h"
#include "reports/sorted_info.h"

struct GlobalsStruct;
struct ConfigStruct;
class PageDescriptor;

// What draws the rows of the date/time field: the page as the view narrowed
// it, the field, the rows in time order, the image name, and whether the page
// was asked for with the field at its apparent root.
using DateGraphDrawer = void (*)(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page, long field,
                                 const SortedRows& rows, const sstring& imageName, bool askedAtRoot);

// The view drawn by the date graph; like a table view, it narrows the page in
// place through the date/time field's single-child levels.
void GenerateLineGraphView_E(GlobalsStruct& gs, ConfigStruct& cs, PageDescriptor& page);
// The same with another drawer.
void GenerateLineGraphView_E(GlobalsStruct& gs, ConfigStruct& cs, PageDescriptor& page, DateGraphDrawer draw);

#endif
