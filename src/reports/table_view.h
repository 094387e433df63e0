// The table view of one database field, and the data every table is made of.
#ifndef QUORVEL_REPORTS_TABLE_VIEW_H
#define QUORVEL_REPORTS_TABLE_VIEW_H

#include "reports/sorted_info.h"

struct GlobalsStruct;
struct ConfigStruct;
class PageDescriptor;

void GenerateTableView_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page, long field);
// The first steps of a view of a field: the limits notice when the field is
// not grouped with the page's limits (false); otherwise narrowed (a copy of
// the page) taken through single-child levels and made the current page (the
// caller restores the old one), and its rows collected. False after an error.
bool CollectViewRows_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page, long field,
                       PageDescriptor& narrowed, SortedRows& rows, SortedInfo& maxima, long& rejected,
                       SortedInfo& totals);
// Rows in collection order, with their maxima, rejected count and totals.
void GetSortedData_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page, long field, SortedRows* rows,
                     SortedInfo& maxima, long& rejected, SortedInfo& totals);
bool VerifyReasonableItem_E(GlobalsStruct& gs, ConfigStruct& cs, long field, long item);
void DataMax(const SortedRows* rows, SortedInfo& maxima);
void ReportNoData_E(GlobalsStruct& gs, ConfigStruct& cs);
void ReportNoDataDueToLimits_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page, long field);

#endif
