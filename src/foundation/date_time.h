// Date-time item texts and the conversions around them.
//
// An item is 20 characters, "07/Mar/2001 14:05:09"; an item that stands for a
// whole span has its finer parts as underscores ("07/Mar/2001 __:__:__" is a
// day, "__/___/2001 __:__:__" a year). The empty text is the whole log period.
// Times are seconds since 1970 in UTC, 64 bits wide.
#ifndef QUORVEL_FOUNDATION_DATE_TIME_H
#define QUORVEL_FOUNDATION_DATE_TIME_H

#include <cstddef>
#include <ctime>
#include <vector>

#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;

// Index 0 is "", 1 to 12 are "Jan" ... "Dec": the program's own month names,
// never the C locale's.
extern const char* const monthnames[13];
// Index 0 is "Sunday" ... 6 is "Saturday".
extern const char* const weekdays[7];

// The month number of the exact abbreviation ("Jan" ... "Dec", case as
// written) in the first three characters of text; 0 for anything else, a
// text of fewer than three characters included.
long MonthOfName(const char* text);
// The month number of a text that is exactly an abbreviation; 0 for anything
// else ("", "Janx", "jan").
long MonthNum(const sstring& abbreviation);

// Room for an item and its NUL.
const size_t kDateTimeItemSize = 21;
// Room for any text of DayText, ClockText and DateTimeText, whatever the parts.
const size_t kDateTimeTextSize = 64;

// The parts of an item at its fixed places (day at 0, month 3, year 7, hour
// 12, minute 15, second 18): numbers read like strtol (underscores read as
// 0), the month by MonthOfName; parts past the end of a short item (or a
// null one) are 0. Only the first 20 characters count. Allocates nothing.
void DateTimeItemParts(const char* item, long& year, long& month, long& day, long& hour, long& minute,
                       long& second);
// The same for a value of at least 20 characters; false, with every part 0,
// for a shorter one.
bool SplitDateTimeItem(const char* item, long& year, long& month, long& day, long& hour, long& minute,
                       long& second);
// DateTimeItemParts; every part is 0 while an error is pending.
void GetYearMonthDayHourMinSec_E(GlobalsStruct& gs, ConfigStruct& cs, const char* item, long& year,
                                 long& month, long& day, long& hour, long& minute, long& second);
// Whether a is later (GT) or earlier (LT) than b; equal items give false, and
// so does anything while an error is pending.
bool DateTimeGT_E(GlobalsStruct& gs, ConfigStruct& cs, const char* a, const char* b);
bool DateTimeLT_E(GlobalsStruct& gs, ConfigStruct& cs, const char* a, const char* b);

// Seconds in a day of UTC arithmetic, which has no daylight-saving steps.
const long kSecondsPerDay = 86400;
// Days from 1970-01-01 to a Gregorian date (negative before it); month 1 to
// 12, any day count (day 0 is the last day of the month before).
long DaysFromCivil(long year, long month, long day);
// The time of an item, as UTC arithmetic: parts read as DateTimeItemParts
// (underscores and missing parts count as 0) and normalised as the calendar
// says (day 0 is the last day of the month before, month 0 December of the
// year before). Allocates nothing.
time_t DateTimeItemToTime(const char* item);
// The first second of the span an item covers: as DateTimeItemToTime, but a
// month or day left open counts as the first ("__/Mar/2001 __:__:__" is the
// start of 1 March, not the last day of February).
time_t DateTimeItemStart(const char* item);
// DateTimeItemToTime; 0 while an error is pending.
long DateTimeToTimeT_E(GlobalsStruct& gs, ConfigStruct& cs, const char* item);
// The time of the minute of an item, "dd/Mon/yyyy hh:mm" in its first 17
// characters (the character between date and time is not looked at), as UTC
// arithmetic; false, time left as it was, when those characters are not of
// that form.
bool MinuteTimeOfItem(const char* item, long& time);
// Day of the year counted from 0 (January 1 is 0) of an item; -1 for a value
// shorter than an item.
long DayOfYearOfItem(const char* item);

// "dd/Mon/yyyy" of calendar parts (tm_mday, tm_mon, tm_year), the year with
// at least four digits, into out (kDateTimeTextSize bytes). False, with out
// empty, for a tm_mon outside 0 to 11.
bool DayText(const struct tm& parts, char* out);
// "hh:mm:ss" of calendar parts (tm_hour, tm_min, tm_sec), into out (kDateTimeTextSize bytes).
void ClockText(const struct tm& parts, char* out);
// "dd/Mon/yyyy hh:mm:ss": DayText, a blank and ClockText; false as DayText.
bool DateTimeText(const struct tm& parts, char* out);
// "dd/Mon/yyyy" (clock null) or "dd/Mon/yyyy hh:mm:ss" of pieces as they are
// written: the 2 characters at day, 3 at month, 4 at year and 8 at clock,
// none checked. out has room for kDateTimeItemSize bytes.
void DateTimeTextOfPieces(const char* day, const char* month, const char* year, const char* clock, char* out);

// The item of a time (UTC arithmetic) into out (kDateTimeItemSize bytes): 20
// characters at most, a year past 9999 cut; empty when the time has no date.
void TimeToDateTimeItem(time_t t, char* out);
// The item of t (UTC) in a 22-byte pooled block the caller may change in
// place: 21 characters at most; the empty text on error.
char* TimeTToDateTime_E(GlobalsStruct& gs, ConfigStruct& cs, long t);

// The span an item covers and the spans one level finer ("year", 31536000 ...).
const char* GetDateTimeIntervalName(const char* item);
long GetDateTimeIntervalLength(const char* item);
const char* GetSmallerDateTimeIntervalName(const char* item);
long GetSmallerDateTimeIntervalLength(const char* item);
long NumSmallerDateTimeIntervals(const char* item);

// The item of a calendar year (month 0), month (day 0) or day: "__/___/2024
// __:__:__", "__/Mar/2024 __:__:__", "10/Mar/2024 __:__:__". Month 1 to 12;
// empty for another month or a year outside 0 to 9999.
sstring CalendarItem(long year, long month, long day);
// Days in a month (1 to 12) of the Gregorian calendar.
long DaysInMonth(long year, long month);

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
// time taken as UTC (entry times are counted on the log's own clock); empty
// for a year outside 0 to 9999.
sstring FormatLatestEntryTime(time_t when);
// Reads that form back (also with a ":" between date and time, as entries
// write it); false for anything else.
bool ParseLatestEntryTime(const char* text, time_t& when);

// The "lastoperation" stamp: the local wall clock of when as
// "dd/Mon/yyyy hh:mm:ss"; empty when when has no local calendar time.
sstring LocalDateTimeText(time_t when);

// The date field of an access-log line for when on the local clock,
// "[05/Mar/2001:14:04:59 +0100]": the program's month names and the real
// offset from UTC at that moment; empty when when has no local calendar time.
sstring AccessLogDateText(time_t when);

// The local wall clock of now as seconds counted like item times (UTC
// arithmetic); false when now has no local calendar time.
bool LocalWallClock(time_t now, time_t& wall);
// LocalWallClock of the current time; the current time itself when it has none.
time_t LocalWallClockNow();

// The day items ("07/Mar/2001 __:__:__") of the local calendar day of now and
// the days - 1 days before it, today first.
std::vector<sstring> RecentDayItems(time_t now, long days);

#endif
