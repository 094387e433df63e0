/*
 * Converts between the fixed-column item texts, calendar parts and seconds since 1970. Reading an
 * item mostly goes through DateTimeItemParts, which cuts the numbers out by column, and
 * TimeOfParts, which turns them into seconds without the local zone. Writing runs the other way:
 * gmtime_r or localtime_r fills a struct tm, and DayText, ClockText and DateTimeText format it.
 * The span functions instead look at where the underscores stand, through ItemLevel, and use the
 * level as an index into kIntervals. Functions that take gs report failure through gs.errorFlag,
 * so their neutral results mean something only while it is clear.
 */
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
#include "foundation/text_helpers.h"

const char* const monthnames[13] = {"",    "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

const char* const weekdays[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};

namespace {

// Room of the block TimeTToDateTime_E hands out: 20 characters, NUL, one spare.
const unsigned long kDateTimeBlockSize = 22;

// Item granularity, coarsest first.
enum DateTimeLevel { kLevelYear, kLevelMonth, kLevelDay, kLevelHour, kLevelMinute, kLevelSecond };

// True when position i of item exists and holds an underscore.
bool UnderscoreAt(const char* item, size_t i) {
    // The length test must come first: it keeps item[i] from being read past the NUL of a short
    // text.
    return strnlen(item, i + 1) > i && item[i] == '_';
}

// The level of an item from its first underscore position; the empty text is
// the whole log period and counts as the coarsest level.
DateTimeLevel ItemLevel(const char* item) {
    if (item == nullptr || *item == '\0') return kLevelYear;
    // The order of the tests matters. A year item "__/___/2001" has underscores at 3 and at 0, a
    // month item "__/Mar/2001" only at 0, so testing 0 first would take years for months.
    if (UnderscoreAt(item, 3)) return kLevelYear;
    if (UnderscoreAt(item, 0)) return kLevelMonth;
    if (UnderscoreAt(item, 12)) return kLevelDay;
    if (UnderscoreAt(item, 15)) return kLevelHour;
    if (UnderscoreAt(item, 18)) return kLevelMinute;
    // A text without an underscore at the tested columns ends here, also a short one:
    // "07/Mar/2001" has no column 12 and counts as a second.
    return kLevelSecond;
}

// One row per DateTimeLevel, found by using the level as index, so the rows must stay in the order
// of the enum. smallerCount is not always length / smallerLength: 12 months of 30 days make 360
// days, not 365.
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

// The number written in the n characters at p, read like strtol (leading
// blanks, a sign, then digits); the text ends where the value ends.
long PieceNumber(const char* p, size_t n) {
    char piece[16];
    // Leaves a byte for the NUL added below.
    if (n >= sizeof piece) n = sizeof piece - 1;
    // Digits only, the usual case, read directly.
    long value = 0;
    // A NUL is no digit, so the loop also stops at the end of a text shorter than n.
    size_t i = 0;
    while (i < n && IsDigit(p[i])) value = value * 10 + (p[i++] - '0');
    if (i == n) return value;
    // Reached for pieces such as "__" (0), " 7" (7) or "1_" (1). The copy gives strtol an end at
    // the piece's edge, so it cannot run on into the characters behind it.
    size_t length = strnlen(p, n);
    memcpy(piece, p, length);
    piece[length] = '\0';
    return strtol(piece, nullptr, 10);
}

time_t TimeOfParts(long year, long month, long day, long hour, long minute, long second) {
    struct tm parts;
    memset(&parts, 0, sizeof parts);
    // struct tm counts years from 1900 and months from 0. An open month (0) becomes -1, which
    // timegm turns into December of the year before.
    parts.tm_year = static_cast<int>(year - 1900);
    parts.tm_mon = static_cast<int>(month - 1);
    parts.tm_mday = static_cast<int>(day);
    parts.tm_hour = static_cast<int>(hour);
    parts.tm_min = static_cast<int>(minute);
    parts.tm_sec = static_cast<int>(second);
    parts.tm_isdst = 0;
    // UTC arithmetic: the result does not depend on the local zone, and
    // timegm normalises out-of-range parts as the calendar requires.
    return timegm(&parts);
}

// Compares two parsed items: <0, 0 or >0. Sets ok false when a parse failed.
int CompareItems_E(GlobalsStruct& gs, ConfigStruct& cs, const char* a, const char* b, bool& ok) {
    long va[6], vb[6];
    GetYearMonthDayHourMinSec_E(gs, cs, a, va[0], va[1], va[2], va[3], va[4], va[5]);
    if (gs.errorFlag) {
        // The 0 returned here looks like "equal"; ok is what tells the two apart.
        ok = false;
        return 0;
    }
    GetYearMonthDayHourMinSec_E(gs, cs, b, vb[0], vb[1], vb[2], vb[3], vb[4], vb[5]);
    if (gs.errorFlag) {
        ok = false;
        return 0;
    }
    ok = true;
    // The parts run from year to second, so the first difference decides. Open parts are 0 and
    // sort first: "__/Mar/2001 __:__:__" comes before "01/Mar/2001 00:00:00".
    for (int i = 0; i < 6; i++) {
        if (va[i] != vb[i]) return va[i] < vb[i] ? -1 : 1;
    }
    return 0;
}

}  // namespace

long MonthOfName(const char* text) {
    // memcmp below reads three bytes whatever they hold, so a shorter text has to be turned away
    // first.
    if (text == nullptr || strnlen(text, 3) < 3) return 0;
    // Starts at 1 because entry 0 is the empty text, which has fewer than the three bytes
    // compared.
    for (long m = 1; m <= 12; m++) {
        if (memcmp(text, monthnames[m], 3) == 0) return m;
    }
    return 0;
}

long MonthNum(const sstring& abbreviation) {
    // Like every sstring comparison, the text ends at its first NUL.
    return strlen(abbreviation.c_str()) == 3 ? MonthOfName(abbreviation.c_str()) : 0;
}

void DateTimeItemParts(const char* item, long& year, long& month, long& day, long& hour, long& minute,
                       long& second) {
    if (item == nullptr) item = "";
    size_t length = strnlen(item, kDateTimeItemSize - 1);
    // A column at or past the end gives 0 without touching the text: for "07/Mar/2001" the length
    // is 11, so hour, minute and second are 0.
    auto piece = [&](size_t at, size_t n) { return at < length ? PieceNumber(item + at, n) : 0; };
    day = piece(0, 2);
    month = 3 < length ? MonthOfName(item + 3) : 0;
    year = piece(7, 4);
    hour = piece(12, 2);
    minute = piece(15, 2);
    second = piece(18, 2);
}

bool SplitDateTimeItem(const char* item, long& year, long& month, long& day, long& hour, long& minute,
                       long& second) {
    year = month = day = hour = minute = second = 0;
    if (item == nullptr || strnlen(item, kDateTimeItemSize - 1) < kDateTimeItemSize - 1) return false;
    DateTimeItemParts(item, year, month, day, hour, minute, second);
    return true;
}

void GetYearMonthDayHourMinSec_E(GlobalsStruct& gs, ConfigStruct&, const char* item, long& year,
                                 long& month, long& day, long& hour, long& minute, long& second) {
    year = month = day = hour = minute = second = 0;
    if (gs.errorFlag) return;
    DateTimeItemParts(item, year, month, day, hour, minute, second);
}

bool DateTimeGT_E(GlobalsStruct& gs, ConfigStruct& cs, const char* a, const char* b) {
    bool ok = false;
    int order = CompareItems_E(gs, cs, a, b, ok);
    // False also covers a pending error, so a caller may not conclude "a is not later" without
    // looking at gs.errorFlag.
    return ok && order > 0;
}

bool DateTimeLT_E(GlobalsStruct& gs, ConfigStruct& cs, const char* a, const char* b) {
    bool ok = false;
    int order = CompareItems_E(gs, cs, a, b, ok);
    return ok && order < 0;
}

long DaysFromCivil(long year, long month, long day) {
    // Years are counted from March here, which puts the leap day at the very end of a year;
    // January and February belong to the year before.
    year -= month <= 2 ? 1 : 0;
    // Division truncates toward zero, so negative years are shifted first to round down: year -1
    // gives -400 / 400 = -1, not 0.
    long era = (year >= 0 ? year : year - 399) / 400;
    long yearOfEra = year - era * 400;
    long monthIndex = month > 2 ? month - 3 : month + 9;
    // (153 * monthIndex + 2) / 5 is the number of days before a month counted from March: 0, 31,
    // 61, 92 and so on.
    long dayOfYear = (153 * monthIndex + 2) / 5 + day - 1;
    long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 400 years have 146097 days, and 719468 is the day number of 1970-01-01 counted from 1 March
    // of year 0. For that date era is 4 and dayOfEra 135080: 584388 + 135080 - 719468 = 0.
    return era * 146097 + dayOfEra - 719468;
}

time_t DateTimeItemToTime(const char* item) {
    long year, month, day, hour, minute, second;
    DateTimeItemParts(item, year, month, day, hour, minute, second);
    return TimeOfParts(year, month, day, hour, minute, second);
}

time_t DateTimeItemStart(const char* item) {
    long year, month, day, hour, minute, second;
    DateTimeItemParts(item, year, month, day, hour, minute, second);
    // Only month and day need this, since they count from 1; for the clock parts 0 is already the
    // first value.
    return TimeOfParts(year, month < 1 ? 1 : month, day < 1 ? 1 : day, hour, minute, second);
}

long DateTimeToTimeT_E(GlobalsStruct& gs, ConfigStruct&, const char* item) {
    if (gs.errorFlag) return 0;
    return static_cast<long>(DateTimeItemToTime(item));
}

bool MinuteTimeOfItem(const char* item, long& time) {
    // Guarantees that all the columns read below exist.
    if (item == nullptr || strnlen(item, 17) < 17) return false;
    auto number = [item](size_t at, int count, long& value) {
        const char* p = item + at;
        return TakeDigits(p, count, value);
    };
    long day, year, hour, minute;
    if (!number(0, 2, day) || !number(7, 4, year) || !number(12, 2, hour) || !number(15, 2, minute) ||
        item[2] != '/' || item[6] != '/' || item[14] != ':')
        return false;
    long month = MonthOfName(item + 3);
    if (month == 0) return false;
    // Written only after every check has passed. "07/Mar/2001 14:05" is day 11388, so 983923200 +
    // 50400 + 300 = 983973900. Numbers are not range-checked: 31/Feb/2001 counts on into 3 March.
    time = DaysFromCivil(year, month, day) * kSecondsPerDay + hour * 3600 + minute * 60;
    return true;
}

long DayOfYearOfItem(const char* item) {
    long year, month, day, hour, minute, second;
    if (!SplitDateTimeItem(item, year, month, day, hour, minute, second)) return -1;
    // The trip to seconds and back makes gmtime_r work out tm_yday: 1 March gives 59, or 60 in a
    // leap year.
    time_t t = TimeOfParts(year, month, day, 0, 0, 0);
    struct tm normalised;
    if (gmtime_r(&t, &normalised) == nullptr) return -1;
    return normalised.tm_yday;
}

bool DayText(const struct tm& parts, char* out) {
    // tm_mon indexes monthnames below, so a value outside the table must stop here.
    if (parts.tm_mon < 0 || parts.tm_mon > 11) {
        out[0] = '\0';
        return false;
    }
    // tm_mon counts from 0 while monthnames has "" at 0, hence the + 1. The year is widened to
    // long before 1900 is added, so a large int cannot overflow.
    snprintf(out, kDateTimeTextSize, "%02d/%s/%04ld", parts.tm_mday, monthnames[parts.tm_mon + 1],
             static_cast<long>(parts.tm_year) + 1900);
    return true;
}

void ClockText(const struct tm& parts, char* out) {
    snprintf(out, kDateTimeTextSize, "%02d:%02d:%02d", parts.tm_hour, parts.tm_min, parts.tm_sec);
}

bool DateTimeText(const struct tm& parts, char* out) {
    if (!DayText(parts, out)) return false;
    char clock[kDateTimeTextSize];
    ClockText(parts, clock);
    // Whatever the parts, the day is at most 27 characters (an int, "/Mon/"
    // and a year of 11) and the clock 35 (three ints, two colons): both fit.
    size_t n = strlen(out);
    // Overwrites the NUL of the day text; the copy below brings the clock's own NUL along.
    out[n] = ' ';
    memcpy(out + n + 1, clock, strlen(clock) + 1);
    return true;
}

// The pieces need no NUL of their own, but each must hold its full width, because the copies do
// not stop early.
void DateTimeTextOfPieces(const char* day, const char* month, const char* year, const char* clock, char* out) {
    out[0] = day[0];
    out[1] = day[1];
    out[2] = '/';
    memcpy(out + 3, month, 3);
    out[6] = '/';
    memcpy(out + 7, year, 4);
    if (clock == nullptr) {
        out[11] = '\0';
        return;
    }
    out[11] = ' ';
    memcpy(out + 12, clock, 8);
    out[20] = '\0';
}

void TimeToDateTimeItem(time_t t, char* out) {
    struct tm parts;
    // Larger than an item because DateTimeText may write more: year 12000 gives 21 characters, and
    // the copy below keeps "01/Jan/12000 00:00:0".
    char text[kDateTimeTextSize];
    if (gmtime_r(&t, &parts) == nullptr || !DateTimeText(parts, text)) {
        out[0] = '\0';
        return;
    }
    // Years past 9999 do not fit an item; the text is cut, never overflowed.
    size_t n = strnlen(text, kDateTimeItemSize - 1);
    memcpy(out, text, n);
    out[n] = '\0';
}

char* TimeTToDateTime_E(GlobalsStruct& gs, ConfigStruct& cs, long t) {
    char* block = ReserveTempString_E(gs, cs, kDateTimeBlockSize);
    if (gs.errorFlag || block == nullptr) {
        // Callers may write into the result, so hand out a private empty block
        // of full size rather than the shared (read-only) empty text.
        static thread_local char emptyBlock[kDateTimeBlockSize];
        // Cleared on each failure, since an earlier caller on this thread may have written into
        // the block. Later failures on the thread hand out the same block again.
        memset(emptyBlock, 0, sizeof emptyBlock);
        return emptyBlock;
    }
    time_t value = static_cast<time_t>(t);
    struct tm parts;
    char text[kDateTimeTextSize];
    if (gmtime_r(&value, &parts) == nullptr || !DateTimeText(parts, text)) {
        block[0] = '\0';
        return block;
    }
    // Years past 9999 do not fit the item form; the block never overflows.
    snprintf(block, kDateTimeBlockSize, "%.*s", static_cast<int>(kDateTimeBlockSize - 1), text);
    return block;
}

const char* GetDateTimeIntervalName(const char* item) { return kIntervals[ItemLevel(item)].name; }

long GetDateTimeIntervalLength(const char* item) { return kIntervals[ItemLevel(item)].length; }

const char* GetSmallerDateTimeIntervalName(const char* item) {
    return kIntervals[ItemLevel(item)].smallerName;
}

// An item down to the second has no finer level and gives 0 here, so check before dividing by it.
long GetSmallerDateTimeIntervalLength(const char* item) {
    return kIntervals[ItemLevel(item)].smallerLength;
}

long NumSmallerDateTimeIntervals(const char* item) { return kIntervals[ItemLevel(item)].smallerCount; }

sstring CalendarItem(long year, long month, long day) {
    // Month 0 passes, as it asks for a year item. The limits keep the month inside monthnames and
    // the year at four digits, so that the later columns stay in place.
    if (month < 0 || month > 12 || year < 0 || year > 9999) return sstring();
    char text[kDateTimeItemSize];
    if (month == 0)
        snprintf(text, sizeof text, "__/___/%04ld __:__:__", year);
    else if (day == 0)
        snprintf(text, sizeof text, "__/%s/%04ld __:__:__", monthnames[month], year);
    else
        snprintf(text, sizeof text, "%02ld/%s/%04ld __:__:__", day % 100, monthnames[month], year);
    return sstring(text);
}

long DaysInMonth(long year, long month) {
    // December is answered directly because DaysFromCivil takes no month 13. For February 2024 the
    // two month starts lie 29 days apart.
    return month == 12 ? 31 : DaysFromCivil(year, month + 1, 1) - DaysFromCivil(year, month, 1);
}

long DayOfWeekInt(long day, long month, long year) {
    // a is 1 for January and February, which count as months 11 and 12 of the year before. For 7
    // March 2001: a = 0, y = 2001, m = 1, and 7 + 2001 + 500 - 20 + 5 + 2 = 2495, which leaves 3,
    // Wednesday.
    long a = (14 - month) / 12;
    long y = year - a;
    long m = month + 12 * a - 2;
    return (day + y + y / 4 - y / 100 + y / 400 + 31 * m / 12) % 7;
}

const char* DayOfWeek(long day, long month, long year) {
    long n = DayOfWeekInt(day, month, year);
    // The remainder takes the sign of the sum, so a negative year can give a negative number; this
    // keeps the index inside weekdays.
    if (n < 0 || n > 6) n = 0;
    return weekdays[n];
}

const char* GetHourString_E(GlobalsStruct& gs, ConfigStruct& cs, int hour) {
    if (hour < 0 || hour > 24) hour = 0;
    if (hour == 0 || hour == 24) return "midnight";
    if (hour == 12) return "noon";
    bool morning = hour < 12;
    // 0, 12 and 24 are already answered, so the number is 1 to 11: 13 becomes "1:00 PM".
    const char* number = LongToString_E(gs, cs, morning ? hour : hour - 12);
    if (gs.errorFlag) return kSharedEmptyText;
    return AddTempStringJoined_E(gs, cs, number, ":00 ", morning ? "AM" : "PM");
}

sstring DateTimeName(const sstring& item) {
    if (item.length() == 0) return sstring("entire log period");
    // Too short for the columns cut below, so it is shown as it stands.
    if (item.length() < 20) return item;
    // "__/Mar/2001 __:__:__" becomes "Mar/2001", and an hour item keeps its colon, "07/Mar/2001
    // 14:".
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
    // Each step takes its unit out and passes the rest on. Years have 365 days, so 366 days
    // (31622400 seconds) come out as 1 year, 1 day and 00:00:00.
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

    // The three variables must be set before this call, so that the expansion finds this
    // duration's values.
    const char* expanded = ProcessDocPage_E(gs, cs, "{DURATION}");
    if (gs.errorFlag || expanded == nullptr) return sstring();
    return sstring(expanded);
}

sstring GetHHMMSSTime(GlobalsStruct&, ConfigStruct&, unsigned long seconds) {
    char text[64];
    // 90061 seconds give "25:01:01".
    snprintf(text, sizeof text, "%02lu:%02lu:%02lu", seconds / 3600, (seconds / 60) % 60, seconds % 60);
    return sstring(text);
}

sstring FormatLatestEntryTime(time_t when) {
    struct tm parts;
    char text[kDateTimeTextSize];
    // gmtime_r has to succeed before parts is looked at. The year limits keep the text at 20
    // characters, the length ParseLatestEntryTime insists on.
    if (!gmtime_r(&when, &parts) || parts.tm_year + 1900 > 9999 || parts.tm_year + 1900 < 0 ||
        !DateTimeText(parts, text))
        return sstring();
    return sstring(text);
}

bool ParseLatestEntryTime(const char* text, time_t& when) {
    if (!text || strlen(text) != 20) return false;
    const char* p = text;
    long day, year, hour, minute, second;
    if (!TakeDigits(p, 2, day) || *p++ != '/') return false;
    long month = MonthOfName(p);
    if (month == 0) return false;
    // MonthOfName does not move p, so the three letters are stepped over here.
    p += 3;
    if (*p++ != '/' || !TakeDigits(p, 4, year) || (*p != ' ' && *p != ':')) return false;
    p++;
    if (!TakeDigits(p, 2, hour) || *p++ != ':' || !TakeDigits(p, 2, minute) || *p++ != ':' ||
        !TakeDigits(p, 2, second))
        return false;
    // Second 60 admits a leap second, which timegm carries into the next minute. The day is not
    // held against its month: 31/Feb is taken and becomes 2 or 3 March.
    if (day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return false;
    when = TimeOfParts(year, month, day, hour, minute, second);
    return true;
}

sstring LocalDateTimeText(time_t when) {
    struct tm local;
    char text[kDateTimeTextSize];
    if (!localtime_r(&when, &local) || !DateTimeText(local, text)) return sstring();
    return sstring(text);
}

sstring AccessLogDateText(time_t when) {
    struct tm local;
    if (!localtime_r(&when, &local) || local.tm_mon < 0 || local.tm_mon > 11) return sstring();
    long offset = local.tm_gmtoff;
    // The sign is split off before dividing: -1800 must give "-0030", and its hour part alone, 0,
    // would lose the minus. -12600 gives "-0330".
    char sign = offset < 0 ? '-' : '+';
    if (offset < 0) offset = -offset;
    char text[kDateTimeTextSize];
    snprintf(text, sizeof text, "[%02d/%s/%04ld:%02d:%02d:%02d %c%02ld%02ld]", local.tm_mday,
             monthnames[local.tm_mon + 1], static_cast<long>(local.tm_year) + 1900, local.tm_hour, local.tm_min,
             local.tm_sec, sign, offset / 3600, offset % 3600 / 60);
    return sstring(text);
}

bool LocalWallClock(time_t now, time_t& wall) {
    struct tm local;
    if (localtime_r(&now, &local) == nullptr) return false;
    // Reading local parts as if they were UTC shifts the result by the zone's offset: at +0100
    // wall is now + 3600. Format it with gmtime_r, since localtime_r would add the offset a second
    // time.
    wall = timegm(&local);
    return true;
}

time_t LocalWallClockNow() {
    time_t now = time(nullptr);
    time_t wall = now;
    return LocalWallClock(now, wall) ? wall : now;
}

std::vector<sstring> RecentDayItems(time_t now, long days) {
    std::vector<sstring> items;
    // Today's date on the wall clock, then whole days back in UTC arithmetic,
    // which has no daylight-saving steps.
    time_t wallClock;
    if (!LocalWallClock(now, wallClock)) return items;
    for (long k = 0; k < days; k++) {
        time_t t = wallClock - static_cast<time_t>(k) * kSecondsPerDay;
        struct tm day;
        char text[kDateTimeTextSize];
        // wallClock already holds the local offset, so gmtime_r yields the local date. Stopping at
        // the first failure leaves no gaps in the list.
        if (!gmtime_r(&t, &day) || !DayText(day, text)) break;
        // The open clock makes this a day item, which ItemLevel recognises by the underscore at
        // 12.
        items.push_back(sstring(text) + " __:__:__");
    }
    return items;
}
