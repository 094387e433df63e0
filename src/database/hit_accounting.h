// Hit accounting: the one-time set-up of the database record, the creation
// of the segment objects, and accounting one accepted log entry as one hit
// (and its bytes) on every combination of the kept levels of its fields, per
// cross-reference group.
//
// With several workers, the reading thread hands each entry's field values
// to one thread that numbers its items (entry_handoff.h), in the order the
// entries came. Entries are collected with their fields' chains, and a full
// batch of them has its additions laid out per segment and made a segment at
// a time, on the database workers (segment_workers.h); with several workers
// a full batch is made in the background while the log reading goes on.
// FlushMarkedHits_E makes those still collected. Everything that reads or
// writes the segments' contents makes them first; everything that reads the
// items waits for the numbering (SettleMarkedHits_E at the end of a read).
#ifndef QUORVEL_DATABASE_HIT_ACCOUNTING_H
#define QUORVEL_DATABASE_HIT_ACCOUNTING_H

struct GlobalsStruct;
struct ConfigStruct;
class LogEntry;

// One-time set-up of the DatabaseInfo: item tables, subitem trees, the log
// format's preset fields and the root items.
void InitializeDatabase_E(GlobalsStruct& gs, ConfigStruct& cs);
// Creates the segment objects of every cross-reference group, once; makes
// the additions still collected first, and starts the next log read afresh.
void CreateAllDatabases_E(GlobalsStruct& gs, ConfigStruct& cs);
// Accounts one accepted log entry (adding false: items only, no hit).
void MarkHits_E(GlobalsStruct& gs, ConfigStruct& cs, LogEntry& entry, bool adding);
// Makes the additions MarkHits_E has collected and not yet made: before the
// segments are written, and before anything subtracts from them.
void FlushMarkedHits_E(GlobalsStruct& gs, ConfigStruct& cs);
// Waits for the entries handed over to be numbered and for the additions
// being made in the background: at the end of a log read, also one that
// failed, before anything else reaches the items or the segments.
void SettleMarkedHits_E(GlobalsStruct& gs, ConfigStruct& cs);

#endif
