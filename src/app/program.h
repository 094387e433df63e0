// The whole process and the life of a record pair: start-up of the process,
// the run of its command line or CGI request, the one-time set-up and the
// tear-down of a pair.
#ifndef QUORVEL_APP_PROGRAM_H
#define QUORVEL_APP_PROGRAM_H

struct GlobalsStruct;
struct ConfigStruct;

// The whole process: start-up, one run, report, clean-up; returns the exit status.
int QuorvelMain(int argc, char** argv);
// Process-wide tables that every record reads (month numbers, domain names,
// image names), made once before the first record.
void InitializeTrueGlobals();

void mainCore_E(GlobalsStruct& gs, ConfigStruct& cs, int argc, char** argv);
void Init_E(GlobalsStruct& gs, ConfigStruct& cs);
void Cleanup_E(GlobalsStruct& gs, ConfigStruct& cs);
// Run-end clean-up of what the record's DatabaseInfo and argument table hold.
void CleanupConfig(GlobalsStruct& gs, ConfigStruct& cs);
void quorvel_exit(GlobalsStruct& gs, ConfigStruct& cs, int status);

// Reports what is pending, tears the pair down and gives the exit status:
// 1 after an error shown on the console, -1 when a report could not complete.
int FinishRun(GlobalsStruct* gs, ConfigStruct* cs);

#endif
