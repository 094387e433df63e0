// Guessing a log's format from the shape of one data line: where its blanks,
// brackets, quotes, commas, slashes and colons stand.
#ifndef QUORVEL_LOG_LINE_SHAPE_H
#define QUORVEL_LOG_LINE_SHAPE_H

#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;

// A format name of lfft_name ("CommonReferrer", "CommonAccess",
// "CommonProxy", "ApacheExtended", "IIS", or the catch-all "Other"), "other"
// when the line says nothing, and the empty text when
// autodetect_log_format is off. Never fails.
sstring DetectLogLineFormat(GlobalsStruct& gs, ConfigStruct& cs, const char* line);

#endif
