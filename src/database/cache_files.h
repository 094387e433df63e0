// A segment's cache file: each full write buffer of the segment is appended
// to the one file "<segment path>_cache_0" (where the record's file target
// puts it), and read back in the order written when the segment is
// consolidated. A buffer fills its slots in order, so only its slots up to
// the last used one are stored; its layout stays here in memory. The file is
// created by the first buffer after a consolidation and deleted (or written
// over by the segment's new file) only once the segment holds its data. It
// lives only within one run, so it is never synced; one a killed run left
// behind is a leftover the next writer removes.
#ifndef QUORVEL_DATABASE_CACHE_FILES_H
#define QUORVEL_DATABASE_CACHE_FILES_H

#include <cstdint>
#include <vector>

#include "database/write_buffer.h"
#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;

class CacheFiles {
public:
    CacheFiles() = default;
    // Closes the file if it is open for reading.
    ~CacheFiles();
    CacheFiles(const CacheFiles&) = delete;
    CacheFiles& operator=(const CacheFiles&) = delete;

    // Buffers written and not yet deleted.
    unsigned long Count() const { return static_cast<unsigned long>(kept.size()); }
    // Bytes of their tables together, whole (entry size x slots), however
    // little of them the file holds.
    std::uint64_t Bytes() const { return bytes; }
    // Entries of the buffers written.
    std::uint64_t Entries() const {
        std::uint64_t total = 0;
        for (const Kept& buffer : kept) total += buffer.entries;
        return total;
    }

    // Appends buffer to the cache file of the segment at segment_path
    // (created first when it holds nothing), then empties the buffer for
    // reuse. The file target is asked where the file goes at each write.
    void Write_E(GlobalsStruct& gs, ConfigStruct& cs, const char* segment_path, WriteBuffer& buffer);
    // Reads buffer k (below Count()) back into loader, a write buffer of the
    // segment. The file stays open from one buffer to the next and is closed
    // after the last.
    void Load_E(GlobalsStruct& gs, ConfigStruct& cs, unsigned long k, WriteBuffer& loader) const;
    // Buffer k as the file holds it, for a segment of fields fields; false
    // when there is no such buffer.
    bool Stored(unsigned long k, unsigned fields, StoredBuffer& buffer) const;
    // The file, empty while there is none: readers that take buffers at once
    // read it at the buffers' offsets, each on a descriptor of its own.
    const sstring& Path() const { return where; }
    // Once the segment's table holds the file's data, for the table's new
    // file to take over the file's disk blocks (WriteFileWhole's donor): the
    // file, or empty when its start has not reached the disk (or the file
    // system does not tell). Deleting a file that reached the disk frees its
    // blocks, which a file system that discards freed blocks at once waits
    // for, and a new file needs blocks found for it; a file written over
    // needs neither. DeleteAll_E still deletes the file if the write does not
    // take it.
    sstring HandOverBlocks() const;
    // Deletes the file; the segment has no cache file afterwards. A file
    // already gone is no error.
    void DeleteAll_E(GlobalsStruct& gs, ConfigStruct& cs);

private:
    void CloseReading() const;

    // Each buffer written, in order, as StoredBuffer holds it but with its
    // widths among the layouts: a segment keeps hundreds of buffers over a
    // big run, nearly all with the same few widths.
    struct Kept {
        std::uint64_t offset;
        unsigned long slots, entries, stored;
        // Where its widths start in layouts.
        std::uint32_t layout;
    };
    std::vector<Kept> kept;
    // The widths of the buffers (fields + 2 each), each layout once in a row.
    std::vector<unsigned char> layouts;
    // Where the file is (its staging name under a directory commit); empty
    // while there is none.
    sstring where;
    // The file's length.
    std::uint64_t end = 0;
    std::uint64_t bytes = 0;
    // Reading the buffers back in order: the open file and its position. A
    // descriptor of the file, not part of what the object holds.
    mutable int reading = -1;
    mutable std::uint64_t reading_at = 0;
};

#endif
