// Periodic work: the clean-up of old temporary entries that ends every run, and the periodic task of the built-in server (that clean-up,
// unloading idle resident configurations, checking the schedule), which needs
// a thread and so is never created in this single-threaded build.
#ifndef QUORVEL_APP_PERIODIC_TASK_H
#define QUORVEL_APP_PERIODIC_TASK_H

struct GlobalsStruct;
struct ConfigStruct;

// Every time: the anonymous temporary configurations past their half hour
// (PruneAnonymousTempConfigs_E); at most once an hour per record:
// CleanupTempFiles_E.
void DoPeriodicTasks_E(GlobalsStruct& gs, ConfigStruct& cs);
// Ages the temporary configurations and the server directory's temporary images.
void CleanupTempFiles_E(GlobalsStruct& gs, ConfigStruct& cs);
// Removes the entries of folder whose names (their creation time in seconds)
// lie outside the last day; links are removed, never followed.
void CleanupTempDirectory_E(GlobalsStruct& gs, ConfigStruct& cs, const char* folder);

void CreatePeriodicThread_E(GlobalsStruct& gs, ConfigStruct& cs);
void RunPeriodicThread(void* record);
void PurgeInactiveDatabases_E(GlobalsStruct& gs, ConfigStruct& cs);
void KillPeriodicThread(GlobalsStruct& gs, ConfigStruct& cs);

#endif
