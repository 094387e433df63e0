#include "reports/stats_table.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

void GenerateHTMLTable_E(GlobalsStruct& gs, ConfigStruct& cs, const SortedRows& rows, const PageDescriptor& page,
                         long field, SortedInfo& maxima, SortedInfo& totals, long corruptItems, long pieSlices) {}

void GenerateHTMLRow_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page,
                       const PageDescriptor& rowPage, long field, long rowIndex, const SortedInfo& row,
                       const SortedInfo& totals, const SortedInfo& maxima, long pieSlices) {}

void GenerateItemColumns_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page,
                           const PageDescriptor& rowPage, long field, long rowIndex, const SortedInfo& row,
                           long pieSlices) {}

void GenerateHTMLFullInfo_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page,
                            const PageDescriptor& rowPage, long field) {}

void GenerateBar_E(GlobalsStruct& gs, ConfigStruct& cs, int length, const CCColor& colour) {}

void Optimize_E(GlobalsStruct& gs, ConfigStruct& cs, PageDescriptor& page, long field, bool fromRoot) {}

long NumSubitemsWithHitsLevel_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page, long field,
                                long maxDepth, long depth) { return 0; }

long NumLeavesWithHits_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page, long field) { return 0; }

long GetUniqueHosts_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page) { return 0; }
