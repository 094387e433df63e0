// The calendar view.
#ifndef QUORVEL_REPORTS_CALENDAR_VIEW_H
#define QUORVEL_REPORTS_CALENDAR_VIEW_H

struct GlobalsStruct;
struct ConfigStruct;
class PageDescriptor;

void GenerateCalendarView_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page);

#endif
