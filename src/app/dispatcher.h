// The run dispatcher: what one run of a record pair does.
#ifndef QUORVEL_APP_DISPATCHER_H
#define QUORVEL_APP_DISPATCHER_H

struct GlobalsStruct;
struct ConfigStruct;

void StartRunning_E(GlobalsStruct* gs, ConfigStruct* cs);
// Body of a scheduled run; run inline when no thread can be started.
void ProcessThread(void* record);
// Writes the "lastoperation" line of the configuration's database directory.
void LogLastOperation_E(GlobalsStruct& gs, ConfigStruct& cs, const char* text);

#endif
