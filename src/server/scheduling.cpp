#include "server/scheduling.h"

void EnsureScheduleLoaded_E(GlobalsStruct&, ConfigStruct&) {}

void WriteSchedule_E(GlobalsStruct&, ConfigStruct&) {}

void RunScheduledTasks_E(GlobalsStruct&, ConfigStruct&) {}

void GenerateSchedulingPage_E(GlobalsStruct&, ConfigStruct&) {}
