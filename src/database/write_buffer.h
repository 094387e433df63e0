// A write buffer: a memory table of one segment that collects the additions
// made to it. Each segment owns two (segment.h): one takes additions while
// the other, once full, waits to be written out as a cache file
// (cache_files.h); the same table reads cache files back when the segment is
// merged.
//
// A buffer only ever adds (also while the record subtracts: it collects the
// amounts the segment will subtract), fills its slots in order and finds keys
// through its index. It starts at starting_database_write_buffer_size shared
// out over every buffer of the record, at least kMinWriteBufferSlots slots,
// and each time it is emptied it halves or doubles to steer all buffers
// together toward database_write_buffer_size.
#ifndef QUORVEL_DATABASE_WRITE_BUFFER_H
#define QUORVEL_DATABASE_WRITE_BUFFER_H

#include <cstdint>

#include "database/segment_table.h"

struct GlobalsStruct;
struct ConfigStruct;
class Segment;

// The smallest write buffer; with the surplus factor capped at 9 it always has room.
const unsigned long kMinWriteBufferSlots = 16;

class WriteBuffer : public Database {
public:
    // An empty buffer of segment, sized as above (the error flag is set when
    // it cannot be made).
    WriteBuffer(GlobalsStruct& gs, ConfigStruct& cs, Segment& segment);

    // The common addition: the key fits the widths, its counts fit theirs and
    // the index is built. Adds and answers true; false, with nothing changed,
    // when the general AddHit_E must take the addition.
    bool AddQuickly(GlobalsStruct& gs, ConfigStruct& cs, const DBId& key, double hits, double bytes);
    // A hint before an addition of the key with these items: starts loading
    // the index slot the addition will read. Changes nothing. (Not inline:
    // once inlined, the compiler drops a prefetch whose address takes a loop
    // to compute.)
    void PrefetchKey(const std::uint32_t* items) const;
    // Empties the buffer for reuse, first halving it (never below
    // kMinWriteBufferSlots) when all buffers together pass
    // database_write_buffer_size and it is more than half the largest, or
    // doubling it when they stay well below.
    void Recycle_E(GlobalsStruct& gs, ConfigStruct& cs);
    // Empties a buffer whose entries a merge has taken (its slots were filled
    // in order, so nothing else needs undoing).
    void EmptyTaken();

    // Writes the buffer whole as the file name (through the record's file
    // target), without syncing it; DataPath() then says where it went.
    void WriteFile_E(GlobalsStruct& gs, ConfigStruct& cs, const char* name);
    // Reads the buffer back from the file name, whose bytes are at where.
    void ReadFile_E(GlobalsStruct& gs, ConfigStruct& cs, const char* name, const char* where);

private:
    // The starting number of slots.
    unsigned long StartingSlots() const;

    // Not owned.
    Segment* segment;
};

#endif
