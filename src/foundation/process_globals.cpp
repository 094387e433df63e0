/*
 * Holds the process-wide variables. The directory, the default file name and the counters are
 * static, so other units reach them only through the functions here, while the rest are read and
 * set directly. The pointers in floorServices start as null and must be filled before they are
 * called.
 */
#include "foundation/process_globals.h"

#include "foundation/globals_struct.h"

GlobalsStruct* topGS = nullptr;
ConfigStruct* topCS = nullptr;

bool multithreadingAvailable = false;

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
    // The default is filled in on first use, so setting an empty path brings back QuorvelInfo/. A
    // path that was set is returned unchanged, with no slash added.
    if (quorvel_info_directory.length() == 0) quorvel_info_directory = sstring("QuorvelInfo") + "/";
    return quorvel_info_directory;
}

void SetQuorvelInfoDirectory(sstring path) { quorvel_info_directory = path; }

sstring GetDefaultConfigFilename() { return defaultConfigFilename; }

void SetDefaultConfigFilename(sstring path) { defaultConfigFilename = path; }

void IncrementNumActiveThreads() { numActiveThreads++; }
void DecrementNumActiveThreads() { numActiveThreads--; }
long GetNumActiveThreads() { return numActiveThreads; }
void IncrementNumRequestsProcessed() { numRequestsProcessed++; }
void DecrementNumRequestsProcessed() { numRequestsProcessed--; }
long GetNumRequestsProcessed() { return numRequestsProcessed; }

// A flag and not a count: one DoneUsingGD clears it, however many calls set it.
void StartUsingGD(GlobalsStruct& gs, ConfigStruct&) { gs.holdsGraphicsLock = true; }

void DoneUsingGD(GlobalsStruct& gs, ConfigStruct&) { gs.holdsGraphicsLock = false; }

void InitMutex() {}
