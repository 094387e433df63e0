// Values the whole process shares: the information directory, the default
// configuration file name, two counters, the graphics lock and the top records.
#ifndef QUORVEL_FOUNDATION_PROCESS_GLOBALS_H
#define QUORVEL_FOUNDATION_PROCESS_GLOBALS_H

#include "foundation/pi_thread.h"
#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;

extern GlobalsStruct* topGS;
extern ConfigStruct* topCS;

extern bool multithreadingAvailable;
extern PIMutex quorvel_info_directory_lock;
extern PIMutex numActiveThreads_lock;
extern PIMutex numRequestsProcessed_lock;
extern PIMutex defaultConfigFilename_lock;
extern PIMutex gd_lock;

extern sstring tempEmptyString;
extern sstring hostimage, netimage, fileimage, dirimage, yearimage, monthimage, dayimage, timeimage,
    barimage, rightimage, downimage, checkimage, uncheckimage;

sstring GetQuorvelInfoDirectory();
void SetQuorvelInfoDirectory(sstring path);
sstring GetDefaultConfigFilename();
void SetDefaultConfigFilename(sstring path);

void IncrementNumActiveThreads();
void DecrementNumActiveThreads();
long GetNumActiveThreads();
void IncrementNumRequestsProcessed();
void DecrementNumRequestsProcessed();
long GetNumRequestsProcessed();

void StartUsingGD(GlobalsStruct& gs, ConfigStruct& cs);
void DoneUsingGD(GlobalsStruct& gs, ConfigStruct& cs);

void InitMutex();

#endif
