// The read cache of hit queries: per cross-reference group a new and an old
// generation of memory-only tables (ReadCache) in the DatabaseInfo, holding
// the counts of keys read from the segments, misses included as (0, 0).
//
// A key is looked up in the new generation, then in the old one (a key found
// there moves back into the new one). Once the new generation holds more
// than database_read_cache_size / groups / 2 keys it becomes the old one and
// the former old one, emptied, takes its place, so a key not read again is
// dropped two swaps later. The cache is off while subtractMode is set or
// database_read_cache_size is 0, and both generations of every group are
// emptied whenever segmentChanges has moved since they were filled.
#ifndef QUORVEL_DATABASE_READ_CACHE_H
#define QUORVEL_DATABASE_READ_CACHE_H

#include "database/database_key.h"
#include "database/segment_table.h"

struct GlobalsStruct;
struct ConfigStruct;
class DatabaseInfo;

// One generation of one group: a memory-only table placing keys by their
// mixed hash, made empty.
class ReadCache : public Database {
public:
    // Sets the error flag when the table cannot be allocated.
    ReadCache(GlobalsStruct& gs, ConfigStruct& cs, unsigned char fields);
};

// Whether queries go through the cache now.
bool ReadCacheOn(const DatabaseInfo& info);
// The counts of a key of group (one item per group field) when the cache
// holds them: true with result set. Swaps the group's generations first when
// the new one is full. The cache must be on.
bool LookUpReadCache_E(GlobalsStruct& gs, ConfigStruct& cs, unsigned long group, const DBId& key,
                       HitsInfo& result);
// Remembers the counts read for key from its segment, after a lookup that
// found nothing.
void RememberInReadCache_E(GlobalsStruct& gs, ConfigStruct& cs, unsigned long group, const DBId& key,
                           const HitsInfo& counts);
// Deletes both generations of every group and their arrays.
void CleanupReadCaches(DatabaseInfo& info);

#endif
