// The results of scanning a log source: what the configuration overview shows
// of a log before a database is built from it.
#ifndef QUORVEL_LOG_SCAN_LOG_INFO_H
#define QUORVEL_LOG_SCAN_LOG_INFO_H

#include <vector>

#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;

// The results of scanning a log source, filled by the log reader.
class ScanLogInfo {
public:
    ScanLogInfo(GlobalsStruct* gs, ConfigStruct* cs) : gs(gs), cs(cs) {}

    GlobalsStruct* gs;
    ConfigStruct* cs;
    // The log files opened, joined by ", ".
    sstring logFiles;
    long entries = 0;
    long acceptedEntries = 0;
    // Per database field the deepest level an accepted item reached, and that item.
    std::vector<long> fieldDepths;
    std::vector<sstring> deepestItems;
    // Set when the read has ended: a page shows such a scan as it is.
    bool complete = false;
};

#endif
