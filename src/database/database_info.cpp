#include "database/database_info.h"

#include "foundation/errors.h"

DatabaseInfo::DatabaseInfo(GlobalsStruct* owner) : owner(owner) { InitMutexLock(lock); }

DatabaseInfo::~DatabaseInfo() { FreeMutexLock(lock); }

void DatabaseInfo::SetInfoParam_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& name,
                                  const sstring& value) {
    if (name == "all_hosts_are_fully_qualified") {
        allHostsAreFullyQualified = (value == "true");
    } else if (name == "latest_entry_time") {
        latestEntryTime = value;
    } else {
        QV_INTERNAL_ERROR(gs, cs);
    }
}

void CleanupDatabase_E(GlobalsStruct&, ConfigStruct&) {}
