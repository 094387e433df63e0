/*
 * Turns two settings of a database record into info file text and back, and lets go of the
 * record's storage and folder lock when it ends. GetInfoString_E writes the names that
 * SetInfoParam_E accepts, so a new setting has to be added to both.
 */
#include "foundation/database_info.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "foundation/date_time.h"
#include "foundation/errors.h"
#include "foundation/globals_struct.h"
#include "foundation/process_globals.h"

DatabaseInfo::DatabaseInfo(GlobalsStruct* owner) : owner(owner) {}

DatabaseInfo::~DatabaseInfo() {
    // A run that failed before connecting completely still holds what it
    // had set up so far.
    if (floorServices.releaseDatabaseStorage) floorServices.releaseDatabaseStorage(*this);
    // Closing the folder's descriptor lets the writers' lock go.
    if (lockFile >= 0) close(lockFile);
}

sstring DatabaseInfo::GetInfoString_E(GlobalsStruct&, ConfigStruct&) const {
    sstring text = "all_hosts_are_fully_qualified ";
    text += allHostsAreFullyQualified ? "true" : "false";
    text += "\nlatest_entry_time \"";
    text += latestEntryTime;
    text += "\"\n";
    return text;
}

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

void UpdateLatestEntryTimeText(DatabaseInfo& info) {
    time_t stored = 0;
    bool parsed = ParseLatestEntryTime(info.latestEntryTime.c_str(), stored);
    if (!parsed && info.latestEntryTimeValue <= 0) return;
    // The later time wins: a stored text older than the value is replaced, and an unreadable text
    // gives way to a value above 0.
    time_t latest = parsed && stored > info.latestEntryTimeValue ? stored : info.latestEntryTimeValue;
    sstring text = FormatLatestEntryTime(latest);
    if (text.length() == 0) return;
    // Text and value change together, and only after formatting has succeeded, so both name the
    // same time.
    info.latestEntryTime = text;
    info.latestEntryTimeValue = latest;
}
