// The table view of one database field, and the data every table is made of.
#ifndef QUORVEL_REPORTS_TABLE_VIEW_H
#define QUORVEL_REPORTS_TABLE_VIEW_H

#include "reports/page_descriptor.h"
#include "reports/sorted_info.h"

struct GlobalsStruct;
struct ConfigStruct;

void GenerateTableView_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page, long field);
// What the first steps of a view of a field make: a copy of the page narrowed
// through single-child levels and made the current page (the old one comes
// back when this goes), and the field's rows with their maxima, totals and
// rejected count.
struct ViewRows {
    ViewRows(GlobalsStruct& gs, const PageDescriptor& page) : narrowed(page), restore(gs) {}
    PageDescriptor narrowed;
    ForPageRestorer restore;
    SortedRows rows;
    SortedInfo maxima, totals;
    long rejected = 0;
};
// Those steps; false with the limits notice when the field is not grouped
// with the page's limits, and false after an error.
bool CollectViewRows_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page, long field, ViewRows& view);
// Rows in collection order, with their maxima, rejected count and totals.
void GetSortedData_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page, long field, SortedRows* rows,
                     SortedInfo& maxima, long& rejected, SortedInfo& totals);
bool VerifyReasonableItem_E(GlobalsStruct& gs, ConfigStruct& cs, long field, long item);
void DataMax(const SortedRows* rows, SortedInfo& maxima);
void ReportNoData_E(GlobalsStruct& gs, ConfigStruct& cs);
void ReportNoDataDueToLimits_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page, long field);

#endif
