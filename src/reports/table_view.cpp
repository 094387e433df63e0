#include "reports/table_view.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

void GenerateTableView_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page, long field) {}

void GetSortedData_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page, long field, SortedRows* rows,
                     SortedInfo& maxima, long& rejected, SortedInfo& totals) {}

bool VerifyReasonableItem_E(GlobalsStruct& gs, ConfigStruct& cs, long field, long item) { return false; }

void DataMax(const SortedRows* rows, SortedInfo& maxima) {}

void ReportNoData_E(GlobalsStruct& gs, ConfigStruct& cs) {}

void ReportNoDataDueToLimits_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page, long field) {}
