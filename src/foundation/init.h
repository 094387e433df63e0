// The frame around every run: start-up of the process, one-time set-up and
// tear-down of a record pair, and the clean-up of day-old temporary entries.
#ifndef QUORVEL_FOUNDATION_INIT_H
#define QUORVEL_FOUNDATION_INIT_H

struct GlobalsStruct;
struct ConfigStruct;

// The whole process: start-up, one run, report, clean-up; returns the exit status.
int QuorvelMain(int argc, char** argv);

void mainCore_E(GlobalsStruct& gs, ConfigStruct& cs, int argc, char** argv);
void Init_E(GlobalsStruct& gs, ConfigStruct& cs);
void Cleanup_E(GlobalsStruct& gs, ConfigStruct& cs);
void DoPeriodicTasks_E(GlobalsStruct& gs, ConfigStruct& cs);
void CleanupTempFiles_E(GlobalsStruct& gs, ConfigStruct& cs);
void CleanupTempDirectory_E(GlobalsStruct& gs, ConfigStruct& cs, const char* folder);
void quorvel_exit(GlobalsStruct& gs, ConfigStruct& cs, int status);

// Reports what is pending, tears the pair down and gives the exit status:
// 1 after an error shown on the console, -1 when a report could not complete.
int FinishRun(GlobalsStruct* gs, ConfigStruct* cs);

#endif
