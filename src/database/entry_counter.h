// The hand-off from the log-reading loop to the database: each accepted entry
// counted by hit accounting, and in a scan the deepest level that each
// database field reaches.
#ifndef QUORVEL_DATABASE_ENTRY_COUNTER_H
#define QUORVEL_DATABASE_ENTRY_COUNTER_H

#include "log/read_log.h"

struct GlobalsStruct;
struct ConfigStruct;

class EntryCounter : public LogEntrySink {
public:
    // countHits false: the entries' items only are noted when the record
    // scans (a ScanLogInfo attached), nothing is counted.
    EntryCounter(GlobalsStruct& gs, ConfigStruct& cs, bool countHits) : gs(gs), cs(cs), countHits(countHits) {}

    void Accept_E(LogEntry& entry) override;

private:
    GlobalsStruct& gs;
    ConfigStruct& cs;
    const bool countHits;
};

#endif
