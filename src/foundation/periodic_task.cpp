/*
 * Does housekeeping in an endless loop on a record of its own: periodic tasks, unloading at most
 * one idle configuration, then the schedule, then a sleep of 30 seconds. CreatePeriodicThread_E
 * prepares that record and passes it as the thread's argument, but only when
 * multithreadingAvailable is true. Errors are reported and cleared after each step, so one failing
 * step does not carry its error into the next.
 */
#include "foundation/periodic_task.h"

#include <unistd.h>

#include <ctime>

#include "config/config_struct.h"
#include "config/globals.h"
#include "database/database_info.h"
#include "foundation/errors.h"
#include "foundation/globals_struct.h"
#include "foundation/init.h"
#include "foundation/process_globals.h"
#include "server/resident_configurations.h"
#include "server/scheduling.h"

void CreatePeriodicThread_E(GlobalsStruct& gs, ConfigStruct&) {
    // A vector that already exists means an earlier call did the work, so repeated calls change
    // nothing until KillPeriodicThread resets the pointer.
    if (gs.periodicThread || !multithreadingAvailable) return;
    gs.periodicThread = new std::vector<PIThread>;
    GlobalsStruct* record = new GlobalsStruct;
    ConfigStruct* config = new ConfigStruct(*record);
    record->config = config;
    record->master = GlobalsStruct::Master();
    Init_E(*record, *config);
    CopyConfigToGlobals_E(*record, *config);
    PIThread thread = CreateNewThread_E(*record, *config, RunPeriodicThread, 0, record);
    gs.periodicThread->push_back(thread);
}

// Shows and drops whatever error the last step of the cycle left.
static void ReportAndReset(GlobalsStruct& gs, ConfigStruct& cs) {
    if (!gs.errorFlag) return;
    ReportError(gs, cs);
    ResetErrorStream(gs, cs);
}

void RunPeriodicThread(void* argument) {
    GlobalsStruct& gs = *static_cast<GlobalsStruct*>(argument);
    ConfigStruct& cs = *gs.config;
    for (;;) {
        DoPeriodicTasks_E(gs, cs);
        ReportAndReset(gs, cs);
        PurgeInactiveDatabases_E(gs, cs);
        ReportAndReset(gs, cs);
        ObtainMutexLock(gs.scheduleLock);
        RunScheduledTasks_E(gs, cs);
        ReleaseMutexLock(gs.scheduleLock);
        ReportAndReset(gs, cs);
        sleep(30);
    }
}

void PurgeInactiveDatabases_E(GlobalsStruct&, ConfigStruct&) {
    GlobalsStruct* master = GlobalsStruct::Master();
    if (!master) return;
    ObtainMutexLock(master->residentConfigurationsLock);
    GlobalsStruct* victim = nullptr;
    time_t now = time(nullptr);
    for (GlobalsStruct* record : master->residentConfigurations) {
        DatabaseInfo* db = record->dbInfo;
        if (!db) continue;
        ObtainMutexLock(db->lock);
        long users = db->userCount;
        time_t lastUse = db->lastUseTime;
        ReleaseMutexLock(db->lock);
        // Idle for 600 seconds exactly is not enough, 601 is. A lastUseTime of 0 keeps the record
        // out of the purge, however large the difference would be.
        if (users == 0 && !record->GetActivelyInUse() && master->serving && lastUse != 0 &&
            now - lastUse > 600) {
            victim = record;
            break;
        }
    }
    // Purging waits until the loop has ended, so the walk over residentConfigurations cannot be
    // upset by it.
    if (victim) PurgeConfiguration(victim);
    ReleaseMutexLock(master->residentConfigurationsLock);
}

void KillPeriodicThread(GlobalsStruct& gs, ConfigStruct&) {
    if (!gs.periodicThread) return;
    for (PIThread thread : *gs.periodicThread) {
        KillPIThread(thread);
        FreePIThread(thread);
    }
    delete gs.periodicThread;
    gs.periodicThread = nullptr;
}
