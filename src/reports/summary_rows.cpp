#include "reports/summary_rows.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

void GenerateHTMLCutoffsRow_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page, long field,
                              long itemCount, const sstring& firstItem, const sstring& lastItem,
                              const SortedInfo& values, const SortedInfo& totals, bool totalRow) {}

void GenerateCorruptItemsRow_E(GlobalsStruct& gs, ConfigStruct& cs, long corruptItems) {}
