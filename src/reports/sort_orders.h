// The sort orders of table rows.
#ifndef QUORVEL_REPORTS_SORT_ORDERS_H
#define QUORVEL_REPORTS_SORT_ORDERS_H

#include "reports/sorted_info.h"

struct GlobalsStruct;
struct ConfigStruct;

void MakeSortedByHits(SortedRows& rows);
void MakeSortedByBytes(SortedRows& rows);
void MakeSortedByVisitors(SortedRows& rows);
void MakeSortedBySizeRange_E(GlobalsStruct& gs, ConfigStruct& cs, SortedRows& rows);
void MakeSortedByTimeAscending_E(GlobalsStruct& gs, ConfigStruct& cs, SortedRows& rows);
void MakeSortedByTimeDescending_E(GlobalsStruct& gs, ConfigStruct& cs, SortedRows& rows);
void MakeSortedNumericallyAscending_E(GlobalsStruct& gs, ConfigStruct& cs, SortedRows& rows, long field);
void MakeSortedNumericallyDescending_E(GlobalsStruct& gs, ConfigStruct& cs, SortedRows& rows, long field);
// fieldRows: rows are items of the day-of-week (hour-of-day) field, whose item
// texts are read; otherwise computed rows, ordered by their unitIndex.
void MakeSortedByWeekdayAscending_E(GlobalsStruct& gs, ConfigStruct& cs, SortedRows& rows, bool fieldRows);
void MakeSortedByWeekdayDescending_E(GlobalsStruct& gs, ConfigStruct& cs, SortedRows& rows, bool fieldRows);
void MakeSortedByHourAscending_E(GlobalsStruct& gs, ConfigStruct& cs, SortedRows& rows, bool fieldRows);
void MakeSortedByHourDescending_E(GlobalsStruct& gs, ConfigStruct& cs, SortedRows& rows, bool fieldRows);

#endif
