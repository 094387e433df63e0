// The date graph of a page's date/time rows.
#ifndef QUORVEL_GRAPHS_DATE_GRAPH_H
#define QUORVEL_GRAPHS_DATE_GRAPH_H

#include "foundation/sstring.h"
#include "reports/sorted_info.h"

struct GlobalsStruct;
struct ConfigStruct;
class PageDescriptor;

// Rows in time order; records the image's path for the image response.
void GenerateDateGraph_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page, long field,
                         const SortedRows& rows, const sstring& imageName);

#endif
