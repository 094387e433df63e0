// The schedule of automatic database runs and the scheduler page.
#ifndef QUORVEL_SERVER_SCHEDULING_H
#define QUORVEL_SERVER_SCHEDULING_H

#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;

// One entry of the schedule; a time field of -1 means any.
class ScheduledItem {
public:
    ScheduledItem();
    ScheduledItem(const ScheduledItem&) = default;
    ScheduledItem& operator=(const ScheduledItem&) = default;

    // 1 to 12.
    long month;
    // 1 to 7, 1 = Sunday.
    long weekday;
    long monthday;
    long hour;
    long minute;
    // "expanded" while the item's row of the scheduler page is open.
    sstring displayState;
    sstring configuration;
    // The configuration mode of the run.
    sstring action;
};

// Fills the master's schedule list from the schedule file, the first time only.
void EnsureScheduleLoaded_E(GlobalsStruct& gs, ConfigStruct& cs);
// Writes the master's schedule list to the schedule file.
void WriteSchedule_E(GlobalsStruct& gs, ConfigStruct& cs);
// Starts the runs due in the current minute.
void RunScheduledTasks_E(GlobalsStruct& gs, ConfigStruct& cs);
// Sends the scheduler page and ends the run.
void GenerateSchedulingPage_E(GlobalsStruct& gs, ConfigStruct& cs);

#endif
