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

// The longest a field may be once escaped.
const size_t kHitLogFieldLimit = 1000;

// Where a field stands in the line. The host stands bare, and so does the
// page, inside the request's quotes, which the log reader splits at blanks
// and percent-decodes; the referrer and the agent have quotes of their own.
enum class HitLogPlace { kBare, kQuoted };

// A field as the line carries it: every byte that the program's own log
// reader would take as the end of a field or a line, or would change,
// percent-encoded ("%22", upper-case hex): '"', '\', control bytes and DEL
// everywhere; in a bare field also blanks, '%', quotes and brackets, '<',
// '>' and bytes above 127, so that a page reads back as it was given. Cut to
// limit bytes, never inside an escape.
sstring EscapeHitLogField(const char* text, HitLogPlace place, size_t limit = kHitLogFieldLimit);

// The line for the current request at when, line feed included: host (the
// host name, else the client address), the local date, the page of
// write_log_entry_for_page, the referrer and the user agent; each "unknown"
// when empty. Status 200 and size 1 are constant.
sstring HitLogLine(const GlobalsStruct& gs, const ConfigStruct& cs, time_t when);

// Appends the line for now to log_to_write_pathname and answers "Logged". The
// log must be a regular file, reached without a link in its last part, whose
// real folder lies outside the information directory; else
// {ERROR_SSI_LOG_REFUSED} and nothing is written. A new file gets
// default_permissions.
void WriteLogEntry_E(GlobalsStruct& gs, ConfigStruct& cs);

#endif
