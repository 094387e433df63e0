#include "reports/sort_orders.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

void MakeSortedByHits(SortedRows& rows) {}

void MakeSortedByBytes(SortedRows& rows) {}

void MakeSortedByVisitors(SortedRows& rows) {}

void MakeSortedBySizeRange_E(GlobalsStruct& gs, ConfigStruct& cs, SortedRows& rows) {}

void MakeSortedByTimeAscending_E(GlobalsStruct& gs, ConfigStruct& cs, SortedRows& rows) {}

void MakeSortedByTimeDescending_E(GlobalsStruct& gs, ConfigStruct& cs, SortedRows& rows) {}

void MakeSortedNumericallyAscending_E(GlobalsStruct& gs, ConfigStruct& cs, SortedRows& rows, long field) {}

void MakeSortedNumericallyDescending_E(GlobalsStruct& gs, ConfigStruct& cs, SortedRows& rows, long field) {}

void MakeSortedByWeekdayAscending_E(GlobalsStruct& gs, ConfigStruct& cs, SortedRows& rows, bool fieldRows) {}

void MakeSortedByWeekdayDescending_E(GlobalsStruct& gs, ConfigStruct& cs, SortedRows& rows, bool fieldRows) {}

void MakeSortedByHourAscending_E(GlobalsStruct& gs, ConfigStruct& cs, SortedRows& rows, bool fieldRows) {}

void MakeSortedByHourDescending_E(GlobalsStruct& gs, ConfigStruct& cs, SortedRows& rows, bool fieldRows) {}
