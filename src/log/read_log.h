// The log-reading loop: reads the configured log source entry by entry,
// filters the entries and counts the accepted ones into the database.
#ifndef QUORVEL_LOG_READ_LOG_H
#define QUORVEL_LOG_READ_LOG_H

struct GlobalsStruct;
struct ConfigStruct;

void ReadLog_E(GlobalsStruct& gs, ConfigStruct& cs, bool countHits, bool detectFormat, bool skipSeenData);

#endif
