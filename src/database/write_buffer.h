// A write buffer: a memory table of one segment that collects the additions
// made to it. Each segment owns two (segment.h): one takes additions while
// the other, once full, waits to be appended to the segment's cache file
// (cache_files.h); the same table reads the buffers stored there back when
// the segment is merged.
//
// A buffer only ever adds (also while the record subtracts: it collects the
// amounts the segment will subtract), fills its slots in order and finds keys
// through its index. It starts at starting_database_write_buffer_size shared
// out over every buffer of the record, at least kMinWriteBufferSlots slots,
// and each time it is emptied it halves or doubles to steer all buffers
// together toward database_write_buffer_size.
#ifndef QUORVEL_DATABASE_WRITE_BUFFER_H
#define QUORVEL_DATABASE_WRITE_BUFFER_H

#include <cstddef>
#include <cstdint>

#include "database/segment_table.h"

struct GlobalsStruct;
struct ConfigStruct;
class Segment;

// The smallest write buffer; with the surplus factor capped at 9 it always has room.
const unsigned long kMinWriteBufferSlots = 16;

// A record of additions to one key, as the buffers take them in runs: the
// bytes (a double in two words), then the key's items as 32-bit values.
const std::size_t kRecordHead = 2;
static_assert(sizeof(double) == kRecordHead * sizeof(std::uint32_t), "bytes take two words of a record");

// A write buffer as its segment's cache file holds it: where it starts, its
// layout, and how many of its slots are stored (those up to the last used
// one; the rest are empty).
struct StoredBuffer {
    std::uint64_t offset = 0;
    unsigned long slots = 0;
    unsigned long entries = 0;
    unsigned long stored = 0;
    // Items 0..F-1, then bytes, then hits.
    unsigned char widths[kMaxDatabaseFields + 2] = {};
};

class WriteBuffer : public Database {
public:
    // An empty buffer of segment, sized as above (the error flag is set when
    // it cannot be made).
    WriteBuffer(GlobalsStruct& gs, ConfigStruct& cs, Segment& segment);

    // The common addition: the key fits the widths, its counts fit theirs and
    // the index is built. Adds and answers true; false, with nothing changed,
    // when the general AddHit_E must take the addition.
    bool AddQuickly(GlobalsStruct& gs, ConfigStruct& cs, const DBId& key, double hits, double bytes);
    // Adds one hit and a record's bytes for each of count records in turn
    // (the next one stride words on), exactly as AddQuickly would, while the
    // buffer holds fewer than room entries. Stops before the first record
    // AddQuickly would refuse and answers how many it made.
    std::size_t AddRecords(GlobalsStruct& gs, ConfigStruct& cs, const std::uint32_t* records, std::size_t count,
                           std::size_t stride, unsigned long room);
    // Empties the buffer for reuse, first halving it (never below
    // kMinWriteBufferSlots) when all buffers together pass
    // database_write_buffer_size and it is more than half the largest, or
    // doubling it when they stay well below.
    void Recycle_E(GlobalsStruct& gs, ConfigStruct& cs);
    // Empties a buffer whose entries a merge has taken (its slots were filled
    // in order, so nothing else needs undoing).
    void EmptyTaken();

    // Writes the buffer's slots up to its last used one to fd, open at the
    // place the buffer goes in the cache file where, without syncing; written
    // receives the layout and the count of slots stored (even on failure),
    // the caller's offset kept. The buffer is unchanged.
    void WriteFile_E(GlobalsStruct& gs, ConfigStruct& cs, int fd, const char* where, StoredBuffer& written);
    // Replaces the buffer's contents by the buffer stored at the position of
    // fd in the cache file where; it takes the stored layout and size.
    void ReadFile_E(GlobalsStruct& gs, ConfigStruct& cs, int fd, const char* where, const StoredBuffer& stored);

private:
    // AddRecords for keys of N items (0: of the table's field count).
    template <unsigned N>
    std::size_t AddRecordsOf(ConfigStruct& cs, const std::uint32_t* records, std::size_t count, std::size_t stride,
                             unsigned long room);
    // The slots up to the last used one.
    unsigned long StoredSlots() const;
    // The starting number of slots.
    unsigned long StartingSlots() const;

    // Not owned.
    Segment* segment;
};

#endif
