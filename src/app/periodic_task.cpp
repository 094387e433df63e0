/*
 * Ages temporary entries, unloads idle databases and drives the schedule. A run reaches the
 * clean-up at its end through FinishRun; where threads are available, a loop with its own record
 * repeats all three jobs, pausing between rounds. Failures travel in the record's errorFlag, which
 * the loop reports and clears after each job so that the next one starts without it.
 */
#include "app/periodic_task.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "app/program.h"
#include "config/option_copies.h"
#include "foundation/config_struct.h"
#include "foundation/database_info.h"
#include "foundation/errors.h"
#include "foundation/file_util.h"
#include "foundation/globals_struct.h"
#include "foundation/process_globals.h"
#include "server/resident_configurations.h"
#include "server/scheduling.h"

// Both values are in seconds, to match the differences of time() they are compared with.
static const time_t kCleanupInterval = 3600;
static const time_t kTempEntryLifetime = 86400;

void DoPeriodicTasks_E(GlobalsStruct& gs, ConfigStruct& cs) {
    // The files of anonymous page views last minutes, not the day: one
    // listing each time, whether the hour is up or not.
    PruneAnonymousTempConfigs_E(gs, cs, GetQuorvelInfoDirectory() + "TempConfigs", kAnonymousTempConfigsKept);
    if (gs.errorFlag) return;
    time_t now = time(nullptr);
    // A gap of exactly 3600 seconds still returns; 3601 goes on.
    if (now - gs.lastCleanupTime <= kCleanupInterval) return;
    CleanupTempFiles_E(gs, cs);
    // Stamped only on success, so a failed clean-up is tried again at the next call instead of an
    // hour later.
    if (!gs.errorFlag) gs.lastCleanupTime = now;
}

void CleanupTempFiles_E(GlobalsStruct& gs, ConfigStruct& cs) {
    sstring configs = GetQuorvelInfoDirectory() + "TempConfigs";
    CleanupTempDirectory_E(gs, cs, configs.c_str());
    if (gs.errorFlag) return;
    // Without a server directory there are no generated images to age.
    if (cs.server_directory.length() == 0) return;
    sstring images = cs.server_directory + "TempImages";
    CleanupTempDirectory_E(gs, cs, images.c_str());
}

void CleanupTempDirectory_E(GlobalsStruct& gs, ConfigStruct& cs, const char* folder) {
    // An empty path or a single character such as "/" is turned away, so a missing folder name
    // can't start deletions at the root.
    if (strlen(folder) <= 1) return;
    DIR* listing = OpenDirectory(folder);
    if (!listing) return;
    time_t now = time(nullptr);
    // Expired entries are collected first and deleted after the listing has been read to its end,
    // so deletions don't disturb the reading.
    std::vector<sstring> expired;
    for (;;) {
        const char* entry = GetNextDirectoryItem_E(gs, cs, listing, folder, true);
        if (gs.errorFlag) {
            CloseDirectory(listing);
            return;
        }
        if (!entry) break;
        sstring name = GetFilenameFromPathname(gs, cs, sstring(entry));
        // Entries are named by their creation time; anything else, or a time
        // outside the last day, goes.
        unsigned long long made = strtoull(name.c_str(), nullptr, 10);
        // With now at 1000000, the name 913600 is 86400 seconds old and stays, while 913599 goes.
        // A name without leading digits reads as 0 and goes as too old.
        bool keep = made <= static_cast<unsigned long long>(now) &&
                    static_cast<unsigned long long>(now) - made <= static_cast<unsigned long long>(kTempEntryLifetime);
        if (!keep) expired.push_back(sstring(entry));
    }
    for (const sstring& entry : expired) {
        DeleteRecursively_E(gs, cs, entry.c_str(), true, false);
        // One entry that can't be deleted must not stop the others, and the caller sees no error
        // from it.
        if (gs.errorFlag) ResetErrorStream(gs, cs);
    }
    CloseDirectory(listing);
}

void CreatePeriodicThread_E(GlobalsStruct& gs, ConfigStruct&) {
    if (gs.periodicThread || !multithreadingAvailable) return;
    gs.periodicThread = new std::vector<PIThread>;
    // The thread gets a record and configuration of its own, so its errorFlag and lastCleanupTime
    // stay apart from those of gs.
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
    ReportError_E(gs, cs);
    ResetErrorStream(gs, cs);
}

// Has no way out of its loop; KillPeriodicThread ends it from outside.
void RunPeriodicThread(void* argument) {
    GlobalsStruct& gs = *static_cast<GlobalsStruct*>(argument);
    ConfigStruct& cs = *gs.config;
    for (;;) {
        DoPeriodicTasks_E(gs, cs);
        ReportAndReset(gs, cs);
        PurgeInactiveDatabases_E(gs, cs);
        ReportAndReset(gs, cs);
        RunScheduledTasks_E(gs, cs);
        ReportAndReset(gs, cs);
        sleep(30);
    }
}

void PurgeInactiveDatabases_E(GlobalsStruct&, ConfigStruct&) {
    GlobalsStruct* master = GlobalsStruct::Master();
    if (!master) return;
    GlobalsStruct* victim = nullptr;
    time_t now = time(nullptr);
    for (GlobalsStruct* record : master->residentConfigurations) {
        DatabaseInfo* db = record->dbInfo;
        if (!db) continue;
        // A lastUseTime of 0 never counts as idle; otherwise 600 seconds without use keeps the
        // database and 601 releases it.
        if (db->userCount == 0 && !record->GetActivelyInUse() && master->serving && db->lastUseTime != 0 &&
            now - db->lastUseTime > 600) {
            victim = record;
            break;
        }
    }
    // Purged after the walk over the list has ended, one a call, so three idle configurations take
    // three rounds.
    if (victim) PurgeConfiguration(victim);
}

void KillPeriodicThread(GlobalsStruct& gs, ConfigStruct&) {
    if (!gs.periodicThread) return;
    for (PIThread thread : *gs.periodicThread) {
        KillPIThread(thread);
        FreePIThread(thread);
    }
    delete gs.periodicThread;
    // Cleared so that a second call does nothing and CreatePeriodicThread_E may start a thread
    // again.
    gs.periodicThread = nullptr;
}
