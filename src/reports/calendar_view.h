// The calendar view.
#ifndef QUORVEL_REPORTS_CALENDAR_VIEW_H
#define QUORVEL_REPORTS_CALENDAR_VIEW_H

struct GlobalsStruct;
struct ConfigStruct;
class PageDescriptor;

// Month sheets from the first to the last day of the whole database, grouped
// by year; every year, month, week and day with data links to the overview
// of the page limited to it.
void GenerateCalendarView_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page);

#endif
