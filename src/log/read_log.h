// The log-reading loop: reads the configured log source entry by entry,
// filters the entries and hands the accepted ones to whoever reads the log
// (hit accounting counts them into the database).
#ifndef QUORVEL_LOG_READ_LOG_H
#define QUORVEL_LOG_READ_LOG_H

struct GlobalsStruct;
struct ConfigStruct;
class LogEntry;
class LogSource;

// What a read does with each accepted entry beyond the log's own work:
// counting its hits, scanning it. The code that starts the read hands it in.
class LogEntrySink {
public:
    virtual ~LogEntrySink() = default;
    // One accepted entry, after its post-filtering fields are made; an error
    // ends the read.
    virtual void Accept_E(LogEntry& entry) = 0;
};

// One pass over the log source. The caller has run the post-configuration
// steps the read depends on: those of the log (PostConfigSetupLog_E,
// PostConfigSetupFilters_E) and of whatever the sink feeds. A null sink does
// nothing with the entries. detectFormat only looks for the format (a header
// line or the shape of the first data lines) and stores it in
// log_file_format; skipSeenData passes over data earlier updates read and
// allows a read that accepts nothing. A ScanLogInfo attached to the record
// makes the pass a scan: its counts are filled and nothing is remembered as seen.
void ReadLog_E(GlobalsStruct& gs, ConfigStruct& cs, LogEntrySink* sink, bool detectFormat, bool skipSeenData);

// The same pass over a source the caller made, for a caller that keeps the
// log's set-up from one read to the next (a fuzzing harness): the log
// options and the format are not applied again first, and seen data is not
// skipped.
void ReadLogSource_E(GlobalsStruct& gs, ConfigStruct& cs, LogSource& source, LogEntrySink* sink);

#endif
