// The all-views view.
#ifndef QUORVEL_REPORTS_EXECUTIVE_SUMMARY_H
#define QUORVEL_REPORTS_EXECUTIVE_SUMMARY_H

#include "reports/sorted_info.h"

struct GlobalsStruct;
struct ConfigStruct;
class PageDescriptor;

// The rows of the computed day-of-week or hour-of-day tables.
void ComputeWeekdaysHoursHits_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page, bool weekdays,
                                bool averaged, SortedRows* rows, SortedInfo& totals);
void GenerateExecutiveSummary_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page);

#endif
