// The date graph of a page's date/time rows.
#ifndef QUORVEL_GRAPHS_DATE_GRAPH_H
#define QUORVEL_GRAPHS_DATE_GRAPH_H

#include "foundation/sstring.h"
#include "reports/sorted_info.h"

struct GlobalsStruct;
struct ConfigStruct;
class PageDescriptor;

// Rows in time order; records the image's path for the image response.
// The time axis starts with the earliest row when the page was asked for with
// its date/time field at the top of the statistics (askedAtRoot), however far
// the view narrowed it through levels of a single item; otherwise it starts at
// the start of the page's limit item, so a month's page starts on the first.
void GenerateDateGraph_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page, long field,
                         const SortedRows& rows, const sstring& imageName, bool askedAtRoot);

#endif
