// Server-side-include hit logging: a page of another web server includes a
// run of this program, which appends one combined-format line for the page
// to a log that a stored configuration names.
#ifndef QUORVEL_SERVER_SERVER_UTIL_H
#define QUORVEL_SERVER_SERVER_UTIL_H

#include <cstddef>
#include <ctime>

#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;

// The longest a field of the line may be once escaped.
const size_t kHitLogFieldLimit = 1000;

// A field as the line carries it: '"' and '\' escaped with '\', control
// bytes and DEL as "\xhh" (lower case), cut to limit bytes, never inside an
// escape.
sstring EscapeHitLogField(const char* text, size_t limit = kHitLogFieldLimit);

// The line for the current request at when, line feed included: host (the
// host name, else the client address, else "unknown"), the local date, the
// page of write_log_entry_for_page, the referrer and the user agent ("unknown"
// when empty).
sstring HitLogLine(const GlobalsStruct& gs, const ConfigStruct& cs, time_t when);

// Appends the line for now to log_to_write_pathname and answers "Logged". The
// log must be a regular file, reached without a link in its last part, whose
// real folder lies outside the information directory; else
// {ERROR_SSI_LOG_REFUSED} and nothing is written. A new file gets
// default_permissions.
void WriteLogEntry_E(GlobalsStruct& gs, ConfigStruct& cs);

#endif
