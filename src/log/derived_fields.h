// Fields computed from other fields (date parts, browser, domain description,
// search terms, size range, log file name) and the fixed treatment of dates,
// pages, hosts and urls. The LogEntry methods that use these live in
// derived_fields.cpp; the helpers below work on plain values (those of
// date-time items are in foundation/date_time.h).
#ifndef QUORVEL_LOG_DERIVED_FIELDS_H
#define QUORVEL_LOG_DERIVED_FIELDS_H

#include <ctime>

struct GlobalsStruct;
struct ConfigStruct;
class LogSource;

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
