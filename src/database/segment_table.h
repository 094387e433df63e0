// The segment table: one hash table of hit and byte entries keyed by item
// numbers (one per field of a cross-reference group), laid out as in a
// segment file, and the reading and writing of that file.
//
// The table is the base of three roles, each fixed when it is made:
//   - a segment (Segment, segment.h): one of num_database_segments tables of
//     a group, backed by its file "db<n>" in the group's folder;
//   - a write buffer (WriteBuffer, write_buffer.h): a memory table of a
//     segment that collects additions and is written out to its cache file;
//   - a read cache (ReadCache, read_cache.h): a memory-only table that never
//     touches disk.
// The class keeps the name Database: the database record holds its segments
// and read caches as Database pointers. Every operation takes the run pair
// first and reports failure through gs.errorFlag; after a failure results
// are meaningless and the caller returns. A table that could not be made
// (more than kMaxDatabaseFields fields, no memory) answers nothing and
// changes nothing.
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
// Files: a segment's file is written whole (whole_file.h) to a hidden
// temporary name in its folder and renamed over its target, so no reader
// sees half a file. The target is the file's own name unless
// gs.dbInfo->fileTarget names another (a staging name for the directory's
// commit); the table then reads its newest bytes back from where it wrote
// them until UseCommittedFile_E is called. The file is fsynced before the
// rename unless its writes are deferred (SyncFile_E makes them durable
// later). A write buffer has no file of its own: it is appended to its
// segment's cache file (cache_files.h), never synced, because cache files
// live only within one run.
//
// File layout (little-endian whatever the host): byte 0 L = F + 14; then
// version 4, F, two reserved bytes (0), num_entries (4 bytes), num_slots
// (4 bytes), the F + 2 widths (items 1/2/4, then bytes, then hits 0/2/4/8);
// then num_slots entries of entry_size bytes: used byte, items, bytes, hits.
// Every header field is checked before use. A segment's reads check the
// blocks they cover against the sums of its bytes (file_checksums.h).
#ifndef QUORVEL_DATABASE_SEGMENT_TABLE_H
#define QUORVEL_DATABASE_SEGMENT_TABLE_H

#include <cstdint>
#include <cstddef>
#include <functional>
#include <ostream>
#include <vector>

#include "database/database_key.h"
#include "database/file_checksums.h"
#include "database/whole_file.h"
#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;
class DatabaseInfo;

// Chooses the file each write of a table goes to. Installed by the directory
// code in gs.dbInfo->fileTarget (not owned); without one every file is
// written under its own name. Called with the file's own name (a segment's
// "db<n>" path, a cache file's "..._cache_0" path) before each write.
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
// Version byte of segment files.
const unsigned char kDatabaseFileVersion = 4;
// Largest slot count a file can state.
const std::uint64_t kMaxSlots = 0xFFFFFFFFull;

// What every table unit shares: number texts for messages, the trace
// console, and the growth factors of the options.
namespace dbtable {

sstring Num(std::uint64_t value);
// The console stream when messages of this level are shown, else null.
std::ostream* TraceStream(GlobalsStruct& gs, ConfigStruct& cs, long level);
// The growth factors tables work with: a surplus of 10 or more would leave no
// room at all (min(htsf, 9)), and a factor below 2 could never make room in a
// full table (max(htef, 2)).
unsigned long SurplusFactor(ConfigStruct& cs);
unsigned long ExpansionFactor(ConfigStruct& cs);

}  // namespace dbtable

// The entries a scan of a table keeps: for each item field, a mark per item
// number (non-zero: kept; numbers at or past the field's size are not).
struct EntryFilter {
    std::vector<const unsigned char*> marks;
    std::vector<std::size_t> sizes;
};

// What a scan of a table hands the entries it keeps to.
class EntryVisitor {
public:
    virtual ~EntryVisitor() = default;
    virtual void Entry(const std::uint32_t* items, double hits, double bytes) = 0;
};

// One hash table of hit and byte entries keyed by item numbers.
class Database {
public:
    // Closes the file (lowering the open-file count for a segment).
    virtual ~Database();
    // A table owns its entries and file: copying is not supported.
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // The segment number, -1 for a write buffer or read cache.
    long DBNum() const { return number; }
    // Whether the table is a segment (placed as its file is probed, durable).
    bool IsSegment() const { return role == Role::kSegment; }

    // ---- The table (entries and hash table)

    // New, empty, resident table: item widths 1, no hits or bytes stored,
    // 100 slots.
    void CreateEmptyDB_E(GlobalsStruct& gs, ConfigStruct& cs);
    // Marks every slot empty (the table is loaded whole first).
    void Clear_E(GlobalsStruct& gs, ConfigStruct& cs);

    // Parts of an entry in the table's widths (item field i, hits, bytes); a
    // width the table cannot have is an error ("{ERROR_HEADER_CORRUPT}").
    unsigned long GetEntryField_E(GlobalsStruct& gs, ConfigStruct& cs, const unsigned char* entry,
                                  unsigned char i);
    double GetEntryHits_E(GlobalsStruct& gs, ConfigStruct& cs, const unsigned char* entry);
    double GetEntryBytes_E(GlobalsStruct& gs, ConfigStruct& cs, const unsigned char* entry);
    // A caller that changes entries directly sets counts only, never the used
    // byte of a segment's slot.
    void SetEntryHits_E(GlobalsStruct& gs, ConfigStruct& cs, unsigned char* entry, double hits);
    void SetEntryBytes_E(GlobalsStruct& gs, ConfigStruct& cs, unsigned char* entry, double bytes);

    // The key in entry form (the table's scratch entry, overwritten by the next
    // call); widens an item field first when an item exceeds its width.
    unsigned char* DBIdToEntry_E(GlobalsStruct& gs, ConfigStruct& cs, const DBId& key);
    // The entry's items as a key owned by the table, overwritten by the next call.
    DBId* EntryToDBId(const unsigned char* entry);

    // The slot holding the key (entry form). When absent: with create a new
    // entry with counts 0, without create an empty slot (used byte 0).
    unsigned char* FindEntry_E(GlobalsStruct& gs, ConfigStruct& cs, const unsigned char* key, bool create);
    // Multiplies the slots by factor and re-inserts the entries, dropping those
    // whose hits and bytes are both 0 (factor 1: a rehash in place).
    void ExpandTable_E(GlobalsStruct& gs, ConfigStruct& cs, unsigned long factor);

    // Adds hits and bytes (not negative) to a key's entry in this table, which
    // is loaded whole first. While gs.dbInfo->subtractMode is set, a table
    // other than a write buffer subtracts instead; going below zero is an
    // internal error.
    void AddHit_E(GlobalsStruct& gs, ConfigStruct& cs, const DBId& key, double hits, double bytes);
    // The entry form: key as DBIdToEntry_E gives it, in this table's widths.
    void AddHit_E(GlobalsStruct& gs, ConfigStruct& cs, const unsigned char* key, double hits, double bytes);
    // Adds every entry of changes (a table of the same fields) into this table
    // and empties changes.
    void ApplyAllEntryChanges_E(GlobalsStruct& gs, ConfigStruct& cs, Database* changes);
    // The counts of a key, {0, 0} when it has no entry. Never widens or loads
    // whole: a table that is not in memory is read through access chunks, and
    // an item above a field's width answers {0, 0}.
    HitsInfo GetHits_E(GlobalsStruct& gs, ConfigStruct& cs, const DBId& key);

    // Diagnostics: an entry's items and counts on the console; every used
    // slot of a resident table; the layout and the counts of entries and slots.
    void DumpEntry_E(GlobalsStruct& gs, ConfigStruct& cs, const unsigned char* entry);
    void DumpHits(std::ostream& out) const;
    void DumpStructure(std::ostream& out) const;

    // ---- The file and access chunks

    // Reads and checks the header and derives the entry layout. A segment
    // whose file does not exist becomes an empty table.
    void LoadHeaderFromDisk_E(GlobalsStruct& gs, ConfigStruct& cs);
    // Loads the header unless it is loaded; false when that failed.
    bool HeaderLoaded_E(GlobalsStruct& gs, ConfigStruct& cs);
    // The key names an item for every field; an internal error otherwise.
    bool KeyHasEveryField_E(GlobalsStruct& gs, ConfigStruct& cs, const DBId& key);
    // Reads the whole table; it becomes resident.
    void LoadEntriesFromDisk_E(GlobalsStruct& gs, ConfigStruct& cs);
    // Makes the table resident: read from its file, or empty when there is none.
    void LoadWhole_E(GlobalsStruct& gs, ConfigStruct& cs);
    // Reads the table from its file a piece of at most piece_bytes at a
    // time, without making it resident, and hands each piece (its entries
    // and slots) to take in order; false after an error.
    bool ReadInPieces_E(GlobalsStruct& gs, ConfigStruct& cs, std::uint64_t piece_bytes,
                        const std::function<bool(const unsigned char*, unsigned long)>& take);
    // Reads slots slots from first_slot (database_access_chunk_size when 0;
    // fewer at the end of the table) into the access-chunk window.
    void LoadAccessChunk_E(GlobalsStruct& gs, ConfigStruct& cs, unsigned long first_slot, unsigned long slots = 0);
    // Calls visitor.Entry for every used entry the filter keeps (it has a
    // part for every item field), in slot order: from memory when resident,
    // else read from the file in large blocks, without making the table
    // resident.
    void ScanEntries_E(GlobalsStruct& gs, ConfigStruct& cs, const EntryFilter& filter, EntryVisitor& visitor);
    // Writes the file whole (header and table) when the header changed.
    void SaveHeaderToDisk_E(GlobalsStruct& gs, ConfigStruct& cs);
    // Writes the file whole; a segment's table is then released.
    void SaveEntriesToDisk_E(GlobalsStruct& gs, ConfigStruct& cs);
    // Writes the table back when it changed (with save_header also when only
    // its header did) and releases it.
    void Purge_E(GlobalsStruct& gs, ConfigStruct& cs, bool save_header);
    // Opens the file for reading (never for update: files are replaced whole).
    // A segment's file stays open and counts against max_open_files.
    void OpenDBFile_E(GlobalsStruct& gs, ConfigStruct& cs);
    // Closes this table's file if open, lowering the open-file count for a segment.
    void CloseDBFile();
    // After the directory code renamed the file written to a staging name onto
    // its own name: read from there again.
    void UseCommittedFile_E(GlobalsStruct& gs, ConfigStruct& cs);
    // Makes the last write of this table durable (fsync) if it was not yet.
    void SyncFile_E(GlobalsStruct& gs, ConfigStruct& cs);
    // Notes that the whole file system holding the file was synced.
    void FileSystemSynced() { synced = true; }

    // ---- What other units read of the table

    // The number of item fields (F).
    unsigned char Fields() const { return num_database_fields; }
    // Entries created in the table; dropping those that reached zero does
    // not lower it.
    unsigned long NumEntries() const { return num_entries; }
    unsigned long NumSlots() const { return num_slots; }
    // Bytes of one entry: used byte, items, bytes, hits.
    unsigned char EntrySize() const { return entry_size; }
    // num_slots entries of EntrySize() bytes while resident, else null.
    const unsigned char* Entries() const { return entries; }
    // The width of part i (items 0..F-1, then bytes (F), then hits (F+1)) and
    // where it starts in an entry.
    unsigned char FieldWidth(unsigned i) const { return field_bytes[i]; }
    unsigned char FieldOffset(unsigned i) const { return field_offsets[i]; }
    // The largest item field i holds.
    unsigned long FieldMax(unsigned i) const { return field_max[i]; }
    // Bytes of the entries in memory when resident.
    std::uint64_t TableBytes() const { return static_cast<std::uint64_t>(entry_size) * num_slots; }
    // Whether the whole table is in memory.
    bool Resident() const { return resident; }
    // The file's name (a segment's committed name) and where its current
    // bytes are: that name, or the staging name it was last written to.
    const char* Path() const { return path; }
    const char* DataPath() const { return data_path; }
    // Whether the file is open now.
    bool FileOpen() const { return file >= 0; }
    // The file at DataPath() is on stable storage (or was not written by this run).
    bool Synced() const { return synced; }
    // Access-chunk window: slots ChunkStart() .. ChunkEnd()-1; -1 when none.
    long ChunkStart() const { return chunk_start; }
    long ChunkEnd() const { return chunk_end; }
    // Run's database access counter when last created empty, queried or added to.
    unsigned long UseStamp() const { return use_stamp; }

protected:
    enum class Role : unsigned char { kSegment, kWriteBuffer, kReadCache };

    // A segment (number >= 0) starts unloaded: it becomes usable when its
    // header is loaded or it is made empty. A write buffer shows its
    // segment's number (shown) in messages. A read cache is made empty at
    // once. Sets the error flag for more than kMaxDatabaseFields fields or
    // when its buffers cannot be allocated.
    Database(GlobalsStruct& gs, ConfigStruct& cs, Role role, long number, long shown, unsigned char fields,
             const char* path);

    // The table was made: its layout exists.
    bool Usable() const { return field_bytes != nullptr; }
    // New, empty, resident table of the given slots.
    void MakeEmpty_E(GlobalsStruct& gs, ConfigStruct& cs, unsigned long slots);
    // Marks every slot empty; with another number of slots the table is made
    // anew at that size first (purpose names the allocation).
    void EmptySlots_E(GlobalsStruct& gs, ConfigStruct& cs, unsigned long slots, const char* purpose);
    // The entry count past which a new key grows the table first.
    unsigned long GrowthThreshold(ConfigStruct& cs) const;
    // Takes the first free slot at or after start for the key of an index
    // bucket (a free slot must exist) and records it in the index.
    std::uint32_t TakeFreeSlot(std::uint32_t start, std::uint64_t bucket);
    // Forgets the index; it is built again on first use.
    void DropIndex();
    // Lets the entries in memory go: the table is no longer resident.
    void ReleaseTable();
    // Replaces the table by an empty one of slots entries laid out in widths
    // (items 0..F-1, bytes, hits) and counting no entries yet; the entries to
    // fill, or null after an error (the table is then unchanged).
    unsigned char* ReplaceTable_E(GlobalsStruct& gs, ConfigStruct& cs, const unsigned char* widths,
                                  unsigned long slots);
    // Names the file and where its bytes are; false (error set) when out of memory.
    bool SetPaths_E(GlobalsStruct& gs, ConfigStruct& cs, const char* name, const char* where);
    // Whether the file exists, found out once.
    bool FileExists();
    // Writes the header and the table whole to the file (or where the file
    // target says); a durable one as durability says.
    void WriteWholeFile_E(GlobalsStruct& gs, ConfigStruct& cs, bool durable);
    // Lays the table out anew, slots entries in widths (items 0..F-1, bytes,
    // hits) with created entries made in it, and writes it whole as
    // WriteWholeFile_E does, its entries made by make as they go out: the
    // table is never held in memory, and is not resident afterwards.
    void WriteNewTable_E(GlobalsStruct& gs, ConfigStruct& cs, const unsigned char* widths, unsigned long slots,
                         unsigned long created, const MakeBytes& make);

    DatabaseInfo* info = nullptr;
    unsigned long use_stamp = 0;
    const unsigned char num_database_fields;
    // num_slots * entry_size bytes while resident.
    unsigned char* entries = nullptr;
    unsigned long num_entries = 0;
    unsigned long num_slots = 0;
    bool resident = false;
    bool header_loaded = false;
    bool header_saved = false;
    // The table's contents differ from its file.
    bool dirty = false;
    // Widths: items 0..F-1, then bytes (F), then hits (F+1).
    unsigned char* field_bytes = nullptr;
    unsigned char* field_offsets = nullptr;
    unsigned char entry_size = 0;
    unsigned long* field_max = nullptr;
    double hits_max = 0;
    double bytes_max = 0;
    // Bytes of the items of an entry (after the used byte).
    unsigned long key_length = 0;
    // Index of a segment or write buffer in memory: the file placement leaves
    // long runs of used slots, so lookups go through a mixed-hash table of
    // slot numbers and insertions find the first free slot of a run through a
    // union-find over the slots (free slots are their own root). Built on
    // first use, dropped whenever slots move.
    std::uint32_t* index_buckets = nullptr;  // slot + 1, 0 when free
    std::uint64_t index_bucket_count = 0;
    std::uint64_t index_used = 0;
    // Where a write buffer's next key starts looking for a free slot.
    std::uint32_t index_fill_hint = 0;
    // A segment taking a few changes into a big table probes it where its
    // file is probed, slot by slot, instead of building its index first.
    bool probe_in_place = false;
    // How writes of the file reach the disk: synced at once, or left to the
    // system while the run may write it again, or sent to the disk with the
    // sync left to a later SyncFile_E.
    Durability durability = Durability::kNow;
    // A file no longer needed whose disk blocks the next write of the file
    // takes over (WriteFileWhole's donor); that write consumes it.
    sstring blocks_from;

private:
    // The two hashes of a key: the placement hash of segment files (fixed by
    // the file format) and a well-mixed one for the placement in tables that
    // are never probed on disk and for the index of a segment in memory.
    struct KeyHashes {
        std::uint32_t file;
        std::uint64_t mix;
    };

    // Writes key (already within the field widths) into scratch_entry with
    // its hashes.
    void EncodeScratchKey(const DBId& key);
    KeyHashes HashesOfEntry(const unsigned char* key) const;
    unsigned long FirstSlot(const KeyHashes& hashes, unsigned long slots) const;
    unsigned char* FindEntryHashed_E(GlobalsStruct& gs, ConfigStruct& cs, const unsigned char* key,
                                     const KeyHashes& hashes, bool create);
    unsigned char* ProbeResident(const unsigned char* key, const KeyHashes& hashes, bool create);
    unsigned char* FindThroughIndex_E(GlobalsStruct& gs, ConfigStruct& cs, const unsigned char* key,
                                      const KeyHashes& hashes, bool create);
    unsigned char* ProbeChunked_E(GlobalsStruct& gs, ConfigStruct& cs, const unsigned char* key,
                                  const KeyHashes& hashes);
    void AddHitHashed_E(GlobalsStruct& gs, ConfigStruct& cs, const unsigned char* key, const KeyHashes& hashes,
                        double hits, double bytes);
    bool BuildIndex_E(GlobalsStruct& gs, ConfigStruct& cs);
    // Widens item field i so that value fits.
    void ExpandField_E(GlobalsStruct& gs, ConfigStruct& cs, unsigned char i, unsigned long value);
    // Widens the hits (true) or bytes (false) field so that value fits.
    void ExpandHitsBytesField_E(GlobalsStruct& gs, ConfigStruct& cs, bool hits, double value);
    // Rewrites the table with one part (item field, or bytes/hits count when
    // count is set) newWidth bytes wide.
    void WidenPart_E(GlobalsStruct& gs, ConfigStruct& cs, unsigned char part, unsigned char newWidth, bool count);
    // Lays the entries out in new widths (items 0..F-1, bytes, hits).
    void SetLayout(const unsigned char* widths);
    // Writes the header and then table, the bytes of the num_slots entries.
    void WriteFileOf_E(GlobalsStruct& gs, ConfigStruct& cs, bool durable, const FilePiece& table);
    void DropChunk();
    // The segment number shown in messages (a write buffer's segment's).
    long SegmentNumber() const { return shown_number; }
    unsigned long ChunkSlots() const;
    std::uint64_t FileOffsetOfSlot(unsigned long slot) const;
    // Reads from the open file, checking the blocks the read covers against
    // the file's sums; the bytes read, or -1 with the error set (a damaged
    // file is named as such).
    long long ReadChecked_E(GlobalsStruct& gs, ConfigStruct& cs, unsigned char* data, std::uint64_t length,
                            std::uint64_t offset);
    // The folder of the file, for messages that name a segment by number.
    sstring Folder() const;
    // Closes the file of a write buffer; a segment's stays open.
    void DoneWithDBFile();
    // Closes the least recently used open file of another segment.
    void CloseOldestDBFile();

    // The union-find of the index over the slots.
    std::uint32_t* index_next_free = nullptr;
    const Role role;
    const long number;
    const long shown_number;
    char* path = nullptr;
    char* data_path = nullptr;
    bool file_exists = false;
    bool existence_checked = false;
    // The header_length bytes after the length byte, as last read or written.
    unsigned char* header = nullptr;
    const unsigned char header_length;
    // The key being looked up, in entry form; sized for the widest entry.
    unsigned char* scratch_entry = nullptr;
    // Hashes of the key in scratch_entry, kept by EncodeScratchKey.
    KeyHashes scratch_hashes = {0, 0};
    // Answer of a lookup without create that found neither key nor empty slot.
    unsigned char* absent_entry = nullptr;
    DBId* entry_dbid = nullptr;
    bool rehashing = false;
    bool applying_changes = false;
    // Access-chunk window: slots chunk_start .. chunk_end-1; -1 when none.
    unsigned char* chunk = nullptr;
    long chunk_start = -1;
    long chunk_end = -1;
    // The open file (read only), -1 when closed, and the check of its blocks.
    int file = -1;
    BlockCheck file_check;
    bool synced = true;
};

#endif
