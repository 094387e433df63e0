/*
 * Answers repeated key lookups from tables kept in memory, so that a key read a short while ago
 * need not be read from its segment again. A lookup first sizes the arrays, empties stale tables
 * and swaps full ones, and only then searches. After a miss the caller reads the segment and hands
 * the counts to RememberInReadCache_E, which relies on the table that lookup left in place. All
 * state lives in the DatabaseInfo, which owns the tables through its two arrays. Failures show in
 * the error flag, so false from a lookup can mean a miss or an error.
 */
#include "database/read_cache.h"

#include <cstddef>

#include "foundation/allocator.h"
#include "foundation/config_struct.h"
#include "foundation/database_info.h"
#include "foundation/errors.h"
#include "foundation/globals_struct.h"

namespace {

// Makes the per-group arrays of both generations hold at least groups entries.
bool EnsureReadCacheArrays_E(GlobalsStruct& gs, ConfigStruct& cs, DatabaseInfo& info, long groups) {
    if (info.newReadCaches && info.oldReadCaches && info.readCacheGroups >= groups) return true;
    size_t bytes = sizeof(Database*) * static_cast<size_t>(groups);
    Database** fresh = static_cast<Database**>(QV_MALLOC(gs, cs, bytes, "allocating new read cache array"));
    if (!fresh) return false;
    Database** old = static_cast<Database**>(QV_MALLOC(gs, cs, bytes, "allocating old read cache array"));
    // Both new arrays exist before anything in info changes, so a failure here leaves the former
    // arrays in use.
    if (!old) {
        quorvel_free(fresh);
        return false;
    }
    // The table pointers move over and the tables themselves stay: growing from 2 groups to 5
    // keeps groups 0 and 1 and sets 2 to 4 to null.
    for (long g = 0; g < groups; g++) {
        bool kept = g < info.readCacheGroups;
        fresh[g] = kept && info.newReadCaches ? info.newReadCaches[g] : nullptr;
        old[g] = kept && info.oldReadCaches ? info.oldReadCaches[g] : nullptr;
    }
    quorvel_free(info.newReadCaches);
    quorvel_free(info.oldReadCaches);
    info.newReadCaches = fresh;
    info.oldReadCaches = old;
    info.readCacheGroups = groups;
    return true;
}

// Empties both generations of every group when a segment changed since they were filled.
void DropStaleReadCaches_E(GlobalsStruct& gs, ConfigStruct& cs, DatabaseInfo& info) {
    if (info.readCacheChanges == info.segmentChanges) return;
    for (long g = 0; g < info.readCacheGroups; g++) {
        if (info.newReadCaches[g]) info.newReadCaches[g]->Clear_E(gs, cs);
        // Leaving before readCacheChanges is updated makes the next lookup empty all the tables
        // again.
        if (gs.errorFlag) return;
        if (info.oldReadCaches[g]) info.oldReadCaches[g]->Clear_E(gs, cs);
        if (gs.errorFlag) return;
    }
    info.readCacheChanges = info.segmentChanges;
}

// A table for the group's keys, reusing cache when it fits them.
Database* UsableCache_E(GlobalsStruct& gs, ConfigStruct& cs, Database*& cache, unsigned long fields) {
    if (cache && cache->Fields() == fields) return cache;
    delete cache;
    // The slot is nulled before the constructor can fail, or cleanup would delete the same table
    // twice.
    cache = nullptr;
    Database* made = new ReadCache(gs, cs, static_cast<unsigned char>(fields));
    if (gs.errorFlag) {
        delete made;
        return nullptr;
    }
    cache = made;
    return cache;
}

// The key's counts in a cache generation; false when the key is not there.
bool LookUpCache_E(GlobalsStruct& gs, ConfigStruct& cs, Database* cache, const DBId& key, HitsInfo& result) {
    unsigned char* entryKey = cache->DBIdToEntry_E(gs, cs, key);
    if (gs.errorFlag) return false;
    unsigned char* entry = cache->FindEntry_E(gs, cs, entryKey, false);
    // A first byte of 0 marks an unused slot, so the key is absent.
    if (gs.errorFlag || !entry || entry[0] == 0) return false;
    result.hits = cs.count_hits ? cache->GetEntryHits_E(gs, cs, entry) : 0;
    if (gs.errorFlag) return false;
    result.bytes = cs.count_bandwidth ? cache->GetEntryBytes_E(gs, cs, entry) : 0;
    return !gs.errorFlag;
}

}  // namespace

ReadCache::ReadCache(GlobalsStruct& gs, ConfigStruct& cs, unsigned char fields)
    : Database(gs, cs, Role::kReadCache, -1, -1, fields, "") {}

// A negative size also counts as off, which keeps the unsigned cast in the lookup's limit from
// turning it into a huge number.
bool ReadCacheOn(const DatabaseInfo& info) { return !info.subtractMode && info.database_read_cache_size > 0; }

bool LookUpReadCache_E(GlobalsStruct& gs, ConfigStruct& cs, unsigned long group, const DBId& key,
                       HitsInfo& result) {
    DatabaseInfo& info = *gs.dbInfo;
    if (!EnsureReadCacheArrays_E(gs, cs, info, info.segmentGroups)) return false;
    DropStaleReadCaches_E(gs, cs, info);
    if (gs.errorFlag) return false;
    Database* fresh = UsableCache_E(gs, cs, info.newReadCaches[group], key.count);
    if (!fresh) return false;
    // With a size of 10000 and 4 groups the limit is 10000 / 4 / 2 = 1250, so the swap comes at
    // the lookup that finds 1251 keys. A size below twice the groups gives 0, and a single key is
    // then enough.
    unsigned long limit = static_cast<unsigned long>(info.database_read_cache_size) /
                          static_cast<unsigned long>(info.segmentGroups) / 2;
    if (fresh->NumEntries() > limit) {
        // The new generation is full: it becomes the old one, and the former
        // old one, emptied, takes its place.
        Database* former = info.oldReadCaches[group];
        info.oldReadCaches[group] = fresh;
        info.newReadCaches[group] = former;
        if (former) former->Clear_E(gs, cs);
        if (gs.errorFlag) return false;
        // The former old table may be null, or made for another number of fields; either way a
        // fitting one is made here.
        fresh = UsableCache_E(gs, cs, info.newReadCaches[group], key.count);
        if (!fresh) return false;
    }
    if (LookUpCache_E(gs, cs, fresh, key, result)) return true;
    if (gs.errorFlag) return false;
    Database* old = UsableCache_E(gs, cs, info.oldReadCaches[group], key.count);
    if (!old) return false;
    bool found = LookUpCache_E(gs, cs, old, key, result);
    if (gs.errorFlag) return false;
    // The key was just missed in the new generation, so its counts enter there once. The copy left
    // in the old one does no harm, as the new one is searched first.
    if (found) fresh->AddHit_E(gs, cs, key, result.hits, result.bytes);
    return found;
}

void RememberInReadCache_E(GlobalsStruct& gs, ConfigStruct& cs, unsigned long group, const DBId& key,
                           const HitsInfo& counts) {
    // The lookup before made the group's new generation.
    Database* fresh = gs.dbInfo->newReadCaches[group];
    fresh->AddHit_E(gs, cs, key, counts.hits, counts.bytes);
}

void CleanupReadCaches(DatabaseInfo& info) {
    for (long g = 0; g < info.readCacheGroups; g++) {
        if (info.newReadCaches) delete info.newReadCaches[g];
        if (info.oldReadCaches) delete info.oldReadCaches[g];
    }
    quorvel_free(info.newReadCaches);
    quorvel_free(info.oldReadCaches);
    // With the pointers and the count reset, a second call finds nothing to delete and a later
    // lookup builds the arrays anew.
    info.newReadCaches = nullptr;
    info.oldReadCaches = nullptr;
    info.readCacheGroups = 0;
}
