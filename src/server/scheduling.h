// The schedule of automatic database runs and the scheduler page.
#ifndef QUORVEL_SERVER_SCHEDULING_H
#define QUORVEL_SERVER_SCHEDULING_H

#include "foundation/scheduled_item.h"

struct GlobalsStruct;
struct ConfigStruct;

// Fills the master's schedule list from the schedule file, the first time only.
void EnsureScheduleLoaded_E(GlobalsStruct& gs, ConfigStruct& cs);
// Writes the master's schedule list to the schedule file.
void WriteSchedule_E(GlobalsStruct& gs, ConfigStruct& cs);
// Starts the runs due in the current minute.
void RunScheduledTasks_E(GlobalsStruct& gs, ConfigStruct& cs);
// Sends the scheduler page and ends the run.
void GenerateSchedulingPage_E(GlobalsStruct& gs, ConfigStruct& cs);

#endif
