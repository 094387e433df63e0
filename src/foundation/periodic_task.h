// The periodic task of the built-in server: hourly clean-up, unloading idle
// resident configurations and checking the schedule. It needs a thread, so in
// this single-threaded build it is never created.
#ifndef QUORVEL_FOUNDATION_PERIODIC_TASK_H
#define QUORVEL_FOUNDATION_PERIODIC_TASK_H

struct GlobalsStruct;
struct ConfigStruct;

void CreatePeriodicThread_E(GlobalsStruct& gs, ConfigStruct& cs);
void RunPeriodicThread(void* record);
void PurgeInactiveDatabases_E(GlobalsStruct& gs, ConfigStruct& cs);
void KillPeriodicThread(GlobalsStruct& gs, ConfigStruct& cs);

#endif
