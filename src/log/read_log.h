// The log-reading loop: reads the configured log source entry by entry,
// filters the entries and counts the accepted ones into the database.
#ifndef QUORVEL_LOG_READ_LOG_H
#define QUORVEL_LOG_READ_LOG_H

struct GlobalsStruct;
struct ConfigStruct;

// One pass over the log source. countHits hands every accepted entry to hit
// accounting; detectFormat only looks for the format (a header line or the
// shape of the first data lines) and stores it in log_file_format;
// skipSeenData passes over data earlier updates read and allows a read that
// accepts nothing. A ScanLogInfo attached to the record makes the pass a scan.
void ReadLog_E(GlobalsStruct& gs, ConfigStruct& cs, bool countHits, bool detectFormat, bool skipSeenData);

#endif
