// The computed hour-of-day and day-of-week rows: the hits and bytes of the
// hour or day items below a page, summed by hour of the day or day of the week.
#ifndef QUORVEL_REPORTS_WEEKDAY_HOUR_ROWS_H
#define QUORVEL_REPORTS_WEEKDAY_HOUR_ROWS_H

#include "reports/sorted_info.h"

struct GlobalsStruct;
struct ConfigStruct;
class PageDescriptor;

// Appends 24 hour rows or 7 weekday rows (each keeping its index) to rows and
// fills totals, after writing the note on the latest hour or day of the data.
// Averaged: the hour or day of the latest entry is left out as possibly
// incomplete, and each row holds its sums per hour or day that fell into it,
// that number ending its label. Nothing without count_hits.
void ComputeWeekdaysHoursHits_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page, bool byWeekday,
                                bool averaged, SortedRows* rows, SortedInfo& totals);

#endif
