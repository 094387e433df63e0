// A segment's cache files: each full write buffer of the segment is written
// whole as its next cache file "<segment path>_cache_<k>" (k from 0), and
// the files are read back in that order when the segment is consolidated.
// They live only within one run, so they are never synced, and they are
// deleted only once the segment holding their data has been written.
#ifndef QUORVEL_DATABASE_CACHE_FILES_H
#define QUORVEL_DATABASE_CACHE_FILES_H

#include <cstdint>
#include <vector>

#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;
class WriteBuffer;

class CacheFiles {
public:
    // Cache files written and not yet deleted.
    unsigned long Count() const { return static_cast<unsigned long>(paths.size()); }
    // Bytes of their tables together.
    std::uint64_t Bytes() const { return bytes; }

    // Writes buffer as the next cache file of the segment at segment_path
    // (through the record's file target), then empties the buffer for reuse.
    void Write_E(GlobalsStruct& gs, ConfigStruct& cs, const char* segment_path, WriteBuffer& buffer);
    // Reads cache file k (below Count()) into loader, a write buffer of the segment.
    void Load_E(GlobalsStruct& gs, ConfigStruct& cs, unsigned long k, const char* segment_path,
                WriteBuffer& loader) const;
    // Deletes every cache file; the segment is empty of them afterwards. A
    // file already gone is no error.
    void DeleteAll_E(GlobalsStruct& gs, ConfigStruct& cs);

private:
    // Where each file was written, in order (its staging name under a
    // directory commit).
    std::vector<sstring> paths;
    std::uint64_t bytes = 0;
};

#endif
