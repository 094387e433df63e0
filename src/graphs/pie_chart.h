// The pie chart of a table's rows.
#ifndef QUORVEL_GRAPHS_PIE_CHART_H
#define QUORVEL_GRAPHS_PIE_CHART_H

#include "foundation/sstring.h"
#include "reports/sorted_info.h"

struct GlobalsStruct;
struct ConfigStruct;
class PageDescriptor;

// Draws the pie into the image and writes it as one table cell; slices gets
// the number of coloured slices drawn.
void GeneratePieGraph_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page, long field,
                        const SortedRows& rows, const sstring& imageName, long& slices);

#endif
