// Date-time item texts and the conversions around them.
//
// An item is 20 characters, "07/Mar/2001 14:05:09"; an item that stands for a
// whole span has its finer parts as underscores ("07/Mar/2001 __:__:__" is a
// day, "__/___/2001 __:__:__" a year). The empty text is the whole log period.
// Times are seconds since 1970 in UTC, 64 bits wide.
#ifndef QUORVEL_FOUNDATION_DATE_TIME_H
#define QUORVEL_FOUNDATION_DATE_TIME_H

#include <ctime>
#include <map>
#include <vector>

#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;

// Index 0 is "", 1 to 12 are "Jan" ... "Dec".
extern const char* const monthnames[13];
// Index 0 is "Sunday" ... 6 is "Saturday".
extern const char* const weekdays[7];
// "" -> 0, "Jan" -> 1 ... "Dec" -> 12; filled once at start-up by InitMonthNums.
extern std::map<sstring, long> monthnums;

void InitMonthNums();
// The month number of an exact three-letter abbreviation, 0 for anything else.
long MonthNum(const sstring& abbreviation);

// Splits an item by its fixed positions; underscores and missing parts read as 0.
void GetYearMonthDayHourMinSec_E(GlobalsStruct& gs, ConfigStruct& cs, const char* item, long& year,
                                 long& month, long& day, long& hour, long& minute, long& second);
// Whether a is later (GT) or earlier (LT) than b; equal items and failures give false.
bool DateTimeGT_E(GlobalsStruct& gs, ConfigStruct& cs, const char* a, const char* b);
bool DateTimeLT_E(GlobalsStruct& gs, ConfigStruct& cs, const char* a, const char* b);

// The second-level item of t (UTC), in a 22-byte pooled block the caller may
// change in place; the empty text on error.
char* TimeTToDateTime_E(GlobalsStruct& gs, ConfigStruct& cs, long t);
// The time of an item, as UTC arithmetic; underscore parts count as 0 and are
// normalised (day 0 is the last day of the month before). 0 on error.
long DateTimeToTimeT_E(GlobalsStruct& gs, ConfigStruct& cs, const char* item);

// The span an item covers and the spans one level finer ("year", 31536000 ...).
const char* GetDateTimeIntervalName(const char* item);
long GetDateTimeIntervalLength(const char* item);
const char* GetSmallerDateTimeIntervalName(const char* item);
long GetSmallerDateTimeIntervalLength(const char* item);
long NumSmallerDateTimeIntervals(const char* item);

// Weekday of a Gregorian date, 0 = Sunday ... 6 = Saturday.
long DayOfWeekInt(long day, long month, long year);
// The English weekday name; "Sunday" for a number outside 0 to 6.
const char* DayOfWeek(long day, long month, long year);
// "midnight", "9:00 AM", "noon", "1:00 PM" ...; values outside 0 to 24 count as 0.
const char* GetHourString_E(GlobalsStruct& gs, ConfigStruct& cs, int hour);

// The display name of an item: its year, month/year, date, date and hour ...
sstring DateTimeName(const sstring& item);
// The expansion of "{DURATION}" with DURATION_YEARS, DURATION_DAYS and DURATION_TIME set.
sstring DurationFromSeconds_E(GlobalsStruct& gs, ConfigStruct& cs, unsigned long seconds);
// "HH:MM:SS", hours not wrapped at 24.
sstring GetHHMMSSTime(GlobalsStruct& gs, ConfigStruct& cs, unsigned long seconds);

// The info file's form of a latest entry time: "05/Mar/2001 13:05:00", the
// time taken as UTC (entry times are counted on the log's own clock).
sstring FormatLatestEntryTime(time_t when);
// Reads that form back (also with a ":" between date and time, as entries
// write it); false for anything else.
bool ParseLatestEntryTime(const char* text, time_t& when);

// The day items ("07/Mar/2001 __:__:__") of the local calendar day of now and
// the days - 1 days before it, today first.
std::vector<sstring> RecentDayItems(time_t now, long days);

#endif
