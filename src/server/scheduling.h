// The schedule of automatic database runs: its file, its check against the
// clock, and the runs of the items that are due.
#ifndef QUORVEL_SERVER_SCHEDULING_H
#define QUORVEL_SERVER_SCHEDULING_H

#include <ctime>
#include <vector>

#include "foundation/scheduled_item.h"
#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;

// The master record's schedule (created empty when there is none yet).
std::vector<ScheduledItem>& ScheduleOf(GlobalsStruct& gs);
// The path of the schedule file in the information directory.
sstring ScheduleFilePath();
// The schedule file's text: one line of nine tokens per item, in order.
sstring ScheduleFileText(const std::vector<ScheduledItem>& items);
// Whether the item is due in the minute of the broken-down local time.
bool ScheduledItemDue(const ScheduledItem& item, const struct tm& now);

// Fills the master's schedule list from the schedule file, the first time only.
void EnsureScheduleLoaded_E(GlobalsStruct& gs, ConfigStruct& cs);
// Writes the master's schedule list to the schedule file, replacing it whole.
void WriteSchedule_E(GlobalsStruct& gs, ConfigStruct& cs);
// Starts the runs due in the current minute, in list order, at most once per
// calendar minute; a failed run does not stop the later ones, and the check
// then fails with the count of failed and due runs. Checking never writes
// the schedule file.
void RunScheduledTasks_E(GlobalsStruct& gs, ConfigStruct& cs);
// The same at the time now (the clock is a parameter for tests); gives the
// number of items that were due.
long RunScheduledTasksAt_E(GlobalsStruct& gs, ConfigStruct& cs, time_t now);

#endif
