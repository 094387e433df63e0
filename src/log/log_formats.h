// The named log formats: resolving a format name and installing its preset,
// guessing the format of a log, and the default database structure that
// completes a new configuration for a format.
#ifndef QUORVEL_LOG_LOG_FORMATS_H
#define QUORVEL_LOG_LOG_FORMATS_H

#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;

// Resolves log_file_format into log_format_code and applies that format's
// preset (fields, separators, date and time codes, expression) to the
// run-time configuration. An empty format text changes nothing. Callers that
// install a preset go through ApplyLogFileFormat_E, which also rebuilds the
// derived log fields.
void GetLogFileFormat_E(GlobalsStruct& gs, ConfigStruct& cs);
// The format name whose description equals the text (ignoring case);
// otherwise the text unchanged.
sstring NormalizeLogFileFormat_E(GlobalsStruct& gs, ConfigStruct& cs, sstring& text);

// The names of the formats a configuration can use, in table order, joined
// by ", ": with defaultFieldsOnly those whose fields are fixed, which bring
// default database fields (not Netscape, WebSTAR, IISExtended, whose logs
// name their fields, nor Other); otherwise every one, Other last.
sstring LogFormatNames(bool defaultFieldsOnly);
// The format name nearest to the text (letter case aside): one or two typing
// slips away, or a third of the name; the empty text when none is that near.
sstring NearestLogFormatName(const sstring& text);

// Reads the configured log source once in detection mode and returns the
// format its header line or first data lines show, "other" when none was
// recognised, or the empty text (error flag set) when reading failed.
// log_file_format and the positions of the log fields are put back afterwards.
sstring DetectLogFileFormat_E(GlobalsStruct& gs, ConfigStruct& cs);

// Option text for the database fields, log filters, entry name,
// cross-reference groups and count_bandwidth that suit the current log
// fields (the format argument is not read: the fields say it all). The empty
// text after an error.
sstring GetDefaultConfigForFormat_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& format);
// Applies that option text to the run, puts the log fields back into the
// options and copies the options into the record.
void ApplyFormatDefaults_E(GlobalsStruct& gs, ConfigStruct& cs);

#endif
