// Database keys and the hash-table segment of hit and byte entries.
//
// A Database is one hash table keyed by item numbers (one per field of a
// cross-reference group). The same class serves four roles:
//   - a segment: one of num_database_segments tables of a group, backed by its
//     segment file "db<n>" in the group's folder;
//   - a write buffer: a memory table owned by a segment that collects additions
//     and is written out as a cache file "<segment path>_cache_<k>" when full;
//   - a cache-file loader: a write buffer reused to read cache files back;
//   - a read cache: a memory-only table (memory_only) that never touches disk.
//
// How callers use it (every operation takes the run pair first and reports
// failure through gs.errorFlag; after a failure results are meaningless and
// the caller returns):
//
//   Add a hit to a key     seg->AddHit_E(gs, cs, key, 1.0, bytes, true)
//                          buffered: lands in the segment's write buffer;
//                          with false it goes straight into this table (the
//                          table is loaded whole first).
//   Look a key up          seg->GetHits_E(gs, cs, key) -> {hits, bytes}; reads
//                          a segment that is not in memory through access
//                          chunks; an item above a field's width answers {0, 0}.
//   Write / consolidate    WriteDatabases_E(gs, cs, rehash) merges the buffers
//                          and cache files of every segment of gs.dbInfo into
//                          the segment files, writes them and releases them;
//                          seg->Consolidate_E(...) does it for one segment.
//   Read a segment file    seg->LoadHeaderFromDisk_E (checks the header),
//                          seg->LoadWhole_E (whole table resident, or empty when
//                          no file exists), then walk entries / num_slots /
//                          entry_size with GetEntryField_E, GetEntryHits_E,
//                          GetEntryBytes_E (used byte entry[0] != 0).
//   Expire / subtract      set gs.dbInfo->subtractMode; buffered additions then
//                          collect the amounts and consolidation subtracts them
//                          from the segments; Consolidate_E(true, true) or
//                          WriteDatabases_E(gs, cs, true) drops entries that
//                          reached zero. A caller that changes entries directly
//                          sets counts only (SetEntryHits_E, SetEntryBytes_E),
//                          never the used byte of a segment's slot.
//
// Segments live in gs.dbInfo->segments (segmentGroups arrays of
// segmentsPerGroup), created by the record's owner; the write buffers' sizing,
// the open-file budget and WriteDatabases_E go through that array. Deleting a
// segment deletes its buffers and closes its file. Every change of a
// segment's contents raises gs.dbInfo->segmentChanges (read caches compare it).
//
// Placement: a segment places keys where its file is probed (first slot
// ((53 h) mod 2^32) mod num_slots with h = h * item + item from 1, then slot
// by slot upward), so files stay readable by any reader of the format. That
// hash leaves long runs of used slots, so in memory a segment finds keys
// through an index of its own. Write buffers and read caches are never probed
// on disk (cache files are read back slot by slot): a write buffer fills its
// slots in order and finds keys through the same kind of index (it is filled
// to 90%, where probing slot by slot would scan long runs); a read cache
// places keys by a well-mixed hash.
//
// Files: every file is written whole to a hidden temporary name (".qvtmp-...")
// in its folder and renamed over its target, so no reader sees half a file.
// The target is the file's own name unless gs.dbInfo->fileTarget names another
// (a staging name for the directory's commit); a segment then reads its newest
// bytes back from where it wrote them until UseCommittedFile is called.
// Segment files are fsynced before the rename, except those written by a
// consolidation in the middle of a run, which WriteDatabases_E syncs at the
// end; cache files are never synced, because they live only within one run
// and are never read by a later one.
//
// File layout (little-endian whatever the host): byte 0 L = F + 14; then
// version 4, F, two reserved bytes (0), num_entries (4 bytes), num_slots
// (4 bytes), the F + 2 widths (items 1/2/4, then bytes, then hits 0/2/4/8);
// then num_slots entries of entry_size bytes: used byte, items, bytes, hits.
// Every header field is checked before use.
#ifndef QUORVEL_DATABASE_SEGMENT_TABLE_H
#define QUORVEL_DATABASE_SEGMENT_TABLE_H

#include <cstdint>
#include <ostream>
#include <vector>

#include "foundation/pi_thread.h"
#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;
class DatabaseInfo;

// The key of a database entry: one item number per field of a
// cross-reference group, in the order of the group's fields.
class DBId {
public:
    // A key of count items, all 0, with both values -1.
    explicit DBId(unsigned long count);
    DBId(const DBId& other);
    // Copies the other key's items, count and values; the array grows when it
    // is too small for the other key.
    DBId& operator=(const DBId& other);
    ~DBId();

    // count + 1 numbers.
    unsigned long* items = nullptr;
    double first_value = -1.0;
    double second_value = -1.0;
    unsigned long count = 0;

private:
    // Numbers the item array has room for.
    unsigned long capacity = 0;
};

// Equal when the first a.count items and both values are equal.
bool operator==(const DBId& a, const DBId& b);
// "|3, 17; -1, -1|": the items, then both values.
std::ostream& operator<<(std::ostream& out, const DBId& key);

// The segment (0 .. num_database_segments - 1 of gs.dbInfo) that holds a key.
// Depends only on the item numbers.
unsigned long GetDBNumFromID(GlobalsStruct& gs, ConfigStruct& cs, const DBId& key);

// Hits and bytes of one query, key or row.
class HitsInfo {
public:
    double hits = 0;
    double bytes = 0;
};

// Chooses the file each write of a segment or cache file goes to. Installed by
// the directory code in gs.dbInfo->fileTarget (not owned); without one every
// file is written under its own name. Called with the file's own name (a
// segment's "db<n>" path, a cache file's "..._cache_<k>" path) before each write.
class DatabaseFileTarget {
public:
    virtual ~DatabaseFileTarget() = default;
    virtual sstring WritePath(GlobalsStruct& gs, ConfigStruct& cs, const sstring& path) = 0;
    // True when no reader sees the files written until a later commit, so a
    // file may be written in place instead of beside it and renamed.
    virtual bool Unseen() const { return false; }
};

// The most fields a table may have: the widest entry (1 + 4 F + 16 bytes) must
// fit the one-byte entry size.
const unsigned char kMaxDatabaseFields = 59;
// The smallest write buffer; with the surplus factor capped at 9 it always has room.
const unsigned long kMinWriteBufferSlots = 16;
// Past the disk limit a segment is merged once its cache files hold this many
// times its table's bytes.
const unsigned kCacheToSegmentRatio = 4;
// Version byte of segment and cache files.
const unsigned char kDatabaseFileVersion = 4;

// One hash table of hit and byte entries keyed by item numbers; serves as
// segment, write buffer, cache-file loader and read cache.
class Database {
public:
    // A segment (number >= 0, parent null) starts unloaded: it becomes usable
    // when its header is loaded or it is made empty. A write buffer has number
    // -1 and its segment as parent. A memory-only table (read cache) is made
    // empty at once. More than kMaxDatabaseFields fields is an error.
    Database(GlobalsStruct& gs, ConfigStruct& cs, long number, Database* parent, unsigned char fields,
             const char* path, bool memory_only);
    // Deletes the write buffers and closes the file (lowering the open-file count).
    ~Database();
    // A table owns its buffers and file: copying is not supported.
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    long DBNum() const { return number; }

    // ---- The table (entries and hash table)

    // New, empty, resident table: item widths 1, no hits or bytes stored,
    // 100 slots (a write buffer: its sized number of slots).
    void CreateEmptyDB_E(GlobalsStruct& gs, ConfigStruct& cs);
    // Marks every slot empty; a write buffer first halves or doubles its table
    // to steer all buffers toward database_write_buffer_size.
    void Clear(GlobalsStruct& gs, ConfigStruct& cs);

    // Parts of an entry in the table's widths.
    unsigned long GetEntryField_E(GlobalsStruct& gs, ConfigStruct& cs, const unsigned char* entry,
                                  unsigned char i);
    double GetEntryHits_E(GlobalsStruct& gs, ConfigStruct& cs, const unsigned char* entry);
    double GetEntryBytes_E(GlobalsStruct& gs, ConfigStruct& cs, const unsigned char* entry);
    void SetEntryHits_E(GlobalsStruct& gs, ConfigStruct& cs, unsigned char* entry, double hits);
    void SetEntryBytes_E(GlobalsStruct& gs, ConfigStruct& cs, unsigned char* entry, double bytes);

    // The key in entry form (the table's scratch entry, overwritten by the next
    // call); widens an item field first when an item exceeds its width.
    unsigned char* DBIdToEntry_E(GlobalsStruct& gs, ConfigStruct& cs, const DBId& key);
    // Writes key (already within the field widths) into scratch_entry with
    // its hashes.
    void EncodeScratchKey(const DBId& key);
    // The entry's items as a key owned by the table, overwritten by the next call.
    DBId* EntryToDBId(GlobalsStruct& gs, ConfigStruct& cs, const unsigned char* entry);

    // The slot holding the key (entry form). When absent: with create a new
    // entry with counts 0, without create an empty slot (used byte 0).
    unsigned char* FindEntry_E(GlobalsStruct& gs, ConfigStruct& cs, const unsigned char* key, bool create);
    // Multiplies the slots by factor and re-inserts the entries, dropping those
    // whose hits and bytes are both 0 (factor 1: a rehash in place).
    void ExpandTable_E(GlobalsStruct& gs, ConfigStruct& cs, unsigned long factor);
    // Widens item field i so that value fits.
    void ExpandField_E(GlobalsStruct& gs, ConfigStruct& cs, unsigned char i, unsigned long value);
    // Widens the hits (true) or bytes (false) field so that value fits.
    void ExpandHitsBytesField_E(GlobalsStruct& gs, ConfigStruct& cs, bool hits, double value);
    // Rewrites the table with one part (item field, or bytes/hits count when
    // count is set) newWidth bytes wide.
    void WidenPart_E(GlobalsStruct& gs, ConfigStruct& cs, unsigned char part, unsigned char newWidth, bool count);

    // Adds hits and bytes (not negative) to a key's entry; buffered goes through
    // the segment's write buffers. In subtract mode a segment subtracts instead.
    void AddHit_E(GlobalsStruct& gs, ConfigStruct& cs, const DBId& key, double hits, double bytes,
                  bool buffered);
    // A hint before a buffered addition of the key with these items to this
    // segment: starts loading the slot of its write buffer's index that the
    // addition will read. Changes nothing.
    void PrefetchBuffered(const std::uint32_t* items) const;
    // The entry form: key as DBIdToEntry_E gives it, in this table's widths.
    void AddHit_E(GlobalsStruct& gs, ConfigStruct& cs, const unsigned char* key, double hits, double bytes);
    // The counts of a key, {0, 0} when it has no entry. Never widens or loads whole.
    HitsInfo GetHits_E(GlobalsStruct& gs, ConfigStruct& cs, const DBId& key);

    // Diagnostics.
    void DumpEntry_E(GlobalsStruct& gs, ConfigStruct& cs, const unsigned char* entry);
    void DumpHits_E(GlobalsStruct& gs, ConfigStruct& cs, std::ostream& out);
    void DumpStructure(GlobalsStruct& gs, ConfigStruct& cs, std::ostream& out);

    // ---- Segment files and access chunks

    // Reads and checks the header and derives the entry layout. A segment
    // whose file does not exist becomes an empty table.
    void LoadHeaderFromDisk_E(GlobalsStruct& gs, ConfigStruct& cs);
    // Reads the whole table; it becomes resident.
    void LoadEntriesFromDisk_E(GlobalsStruct& gs, ConfigStruct& cs, bool unused);
    // Makes the table resident: read from its file, or empty when there is none.
    void LoadWhole_E(GlobalsStruct& gs, ConfigStruct& cs);
    // Reads the access chunk that starts at first_slot.
    void LoadAccessChunk_E(GlobalsStruct& gs, ConfigStruct& cs, unsigned long first_slot);
    // Writes the file whole (header and table) when the header changed.
    void SaveHeaderToDisk_E(GlobalsStruct& gs, ConfigStruct& cs);
    // Writes the file whole; a segment's table is then released.
    void SaveEntriesToDisk_E(GlobalsStruct& gs, ConfigStruct& cs);
    // Writes the table back (when it changed) and releases it.
    void Purge_E(GlobalsStruct& gs, ConfigStruct& cs, bool save_header);
    // Opens the file for reading (never for update: files are replaced whole).
    // A segment's file stays open and counts against max_open_files.
    void OpenDBFile_E(GlobalsStruct& gs, ConfigStruct& cs, bool for_writing);
    // Closes the file of a write buffer or cache-file loader; a segment's stays open.
    void DoneWithDBFile(GlobalsStruct& gs, ConfigStruct& cs);
    // Closes the least recently used open file of another segment.
    void CloseOldestDBFile(GlobalsStruct& gs, ConfigStruct& cs);
    // Closes this table's file if open, lowering the open-file count for a segment.
    void CloseDBFile(GlobalsStruct& gs, ConfigStruct& cs);
    // After the directory code renamed the file written to a staging name onto
    // path: read from path again.
    void UseCommittedFile(GlobalsStruct& gs, ConfigStruct& cs);
    // Makes the last write of this segment durable (fsync) if it was not yet:
    // consolidations in the middle of a run write without syncing, and
    // WriteDatabases_E syncs every segment before it returns.
    void SyncFile_E(GlobalsStruct& gs, ConfigStruct& cs);

    // ---- Write buffers, cache files and consolidation

    // Makes this table an empty write buffer of segment.
    void CreateEntryChangesDB_E(GlobalsStruct& gs, ConfigStruct& cs, const Database& segment);
    // Write the pending buffer as the segment's next cache file (the flag has no effect).
    void WriteWriteBuffer_E(GlobalsStruct& gs, ConfigStruct& cs, bool unused);
    void WriteWriteBufferLocked_E(GlobalsStruct& gs, ConfigStruct& cs, bool unused);
    // Consolidates this segment when all cache files together pass
    // database_disk_write_buffer_size.
    void ConsolidateIfNecessary_E(GlobalsStruct& gs, ConfigStruct& cs);
    // Merges the buffers (the current one only with include_current) and the
    // cache files into the segment, optionally drops zero entries, writes the
    // segment and releases it; the cache files are deleted after the write.
    void Consolidate_E(GlobalsStruct& gs, ConfigStruct& cs, bool include_current, bool rehash);
    // Adds every entry of changes into this table and empties changes.
    void ApplyAllEntryChanges_E(GlobalsStruct& gs, ConfigStruct& cs, Database* changes);

    // ---- Fields

    // Run's database access counter when last created empty, queried or added to.
    unsigned long use_stamp = 0;
    long number = -1;
    // For a write buffer, its segment (not owned).
    Database* parent = nullptr;
    // The file's name (a segment's committed name; cache files derive from it).
    char* path = nullptr;
    // Where the table's current bytes are on disk: path, or the staging name
    // it was last written to.
    char* data_path = nullptr;
    bool resident = false;
    bool file_exists = false;
    bool existence_checked = false;
    // A write buffer: only accumulates, never subtracts.
    bool entry_changes = false;
    bool memory_only = false;
    // The header_length bytes after the length byte, as last read or written.
    unsigned char* header = nullptr;
    unsigned char header_length = 0;
    // The key being looked up, in entry form; sized for the widest entry.
    unsigned char* scratch_entry = nullptr;
    unsigned char num_database_fields = 0;
    // num_slots * entry_size bytes while resident.
    unsigned char* entries = nullptr;
    unsigned long num_entries = 0;
    unsigned long num_slots = 0;
    Database* current_buffer = nullptr;
    Database* spare_buffer = nullptr;
    Database* pending_buffer = nullptr;
    unsigned long num_cache_files = 0;
    std::uint64_t cache_bytes = 0;
    bool rehashing = false;
    // Widths: items 0..F-1, then bytes (F), then hits (F+1).
    unsigned char* field_bytes = nullptr;
    unsigned char* field_offsets = nullptr;
    unsigned char entry_size = 0;
    unsigned long* field_max = nullptr;
    double hits_max = 0;
    double bytes_max = 0;
    bool header_loaded = false;
    bool header_saved = false;
    // Access-chunk window: slots chunk_start .. chunk_end-1; -1 when none.
    unsigned char* chunk = nullptr;
    long chunk_start = -1;
    long chunk_end = -1;
    bool applying_changes = false;
    // A segment taking a few changes into a big table probes it where its
    // file is probed, slot by slot, instead of building its index first.
    bool probe_in_place = false;
    PIMutex lock = nullptr;
    // The open file (read only), -1 when closed.
    int file = -1;
    DBId* entry_dbid = nullptr;

    // The table's contents differ from its file.
    bool dirty = false;
    // The file at data_path is on stable storage (or was not written by this run).
    bool synced = true;
    // Where this segment's cache files were written, in order.
    std::vector<sstring> cache_file_paths;
    // The record whose counters and segments this table belongs to.
    DatabaseInfo* info = nullptr;

    // A segment of a group (not a buffer, not a read cache).
    bool IsSegment() const { return number >= 0 && !entry_changes && !memory_only; }

private:
    bool Usable() const { return field_bytes != nullptr; }
    // The segment number shown in messages (a buffer's segment's).
    long SegmentNumber() const { return parent ? parent->number : number; }
    unsigned long GrowthThreshold(ConfigStruct& cs) const;
    unsigned long ChunkSlots() const;
    std::uint64_t FileOffsetOfSlot(unsigned long slot) const;
    // The two hashes of a key: the placement hash of segment files (fixed by
    // the file format) and a well-mixed one for the placement in tables that
    // are never probed on disk and for the index of a segment in memory.
    struct KeyHashes {
        std::uint32_t file;
        std::uint64_t mix;
    };
    KeyHashes HashesOfEntry(const unsigned char* key) const;
    unsigned long FirstSlot(const KeyHashes& hashes, unsigned long slots) const;
    unsigned char* FindEntryHashed(GlobalsStruct& gs, ConfigStruct& cs, const unsigned char* key,
                                   const KeyHashes& hashes, bool create);
    unsigned char* ProbeResident(const unsigned char* key, const KeyHashes& hashes, bool create);
    unsigned char* FindInSegment(GlobalsStruct& gs, ConfigStruct& cs, const unsigned char* key,
                                 const KeyHashes& hashes, bool create);
    unsigned char* ProbeChunked(GlobalsStruct& gs, ConfigStruct& cs, const unsigned char* key,
                                const KeyHashes& hashes);
    void AddHitHashed_E(GlobalsStruct& gs, ConfigStruct& cs, const unsigned char* key, const KeyHashes& hashes,
                        double hits, double bytes);
    void AddHitBuffered_E(GlobalsStruct& gs, ConfigStruct& cs, const DBId& key, double hits, double bytes);
    // The common case of an addition to a write buffer whose index is built:
    // the key fits the widths and its counts fit theirs. False, with nothing
    // changed, when the general path must take the addition.
    bool AddToBufferQuickly(GlobalsStruct& gs, ConfigStruct& cs, const DBId& key, double hits, double bytes);
    // Consolidation of a segment in one pass: gathers the segment's entries,
    // its buffers and cache files, sums equal keys and lays the table out
    // anew. False when the table must take the changes one by one instead
    // (subtracting, or tracing every addition).
    bool MergeInBulk_E(GlobalsStruct& gs, ConfigStruct& cs, bool include_current, bool rehash);
    // Writes the consolidated segment, then deletes its cache files.
    void FinishConsolidation_E(GlobalsStruct& gs, ConfigStruct& cs);
    bool BuildIndex_E(GlobalsStruct& gs, ConfigStruct& cs);
    void DropIndex();
    // Takes the first free slot at or after start for the key of an index
    // bucket (a free slot must exist) and records it in the index.
    std::uint32_t TakeFreeSlot(std::uint32_t start, std::uint64_t bucket);
    void SetLayout(const unsigned char* widths);
    void DropChunk();
    void ReleaseTable();
    unsigned long WriteBufferSlots(GlobalsStruct& gs) const;
    bool SetPaths_E(GlobalsStruct& gs, ConfigStruct& cs, const char* name, const char* where);
    void WriteWholeFile_E(GlobalsStruct& gs, ConfigStruct& cs, bool durable);

    // Bytes of the items of an entry (after the used byte).
    unsigned long key_length = 0;
    // Hashes of the key in scratch_entry, kept by DBIdToEntry_E.
    KeyHashes scratch_hashes = {0, 0};
    bool scratch_hash_valid = false;
    // Index of a segment or write buffer in memory: the file placement leaves long runs of
    // used slots, so lookups go through a mixed-hash table of slot numbers and
    // insertions find the first free slot of a run through a union-find over
    // the slots (free slots are their own root). Built on first use, dropped
    // whenever slots move.
    std::uint32_t* index_buckets = nullptr;  // slot + 1, 0 when free
    std::uint64_t index_bucket_count = 0;
    std::uint32_t* index_next_free = nullptr;
    std::uint64_t index_used = 0;
    // Where a write buffer's next key starts looking for a free slot.
    std::uint32_t index_fill_hint = 0;
    // Consolidating in the middle of a run: the write is synced later.
    bool defer_sync = false;
    // Answer of a lookup without create that found neither key nor empty slot.
    unsigned char* absent_entry = nullptr;
};

// Consolidates, writes and releases every segment of gs.dbInfo (buffers and
// cache files included), then closes every segment file.
void WriteDatabases_E(GlobalsStruct& gs, ConfigStruct& cs, bool rehash);

#endif
