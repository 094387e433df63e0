// A segment: one of the num_database_segments tables of a cross-reference
// group, with its file "db<n>" in the group's folder, the write buffers that
// collect its additions and the cache files they are written to, and the
// consolidation that merges those changes into the segment.
//
// Additions take the buffered way (AddBufferedHit_E, or AddBufferedRecords_E
// for a run of them, as hit accounting makes a batch): they land in the
// current write buffer; a full buffer waits while the other takes additions,
// and when that one fills too the waiting one is appended to the segment's
// cache file (cache_files.h). Once the cache files of all segments pass
// database_disk_write_buffer_size, a segment whose own cache files hold
// kCacheToSegmentRatio times its bytes, and twice that limit, is
// consolidated. WriteDatabases_E
// consolidates, writes and releases every segment at the end of a run.
//
// Consolidation lays the segment out anew in one pass: its entries, buffers
// and cache files are gathered, equal keys summed, and the keys placed in
// order of the slot where the file is probed. When the changes are few
// against a big segment, or the segment is too big to lay out anew in
// memory, they are probed for in place instead; so they are while the record
// subtracts (expiry: buffers collect the amounts, and consolidation subtracts
// them from the segment) and while every addition is traced. The cache files
// are deleted only once the segment holding their data is written.
//
// Every segment lives in gs.dbInfo->segments (segmentGroups arrays of
// segmentsPerGroup), created by the record's owner; write-buffer sizing, the
// open-file budget and WriteDatabases_E go through that array. Every table in
// it is a Segment. Every change of a segment's contents raises
// gs.dbInfo->segmentChanges (read caches compare it).
//
// Segments are independent: hit accounting and WriteDatabases_E hand them to
// the database workers (segment_workers.h), each segment to one worker at a
// time. Meanwhile the sums over all segments that steer the buffers and
// trigger consolidation are read frozen (FreezeSums), so that a segment's
// file never depends on what the others did in the same batch.
#ifndef QUORVEL_DATABASE_SEGMENT_H
#define QUORVEL_DATABASE_SEGMENT_H

#include <cstddef>
#include <cstdint>

#include "database/cache_files.h"
#include "database/segment_table.h"
#include "database/write_buffer.h"
#include "foundation/database_info.h"

struct GlobalsStruct;
struct ConfigStruct;

// Past the disk limit a segment is merged once its cache files hold this many
// times its table's bytes (and twice the limit). A merge during the run
// rewrites a table the final write rewrites again, and its bytes reach the
// disk as the run goes on, so it waits until it pays for much more than
// itself.
const unsigned kCacheToSegmentRatio = 32;

class Segment : public Database {
public:
    // Segment number of its group, the group's field count and its file's
    // path; unloaded until its header is read or it is made empty.
    Segment(GlobalsStruct& gs, ConfigStruct& cs, long number, unsigned char fields, const char* path);
    // Deletes the write buffers; the table closes its file.
    ~Segment() override;

    // Adds hits and bytes (not negative) to a key through the write buffers;
    // while the record subtracts, consolidation subtracts them instead.
    void AddBufferedHit_E(GlobalsStruct& gs, ConfigStruct& cs, const DBId& key, double hits, double bytes);
    // Adds one hit and a record's bytes (write_buffer.h) to each record's key
    // in turn, as AddBufferedHit_E does, for count records stride words apart.
    void AddBufferedRecords_E(GlobalsStruct& gs, ConfigStruct& cs, const std::uint32_t* records, std::size_t count,
                              std::size_t stride);

    // Merges the buffers (the current one only with include_current) and the
    // cache files into the segment, with rehash drops the entries that
    // reached zero, writes the segment and releases it; the cache files are
    // deleted after the write.
    void Consolidate_E(GlobalsStruct& gs, ConfigStruct& cs, bool include_current, bool rehash);
    // Consolidates everything, sends the file to the disk (a later SyncFile_E
    // makes it durable) and lets the buffers and the file go: the segment's
    // part of WriteDatabases_E.
    void WriteOut_E(GlobalsStruct& gs, ConfigStruct& cs, bool rehash);
    // Bytes WriteOut_E will go through: buffers, cache files and the table.
    std::uint64_t WorkBytes() const;

    // The buffers: the one taking additions, the other one, and the full one
    // waiting to be written out (one of the two, or null).
    WriteBuffer* CurrentBuffer() const { return current_buffer; }
    WriteBuffer* SpareBuffer() const { return spare_buffer; }
    WriteBuffer* PendingBuffer() const { return pending_buffer; }
    const CacheFiles& Caches() const { return cache_files; }

    // The sums the buffers are steered by: the bytes of every write buffer
    // of the record (this segment's included) and of the largest one. While
    // the record's sums are frozen: the frozen ones, with this segment's own
    // part as it is now.
    void BufferSums(std::uint64_t& total, std::uint64_t& largest) const;
    // The bytes of every segment's cache files, likewise.
    std::uint64_t CacheSum() const;

private:
    // Appends the pending buffer to the cache file; the buffer is then empty
    // and no longer pending.
    void WritePendingBuffer_E(GlobalsStruct& gs, ConfigStruct& cs);
    // Consolidates the segment (writing it without syncing) when the cache
    // files of all segments pass the disk limit and its own hold
    // kCacheToSegmentRatio times its bytes and twice that limit.
    void ConsolidateIfNecessary_E(GlobalsStruct& gs, ConfigStruct& cs);
    // Whether the changes may be merged in bulk: not while subtracting or
    // tracing every addition.
    bool CanMergeInBulk(GlobalsStruct& gs, ConfigStruct& cs) const;
    // Lays the segment out anew with every change and writes it; false
    // after an error.
    bool MergeInBulk_E(GlobalsStruct& gs, ConfigStruct& cs, bool include_current, bool rehash);
    // Applies the changes one by one, probing for each key (the caller
    // writes the segment).
    void MergeInPlace_E(GlobalsStruct& gs, ConfigStruct& cs, bool include_current, bool rehash, bool probe);
    // Writes the consolidated segment, then deletes its cache files.
    void FinishConsolidation_E(GlobalsStruct& gs, ConfigStruct& cs);
    void DeleteBuffers();

    // The entries a merge gathers at most: the table's, the buffers' (the
    // current one only with include_current) and the cache file's.
    std::uint64_t MergeEntries(bool include_current) const;
    // The memory a merge holds at most, laid out anew (in_bulk) or in place.
    std::uint64_t MergeBytes(ConfigStruct& cs, bool include_current, bool rehash, bool in_bulk) const;
    // The bytes of this segment's two buffers, and of the larger one.
    std::uint64_t OwnBufferBytes(std::uint64_t* larger = nullptr) const;

    WriteBuffer* current_buffer = nullptr;
    WriteBuffer* spare_buffer = nullptr;
    WriteBuffer* pending_buffer = nullptr;
    CacheFiles cache_files;
    // This segment's own part of the record's frozen sums.
    std::uint64_t frozen_buffer_bytes = 0;
    std::uint64_t frozen_cache_bytes = 0;

    friend void FreezeSums(DatabaseInfo* info);
};

// Freezes the record's buffer and cache sums (and each segment's part of
// them) for a flush of additions; ThawSums lets them be read live again.
void FreezeSums(DatabaseInfo* info);
void ThawSums(DatabaseInfo* info);

// The segment of the record's group holding segment number (the record must
// have it).
inline Segment* SegmentAt(DatabaseInfo& info, long group, long number) {
    return static_cast<Segment*>(info.segments[group][number]);
}

// Calls fn(Segment*) for every segment of every group of the record.
template <class Fn>
void ForEachSegment(DatabaseInfo* info, Fn fn) {
    if (!info || !info->segments) return;
    for (long g = 0; g < info->segmentGroups; g++) {
        if (!info->segments[g]) continue;
        for (long s = 0; s < info->segmentsPerGroup; s++) {
            if (info->segments[g][s]) fn(SegmentAt(*info, g, s));
        }
    }
}

// The hash of a key of count items that picks its segment. 32-bit
// arithmetic with wrap-around: the stored databases depend on it.
template <class Item>
std::uint32_t SegmentHash(const Item* items, unsigned long count) {
    std::uint32_t a = 1;
    for (unsigned long i = 0; i < count; i++) a *= static_cast<std::uint32_t>(items[i]);
    for (unsigned long i = 0; i < count; i++) {
        std::uint32_t sum = a + static_cast<std::uint32_t>(items[i]);
        a = sum * sum;
    }
    return a / 11u;
}

// The segment (0 .. segments - 1, segments > 0) that holds a key of count items.
template <class Item>
unsigned long SegmentOfItems(const Item* items, unsigned long count, std::uint32_t segments) {
    return SegmentHash(items, count) % segments;
}

// Remainders by one divisor (above 0) without a division, exact for every
// 32-bit dividend: for the segment of every addition, where a division
// would cost more than the rest of the work on it.
class Remainder {
public:
    explicit Remainder(std::uint32_t divisor) : divisor(divisor), inverse(UINT64_C(0xFFFFFFFFFFFFFFFF) / divisor + 1) {}
    std::uint32_t Of(std::uint32_t value) const {
        const std::uint64_t fraction = inverse * value;
        return static_cast<std::uint32_t>((static_cast<unsigned __int128>(fraction) * divisor) >> 64);
    }

private:
    std::uint64_t divisor;
    std::uint64_t inverse;
};

// The segment (0 .. num_database_segments - 1 of gs.dbInfo) that holds a key.
// Depends only on the item numbers.
unsigned long GetDBNumFromID(GlobalsStruct& gs, ConfigStruct& cs, const DBId& key);

// Consolidates, writes and releases every segment of gs.dbInfo (buffers and
// cache files included), then closes every segment file. Additions hit
// accounting still holds are made first.
void WriteDatabases_E(GlobalsStruct& gs, ConfigStruct& cs, bool rehash);

#endif
