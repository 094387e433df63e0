// The statistics table of a table view and its rows.
#ifndef QUORVEL_REPORTS_STATS_TABLE_H
#define QUORVEL_REPORTS_STATS_TABLE_H

#include "foundation/color.h"
#include "reports/sorted_info.h"

struct GlobalsStruct;
struct ConfigStruct;
class PageDescriptor;

// GenerateTableView_E calls this once the rows are sorted. It passes its count of rejected items
// as corruptItems and, as pieSlices, the largest slice count among the pies it drew, which is 0
// when no pie was wanted.
void GenerateHTMLTable_E(GlobalsStruct& gs, ConfigStruct& cs, const SortedRows& rows, const PageDescriptor& page,
                         long field, SortedInfo& maxima, SortedInfo& totals, long corruptItems, long pieSlices);
// Takes totals before maxima, the reverse of GenerateHTMLTable_E. Both are SortedInfo references,
// so a swapped pair compiles without complaint and would scale percentages by the largest row and
// bars by the sum. Check the order at each call.
void GenerateHTMLRow_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page,
                       const PageDescriptor& rowPage, long field, long rowIndex, const SortedInfo& row,
                       const SortedInfo& totals, const SortedInfo& maxima, long pieSlices);
void GenerateItemColumns_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page,
                           const PageDescriptor& rowPage, long field, long rowIndex, const SortedInfo& row,
                           long pieSlices);
void GenerateHTMLFullInfo_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page,
                            const PageDescriptor& rowPage, long field);
void GenerateBar_E(GlobalsStruct& gs, ConfigStruct& cs, int length, const CCColor& colour);

// Moves field's limit down through items with one populated child.
void Optimize_E(GlobalsStruct& gs, ConfigStruct& cs, PageDescriptor& page, long field, bool fromRoot);
long NumSubitemsWithHitsLevel_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page, long field,
                                long maxDepth, long depth);
long NumLeavesWithHits_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page, long field);
// Visitors: the distinct bottom-level hosts with hits on the page.
long GetUniqueHosts_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page);

#endif
