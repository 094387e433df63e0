#include "foundation/process_globals.h"

#include "foundation/globals_struct.h"

GlobalsStruct* topGS = nullptr;
ConfigStruct* topCS = nullptr;

bool multithreadingAvailable = false;
PIMutex quorvel_info_directory_lock = nullptr;
PIMutex numActiveThreads_lock = nullptr;
PIMutex numRequestsProcessed_lock = nullptr;
PIMutex defaultConfigFilename_lock = nullptr;
PIMutex gd_lock = nullptr;

FloorServices floorServices;

sstring storedPasswordDigest;
std::map<sstring, sstring, DomainKeyLess> domainDescriptions;
long max_domain_description_length = 0;

sstring tempEmptyString;
sstring hostimage, netimage, fileimage, dirimage, yearimage, monthimage, dayimage, timeimage, barimage,
    rightimage, downimage, checkimage, uncheckimage;

static sstring quorvel_info_directory;
static sstring defaultConfigFilename;
static long numActiveThreads = 0;
static long numRequestsProcessed = 0;

sstring GetQuorvelInfoDirectory() {
    ObtainMutexLock(quorvel_info_directory_lock);
    if (quorvel_info_directory.length() == 0) quorvel_info_directory = sstring("QuorvelInfo") + "/";
    sstring path = quorvel_info_directory;
    ReleaseMutexLock(quorvel_info_directory_lock);
    return path;
}

void SetQuorvelInfoDirectory(sstring path) {
    ObtainMutexLock(quorvel_info_directory_lock);
    quorvel_info_directory = path;
    ReleaseMutexLock(quorvel_info_directory_lock);
}

sstring GetDefaultConfigFilename() {
    ObtainMutexLock(defaultConfigFilename_lock);
    sstring name = defaultConfigFilename;
    ReleaseMutexLock(defaultConfigFilename_lock);
    return name;
}

void SetDefaultConfigFilename(sstring path) {
    ObtainMutexLock(defaultConfigFilename_lock);
    defaultConfigFilename = path;
    ReleaseMutexLock(defaultConfigFilename_lock);
}

// Adds delta to a counter under its own lock and returns the new value.
static long AdjustCounter(long& counter, PIMutex lock, long delta) {
    ObtainMutexLock(lock);
    counter += delta;
    long value = counter;
    ReleaseMutexLock(lock);
    return value;
}

void IncrementNumActiveThreads() { AdjustCounter(numActiveThreads, numActiveThreads_lock, 1); }
void DecrementNumActiveThreads() { AdjustCounter(numActiveThreads, numActiveThreads_lock, -1); }
long GetNumActiveThreads() { return AdjustCounter(numActiveThreads, numActiveThreads_lock, 0); }
void IncrementNumRequestsProcessed() { AdjustCounter(numRequestsProcessed, numRequestsProcessed_lock, 1); }
void DecrementNumRequestsProcessed() { AdjustCounter(numRequestsProcessed, numRequestsProcessed_lock, -1); }
long GetNumRequestsProcessed() { return AdjustCounter(numRequestsProcessed, numRequestsProcessed_lock, 0); }

void StartUsingGD(GlobalsStruct& gs, ConfigStruct&) {
    if (gs.holdsGraphicsLock) return;
    ObtainMutexLock(gd_lock);
    gs.holdsGraphicsLock = true;
}

void DoneUsingGD(GlobalsStruct& gs, ConfigStruct&) {
    if (!gs.holdsGraphicsLock) return;
    ReleaseMutexLock(gd_lock);
    gs.holdsGraphicsLock = false;
}

void InitMutex() {
    InitMutexLock(quorvel_info_directory_lock);
    InitMutexLock(numActiveThreads_lock);
    InitMutexLock(numRequestsProcessed_lock);
    InitMutexLock(defaultConfigFilename_lock);
    InitMutexLock(gd_lock);
}
