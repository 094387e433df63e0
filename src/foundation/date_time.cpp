#include "foundation/date_time.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "foundation/config_struct.h"
#include "foundation/globals_struct.h"
#include "foundation/language_module.h"
#include "foundation/markup.h"
#include "foundation/number_format.h"
#include "foundation/temp_string.h"

const char* const monthnames[13] = {"",    "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

const char* const weekdays[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};

std::map<sstring, long> monthnums;

namespace {

// Room of the block TimeTToDateTime_E hands out: 20 characters, NUL, one spare.
const unsigned long kDateTimeBlockSize = 22;

// Item granularity, coarsest first.
enum DateTimeLevel { kLevelYear, kLevelMonth, kLevelDay, kLevelHour, kLevelMinute, kLevelSecond };

// True when position i of item exists and holds an underscore.
bool UnderscoreAt(const char* item, size_t i) {
    return strnlen(item, i + 1) > i && item[i] == '_';
}

// The level of an item from its first underscore position; the empty text is
// the whole log period and counts as the coarsest level.
DateTimeLevel ItemLevel(const char* item) {
    if (item == nullptr || *item == '\0') return kLevelYear;
    if (UnderscoreAt(item, 3)) return kLevelYear;
    if (UnderscoreAt(item, 0)) return kLevelMonth;
    if (UnderscoreAt(item, 12)) return kLevelDay;
    if (UnderscoreAt(item, 15)) return kLevelHour;
    if (UnderscoreAt(item, 18)) return kLevelMinute;
    return kLevelSecond;
}

struct IntervalInfo {
    const char* name;
    long length;
    const char* smallerName;
    long smallerLength;
    long smallerCount;
};

// A year counts 365 days and a month 30.
const IntervalInfo kIntervals[] = {
    {"year", 31536000, "month", 2592000, 12}, {"month", 2592000, "day", 86400, 30},
    {"day", 86400, "hour", 3600, 24},         {"hour", 3600, "minute", 60, 60},
    {"minute", 60, "second", 1, 60},          {"second", 1, "", 0, 1},
};

// The piece of item at [start, start+count), cut into the pool; positions past
// the end of a short item give an empty piece.
const char* ItemPiece_E(GlobalsStruct& gs, ConfigStruct& cs, const char* item, size_t length,
                      size_t start, size_t count) {
    if (start >= length) return AddTempString_E(gs, cs, "", 0);
    if (count > length - start) count = length - start;
    return AddTempString_E(gs, cs, item + start, count);
}

// Compares two parsed items: <0, 0 or >0. Sets ok false when a parse failed.
int CompareItems_E(GlobalsStruct& gs, ConfigStruct& cs, const char* a, const char* b, bool& ok) {
    long va[6], vb[6];
    GetYearMonthDayHourMinSec_E(gs, cs, a, va[0], va[1], va[2], va[3], va[4], va[5]);
    if (gs.errorFlag) {
        ok = false;
        return 0;
    }
    GetYearMonthDayHourMinSec_E(gs, cs, b, vb[0], vb[1], vb[2], vb[3], vb[4], vb[5]);
    if (gs.errorFlag) {
        ok = false;
        return 0;
    }
    ok = true;
    for (int i = 0; i < 6; i++) {
        if (va[i] != vb[i]) return va[i] < vb[i] ? -1 : 1;
    }
    return 0;
}

}  // namespace

void InitMonthNums() {
    monthnums.clear();
    for (long m = 0; m <= 12; m++) monthnums[sstring(monthnames[m])] = m;
}

long MonthNum(const sstring& abbreviation) {
    auto it = monthnums.find(abbreviation);
    return it == monthnums.end() ? 0 : it->second;
}

void GetYearMonthDayHourMinSec_E(GlobalsStruct& gs, ConfigStruct& cs, const char* item, long& year,
                                 long& month, long& day, long& hour, long& minute, long& second) {
    year = month = day = hour = minute = second = 0;
    if (item == nullptr) item = "";
    // Only the first 20 characters matter.
    size_t length = strnlen(item, 21);

    const char* dayText = ItemPiece_E(gs, cs, item, length, 0, 2);
    if (gs.errorFlag) return;
    const char* monthText = ItemPiece_E(gs, cs, item, length, 3, 3);
    if (gs.errorFlag) return;
    const char* yearText = ItemPiece_E(gs, cs, item, length, 7, 4);
    if (gs.errorFlag) return;
    const char* hourText = ItemPiece_E(gs, cs, item, length, 12, 2);
    if (gs.errorFlag) return;
    const char* minuteText = ItemPiece_E(gs, cs, item, length, 15, 2);
    if (gs.errorFlag) return;
    const char* secondText = ItemPiece_E(gs, cs, item, length, 18, 2);
    if (gs.errorFlag) return;

    day = strtol(dayText, nullptr, 10);
    month = MonthNum(sstring(monthText));
    year = strtol(yearText, nullptr, 10);
    hour = strtol(hourText, nullptr, 10);
    minute = strtol(minuteText, nullptr, 10);
    second = strtol(secondText, nullptr, 10);
}

bool DateTimeGT_E(GlobalsStruct& gs, ConfigStruct& cs, const char* a, const char* b) {
    bool ok = false;
    int order = CompareItems_E(gs, cs, a, b, ok);
    return ok && order > 0;
}

bool DateTimeLT_E(GlobalsStruct& gs, ConfigStruct& cs, const char* a, const char* b) {
    bool ok = false;
    int order = CompareItems_E(gs, cs, a, b, ok);
    return ok && order < 0;
}

char* TimeTToDateTime_E(GlobalsStruct& gs, ConfigStruct& cs, long t) {
    char* block = ReserveTempString_E(gs, cs, kDateTimeBlockSize);
    if (gs.errorFlag || block == nullptr) {
        // Callers may write into the result, so hand out a private empty block
        // of full size rather than the shared (read-only) empty text.
        static thread_local char emptyBlock[kDateTimeBlockSize];
        memset(emptyBlock, 0, sizeof emptyBlock);
        return emptyBlock;
    }
    time_t value = static_cast<time_t>(t);
    struct tm parts;
    if (gmtime_r(&value, &parts) == nullptr || parts.tm_mon < 0 || parts.tm_mon > 11) {
        block[0] = '\0';
        return block;
    }
    // Month names come from our own table, never from the C locale.
    long year = static_cast<long>(parts.tm_year) + 1900;
    char text[96];
    snprintf(text, sizeof text, "%02d/%s/%04ld %02d:%02d:%02d", parts.tm_mday,
             monthnames[parts.tm_mon + 1], year, parts.tm_hour, parts.tm_min, parts.tm_sec);
    // Years past 9999 do not fit the item form; the block never overflows.
    snprintf(block, kDateTimeBlockSize, "%.*s", static_cast<int>(kDateTimeBlockSize - 1), text);
    return block;
}

long DateTimeToTimeT_E(GlobalsStruct& gs, ConfigStruct& cs, const char* item) {
    long year, month, day, hour, minute, second;
    GetYearMonthDayHourMinSec_E(gs, cs, item, year, month, day, hour, minute, second);
    if (gs.errorFlag) return 0;
    struct tm parts;
    memset(&parts, 0, sizeof parts);
    parts.tm_sec = static_cast<int>(second);
    parts.tm_min = static_cast<int>(minute);
    parts.tm_hour = static_cast<int>(hour);
    parts.tm_mday = static_cast<int>(day);
    parts.tm_mon = static_cast<int>(month - 1);
    parts.tm_year = static_cast<int>(year - 1900);
    parts.tm_isdst = 0;
    // UTC arithmetic: the result does not depend on the local zone, and
    // timegm normalises out-of-range parts as the calendar requires.
    return static_cast<long>(timegm(&parts));
}

const char* GetDateTimeIntervalName(const char* item) { return kIntervals[ItemLevel(item)].name; }

long GetDateTimeIntervalLength(const char* item) { return kIntervals[ItemLevel(item)].length; }

const char* GetSmallerDateTimeIntervalName(const char* item) {
    return kIntervals[ItemLevel(item)].smallerName;
}

long GetSmallerDateTimeIntervalLength(const char* item) {
    return kIntervals[ItemLevel(item)].smallerLength;
}

long NumSmallerDateTimeIntervals(const char* item) { return kIntervals[ItemLevel(item)].smallerCount; }

long DayOfWeekInt(long day, long month, long year) {
    long a = (14 - month) / 12;
    long y = year - a;
    long m = month + 12 * a - 2;
    return (day + y + y / 4 - y / 100 + y / 400 + 31 * m / 12) % 7;
}

const char* DayOfWeek(long day, long month, long year) {
    long n = DayOfWeekInt(day, month, year);
    if (n < 0 || n > 6) n = 0;
    return weekdays[n];
}

const char* GetHourString_E(GlobalsStruct& gs, ConfigStruct& cs, int hour) {
    if (hour < 0 || hour > 24) hour = 0;
    if (hour == 0 || hour == 24) return "midnight";
    if (hour == 12) return "noon";
    bool morning = hour < 12;
    const char* number = LongToString_E(gs, cs, morning ? hour : hour - 12);
    if (gs.errorFlag) return kSharedEmptyText;
    return AddTempStringJoined_E(gs, cs, number, ":00 ", morning ? "AM" : "PM");
}

sstring DateTimeName(const sstring& item) {
    if (item.length() == 0) return sstring("entire log period");
    if (item.length() < 20) return item;
    switch (ItemLevel(item.c_str())) {
        case kLevelYear: return item.substr(7, 4);
        case kLevelMonth: return item.substr(3, 8);
        case kLevelDay: return item.substr(0, 11);
        case kLevelHour: return item.substr(0, 15);
        case kLevelMinute: return item.substr(0, 17);
        case kLevelSecond: break;
    }
    return item;
}

sstring DurationFromSeconds_E(GlobalsStruct& gs, ConfigStruct& cs, unsigned long seconds) {
    unsigned long years = seconds / 31536000;
    seconds %= 31536000;
    unsigned long days = seconds / 86400;
    seconds %= 86400;
    unsigned long hours = seconds / 3600;
    seconds %= 3600;
    unsigned long minutes = seconds / 60;
    seconds %= 60;

    char timeText[64];
    snprintf(timeText, sizeof timeText, "%02lu:%02lu:%02lu", hours, minutes, seconds);

    const char* yearsText = ULongToString_E(gs, cs, years);
    if (gs.errorFlag) return sstring();
    SetLanguageModuleLocalVariable_E(gs, cs, "DURATION_YEARS", yearsText);
    if (gs.errorFlag) return sstring();
    const char* daysText = ULongToString_E(gs, cs, days);
    if (gs.errorFlag) return sstring();
    SetLanguageModuleLocalVariable_E(gs, cs, "DURATION_DAYS", daysText);
    if (gs.errorFlag) return sstring();
    SetLanguageModuleLocalVariable_E(gs, cs, "DURATION_TIME", timeText);
    if (gs.errorFlag) return sstring();

    const char* expanded = ProcessDocPage_E(gs, cs, "{DURATION}");
    if (gs.errorFlag || expanded == nullptr) return sstring();
    return sstring(expanded);
}

sstring GetHHMMSSTime(GlobalsStruct&, ConfigStruct&, unsigned long seconds) {
    char text[64];
    snprintf(text, sizeof text, "%02lu:%02lu:%02lu", seconds / 3600, (seconds / 60) % 60, seconds % 60);
    return sstring(text);
}

sstring FormatLatestEntryTime(time_t when) {
    struct tm parts;
    if (!gmtime_r(&when, &parts) || parts.tm_year + 1900 > 9999 || parts.tm_year + 1900 < 0) return sstring();
    char text[40];
    snprintf(text, sizeof text, "%02d/%s/%04d %02d:%02d:%02d", parts.tm_mday, monthnames[parts.tm_mon + 1],
             parts.tm_year + 1900, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return sstring(text);
}

namespace {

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

std::vector<sstring> RecentDayItems(time_t now, long days) {
    std::vector<sstring> items;
    // Today's date on the wall clock, then whole days back in UTC arithmetic,
    // which has no daylight-saving steps.
    struct tm local;
    if (!localtime_r(&now, &local)) return items;
    time_t wallClock = timegm(&local);
    for (long k = 0; k < days; k++) {
        time_t t = wallClock - static_cast<time_t>(k) * 86400;
        struct tm day;
        if (!gmtime_r(&t, &day)) break;
        char text[30];
        snprintf(text, sizeof text, "%02d/%s/%04d __:__:__", day.tm_mday, monthnames[day.tm_mon + 1],
                 day.tm_year + 1900);
        items.push_back(sstring(text));
    }
    return items;
}
