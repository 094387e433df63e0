/*
 * Keeps request records with loaded databases in the master's resident list, so that a later
 * request for the same configuration can work on a database already open. UsingConfiguration_E
 * either lends a request a resident's database or adds the request's own record to the list, and
 * DoneUsingConfiguration later keeps or destroys that record. A loan is counted in the shared
 * DatabaseInfo's userCount and work by the owner in its actively-in-use flag; eviction passes over
 * a record while either is set. The end call has to follow the start call, because purging the
 * borrower is what gives the loan back.
 */
#include "server/resident_configurations.h"

#include <sys/stat.h>

#include <ctime>

#include "config/config_types.h"
#include "config/post_config_setup.h"
#include "config/read_config_file.h"
#include "database/database_folder.h"
#include "database/database_setup.h"
#include "foundation/config_struct.h"
#include "foundation/database_info.h"
#include "foundation/globals_struct.h"
#include "foundation/process_globals.h"
#include "log/log_setup.h"

namespace {

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// A time of zero seconds and zero nanoseconds stands for "not recorded", which switches off the
// comparisons in CanReuse_E.
bool Recorded(const timespec& t) { return t.tv_sec != 0 || t.tv_nsec != 0; }

// The modification time of a file; false when it cannot be read.
bool ModificationTime(const sstring& path, timespec& time) {
    struct stat st;
    // On failure the caller's time is left as it was, so a missing file neither clears a recorded
    // time nor counts as changed.
    if (path.length() == 0 || stat(path.c_str(), &st) != 0) return false;
    time = st.st_mtim;
    return true;
}

sstring ConfigurationFilePath(const ConfigStruct& cs) {
    return GetQuorvelInfoDirectory() + "Configs/" + cs.config_name;
}

sstring DatabaseConfigPath(const DatabaseInfo& db) {
    if (!db.databaseDirectory || !*db.databaseDirectory) return sstring();
    // Joined without a separator, so databaseDirectory has to end in one.
    return sstring(db.databaseDirectory) + "config";
}

// Both tests are needed: userCount covers borrowers, the flag covers the record's own request. A
// record without a database has no users.
bool Idle(GlobalsStruct* record) {
    DatabaseInfo* db = record->dbInfo;
    long users = db ? db->userCount : 0;
    return users == 0 && !record->GetActivelyInUse();
}

bool IsResident(GlobalsStruct* master, GlobalsStruct* gs) {
    for (GlobalsStruct* resident : master->residentConfigurations)
        if (resident == gs) return true;
    return false;
}

// Whether the request may borrow the resident record's database: the files
// it was loaded from are unchanged and the request does not rebuild it. A
// changed configuration file is read again by the request.
bool CanReuse_E(GlobalsStruct& gs, ConfigStruct& cs, GlobalsStruct* resident) {
    // Taken before the options applied below, which carry force_database_reload as false and would
    // otherwise hide the request's wish.
    bool reusable = !cs.force_database_reload;
    DatabaseInfo* db = resident->dbInfo;
    timespec now = {0, 0};
    if (db && Recorded(db->databaseConfigTime) && ModificationTime(DatabaseConfigPath(*db), now) &&
        !SameTime(now, db->databaseConfigTime))
        reusable = false;
    if (db && Recorded(db->configurationFileTime) && ModificationTime(ConfigurationFilePath(cs), now) &&
        !SameTime(now, db->configurationFileTime)) {
        sstring text =
            OptionSetting("read_from_config_file", cs.config_name) + OptionSetting("force_database_reload", "false");
        ApplyInternalOptions_E(gs, cs, text, "[internal config rfcf/fdr]");
        if (gs.errorFlag) return false;
        reusable = false;
    }
    PostConfigSetupConfigMode_E(gs, cs);
    if (gs.errorFlag) return false;
    // These modes make or change a database, so they must not run on one that other requests may
    // be sharing.
    if (cs.configuration_mode == "create_database" || cs.configuration_mode == "update_database" ||
        cs.configuration_mode == "expire_database")
        reusable = false;
    return reusable;
}

// Steps 4 to 6 of taking a configuration into use.
void UseResident_E(GlobalsStruct& gs, ConfigStruct& cs, GlobalsStruct* master, long limit) {
    GlobalsStruct* resident = nullptr;
    for (GlobalsStruct* candidate : master->residentConfigurations) {
        // The request's own record may already be in the list and must not borrow from itself.
        if (candidate != &gs && candidate->config && candidate->config->config_name == cs.config_name) {
            resident = candidate;
            break;
        }
    }
    if (resident) {
        bool reusable = CanReuse_E(gs, cs, resident);
        if (gs.errorFlag) return;
        if (reusable) {
            BorrowDatabase_E(&gs, resident);
            return;
        }
        // A record still lent out or at work goes later, by eviction.
        if (Idle(resident)) PurgeConfiguration(resident);
        ApplyInternalOptions_E(gs, cs, OptionSetting("force_database_reload", "false"), "[internal config fdr]");
        if (gs.errorFlag) return;
        cs.force_database_reload = false;
    }
    // Leaves room for the record added next: with a limit of 3, the list is cut to 2 and then
    // grows back to 3. Busy records can still hold it above that.
    PurgeConfigurationsAsNecessary(master, limit - 1);
    if (!IsResident(master, &gs)) {
        master->residentConfigurations.push_back(&gs);
        DatabaseInfo* db = gs.dbInfo;
        // Stamped only on a database this record owns; CanReuse_E compares it with the file's time
        // when a later request asks to borrow.
        if (db && db->owner == &gs) ModificationTime(ConfigurationFilePath(cs), db->configurationFileTime);
    }
}

}  // namespace

void UsingConfiguration_E(GlobalsStruct* gs) {
    ConfigStruct& cs = *gs->config;
    PostConfigSetupDirectories_E(*gs, cs);
    if (gs->errorFlag) return;
    // A status request uses no resident record.
    if (cs.config_name.length() == 0 || cs.show_configuration_status.length() > 0) return;
    // Already registered (a scheduled run is registered before its dispatch).
    if (gs->dbInfo && gs->dbInfo->owner != gs) return;
    GlobalsStruct* master = gs->master;
    if (master && master != gs && master->config && master->config->max_resident_configurations > 0) {
        UseResident_E(*gs, cs, master, master->config->max_resident_configurations);
        // A borrower leaves without the in-use flag, since the raised userCount already protects
        // the resident it depends on.
        if (gs->errorFlag || gs->dbInfo->owner != gs) return;
    }
    gs->SetActivelyInUse(true);
}

void BorrowDatabase_E(GlobalsStruct* gs, GlobalsStruct* resident) {
    DatabaseInfo* shared = resident->dbInfo;
    // Counted before the setup steps that can fail. As dbInfo is switched to the shared database
    // before them too, PurgeConfiguration can undo the loan after an error.
    shared->userCount++;
    shared->lastUseTime = time(nullptr);
    // The record's own database is set aside, not dropped, so that PurgeConfiguration can put it
    // back and clean it up.
    if (gs->dbInfo && gs->dbInfo->owner == gs) gs->ownDbInfo = gs->dbInfo;
    gs->dbInfo = shared;
    ConfigStruct& cs = *gs->config;
    PostConfigSetupDatabase_E(*gs, cs);
    if (gs->errorFlag) return;
    PostConfigSetupLog_E(*gs, cs);
    if (gs->errorFlag) return;
    ReadDatabaseConfig_E(*gs, cs);
}

void DoneUsingConfiguration(GlobalsStruct* gs) {
    if (!gs) return;
    // Cleared before any purge below, because Idle would otherwise pass over this record.
    gs->SetActivelyInUse(false);
    GlobalsStruct* master = gs->master;
    // The top record lives on with the process.
    if (!master || master == gs) return;
    DatabaseInfo* db = gs->dbInfo;
    bool connected = db && db->segments;
    // The owner test sends borrowers to PurgeConfiguration, which ends their loan; only a listed
    // owner with a connected database stays.
    bool keep = gs->config && gs->config->config_name.length() > 0 && connected && db->owner == gs &&
                IsResident(master, gs);
    if (keep) {
        // The connection the request answered on is gone.
        gs->socket = nullptr;
        // A database this record made or wrote is as it left it on disk; one
        // it read keeps the time it was read at, so later writes show.
        const sstring& mode = gs->config->configuration_mode;
        if (!Recorded(db->databaseConfigTime) || mode == "create_database" || mode == "update_database" ||
            mode == "expire_database")
            ModificationTime(DatabaseConfigPath(*db), db->databaseConfigTime);
        long limit = master->config ? master->config->max_resident_configurations : 0;
        // This may destroy gs itself if it is the oldest idle record, so nothing here touches it
        // afterwards.
        PurgeConfigurationsAsNecessary(master, limit);
    } else {
        PurgeConfiguration(gs);
    }
}

void PurgeConfiguration(GlobalsStruct* gs) {
    if (!gs) return;
    // Unlisted first, so that the master never holds a pointer to a deleted record.
    if (gs->master && gs->master != gs) gs->master->residentConfigurations.remove(gs);
    DatabaseInfo* db = gs->dbInfo;
    if (db && db->owner != gs) {
        // A borrower gives the database back and cleans up its own.
        if (db->userCount > 0) db->userCount--;
        // Swapped back before the cleanup call, which then gets the record with its own database
        // and not the resident's.
        gs->dbInfo = gs->ownDbInfo;
        gs->ownDbInfo = nullptr;
    }
    // Held separately because it is deleted after gs, through which it was reached.
    ConfigStruct* cs = gs->config;
    if (cs) floorServices.cleanupRecord_E(*gs, *cs);
    delete gs;
    delete cs;
}

GlobalsStruct* GetResidentConfigByName(GlobalsStruct& gs, const sstring& name) {
    GlobalsStruct* master = gs.master ? gs.master : &gs;
    for (GlobalsStruct* resident : master->residentConfigurations)
        if (resident->config && resident->config->config_name == name) return resident;
    return nullptr;
}

void PurgeConfigurationsAsNecessary(GlobalsStruct* master, long limit) {
    if (!master) return;
    // The search starts afresh after each purge, since purging removes an element from the list
    // being walked. With a limit of 2 and records last used at 50 (busy), 100 and 200, the one
    // from 100 goes.
    while (static_cast<long>(master->residentConfigurations.size()) > limit) {
        time_t now = time(nullptr);
        GlobalsStruct* victim = nullptr;
        time_t oldest = now;
        for (GlobalsStruct* record : master->residentConfigurations) {
            if (!Idle(record)) continue;
            // A record without a database counts as used at time 0 and so goes before those with a
            // later time.
            time_t lastUse = record->dbInfo ? record->dbInfo->lastUseTime : 0;
            // Strictly earlier than now, so a record last used within the current second is not
            // chosen.
            if (lastUse < oldest) {
                oldest = lastUse;
                victim = record;
            }
        }
        // Ends the loop when no record qualifies, as the list could not shrink any further.
        if (!victim) return;
        PurgeConfiguration(victim);
    }
}
