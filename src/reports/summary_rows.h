// The remainder, corrupt-items and total rows of a statistics table.
#ifndef QUORVEL_REPORTS_SUMMARY_ROWS_H
#define QUORVEL_REPORTS_SUMMARY_ROWS_H

#include "foundation/sstring.h"
#include "reports/sorted_info.h"

struct GlobalsStruct;
struct ConfigStruct;
class PageDescriptor;

// A remainder row (items without a row of their own) or, with totalRow, the total row.
void GenerateHTMLCutoffsRow_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page, long field,
                              long itemCount, const sstring& firstItem, const sstring& lastItem,
                              const SortedInfo& values, const SortedInfo& totals, bool totalRow);
void GenerateCorruptItemsRow_E(GlobalsStruct& gs, ConfigStruct& cs, long corruptItems);

#endif
