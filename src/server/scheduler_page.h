// The scheduler page: the schedule as rows to add, copy, delete, open, close
// and edit in the browser.
#ifndef QUORVEL_SERVER_SCHEDULER_PAGE_H
#define QUORVEL_SERVER_SCHEDULER_PAGE_H

struct GlobalsStruct;
struct ConfigStruct;
class ScheduledItem;

// Applies a submitted form (only with the administrative password given),
// sends the page, writes the schedule and ends the run. A request without
// the password given sees the page only when it may see the main menu.
void GenerateSchedulingPage_E(GlobalsStruct& gs, ConfigStruct& cs);
// Applies the page's form variables to the master's schedule: "sched_admin"
// leaves for the main menu; without the password given nothing changes.
// Field values and open/close go to the rows as the page showed them, then
// at most one Add or Delete (the first in name order). A value counts only
// when it is an entry of its menu.
void HandleCGISchedule_E(GlobalsStruct& gs, ConfigStruct& cs);
// Writes the cell of one row of the schedule table: a closed row as a line of
// text, an open one as its menus.
void AddScheduledItemCell_E(GlobalsStruct& gs, ConfigStruct& cs, const ScheduledItem& item, unsigned long row);
// Writes one time field of a row ("month", "weekday", "monthday", "hour" or
// "minute"): a select menu in an open row, the chosen entry's text in a
// closed one.
void AddScheduleTimeField_E(GlobalsStruct& gs, ConfigStruct& cs, const ScheduledItem& item, const char* unit,
                            unsigned long row);

#endif
