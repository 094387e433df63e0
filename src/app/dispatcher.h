// The run dispatcher: what one run of a record pair does.
#ifndef QUORVEL_APP_DISPATCHER_H
#define QUORVEL_APP_DISPATCHER_H

struct GlobalsStruct;
struct ConfigStruct;

void StartRunning_E(GlobalsStruct* gs, ConfigStruct* cs);
// The read of a create or update run: the set-up the read depends on, then
// one pass over the log; countHits counts every accepted entry into the
// database (a scan of the log counts none); skipSeenData as ReadLog_E.
void ReadLogIntoDatabase_E(GlobalsStruct& gs, ConfigStruct& cs, bool countHits, bool skipSeenData);
// Writes the "lastoperation" line of the configuration's database directory.
void LogLastOperation_E(GlobalsStruct& gs, ConfigStruct& cs, const char* text);

#endif
