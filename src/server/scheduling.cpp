#include "server/scheduling.h"

ScheduledItem::ScheduledItem()
    : month(-1),
      weekday(-1),
      monthday(-1),
      hour(0),
      minute(0),
      displayState(""),
      configuration("none"),
      action("updatedatabase") {}

void EnsureScheduleLoaded_E(GlobalsStruct&, ConfigStruct&) {}

void WriteSchedule_E(GlobalsStruct&, ConfigStruct&) {}

void RunScheduledTasks_E(GlobalsStruct&, ConfigStruct&) {}

void GenerateSchedulingPage_E(GlobalsStruct&, ConfigStruct&) {}
