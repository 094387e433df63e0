// The table view of one database field, and the data every table is made of.
#ifndef QUORVEL_REPORTS_TABLE_VIEW_H
#define QUORVEL_REPORTS_TABLE_VIEW_H

#include "reports/sorted_info.h"

struct GlobalsStruct;
struct ConfigStruct;
class PageDescriptor;

// Narrows the page in place (see CollectViewRows_E).
void GenerateTableView_E(GlobalsStruct& gs, ConfigStruct& cs, PageDescriptor& page, long field);
// The rows of a view of a field, with their maxima, totals and rejected count.
struct ViewRows {
    SortedRows rows;
    SortedInfo maxima, totals;
    long rejected = 0;
};
// The first steps of a view of a field: the page is narrowed in place through
// the field's single-child levels and made the current page, so that what is
// written after the view shows the page the view shows; then its rows. False
// with the limits notice when the field is not grouped with the page's
// limits, and false after an error.
bool CollectViewRows_E(GlobalsStruct& gs, ConfigStruct& cs, PageDescriptor& page, long field, ViewRows& view);
// Rows in collection order, with their maxima, rejected count and totals.
void GetSortedData_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page, long field, SortedRows* rows,
                     SortedInfo& maxima, long& rejected, SortedInfo& totals);
bool VerifyReasonableItem_E(GlobalsStruct& gs, ConfigStruct& cs, long field, long item);
void DataMax(const SortedRows* rows, SortedInfo& maxima);
void ReportNoData_E(GlobalsStruct& gs, ConfigStruct& cs);
void ReportNoDataDueToLimits_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page, long field);

#endif
