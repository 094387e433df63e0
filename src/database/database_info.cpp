/*
 * Sets up and tears down the database record, turns its "info" values into text and back, and
 * keeps the latest entry time in step between its text and numeric forms. The time text is written
 * and parsed in UTC, and the update merges both forms by keeping the later one. Segment deletion
 * is shared by the destructor and the run's clean-up, so it leaves the record in a state where a
 * second call does nothing.
 */
#include "database/database_info.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "database/database.h"
#include "database/hits.h"
#include "database/xref_group.h"
#include "foundation/date_time.h"
#include "foundation/errors.h"
#include "foundation/globals_struct.h"

DatabaseInfo::DatabaseInfo(GlobalsStruct* owner) : owner(owner) { InitMutexLock(lock); }

DatabaseInfo::~DatabaseInfo() {
    // A run that failed before connecting completely still holds what it
    // had set up so far.
    DeleteAllSegments(this);
    FreeXrefGroups(*this);
    // The target is only borrowed, so it is cleared when it points at the staging object about to
    // be deleted.
    if (fileTarget == stagingTarget) fileTarget = nullptr;
    delete stagingTarget;
    // Closing the folder's descriptor lets the writers' lock go.
    if (lockFile >= 0) close(lockFile);
    FreeMutexLock(lock);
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
        // Any value other than exactly "true" counts as false.
        allHostsAreFullyQualified = (value == "true");
    } else if (name == "latest_entry_time") {
        latestEntryTime = value;
    } else {
        QV_INTERNAL_ERROR(gs, cs);
    }
}

sstring FormatLatestEntryTime(time_t when) {
    struct tm parts;
    // A year outside 0 to 9999 gives an empty string, because the parser accepts only a four-digit
    // year.
    if (!gmtime_r(&when, &parts) || parts.tm_year + 1900 > 9999 || parts.tm_year + 1900 < 0) return sstring();
    char text[40];
    // tm_mon counts from 0 but the month table is read from 1, so March (tm_mon 2) takes entry 3.
    snprintf(text, sizeof text, "%02d/%s/%04d %02d:%02d:%02d", parts.tm_mday, monthnames[parts.tm_mon + 1],
             parts.tm_year + 1900, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return sstring(text);
}

namespace {

// Advances p past the digits it reads; on failure p stays at the offending character, and a
// string's terminator also stops it.
bool TakeDigits(const char*& p, int count, int& value) {
    value = 0;
    for (int i = 0; i < count; i++, p++) {
        if (*p < '0' || *p > '9') return false;
        value = value * 10 + (*p - '0');
    }
    return true;
}

}  // namespace

bool ParseLatestEntryTime(const char* text, time_t& when) {
    // "05/Mar/2024:10:20:30" has exactly 20 characters; fixing the length first keeps every later
    // step inside the string.
    if (!text || strlen(text) != 20) return false;
    const char* p = text;
    int day, year, hour, minute, second;
    if (!TakeDigits(p, 2, day) || *p++ != '/') return false;
    int month = 0;
    for (int m = 1; m <= 12 && month == 0; m++)
        if (strncmp(p, monthnames[m], 3) == 0) month = m;
    if (month == 0) return false;
    p += 3;
    if (*p++ != '/' || !TakeDigits(p, 4, year) || (*p != ' ' && *p != ':')) return false;
    p++;
    if (!TakeDigits(p, 2, hour) || *p++ != ':' || !TakeDigits(p, 2, minute) || *p++ != ':' ||
        !TakeDigits(p, 2, second))
        return false;
    if (day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return false;
    struct tm parts;
    memset(&parts, 0, sizeof parts);
    parts.tm_mday = day;
    parts.tm_mon = month - 1;
    parts.tm_year = year - 1900;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    when = timegm(&parts);
    return true;
}

void UpdateLatestEntryTimeText(DatabaseInfo& info) {
    time_t stored = 0;
    bool parsed = ParseLatestEntryTime(info.latestEntryTime.c_str(), stored);
    if (!parsed && info.latestEntryTimeValue <= 0) return;
    // The later time wins: a stored text equal to 500 and a value of 800 give 800, while
    // unparsable text yields to the value.
    time_t latest = parsed && stored > info.latestEntryTimeValue ? stored : info.latestEntryTimeValue;
    sstring text = FormatLatestEntryTime(latest);
    // Without a printable time, both the text and the value stay as they were.
    if (text.length() == 0) return;
    info.latestEntryTime = text;
    info.latestEntryTimeValue = latest;
}

void DeleteAllSegments(DatabaseInfo* info) {
    if (!info || !info->segments) return;
    for (long g = 0; g < info->segmentGroups; g++) {
        if (!info->segments[g]) continue;
        for (long s = 0; s < info->segmentsPerGroup; s++) delete info->segments[g][s];
        delete[] info->segments[g];
    }
    delete[] info->segments;
    // The null pointer and zero sizes make a repeated call return at once, as when the destructor
    // follows CleanupDatabase_E.
    info->segments = nullptr;
    info->segmentGroups = 0;
    info->segmentsPerGroup = 0;
    info->openSegmentFiles = 0;
}

void CleanupDatabase_E(GlobalsStruct& gs, ConfigStruct& cs) {
    DatabaseInfo* info = gs.dbInfo;
    if (!info) return;
    // A record that merely borrows the DatabaseInfo must not release segments its owner still
    // uses.
    if (info->owner != &gs) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    DeleteAllSegments(info);
    CleanupXrefs_E(gs, cs);
    if (gs.errorFlag) return;
    CleanupReadCaches(*info);
}
