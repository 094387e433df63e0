// Fields computed from other fields (date parts, browser, domain description,
// search terms, size range, log file name) and the fixed treatment of dates,
// pages, hosts and urls. The LogEntry methods that use these live in
// derived_fields.cpp; the helpers below work on plain values.
#ifndef QUORVEL_LOG_DERIVED_FIELDS_H
#define QUORVEL_LOG_DERIVED_FIELDS_H

#include <ctime>

struct GlobalsStruct;
struct ConfigStruct;
class LogSource;

// The parts of a date/time item (dd/Mon/yyyy hh:mm:ss); false, with every part
// 0, for a value of fewer than 20 characters. An unknown month name is 0.
// Allocates nothing.
bool SplitDateTimeItem(const char* item, long& year, long& month, long& day, long& hour, long& minute,
                       long& second);
// The item as seconds, wall-clock arithmetic in UTC (parts out of range
// carry over as the calendar says). Parts a short value lacks count as 0, as
// for DateTimeToTimeT_E, but nothing is allocated.
time_t DateTimeItemToTime(const char* item);
// The item of a time (UTC arithmetic) into out (at least 21 bytes).
void TimeToDateTimeItem(time_t t, char* out);
// The local wall-clock time now, as seconds counted like item times.
time_t LocalWallClockNow();

// Day of the year counted from 0 (January 1 is 0) of an item; -1 for a value
// shorter than an item.
long DayOfYearOfItem(const char* item);

// The size range of a size text ("100 bytes - 1k" ...): a fixed text.
const char* SizeRangeText(const char* size);

// ConvertURL is declared with LogEntry (parse_log_entry.h) and defined here.

// The host name of a text of digits and dots when look_up_ip_numbers is on;
// otherwise the text itself.
const char* ReverseDNS_E(GlobalsStruct& gs, ConfigStruct& cs, const char* text);

// The log source being read, for the "log filename" field. The reading loop
// sets it when it opens the source and clears it (null) when it closes it.
void SetCurrentLogSource(GlobalsStruct& gs, LogSource* source);
LogSource* GetCurrentLogSource(GlobalsStruct& gs);

#endif
