/*
 * Keeps a hash table of fixed-width entries, each a used byte followed by the item fields, a byte
 * count and a hit count, and finds, adds to, grows, scans, loads and saves it. A key is encoded
 * under the current field widths and hashed, then looked up by probing the table in memory,
 * through an index over its slots, or in chunks read from the file. Growing the slots or widening
 * a field builds a new table, so entry pointers taken earlier are dead afterwards. The layout can
 * be relied on once the header is loaded, and additions need the whole table in memory. Saving
 * writes the file whole, from its header to its last slot.
 */
#include "database/segment_table.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cfloat>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

#include "database/entry_codec.h"
#include "database/file_checksums.h"
#include "database/whole_file.h"
#include "foundation/allocator.h"
#include "foundation/config_struct.h"
#include "foundation/database_info.h"
#include "foundation/errors.h"
#include "foundation/globals_struct.h"
#include "foundation/language_module.h"
#include "foundation/markup.h"
#include "foundation/text_helpers.h"

// ---- What every table unit shares

namespace dbtable {

// The largest 64-bit value has 20 digits, so the 32 characters leave room for it and the closing
// zero.
sstring Num(std::uint64_t value) {
    char text[32];
    snprintf(text, sizeof text, "%" PRIu64, value);
    return sstring(text);
}

// Returns null when neither the given configuration nor the master's asks for messages above this
// level. Callers put the making of the message inside their test of the result, so a silent run
// pays only for the comparison.
std::ostream* TraceStream(GlobalsStruct& gs, ConfigStruct& cs, long level) {
    // Cheap test first: this runs for every addition.
    bool wanted = cs.verbose > level ||
                  (gs.master && gs.master->config && gs.master->config->verbose > level);
    return wanted ? OutputStreamWithVerbose(gs, cs, level) : nullptr;
}

// Tenths of the slots to keep free, held to 0 through 9. A value of 10 would bring GrowthThreshold
// down to 0, and a table with a single entry would grow at the next creation.
unsigned long SurplusFactor(ConfigStruct& cs) {
    long factor = cs.hash_table_surplus_factor;
    if (factor < 0) return 0;
    return factor > 9 ? 9 : static_cast<unsigned long>(factor);
}

// At least 2, so that growing a full table leaves no less than half of the new slots free. The
// lookups that retry after growing count on finding a free slot then.
unsigned long ExpansionFactor(ConfigStruct& cs) {
    long factor = cs.hash_table_expansion_factor;
    return factor < 2 ? 2 : static_cast<unsigned long>(factor);
}

}  // namespace dbtable

using namespace dbcodec;
using namespace dbtable;

namespace {

// Slots of a table made from nothing. With 3 one-byte items and no count bytes yet, that is 100 *
// 4 = 400 bytes.
const unsigned long kNewTableSlots = 100;

}  // namespace

// ---- Life

Database::Database(GlobalsStruct& gs, ConfigStruct& cs, Role role, long number, long shown, unsigned char fields,
                   const char* path_in)
    : info(gs.dbInfo),
      num_database_fields(fields),
      role(role),
      number(number),
      shown_number(shown),
      header_length(static_cast<unsigned char>(fields + 14)) {
    if (info) use_stamp = info->accessCounter;
    // The width buffers on the stack elsewhere hold kMaxDatabaseFields + 2 bytes, so a larger
    // field count must stop here, before anything is sized by it.
    if (fields > kMaxDatabaseFields) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    const char* given = path_in ? path_in : "";
    unsigned long pathLength = strlen(given) + 1;
    // The widest entry possible: the used byte, 4 bytes an item and two counts of 8 bytes. Five
    // items give 1 + 20 + 16 = 37. Sized this way, the scratch and absent entries still fit after
    // any field is widened.
    unsigned long maxEntry = 1 + 4ul * fields + 16;
    char* ownPath = static_cast<char*>(QV_MALLOC(gs, cs, pathLength, "initializing database"));
    char* ownDataPath = static_cast<char*>(QV_MALLOC(gs, cs, pathLength, "initializing database"));
    // The header is 12 fixed bytes and one width byte for each item and each of the two counts,
    // hence fields + 14. Three items give 17 bytes.
    unsigned char* head = static_cast<unsigned char*>(QV_MALLOC(gs, cs, header_length, "creating header buffer"));
    unsigned char* scratch = static_cast<unsigned char*>(QV_MALLOC(gs, cs, maxEntry, "creating database scratch entry"));
    unsigned char* absent = static_cast<unsigned char*>(QV_MALLOC(gs, cs, maxEntry, "creating database scratch entry"));
    unsigned char* widths = static_cast<unsigned char*>(
        QV_MALLOC(gs, cs, fields + 2u, "allocating database entry field bytes array"));
    unsigned char* offsets = static_cast<unsigned char*>(
        QV_MALLOC(gs, cs, fields + 2u, "allocating database entry field offsets array"));
    unsigned long* maxima = static_cast<unsigned long*>(
        QV_MALLOC(gs, cs, (fields + 2u) * sizeof(unsigned long), "allocating database entry field max array"));
    // The members take their buffers before the null test, so that the destructor frees whatever
    // was allocated when another allocation failed.
    path = ownPath;
    data_path = ownDataPath;
    header = head;
    scratch_entry = scratch;
    absent_entry = absent;
    field_offsets = offsets;
    field_max = maxima;
    if (!ownPath || !ownDataPath || !head || !scratch || !absent || !widths || !offsets || !maxima) {
        // The widths are not yet held by a member, so they are freed here. Keeping field_bytes
        // unassigned on this path is what separates a half-built table from a usable one.
        quorvel_free(widths);
        return;
    }
    memcpy(path, given, pathLength);
    memcpy(data_path, given, pathLength);
    memset(header, 0, header_length);
    memset(scratch_entry, 0, maxEntry);
    memset(absent_entry, 0, maxEntry);
    // Usable from here on.
    field_bytes = widths;
    // The narrowest layout: one byte an item and no bytes at all for the counts. Fields are
    // widened when a value first exceeds what they hold.
    unsigned char initial[kMaxDatabaseFields + 2];
    for (unsigned i = 0; i < fields; i++) initial[i] = 1;
    initial[fields] = 0;
    initial[fields + 1] = 0;
    SetLayout(initial);
    // A read cache has no file to load from, so it starts as an empty table in memory. The other
    // roles wait until their header or entries are first needed.
    if (role == Role::kReadCache) CreateEmptyDB_E(gs, cs);
}

// Saves nothing: changes still in memory are gone unless a save came first. Closing the file also
// takes it out of the counts of open segment files.
Database::~Database() {
    CloseDBFile();
    delete entry_dbid;
    quorvel_free(scratch_entry);
    quorvel_free(absent_entry);
    quorvel_free(chunk);
    quorvel_free(field_bytes);
    quorvel_free(field_offsets);
    quorvel_free(field_max);
    DropIndex();
    quorvel_free(entries);
    quorvel_free(path);
    quorvel_free(data_path);
    quorvel_free(header);
}

// Derives offsets, maxima, entry size and key length from the widths. Three items of 1, 2 and 1
// bytes with a 2-byte and a 1-byte count get offsets 1, 2, 4, 5 and 7, an entry of 8 bytes and a
// key of 4. Entries are not moved: the caller must supply a table already laid out this way, or
// have none in memory.
void Database::SetLayout(const unsigned char* widths) {
    unsigned char F = num_database_fields;
    for (unsigned i = 0; i < F + 2u; i++) {
        field_bytes[i] = widths[i];
        // The two counts get 0 here because their limits are kept apart, in bytes_max and
        // hits_max.
        field_max[i] = i < F ? ItemMax(widths[i]) : 0;
    }
    entry_size = static_cast<unsigned char>(LayOutEntry(widths, F + 2u, field_offsets));
    bytes_max = CountMax(widths[F]);
    hits_max = CountMax(widths[F + 1]);
    key_length = field_offsets[F] - 1u;
    // A chunk holds entries of the old size.
    DropChunk();
    quorvel_free(chunk);
    chunk = nullptr;
}

// Marks the chunk as holding no slots but keeps its buffer for the next read. The buffer itself is
// freed where the entry size or the slot count changes.
void Database::DropChunk() {
    chunk_start = -1;
    chunk_end = -1;
}

// Frees the table without saving it. The layout, num_slots and num_entries stay, so a table with a
// file can go on being probed in chunks or be loaded again.
void Database::ReleaseTable() {
    DropIndex();
    quorvel_free(entries);
    entries = nullptr;
    resident = false;
    DropChunk();
}

void Database::CreateEmptyDB_E(GlobalsStruct& gs, ConfigStruct& cs) { MakeEmpty_E(gs, cs, kNewTableSlots); }

// Starts over with an empty table in the narrowest layout. The allocation comes first, so a
// failure leaves the present table as it was.
void Database::MakeEmpty_E(GlobalsStruct& gs, ConfigStruct& cs, unsigned long slots) {
    if (!Usable()) return;
    unsigned char F = num_database_fields;
    unsigned char widths[kMaxDatabaseFields + 2];
    for (unsigned i = 0; i < F; i++) widths[i] = 1;
    widths[F] = 0;
    widths[F + 1] = 0;
    unsigned long newEntrySize = 1ul + F;
    unsigned char* table =
        static_cast<unsigned char*>(QV_MALLOC(gs, cs, slots * newEntrySize, "creating database entries table"));
    if (!table) return;
    memset(table, 0, slots * newEntrySize);
    // This frees entries and drops what was derived from them, so it must come before the new
    // table is stored in the member.
    ReleaseTable();
    SetLayout(widths);
    entries = table;
    num_slots = slots;
    num_entries = 0;
    resident = true;
    // The layout was set here and not read from a file, so the header counts as loaded but not
    // saved. Together with dirty, this makes the next save write the table even if nothing is
    // added.
    header_loaded = true;
    header_saved = false;
    // The answer is already known, so FileExists does not look at the disk.
    existence_checked = true;
    file_exists = false;
    dirty = true;
    if (info) use_stamp = info->accessCounter;
}

// Empties the table but keeps its slot count and field widths, which is why a table not in memory
// is loaded first. Refilling it then needs no new growth or widening up to its former size.
void Database::Clear_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (!Usable()) return;
    if (!resident) {
        LoadWhole_E(gs, cs);
        if (gs.errorFlag) return;
    }
    EmptySlots_E(gs, cs, num_slots, nullptr);
}

// Zeroes the table under the present layout, exchanging it first if another slot count is asked
// for. When that allocation fails, the old table and its entries are untouched. The purpose is
// only used by the allocation, so a call that keeps num_slots may pass null.
void Database::EmptySlots_E(GlobalsStruct& gs, ConfigStruct& cs, unsigned long slots, const char* purpose) {
    if (slots != num_slots) {
        unsigned char* table = static_cast<unsigned char*>(QV_MALLOC(gs, cs, slots * entry_size, purpose));
        if (!table) return;
        quorvel_free(entries);
        entries = table;
        num_slots = slots;
        header_saved = false;
    }
    // The index would still lead to slots that are now empty. Dropping it also sets the fill hint
    // back to 0, so a write buffer fills from its first slot again.
    DropIndex();
    memset(entries, 0, static_cast<std::uint64_t>(num_slots) * entry_size);
    num_entries = 0;
    dirty = true;
}

// ---- Entry parts

unsigned long Database::GetEntryField_E(GlobalsStruct& gs, ConfigStruct& cs, const unsigned char* entry,
                                        unsigned char i) {
    if (!Usable() || i >= num_database_fields) {
        QV_INTERNAL_ERROR(gs, cs);
        return 0;
    }
    unsigned char width = field_bytes[i];
    // Items come in 1, 2 or 4 bytes. The 0 returned on a failure looks like a stored 0, so callers
    // must look at gs.errorFlag to tell them apart.
    if (width != 1 && width != 2 && width != 4) {
        FailWith(gs, cs, "{ERROR_HEADER_CORRUPT}", {LongText(SegmentNumber())});
        return 0;
    }
    return static_cast<unsigned long>(ReadUnsigned(entry + field_offsets[i], width));
}

// Hits are the last part of an entry, at index F + 1, behind the byte count at index F.
double Database::GetEntryHits_E(GlobalsStruct& gs, ConfigStruct& cs, const unsigned char* entry) {
    if (!Usable()) return 0;
    unsigned char F = num_database_fields;
    if (!ValidCountWidth(field_bytes[F + 1])) {
        FailWith(gs, cs, "{ERROR_HEADER_CORRUPT}", {LongText(SegmentNumber())});
        return 0;
    }
    return ReadCount(entry + field_offsets[F + 1], field_bytes[F + 1]);
}

double Database::GetEntryBytes_E(GlobalsStruct& gs, ConfigStruct& cs, const unsigned char* entry) {
    if (!Usable()) return 0;
    unsigned char F = num_database_fields;
    if (!ValidCountWidth(field_bytes[F])) {
        QV_INTERNAL_ERROR(gs, cs);
        return 0;
    }
    return ReadCount(entry + field_offsets[F], field_bytes[F]);
}

// The value is written at the present width without being compared with hits_max, so a larger one
// needs ExpandHitsBytesField_E first and then a fresh lookup of the entry. Do not pass the entry
// of a lookup that found nothing: it may be absent_entry, which later lookups share.
void Database::SetEntryHits_E(GlobalsStruct& gs, ConfigStruct& cs, unsigned char* entry, double hits) {
    if (!Usable()) return;
    unsigned char F = num_database_fields;
    if (!ValidCountWidth(field_bytes[F + 1])) {
        FailWith(gs, cs, "{ERROR_HEADER_CORRUPT}", {LongText(SegmentNumber())});
        return;
    }
    WriteCount(entry + field_offsets[F + 1], field_bytes[F + 1], hits);
    dirty = true;
}

// Follows the same rules as SetEntryHits_E, with bytes_max as the limit.
void Database::SetEntryBytes_E(GlobalsStruct& gs, ConfigStruct& cs, unsigned char* entry, double bytes) {
    if (!Usable()) return;
    unsigned char F = num_database_fields;
    if (!ValidCountWidth(field_bytes[F])) {
        FailWith(gs, cs, "{ERROR_HEADER_CORRUPT}", {LongText(SegmentNumber())});
        return;
    }
    WriteCount(entry + field_offsets[F], field_bytes[F], bytes);
    dirty = true;
}

// ---- Keys in entry form

void Database::EncodeScratchKey(const DBId& key) {
    // One pass writes the key and hashes it, so callers need not read it back. The file hash
    // starts at 1 and goes on as h * v + v modulo 2^32: items 2 and 3 give 1 * 2 + 2 = 4, then 4 *
    // 3 + 3 = 15. The items must already fit their fields. Scratch entry and hashes hold until the
    // next key is encoded or the layout changes.
    std::uint32_t fileHash = 1;
    std::uint64_t mix = kMixSeed;
    scratch_entry[0] = 1;
    for (unsigned i = 0; i < num_database_fields; i++) {
        // Hashing the item's value and not its stored bytes gives the same hash at any field
        // width. WidenPart_E depends on this when it leaves entries in their slots.
        std::uint32_t v = static_cast<std::uint32_t>(key.items[i]);
        WriteUnsigned(scratch_entry + field_offsets[i], field_bytes[i], v);
        fileHash = fileHash * v + v;
        mix = MixItem(mix, v);
    }
    scratch_hashes.file = fileHash;
    scratch_hashes.mix = MixFinish(mix);
}

// Loads the header at the first need. For a segment without a file, that load may instead make an
// empty table in memory, so resident can be true after this call.
bool Database::HeaderLoaded_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (header_loaded) return true;
    LoadHeaderFromDisk_E(gs, cs);
    return !gs.errorFlag;
}

// A key with more items than the table has fields is accepted, and the surplus items are ignored.
// A shorter one would be read past its end.
bool Database::KeyHasEveryField_E(GlobalsStruct& gs, ConfigStruct& cs, const DBId& key) {
    if (key.count >= num_database_fields) return true;
    QV_INTERNAL_ERROR(gs, cs);
    return false;
}

// Encodes a key for adding. An item too large for its field widens that field, so this call can
// replace the whole table; GetHits_E avoids it for that reason. The result is the shared scratch
// entry, with its hashes in scratch_hashes, and the caller does not own it.
unsigned char* Database::DBIdToEntry_E(GlobalsStruct& gs, ConfigStruct& cs, const DBId& key) {
    if (!Usable() || !HeaderLoaded_E(gs, cs) || !KeyHasEveryField_E(gs, cs, key)) return nullptr;
    unsigned char F = num_database_fields;
    // Widening is finished for each item before any is written, because it moves the offsets of
    // the fields behind.
    for (unsigned i = 0; i < F; i++) {
        if (key.items[i] > field_max[i]) {
            ExpandField_E(gs, cs, static_cast<unsigned char>(i), key.items[i]);
            if (gs.errorFlag) return nullptr;
        }
    }
    EncodeScratchKey(key);
    return scratch_entry;
}

// Decodes the items into a single DBId that belongs to the table. The next call overwrites it, so
// use or copy it before decoding another entry, and do not delete it.
DBId* Database::EntryToDBId(const unsigned char* entry) {
    if (!Usable()) return nullptr;
    unsigned char F = num_database_fields;
    // The object is made anew only when the field count differs, so decoding a series of entries
    // allocates once.
    if (!entry_dbid || entry_dbid->count != F) {
        delete entry_dbid;
        entry_dbid = new DBId(F);
    }
    for (unsigned i = 0; i < F; i++)
        entry_dbid->items[i] = static_cast<unsigned long>(ReadUnsigned(entry + field_offsets[i], field_bytes[i]));
    entry_dbid->first_value = -1.0;
    entry_dbid->second_value = -1.0;
    return entry_dbid;
}

// Must follow EncodeScratchKey step by step: an entry placed under one of them is looked for under
// the other. The key is read with this table's widths, so an entry of a differently laid out table
// cannot be passed.
Database::KeyHashes Database::HashesOfEntry(const unsigned char* key) const {
    std::uint32_t fileHash = 1;
    std::uint64_t mix = kMixSeed;
    for (unsigned i = 0; i < num_database_fields; i++) {
        std::uint32_t v = static_cast<std::uint32_t>(ReadUnsigned(key + field_offsets[i], field_bytes[i]));
        fileHash = fileHash * v + v;
        mix = MixItem(mix, v);
    }
    return KeyHashes{fileHash, MixFinish(mix)};
}

// The slot depends on the slot count as well as the key, so a table that gets more slots has to
// place its entries anew.
unsigned long Database::FirstSlot(const KeyHashes& hashes, unsigned long slots) const {
    // Segment files are probed by every reader: their placement is part of
    // the file format. Other tables are only walked, so they place by the mixed hash.
    if (IsSegment()) return SegmentFileSlot(hashes.file, slots);
    return RangeOf(hashes.mix, slots);
}

// ---- Lookup and growth

namespace {

// The first free slot at or after slot, cyclically, in a union-find whose
// free slots are their own roots (path halving). The caller makes sure a free
// slot exists.
std::uint32_t FirstFree(std::uint32_t* next, std::uint32_t slot) {
    // With slots 0 and 1 used and 2 free, next is 1, 2, 2. A search from 0 points next[0] directly
    // at 2 and returns 2, so the following search from 0 takes one step. In a table without a free
    // slot this loop would not end.
    while (next[slot] != slot) {
        next[slot] = next[next[slot]];
        slot = next[slot];
    }
    return slot;
}

// A power of two, so that a mask replaces the division. For 100 slots, 64 is doubled to 128 and
// then to 256, the first value not below 200. Since at least half of the buckets stay empty, each
// probe of the index comes to an empty one and ends.
std::uint64_t BucketCount(unsigned long slots) {
    // At most half full: every slot of the table may be used.
    std::uint64_t buckets = 64;
    while (buckets < 2ull * slots) buckets *= 2;
    return buckets;
}

}  // namespace

// Creation grows the table once num_entries is above this. With 100 slots and a factor of 3 the
// threshold is 100 - 300 / 10 = 70, so the table grows when it already holds 71 entries. The
// division rounds down: 15 slots at 3 keep 4 free, not 4.5.
unsigned long Database::GrowthThreshold(ConfigStruct& cs) const {
    return num_slots - (num_slots * SurplusFactor(cs)) / 10;
}

// Takes a key in this table's entry form. Null means failure. A key that is not there gives an
// entry whose used byte is 0, so callers look at that byte and not for null. With create, the
// entry is made with both counts at zero.
unsigned char* Database::FindEntry_E(GlobalsStruct& gs, ConfigStruct& cs, const unsigned char* key, bool create) {
    if (!Usable() || !HeaderLoaded_E(gs, cs)) return nullptr;
    return FindEntryHashed_E(gs, cs, key, HashesOfEntry(key), create);
}

// Chooses the way to look up and, when creating, first makes sure the table is in memory and has
// room. The hashes must be those of this key under the same table, since they are not computed
// again. The pointer returned is good until the table is next grown, widened, loaded or released.
unsigned char* Database::FindEntryHashed_E(GlobalsStruct& gs, ConfigStruct& cs, const unsigned char* key,
                                           const KeyHashes& hashes, bool create) {
    if (create && !resident) {
        // Creating needs the whole table.
        LoadWhole_E(gs, cs);
        if (gs.errorFlag) return nullptr;
    }
    // Growth is decided before the key is looked for, so a key already present can trigger it too.
    // It changes no widths, so a key in the scratch entry and its hashes remain valid.
    if (create && !rehashing && num_entries > GrowthThreshold(cs)) {
        ExpandTable_E(gs, cs, ExpansionFactor(cs));
        if (gs.errorFlag) return nullptr;
    }
    // Without slots there is no first slot to compute and nowhere to put an entry.
    if (num_slots == 0) {
        QV_INTERNAL_ERROR(gs, cs);
        return nullptr;
    }
    // Creating has loaded the table above, so what gets here is a plain lookup, answered from the
    // file without loading it whole.
    if (!resident) return ProbeChunked_E(gs, cs, key, hashes);
    // Write buffers fill to 90% of their slots: probing them slot by slot
    // would scan long runs, so they are searched through the index too.
    if ((IsSegment() && !probe_in_place) || role == Role::kWriteBuffer)
        return FindThroughIndex_E(gs, cs, key, hashes, create);
    // A table that uses no index is probed slot by slot. Null means that all slots were seen, each
    // used by another key.
    unsigned char* found = ProbeResident(key, hashes, create);
    if (found) return found;
    // Full table.
    if (!create) return absent_entry;
    // The table has at least doubled after this, so the second probe is sure to meet an empty
    // slot.
    ExpandTable_E(gs, cs, ExpansionFactor(cs));
    if (gs.errorFlag) return nullptr;
    return ProbeResident(key, hashes, create);
}

// Linear probing from the key's first slot, going round at the end. The first empty slot proves
// the key absent, so a single entry must not be emptied while others behind it in the run are
// still wanted: they could no longer be reached.
unsigned char* Database::ProbeResident(const unsigned char* key, const KeyHashes& hashes, bool create) {
    unsigned long slots = num_slots;
    unsigned long size = entry_size;
    unsigned long length = key_length;
    unsigned char* entry = entries + FirstSlot(hashes, slots) * size;
    unsigned char* end = entries + slots * size;
    for (unsigned long probes = 0; probes < slots; probes++) {
        if (entry[0] == 0) {
            if (!create) return entry;
            entry[0] = 1;
            memcpy(entry + 1, key + 1, length);
            memset(entry + 1 + length, 0, size - 1 - length);
            num_entries++;
            // The entry count is part of the header, so a new entry makes the saved header stale,
            // and not just the slots.
            header_saved = false;
            dirty = true;
            return entry;
        }
        if (SameKey(entry + 1, key + 1, length)) return entry;
        entry += size;
        if (entry == end) entry = entries;
    }
    return nullptr;
}

// Builds two arrays over the entries in memory: buckets that lead from the mixed hash to a slot,
// and links that lead from a slot to the next free one. The members are set only when both are
// complete, so a failed allocation leaves the table without an index and not with half of one.
bool Database::BuildIndex_E(GlobalsStruct& gs, ConfigStruct& cs) {
    DropIndex();
    std::uint64_t buckets = BucketCount(num_slots);
    std::uint32_t* table = static_cast<std::uint32_t*>(
        QV_MALLOC(gs, cs, buckets * sizeof(std::uint32_t), "creating database entries table"));
    std::uint32_t* next = static_cast<std::uint32_t*>(
        QV_MALLOC(gs, cs, static_cast<std::uint64_t>(num_slots) * sizeof(std::uint32_t), "creating database entries table"));
    if (!table || !next) {
        quorvel_free(table);
        quorvel_free(next);
        return false;
    }
    memset(table, 0, buckets * sizeof(std::uint32_t));
    std::uint64_t mask = buckets - 1;
    std::uint64_t used = 0;
    // Buckets are written in random order: each is fetched a few entries ahead.
    const unsigned long kAhead = 8;
    for (unsigned long s = 0; s < num_slots; s++) {
        if (s + kAhead < num_slots) {
            const unsigned char* ahead = entries + (s + kAhead) * entry_size;
            if (ahead[0] != 0) __builtin_prefetch(&table[HashesOfEntry(ahead).mix & mask], 1);
        }
        const unsigned char* entry = entries + s * entry_size;
        if (entry[0] == 0) {
            // A free slot points at itself, which is where FirstFree stops.
            next[s] = static_cast<std::uint32_t>(s);
            continue;
        }
        // A used slot points at its neighbour, the last one at slot 0, so a search goes along a
        // run to its end. When all slots are used the links form a ring, which is why index_used
        // must be compared with num_slots before a free slot is asked for.
        next[s] = static_cast<std::uint32_t>(s + 1 == num_slots ? 0 : s + 1);
        used++;
        // No key is compared here: the table holds each key once, so the next empty bucket is
        // right.
        std::uint64_t b = HashesOfEntry(entry).mix & mask;
        while (table[b] != 0) b = (b + 1) & mask;
        // Slots are stored one higher, because 0 marks an empty bucket. Slot 0 is kept as 1.
        table[b] = static_cast<std::uint32_t>(s + 1);
    }
    index_buckets = table;
    index_bucket_count = buckets;
    index_next_free = next;
    index_used = used;
    return true;
}

// Needed whenever entries change slots or are emptied. The next lookup that wants an index builds
// it from the entries as they are then, so dropping it costs time but loses nothing.
void Database::DropIndex() {
    quorvel_free(index_buckets);
    quorvel_free(index_next_free);
    index_buckets = nullptr;
    index_next_free = nullptr;
    index_bucket_count = 0;
    index_used = 0;
    index_fill_hint = 0;
}

// Claims the first free slot from start on and enters it in the given bucket, which must be the
// empty one where the key's search ended. The caller makes sure that a free slot exists and fills
// in the entry itself.
std::uint32_t Database::TakeFreeSlot(std::uint32_t start, std::uint64_t bucket) {
    std::uint32_t slot = FirstFree(index_next_free, start);
    // Pointing the slot at its neighbour marks it used. In a table of 8 slots, taking slot 7 leads
    // on to slot 0.
    std::uint32_t after = static_cast<std::uint32_t>(slot + 1ul == num_slots ? 0 : slot + 1ul);
    index_next_free[slot] = after;
    // The next key of a write buffer looks right after this one.
    index_fill_hint = after;
    index_buckets[bucket] = slot + 1;
    index_used++;
    return slot;
}

// Looks the key up by its mixed hash, building the index if there is none. The loop leaves b at
// the empty bucket that ended the search, and a new key is entered there. Because of the index, a
// new entry may lie in any free slot and still be found in memory.
unsigned char* Database::FindThroughIndex_E(GlobalsStruct& gs, ConfigStruct& cs, const unsigned char* key,
                                       const KeyHashes& hashes, bool create) {
    if (!index_buckets && !BuildIndex_E(gs, cs)) return nullptr;
    std::uint64_t mask = index_bucket_count - 1;
    std::uint64_t b = hashes.mix & mask;
    const unsigned long size = entry_size, length = key_length;
    while (index_buckets[b] != 0) {
        // Undoes the shift by one with which slots are stored in the buckets.
        unsigned char* entry = entries + static_cast<std::uint64_t>(index_buckets[b] - 1) * size;
        if (SameKey(entry + 1, key + 1, length)) return entry;
        b = (b + 1) & mask;
    }
    if (!create) return absent_entry;
    if (index_used >= num_slots) {
        // Full: grow, then place the key in the new table.
        if (rehashing) {
            QV_INTERNAL_ERROR(gs, cs);
            return nullptr;
        }
        ExpandTable_E(gs, cs, ExpansionFactor(cs));
        if (gs.errorFlag) return nullptr;
        // Growing dropped the index, so b and the mask mean nothing now and the lookup starts
        // over. The larger table has free slots, so the second round does not come to this point
        // again.
        return FindThroughIndex_E(gs, cs, key, hashes, create);
    }
    // A segment places the key where its file is probed; a write buffer,
    // whose files are only read slot by slot, fills its slots in order.
    std::uint32_t start = IsSegment() ? static_cast<std::uint32_t>(FirstSlot(hashes, num_slots)) : index_fill_hint;
    std::uint32_t slot = TakeFreeSlot(start, b);
    unsigned char* entry = entries + static_cast<std::uint64_t>(slot) * size;
    entry[0] = 1;
    memcpy(entry + 1, key + 1, length);
    // The bytes here may be left from an earlier entry: ApplyAllEntryChanges_E clears only the
    // used byte of the slots it empties. Without this, a new key in a write buffer would begin
    // with old counts.
    memset(entry + 1 + length, 0, size - 1 - length);
    num_entries++;
    header_saved = false;
    dirty = true;
    return entry;
}

namespace {
// Slots a probe of a table on disk reads first.
const unsigned long kFirstProbeWindow = 16;
// Bytes a scan of a table on disk reads at a time.
const std::uint64_t kScanBlockBytes = 1ull << 20;
}  // namespace

// Follows the same sequence of slots as a probe in memory, but reads the file as it goes. A run
// that continues reads 16 slots, then 32, then 64, up to the limit of ChunkSlots. The entry
// returned may lie in the chunk, so the next chunk read overwrites it.
unsigned char* Database::ProbeChunked_E(GlobalsStruct& gs, ConfigStruct& cs, const unsigned char* key,
                                        const KeyHashes& hashes) {
    unsigned long slots = num_slots;
    unsigned long slot = FirstSlot(hashes, slots);
    // Only the slots the probe reads are read: a few from its first slot,
    // twice as many each time the run of used slots goes on.
    unsigned long window = kFirstProbeWindow;
    for (unsigned long probes = 0; probes < slots; probes++) {
        // A chunk left from an earlier lookup is used again if it covers the slot, and then
        // nothing is read.
        if (chunk_start < 0 || slot < static_cast<unsigned long>(chunk_start) ||
            slot >= static_cast<unsigned long>(chunk_end)) {
            LoadAccessChunk_E(gs, cs, slot, window);
            window *= 2;
            if (gs.errorFlag) return nullptr;
            if (chunk_end < 0 || slot >= static_cast<unsigned long>(chunk_end)) {
                // The file ended before the slot the probe needs.
                FailWith(gs, cs, "{ERROR_DB_SEGMENT_TOO_SHORT}",
                         {LongText(SegmentNumber()), Num(FileOffsetOfSlot(slot + 1)),
                          Num(FileOffsetOfSlot(static_cast<unsigned long>(chunk_end < 0 ? 0 : chunk_end))),
                          Folder()});
                return nullptr;
            }
        }
        unsigned char* entry = chunk + (slot - static_cast<unsigned long>(chunk_start)) * entry_size;
        if (entry[0] == 0) return entry;
        if (SameKey(entry + 1, key + 1, key_length)) return entry;
        slot++;
        // A chunk does not reach round the end of the table, so after the last slot the probe goes
        // on at slot 0, with another read unless the chunk already holds it.
        if (slot == slots) slot = 0;
    }
    // All slots were read, each used by another key. No empty slot can be returned, so the shared
    // empty entry stands in for one.
    return absent_entry;
}

// Builds a table with factor times the slots and places the entries in it again, as their slots
// depend on the slot count. Pointers into the old table are dead after this. A factor of 1 is
// accepted and rehashes at the same size.
void Database::ExpandTable_E(GlobalsStruct& gs, ConfigStruct& cs, unsigned long factor) {
    if (!Usable()) return;
    DropChunk();
    quorvel_free(chunk);
    chunk = nullptr;
    if (rehashing || factor < 1) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    if (!resident) {
        LoadWhole_E(gs, cs);
        if (gs.errorFlag) return;
    }
    // Multiplied in 64 bits, so that the comparison with the limit sees the whole product and not
    // a wrapped one.
    std::uint64_t newSlots = static_cast<std::uint64_t>(num_slots) * factor;
    if (newSlots > kMaxSlots || newSlots == 0) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    unsigned long size = entry_size;
    // Both allocations are made before any entry moves, so running out of memory leaves the old
    // table in use.
    unsigned char* table =
        static_cast<unsigned char*>(QV_MALLOC(gs, cs, newSlots * size, "expanding database entries table"));
    if (!table) return;
    // Placement by the file hash runs through long runs of used slots; the
    // union-find finds the end of a run at once.
    std::uint32_t* next = nullptr;
    if (IsSegment()) {
        next = static_cast<std::uint32_t*>(
            QV_MALLOC(gs, cs, newSlots * sizeof(std::uint32_t), "expanding database entries table"));
        if (!next) {
            quorvel_free(table);
            return;
        }
        // The new table is empty, so each slot begins as its own root, that is, free.
        for (std::uint64_t s = 0; s < newSlots; s++) next[s] = static_cast<std::uint32_t>(s);
    }
    memset(table, 0, newSlots * size);
    // The index leads to slots of the old table. It is not rebuilt here but by the next lookup
    // that needs it.
    DropIndex();

    unsigned char* old = entries;
    unsigned long oldSlots = num_slots;
    unsigned char F = num_database_fields;
    // The layout stays the same throughout, so the places of the counts are read once for the
    // whole loop.
    unsigned char bytesWidth = field_bytes[F], hitsWidth = field_bytes[F + 1];
    unsigned char bytesOffset = field_offsets[F], hitsOffset = field_offsets[F + 1];
    rehashing = true;
    entries = table;
    num_slots = newSlots;
    unsigned char* end = table + newSlots * size;
    for (unsigned long s = 0; s < oldSlots; s++) {
        const unsigned char* entry = old + s * size;
        if (entry[0] == 0) continue;
        if (ReadCount(entry + hitsOffset, hitsWidth) == 0 && ReadCount(entry + bytesOffset, bytesWidth) == 0)
            continue;
        // Keys are unique: the first empty slot of the probe sequence is the place.
        unsigned long first = FirstSlot(HashesOfEntry(entry), newSlots);
        unsigned char* target;
        if (next) {
            std::uint32_t slot = FirstFree(next, static_cast<std::uint32_t>(first));
            // The slot just taken now points on, so the next entry of the same run lands behind it
            // and does not overwrite it.
            next[slot] = static_cast<std::uint32_t>(slot + 1ul == newSlots ? 0 : slot + 1ul);
            target = table + static_cast<std::uint64_t>(slot) * size;
        } else {
            target = table + first * size;
            // Ends because the new table has at least as many slots as the old one.
            while (target[0] != 0) {
                target += size;
                if (target == end) target = table;
            }
        }
        memcpy(target, entry, size);
    }
    quorvel_free(next);
    quorvel_free(old);
    rehashing = false;
    header_saved = false;
    dirty = true;
}

// Exchanges the table for an empty one with the given widths and slots. The old entries are not
// carried over: the caller fills the new table and brings num_entries and the saved and dirty
// flags in line. On null the old table is still in place.
unsigned char* Database::ReplaceTable_E(GlobalsStruct& gs, ConfigStruct& cs, const unsigned char* widths,
                                        unsigned long slots) {
    // Added up here because entry_size describes the old layout until SetLayout runs.
    unsigned long size = 1;
    for (unsigned i = 0; i < num_database_fields + 2u; i++) size += widths[i];
    unsigned char* table =
        static_cast<unsigned char*>(QV_MALLOC(gs, cs, static_cast<std::uint64_t>(slots) * size,
                                              "expanding database entries table"));
    if (!table) return nullptr;
    memset(table, 0, static_cast<std::uint64_t>(slots) * size);
    quorvel_free(entries);
    entries = table;
    SetLayout(widths);
    num_slots = slots;
    num_entries = 0;
    DropIndex();
    resident = true;
    return table;
}

// Widens an item field so that it can hold the value. Afterwards the offsets behind it have
// changed, so entry pointers and an already encoded scratch key must be renewed.
void Database::ExpandField_E(GlobalsStruct& gs, ConfigStruct& cs, unsigned char i, unsigned long value) {
    if (!Usable()) return;
    unsigned char F = num_database_fields;
    if (i >= F) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    unsigned char oldWidth = field_bytes[i];
    if (oldWidth != 1 && oldWidth != 2 && oldWidth != 4) {
        FailWith(gs, cs, "{ERROR_HEADER_CORRUPT}", {LongText(SegmentNumber())});
        return;
    }
    if (value <= field_max[i]) return;
    if (value > 4294967295ul) {
        // Item numbers are 32-bit in every file.
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    // A one-byte field that meets 300 becomes 2 bytes wide, and one that meets 70000 goes straight
    // to 4. If the choice is no wider than the field already is, 4 is taken, since the field has
    // to grow.
    unsigned char newWidth = value > 65534 ? 4 : 2;
    if (newWidth <= oldWidth) newWidth = 4;
    // Entries are laid out anew from memory, so the whole table has to be there, not just a chunk
    // of it.
    if (!resident) {
        LoadWhole_E(gs, cs);
        if (gs.errorFlag) return;
    }
    WidenPart_E(gs, cs, i, newWidth, false);
}

// Widens the hit count or the byte count. Call it before writing a value above hits_max or
// bytes_max, and find the entry again afterwards.
void Database::ExpandHitsBytesField_E(GlobalsStruct& gs, ConfigStruct& cs, bool hits, double value) {
    if (!Usable()) return;
    unsigned char F = num_database_fields;
    unsigned part = hits ? F + 1u : F;
    unsigned char oldWidth = field_bytes[part];
    if (!ValidCountWidth(oldWidth)) {
        FailWith(gs, cs, "{ERROR_HEADER_CORRUPT}", {LongText(SegmentNumber())});
        return;
    }
    // Eight bytes is the widest a count gets, so such a field is left alone however large the
    // value is.
    if (value <= (hits ? hits_max : bytes_max) || oldWidth == 8) return;
    if (!resident) {
        LoadWhole_E(gs, cs);
        if (gs.errorFlag) return;
    }
    unsigned char newWidth = CountWidthFor(value, oldWidth);
    WidenPart_E(gs, cs, static_cast<unsigned char>(part), newWidth, true);
}

// Copies each used entry to the same slot of a new table, converting one part. With 1-byte items,
// a 2-byte and a 1-byte count, an entry of two items has 6 bytes. Widening its second item, at
// offset 2, to 2 bytes copies 2 bytes, converts 1 into 2 and copies the remaining 6 - 2 - 1 = 3,
// which makes 7.
void Database::WidenPart_E(GlobalsStruct& gs, ConfigStruct& cs, unsigned char part, unsigned char newWidth,
                           bool count) {
    const unsigned char F = num_database_fields;
    const unsigned char oldWidth = field_bytes[part];
    unsigned long oldSize = entry_size;
    unsigned long newSize = oldSize + newWidth - oldWidth;
    unsigned char* table =
        static_cast<unsigned char*>(QV_MALLOC(gs, cs, num_slots * newSize, "expanding database field size"));
    if (!table) return;
    memset(table, 0, num_slots * newSize);
    unsigned long offset = field_offsets[part];
    for (unsigned long s = 0; s < num_slots; s++) {
        const unsigned char* from = entries + s * oldSize;
        if (from[0] == 0) continue;
        unsigned char* to = table + s * newSize;
        memcpy(to, from, offset);
        // Counts and items are read and written by different functions, so the caller has to say
        // which kind the part is. Copying the raw bytes into the wider field would not do for
        // both.
        if (count)
            WriteCount(to + offset, newWidth, ReadCount(from + offset, oldWidth));
        else
            WriteUnsigned(to + offset, newWidth, ReadUnsigned(from + offset, oldWidth));
        memcpy(to + offset + newWidth, from + offset + oldWidth, oldSize - offset - oldWidth);
    }
    unsigned char widths[kMaxDatabaseFields + 2];
    memcpy(widths, field_bytes, F + 2u);
    widths[part] = newWidth;
    // An index stays valid and is kept: the entries have their old slots, and their hashes come
    // from item values that did not change. Only the layout has to be set again.
    quorvel_free(entries);
    entries = table;
    SetLayout(widths);
    header_saved = false;
    dirty = true;
}

// ---- Counting

void Database::AddHit_E(GlobalsStruct& gs, ConfigStruct& cs, const DBId& key, double hits, double bytes) {
    if (!Usable()) return;
    // May load the header and widen item fields. It also leaves the key's hashes in
    // scratch_hashes, so the key is not hashed a second time below.
    unsigned char* entryKey = DBIdToEntry_E(gs, cs, key);
    if (gs.errorFlag) return;
    AddHitHashed_E(gs, cs, entryKey, scratch_hashes, hits, bytes);
}

// For a key already in this table's entry form. The header is loaded before hashing, because the
// widths in it decide how the key is read.
void Database::AddHit_E(GlobalsStruct& gs, ConfigStruct& cs, const unsigned char* key, double hits, double bytes) {
    if (!Usable() || !HeaderLoaded_E(gs, cs)) return;
    AddHitHashed_E(gs, cs, key, HashesOfEntry(key), hits, bytes);
}

// Finds or creates the entry, works out both new counts, widens the count fields if they are too
// narrow, and only then writes. Keeping the new counts in local variables lets them survive the
// exchange of the table in between.
void Database::AddHitHashed_E(GlobalsStruct& gs, ConfigStruct& cs, const unsigned char* key,
                              const KeyHashes& hashes, double hits, double bytes) {
    if (!resident) {
        LoadWhole_E(gs, cs);
        if (gs.errorFlag) return;
    }
    unsigned char* entry = FindEntryHashed_E(gs, cs, key, hashes, true);
    if (!entry) return;
    unsigned char F = num_database_fields;
    double oldHits = ReadCount(entry + field_offsets[F + 1], field_bytes[F + 1]);
    double oldBytes = ReadCount(entry + field_offsets[F], field_bytes[F]);
    // A kind of count that is switched off adds 0, so what the entry already holds of it is kept.
    double addHits = cs.count_hits ? hits : 0;
    double addBytes = cs.count_bandwidth ? bytes : 0;
    double newHits, newBytes;
    // A write buffer adds up even in subtract mode, because its sums are taken off later, when
    // they are applied to a segment. Subtracting here as well would turn the sign twice.
    if (info && info->subtractMode && role != Role::kWriteBuffer) {
        newHits = oldHits - addHits;
        newBytes = oldBytes - addBytes;
        // A count may not go below zero. The entry is left with its old counts and the failure is
        // reported.
        if ((cs.count_hits && newHits < 0) || (cs.count_bandwidth && newBytes < 0)) {
            QV_INTERNAL_ERROR(gs, cs);
            return;
        }
    } else {
        newHits = oldHits + addHits;
        newBytes = oldBytes + addBytes;
    }
    if (std::ostream* out = TraceStream(gs, cs, 3)) {
        if (IsSegment()) {
            SetLanguageModuleLocalVariable_E(gs, cs, "PARAM1", "{DB_SEGMENT}");
            SetLanguageModuleLocalVariable_E(gs, cs, "PARAM2", LongText(number));
        } else if (role == Role::kWriteBuffer) {
            SetLanguageModuleLocalVariable_E(gs, cs, "PARAM1", "{WRITE_BUFFER}");
            SetLanguageModuleLocalVariable_E(gs, cs, "PARAM2", LongText(SegmentNumber()));
        } else {
            SetLanguageModuleLocalVariable_E(gs, cs, "PARAM1", "{READ_CACHE}");
            SetLanguageModuleLocalVariable_E(gs, cs, "PARAM2", "");
        }
        *out << ProcessDocPage_E(gs, cs, "{MSG_ADDING_HIT}");
        // The entry has not been written yet, so this prints its old counts. The new ones follow
        // from the local variables.
        DumpEntry_E(gs, cs, entry);
        *out << ", " << bytes << " bytes, (" << oldHits << ", " << oldBytes << ") => (" << newHits << ", "
             << newBytes << ")" << std::endl;
    }
    // A count too wide for its field widens the field, which lays every entry
    // out anew: the entry is found again by its key.
    for (bool hitsField : {true, false}) {
        double count = hitsField ? newHits : newBytes;
        if (count <= (hitsField ? hits_max : bytes_max)) continue;
        // The key is decoded before widening, since the entry pointer dies with the old table. The
        // decoded copy belongs to the table object and not to its entries, so it outlives the
        // exchange.
        DBId* id = EntryToDBId(entry);
        ExpandHitsBytesField_E(gs, cs, hitsField, count);
        if (gs.errorFlag) return;
        // These items came out of this table, so they fit and no item field is widened. The call
        // is needed to encode the key under the new offsets.
        unsigned char* again = DBIdToEntry_E(gs, cs, *id);
        if (gs.errorFlag) return;
        entry = FindEntryHashed_E(gs, cs, again, scratch_hashes, true);
        if (!entry) return;
    }
    // Written after both fields have been checked: widening either one would have moved the place
    // of the other.
    WriteCount(entry + field_offsets[F + 1], field_bytes[F + 1], newHits);
    WriteCount(entry + field_offsets[F], field_bytes[F], newBytes);
    dirty = true;
    // A buffer's stamp is never read; changes applied together count once
    // (the counters are shared by the workers).
    if (info && IsSegment() && !applying_changes) {
        // Stamps come from one rising counter, so a larger stamp means a later use.
        // CloseOldestDBFile picks the segment with the smallest.
        use_stamp = info->accessCounter++;
        info->segmentChanges++;
    }
}

// Adds the entries of changes to this table and empties them there. Both tables need the same
// number of items but not the same widths. The applying_changes flag turns away a nested call and
// keeps the single additions from each raising the shared counters.
void Database::ApplyAllEntryChanges_E(GlobalsStruct& gs, ConfigStruct& cs, Database* changes) {
    if (applying_changes || !changes || changes->num_entries == 0 || !changes->entries || !Usable()) return;
    if (changes->num_database_fields != num_database_fields) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    applying_changes = true;
    if (!resident) LoadWhole_E(gs, cs);
    const unsigned char F = num_database_fields;
    // With equal item widths an entry of changes is already a key of this table.
    bool sameItems = memcmp(changes->field_bytes, field_bytes, F) == 0;
    // Additions go to this table only, so the layout of changes holds for the whole loop and is
    // read once.
    const unsigned long size = changes->entry_size;
    const unsigned hitsOffset = changes->field_offsets[F + 1], bytesOffset = changes->field_offsets[F];
    const unsigned hitsWidth = changes->field_bytes[F + 1], bytesWidth = changes->field_bytes[F];
    // Lookups land at random places of this table's index: each is fetched
    // a few entries ahead.
    const unsigned long kAhead = 8;
    for (unsigned long s = 0; s < changes->num_slots && !gs.errorFlag; s++) {
        if (sameItems && s + kAhead < changes->num_slots) {
            const unsigned char* ahead = changes->entries + (s + kAhead) * size;
            if (ahead[0] != 0 && index_buckets)
                __builtin_prefetch(&index_buckets[HashesOfEntry(ahead).mix & (index_bucket_count - 1)]);
            else if (ahead[0] != 0 && probe_in_place)
                __builtin_prefetch(entries + FirstSlot(HashesOfEntry(ahead), num_slots) * entry_size);
        }
        unsigned char* entry = changes->entries + s * size;
        if (entry[0] == 0) continue;
        double hits = ReadCount(entry + hitsOffset, hitsWidth);
        double bytes = ReadCount(entry + bytesOffset, bytesWidth);
        if (sameItems) {
            // Only the item bytes of the entry are compared and copied as the key, so count fields
            // of another width behind them do no harm.
            AddHitHashed_E(gs, cs, entry, HashesOfEntry(entry), hits, bytes);
        } else {
            // With unequal widths the key is decoded by the layout of changes and encoded again by
            // this table's, which may widen item fields here.
            DBId* key = changes->EntryToDBId(entry);
            unsigned char* entryKey = DBIdToEntry_E(gs, cs, *key);
            if (gs.errorFlag) break;
            AddHitHashed_E(gs, cs, entryKey, scratch_hashes, hits, bytes);
        }
        if (gs.errorFlag) break;
        // Emptied one by one right after being added. If a later entry fails, those already
        // counted are gone from changes and the others are still there, so nothing is counted
        // twice by applying again.
        entry[0] = 0;
    }
    // The emptied slots leave the index of changes behind.
    changes->DropIndex();
    if (!gs.errorFlag) changes->num_entries = 0;
    applying_changes = false;
    // The whole batch counts as one use and one change, however many entries it had.
    if (info && IsSegment()) {
        use_stamp = info->accessCounter++;
        info->segmentChanges++;
    }
}

// Answers without changing the table: no entry is created and no field widened. A key that is not
// there gives the result as it was constructed.
HitsInfo Database::GetHits_E(GlobalsStruct& gs, ConfigStruct& cs, const DBId& key) {
    HitsInfo result;
    if (!Usable() || !HeaderLoaded_E(gs, cs) || !KeyHasEveryField_E(gs, cs, key)) return result;
    unsigned char F = num_database_fields;
    // An item wider than its field has no entry here: answer without widening.
    for (unsigned i = 0; i < F; i++) {
        if (key.items[i] > field_max[i]) return result;
    }
    EncodeScratchKey(key);
    const unsigned char* entry = FindEntryHashed_E(gs, cs, scratch_entry, scratch_hashes, false);
    if (!entry) return result;
    // A missing key comes back as an empty slot or the shared absent entry, and both have a used
    // byte of 0.
    if (entry[0] != 0) {
        result.hits = ReadCount(entry + field_offsets[F + 1], field_bytes[F + 1]);
        result.bytes = ReadCount(entry + field_offsets[F], field_bytes[F]);
    }
    // A lookup counts as a use as well, so the files of segments that are often read are closed
    // later than others.
    if (info) use_stamp = info->accessCounter++;
    return result;
}

// ---- Diagnostics

void Database::DumpEntry_E(GlobalsStruct& gs, ConfigStruct& cs, const unsigned char* entry) {
    // Prints the items, then hits before bytes, although the bytes come first in the entry.
    std::ostream* out = OutputStreamWithVerbose(gs, cs, -1);
    if (!out || !Usable()) return;
    *out << "(";
    for (unsigned i = 0; i < num_database_fields; i++)
        *out << ReadUnsigned(entry + field_offsets[i], field_bytes[i]) << " ";
    unsigned char F = num_database_fields;
    *out << "; " << ReadCount(entry + field_offsets[F + 1], field_bytes[F + 1]) << ", "
         << ReadCount(entry + field_offsets[F], field_bytes[F]) << ")";
}

// Lists the used slots of a table in memory, with slot numbers so that the placement can be
// followed. A table that is only on disk gives just the heading, as nothing is loaded for a dump.
void Database::DumpHits(std::ostream& out) const {
    out << "Dumping database " << number << "\n";
    if (Usable() && resident) {
        unsigned char F = num_database_fields;
        for (unsigned long s = 0; s < num_slots; s++) {
            const unsigned char* entry = entries + s * entry_size;
            if (entry[0] == 0) continue;
            out << "  slot " << s << ": (";
            for (unsigned i = 0; i < F; i++) out << ReadUnsigned(entry + field_offsets[i], field_bytes[i]) << " ";
            out << "; " << ReadCount(entry + field_offsets[F + 1], field_bytes[F + 1]) << ", "
                << ReadCount(entry + field_offsets[F], field_bytes[F]) << ")\n";
        }
    }
    out << "\n";
}

// Each part is shown as its offset with its width in parentheses, in entry order: items, bytes,
// hits. The last two maxima are in that order too.
void Database::DumpStructure(std::ostream& out) const {
    out << "Database " << number << " structure (offsets (bytes)): ";
    if (!Usable()) {
        out << "\n";
        return;
    }
    unsigned char F = num_database_fields;
    for (unsigned i = 0; i < F + 2u; i++)
        out << static_cast<unsigned>(field_offsets[i]) << " (" << static_cast<unsigned>(field_bytes[i]) << ")  ";
    out << "\n  new total bytes: " << static_cast<unsigned>(entry_size) << "\n  new field maxes: ";
    for (unsigned i = 0; i < F; i++) out << field_max[i] << " ";
    out << "; " << bytes_max << " " << hits_max << "\n";
    out << "  num_entries: " << num_entries << "; num_slots: " << num_slots << "\n";
}

// ---- The file

namespace {

// The path has to be set as PARAM1 before the message is processed, because the text refers to its
// parameter by that name. Neither is done when the message is not wanted.
void ShowPathMessage_E(GlobalsStruct& gs, ConfigStruct& cs, long level, const char* key, const char* path) {
    if (std::ostream* out = TraceStream(gs, cs, level)) {
        SetLanguageModuleLocalVariable_E(gs, cs, "PARAM1", path);
        *out << ProcessDocPage_E(gs, cs, key);
    }
}

}  // namespace

// The most slots a chunk may hold: the configured size, or 1024 without a record to ask, but at
// least 1 and no more than the table has. A table of 100 slots gets 100.
unsigned long Database::ChunkSlots() const {
    long wanted = info ? info->database_access_chunk_size : 1024;
    unsigned long slots = wanted < 1 ? 1 : static_cast<unsigned long>(wanted);
    if (num_slots > 0 && slots > num_slots) slots = num_slots;
    return slots;
}

// In front of the slots are one length byte and the header. With 5 items the header has 19 bytes,
// so slot 0 begins at 20, and with 8-byte entries slot 3 begins at 44.
std::uint64_t Database::FileOffsetOfSlot(unsigned long slot) const {
    return static_cast<std::uint64_t>(header_length) + 1 + static_cast<std::uint64_t>(slot) * entry_size;
}

// Sets the name the table goes by and the place its bytes are read from, which differ while a
// written file waits under another path. Both copies are made before either old string is freed,
// so on failure the two still belong together.
bool Database::SetPaths_E(GlobalsStruct& gs, ConfigStruct& cs, const char* name, const char* where) {
    unsigned long nameLength = strlen(name) + 1, whereLength = strlen(where) + 1;
    char* newPath = static_cast<char*>(QV_MALLOC(gs, cs, nameLength, "initializing database"));
    char* newDataPath = static_cast<char*>(QV_MALLOC(gs, cs, whereLength, "initializing database"));
    if (!newPath || !newDataPath) {
        quorvel_free(newPath);
        quorvel_free(newDataPath);
        return false;
    }
    memcpy(newPath, name, nameLength);
    memcpy(newDataPath, where, whereLength);
    quorvel_free(path);
    quorvel_free(data_path);
    path = newPath;
    data_path = newDataPath;
    return true;
}

namespace {

// Segment files open in the process, of every record.
std::atomic<long> processSegmentFiles{0};

// Whether a record has too many segment files open, with open of its own and
// everywhere in the process. One that writes (it holds the folder's writers'
// lock) keeps to max_open_files. Readers keep their files open, all of them
// together up to half the descriptors the process may have: reopening a file
// for every probe took most of a page's time.
bool TooManySegmentFilesOpen(const DatabaseInfo& info, ConfigStruct& cs, long open, long everywhere) {
    // At least 1, because the file just opened is already in the count.
    const long cap = cs.max_open_files < 1 ? 1 : cs.max_open_files;
    // A record that writes is judged by its own open files alone, so what readers have open
    // elsewhere does not make it close any.
    if (info.lockFile >= 0 || info.fileTarget) return open > cap;
    // Worked out once, at the first call, and then kept for the life of the process. A limit of
    // 1024 descriptors gives 512, the same as the value used when there is no limit or it cannot
    // be read.
    static const long readerBudget = [] {
        struct rlimit limit;
        if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 512L;
        return static_cast<long>(limit.rlim_cur / 2);
    }();
    // The larger of the two limits counts, so a small descriptor limit does not push readers below
    // the configured number.
    return everywhere > (readerBudget > cap ? readerBudget : cap);
}

}  // namespace

// Does nothing if the file is already open, so each reading method can call it first. On failure
// file stays negative and no count has been raised.
void Database::OpenDBFile_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (file >= 0 || !Usable()) return;
    int fd = open(data_path, O_RDONLY | O_CLOEXEC);
    struct stat st;
    // Opening a directory for reading can succeed, so the kind of file is tested as well.
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0) close(fd);
        FailWith(gs, cs, "{ERROR_READ_FILE}", {sstring(data_path)});
        return;
    }
    // A segment is checked against the sums of its bytes, block by block
    // as reads reach them.
    std::shared_ptr<const FileSums> sums;
    if (IsSegment() && !ExpectedSums_E(gs, cs, path, sums)) {
        close(fd);
        return;
    }
    // The size comes from the descriptor and not from the path, so it belongs to the file that is
    // really read even if another takes over the name. Tables other than segments pass no sums.
    file_check.Reset(std::move(sums), static_cast<std::uint64_t>(st.st_size));
    file = fd;
    if (IsSegment() && info) {
        // Raised under the same condition as CloseDBFile lowers them. If the two conditions
        // differ, the counts drift.
        long open = ++info->openSegmentFiles;
        long everywhere = ++processSegmentFiles;
        // Workers must not close each other's files; each closes its own.
        if (TooManySegmentFilesOpen(*info, cs, open, everywhere) && !info->workersRunning) CloseOldestDBFile();
    }
}

// Segments keep their file open for the next probe. Other tables are done with theirs after one
// load.
void Database::DoneWithDBFile() {
    if (!IsSegment()) CloseDBFile();
}

// May be called at any time: a file that is not open is passed over, so a second call lowers no
// count.
void Database::CloseDBFile() {
    if (file < 0) return;
    close(file);
    file = -1;
    if (IsSegment() && info) {
        // Lowers the count but not below 0. If another thread changes it in between, the exchange
        // fails, puts the present value into open and the loop tries again.
        long open = info->openSegmentFiles.load();
        while (open > 0 && !info->openSegmentFiles.compare_exchange_weak(open, open - 1)) {
        }
        processSegmentFiles--;
    }
}

// Closes the least recently used file among this record's segments, passing over the segment that
// was just opened. One is enough, as each opening adds one. The closed segment opens its file
// again at its next read.
void Database::CloseOldestDBFile() {
    if (!info || !info->segments) return;
    Database* oldest = nullptr;
    for (long g = 0; g < info->segmentGroups; g++) {
        if (!info->segments[g]) continue;
        for (long s = 0; s < info->segmentsPerGroup; s++) {
            Database* segment = info->segments[g][s];
            if (!segment || segment == this || segment->file < 0) continue;
            if (!oldest || segment->use_stamp < oldest->use_stamp) oldest = segment;
        }
    }
    if (oldest) oldest->CloseDBFile();
}

// Looks at the disk once and remembers the answer. Loading, writing and making an empty table set
// it themselves, so later calls follow what this object did and not what others do to the file.
bool Database::FileExists() {
    if (!existence_checked) {
        struct stat st;
        file_exists = stat(data_path, &st) == 0;
        existence_checked = true;
    }
    return file_exists;
}

// Returns the number of bytes read, which can be less than asked at the end of the file, or a
// negative value once the failure is reported. Callers must test for short reads themselves, as
// only they know what is missing.
long long Database::ReadChecked_E(GlobalsStruct& gs, ConfigStruct& cs, unsigned char* data, std::uint64_t length,
                                  std::uint64_t offset) {
    long long got = file_check.Read(file, data, length, offset);
    if (got == BlockCheck::kDamaged) {
        // A commit may have replaced the file and the manifest since the
        // file was opened: its new sums decide.
        std::shared_ptr<const FileSums> now;
        struct stat st;
        if (!ExpectedSums_E(gs, cs, path, now)) return -1;
        const FileSums* before = file_check.Expected().get();
        // Tried again once, and only if the sums have changed since the file was opened. With
        // equal sums the second read would be judged just like the first.
        if ((!now || !before || !(*now == *before)) && fstat(file, &st) == 0) {
            file_check.Reset(std::move(now), static_cast<std::uint64_t>(st.st_size));
            got = file_check.Read(file, data, length, offset);
        }
    }
    if (got == BlockCheck::kDamaged) {
        FailWith(gs, cs, "{ERROR_DATABASE_CORRUPT}", {sstring(data_path)});
        return -1;
    }
    if (got < 0) FailWith(gs, cs, "{ERROR_READ_FILE}", {sstring(data_path)});
    return got;
}

// The part before the last slash: "a/b/c" gives "a/b", and a name without a slash gives an empty
// text.
sstring Database::Folder() const {
    const char* slash = path ? strrchr(path, '/') : nullptr;
    return slash ? sstring(std::string(path, static_cast<size_t>(slash - path)).c_str()) : sstring("");
}

// After a write to another path, data_path still points there. This turns it back to the table's
// own name, and closes the file first because the descriptor was opened under the earlier path.
void Database::UseCommittedFile_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (!Usable()) return;
    CloseDBFile();
    sstring name(path);
    SetPaths_E(gs, cs, name.c_str(), name.c_str());
}

// ---- Reading

void Database::LoadHeaderFromDisk_E(GlobalsStruct& gs, ConfigStruct& cs) {
    // The header is read into a local buffer and checked in full before a member is changed, so a
    // bad file leaves the former layout and counts in place. A read cache has no file, so asking
    // it for one is an error.
    if (role == Role::kReadCache) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    if (!Usable()) return;
    const bool buffer = role == Role::kWriteBuffer;
    if (header_saved && header_loaded && !buffer) return;
    // A segment in memory is newer than its file.
    if (resident && !buffer) return;
    if (file < 0) {
        struct stat st;
        // Only a missing file can stand for an empty segment. After any other failure the code
        // goes on to open the file, which reports the error.
        if (!buffer && stat(data_path, &st) != 0 && errno == ENOENT) {
            // A segment never written holds nothing yet; one the manifest
            // lists is missing.
            if (!AbsentFileAllowed_E(gs, cs, data_path)) return;
            CreateEmptyDB_E(gs, cs);
            return;
        }
        OpenDBFile_E(gs, cs);
        if (gs.errorFlag) return;
    }
    ShowPathMessage_E(gs, cs, 2, "{MSG_READING_DATABASE_HEADER}", data_path);
    const long shownNumber = SegmentNumber();
    const unsigned L = header_length;
    const unsigned char F = num_database_fields;
    struct stat st;
    if (fstat(file, &st) != 0) {
        FailWith(gs, cs, "{ERROR_READ_FILE}", {sstring(data_path)});
        return;
    }
    std::uint64_t fileSize = static_cast<std::uint64_t>(st.st_size);

    // Room for the length byte and the longest header its type allows: 1 + 255 bytes.
    unsigned char image[256];
    long long got = ReadChecked_E(gs, cs, image, 1, 0);
    if (got < 0) return;
    if (got == 0) {
        FailWith(gs, cs, "{ERROR_DB_SEGMENT_TOO_SHORT}", {LongText(shownNumber), Num(1), Num(0), Folder()});
        return;
    }
    // The first byte must be the header length this table expects, fields + 14. Reading it alone
    // means a file with another number of fields is refused before more of it is interpreted.
    if (image[0] != L) {
        FailWith(gs, cs, "{ERROR_DATABASE_CORRUPT}", {sstring(data_path)});
        return;
    }
    got = ReadChecked_E(gs, cs, image + 1, L, 1);
    if (got < 0) return;
    if (static_cast<unsigned long long>(got) < L) {
        FailWith(gs, cs, "{ERROR_DB_SEGMENT_TOO_SHORT}",
                 {LongText(shownNumber), Num(L), Num(static_cast<std::uint64_t>(got)), Folder()});
        return;
    }
    // Byte 0 is the version, 1 the number of items, 4 to 7 the entries and 8 to 11 the slots. The
    // widths start at 12, items first, then bytes and hits. Bytes 2 and 3 are written as zero and
    // not looked at here.
    const unsigned char* head = image + 1;
    unsigned version = head[0];
    unsigned fields = head[1];
    std::uint32_t entriesCount = ReadU32(head + 4);
    std::uint32_t slots = ReadU32(head + 8);
    if (std::ostream* out = TraceStream(gs, cs, 3)) {
        *out << "Read db " << number << " header: version=" << version << "; num_entries=" << entriesCount
             << "; num_database_fields=" << fields << "; num_slots=" << slots << std::endl;
    }
    if (version != kDatabaseFileVersion) {
        FailWith(gs, cs, "{ERROR_DATABASE_VERSION}",
                 {sstring(data_path), Num(kDatabaseFileVersion), Num(version)});
        return;
    }
    if (fields != F) {
        FailWith(gs, cs, "{ERROR_DATABASE_CORRUPT}", {sstring(data_path)});
        return;
    }
    // Every field is checked before the table relies on it.
    const unsigned char* widths = head + 12;
    std::uint64_t size = 1;
    bool widthsOk = true;
    for (unsigned i = 0; i < F + 2u; i++) {
        widthsOk = widthsOk && (i < F ? ValidItemWidth(widths[i]) : ValidCountWidth(widths[i]));
        size += widths[i];
    }
    // A probe needs at least one slot, and a table cannot hold more entries than slots, so either
    // case means the numbers cannot be used.
    if (!widthsOk || slots == 0 || entriesCount > slots) {
        FailWith(gs, cs, "{ERROR_HEADER_CORRUPT}", {LongText(shownNumber)});
        return;
    }
    // The header fixes the file's size exactly. With a 17-byte header, 100 slots and 8-byte
    // entries it is 17 + 1 + 800 = 818. A smaller file is reported as too short, a larger one as
    // having a corrupt header.
    std::uint64_t expected = static_cast<std::uint64_t>(L) + 1 + static_cast<std::uint64_t>(slots) * size;
    if (fileSize < expected) {
        FailWith(gs, cs, "{ERROR_DB_SEGMENT_TOO_SHORT}",
                 {LongText(shownNumber), Num(expected), Num(fileSize), Folder()});
        return;
    }
    if (fileSize > expected) {
        FailWith(gs, cs, "{ERROR_HEADER_CORRUPT}", {LongText(shownNumber)});
        return;
    }
    // A loader's previous table had another layout.
    if (resident) ReleaseTable();
    memcpy(header, head, L);
    SetLayout(widths);
    num_entries = entriesCount;
    num_slots = slots;
    header_loaded = true;
    // Memory and file now agree, so a save without changes in between has nothing to write.
    header_saved = true;
    existence_checked = true;
    file_exists = true;
    dirty = false;
    DoneWithDBFile();
}

// Reads all slots at once into a new buffer, which becomes the table only if it was filled
// completely. A failed or short read frees it and leaves the table out of memory as before. A
// table already in memory is not read again, so its changes are not overwritten.
void Database::LoadEntriesFromDisk_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (role == Role::kReadCache) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    if (!Usable() || !HeaderLoaded_E(gs, cs) || resident) return;
    OpenDBFile_E(gs, cs);
    if (gs.errorFlag) return;
    ShowPathMessage_E(gs, cs, 2, "{MSG_READING_DATABASE}", data_path);
    std::uint64_t size = static_cast<std::uint64_t>(num_slots) * entry_size;
    unsigned char* table = static_cast<unsigned char*>(QV_MALLOC(gs, cs, size, "reading database entries table"));
    if (!table) return;
    long long got = ReadChecked_E(gs, cs, table, size, FileOffsetOfSlot(0));
    if (got < 0) {
        quorvel_free(table);
        return;
    }
    if (static_cast<std::uint64_t>(got) < size) {
        quorvel_free(table);
        FailWith(gs, cs, "{ERROR_DB_SEGMENT_TOO_SHORT}",
                 {LongText(SegmentNumber()), Num(size), Num(static_cast<std::uint64_t>(got)), Folder()});
        return;
    }
    // Also drops the chunk and the index, which are not needed once all slots are in memory.
    ReleaseTable();
    entries = table;
    resident = true;
    dirty = false;
    DoneWithDBFile();
}

// Hands the slots to take in order, in pieces of whole entries, without making the table resident.
// The bytes are only valid during each call. It stops and returns false when take does, as well as
// on a read error.
bool Database::ReadInPieces_E(GlobalsStruct& gs, ConfigStruct& cs, std::uint64_t piece_bytes,
                              const std::function<bool(const unsigned char*, unsigned long)>& take) {
    if (role == Role::kReadCache || resident) {
        QV_INTERNAL_ERROR(gs, cs);
        return false;
    }
    if (!Usable() || !HeaderLoaded_E(gs, cs)) return false;
    OpenDBFile_E(gs, cs);
    if (gs.errorFlag) return false;
    ShowPathMessage_E(gs, cs, 2, "{MSG_READING_DATABASE}", data_path);
    // With 8-byte entries, a piece of 1048576 bytes has 131072 slots. An entry larger than the
    // piece size still gets one slot, so the loop always moves on.
    std::uint64_t pieceSlots = piece_bytes / (entry_size ? entry_size : 1);
    if (pieceSlots < 1) pieceSlots = 1;
    if (pieceSlots > num_slots) pieceSlots = num_slots;
    // The extra byte keeps the request above zero when the table has no slots. The loop below then
    // does not run at all.
    unsigned char* piece =
        static_cast<unsigned char*>(QV_MALLOC(gs, cs, pieceSlots * entry_size + 1, "reading database entries table"));
    if (!piece) return false;
    bool ok = true;
    for (std::uint64_t first = 0; first < num_slots && ok; first += pieceSlots) {
        const std::uint64_t slots = num_slots - first < pieceSlots ? num_slots - first : pieceSlots;
        const std::uint64_t size = slots * entry_size;
        // Checked like every other read of the file: damaged bytes are never counted.
        long long got = ReadChecked_E(gs, cs, piece, size, FileOffsetOfSlot(static_cast<unsigned long>(first)));
        if (got < 0) {
            ok = false;
        } else if (static_cast<std::uint64_t>(got) < size) {
            FailWith(gs, cs, "{ERROR_DB_SEGMENT_TOO_SHORT}",
                     {LongText(SegmentNumber()), Num(static_cast<std::uint64_t>(num_slots) * entry_size),
                      Num(first * entry_size + static_cast<std::uint64_t>(got)), Folder()});
            ok = false;
        } else {
            ok = take(piece, static_cast<unsigned long>(slots));
        }
    }
    quorvel_free(piece);
    if (ok) DoneWithDBFile();
    return ok;
}

// After success the table is in memory, ready for changes. Callers test gs.errorFlag, as nothing
// is returned.
void Database::LoadWhole_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (!Usable() || resident) return;
    if (role == Role::kReadCache) {
        CreateEmptyDB_E(gs, cs);
        return;
    }
    if (!header_loaded) {
        LoadHeaderFromDisk_E(gs, cs);
        // Loading the header of a segment without a file makes an empty table at once, and then
        // there are no entries left to read.
        if (gs.errorFlag || resident) return;
    }
    LoadEntriesFromDisk_E(gs, cs);
}

// Reads slots from first_slot on into the chunk and records which ones it holds. Passing 0 slots
// asks for as many as the chunk has room for. A file that ends early is not reported here:
// chunk_end is just lower, and the caller compares it with the slot it needs.
void Database::LoadAccessChunk_E(GlobalsStruct& gs, ConfigStruct& cs, unsigned long first_slot,
                                 unsigned long slots) {
    if (role == Role::kReadCache) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    if (!Usable()) return;
    if (std::ostream* out = TraceStream(gs, cs, 5)) *out << "Loading access chunk for db " << number << std::endl;
    if (!HeaderLoaded_E(gs, cs)) return;
    if (first_slot >= num_slots) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    const unsigned long room = ChunkSlots();
    if (slots == 0 || slots > room) slots = room;
    // Allocated for the full room and not for this request, so the larger windows that follow fit
    // in the same buffer.
    if (!chunk) {
        chunk = static_cast<unsigned char*>(
            QV_MALLOC(gs, cs, static_cast<std::uint64_t>(room) * entry_size, "allocating database access chunk"));
        if (!chunk) return;
    }
    OpenDBFile_E(gs, cs);
    if (gs.errorFlag) return;
    // A chunk ends with the table: from slot 95 of 100, a request for 16 slots reads 5.
    unsigned long wanted = num_slots - first_slot < slots ? num_slots - first_slot : slots;
    // The read overwrites the buffer. If it fails, the old range must no longer claim to describe
    // what is in it.
    DropChunk();
    long long got =
        ReadChecked_E(gs, cs, chunk, static_cast<std::uint64_t>(wanted) * entry_size, FileOffsetOfSlot(first_slot));
    if (got < 0) return;
    chunk_start = static_cast<long>(first_slot);
    // Only whole entries count. If 20 bytes of 8-byte entries arrive, the chunk ends after 2
    // slots.
    chunk_end = static_cast<long>(first_slot + static_cast<std::uint64_t>(got) / entry_size);
}

// Passes the entries that the filter keeps to the visitor, in slot order. A table in memory is
// walked there; otherwise the file is read in blocks and the table stays out of memory. The items
// array is used again for each entry, so the visitor must copy what it wants to keep.
void Database::ScanEntries_E(GlobalsStruct& gs, ConfigStruct& cs, const EntryFilter& filter, EntryVisitor& visitor) {
    if (!Usable() || !HeaderLoaded_E(gs, cs)) return;
    const unsigned F = num_database_fields;
    if (filter.marks.size() < F || filter.sizes.size() < F) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    for (unsigned i = 0; i < F; i++)
        if (filter.sizes[i] == 0) return;  // no item of the field is kept
    // Taken after the header is loaded, since before that the layout may not be the file's.
    const unsigned long size = entry_size;
    std::uint32_t items[kMaxDatabaseFields];
    const unsigned char* firstMarks = filter.marks[0];
    const std::size_t firstSize = filter.sizes[0];
    const unsigned firstOffset = field_offsets[0], firstWidth = field_bytes[0];
    // Most entries fail on their first fields: each is decoded only as far
    // as the filter keeps it. An empty slot and an unkept first item fail
    // one test together, without a branch each: half the slots are empty, in
    // no order a branch could learn.
    auto visit = [&](const unsigned char* entry) {
        const std::uint32_t first = static_cast<std::uint32_t>(ReadUnsigned(entry + firstOffset, firstWidth));
        const std::size_t at = first < firstSize ? first : 0;
        if (!((entry[0] != 0) & (firstMarks[at] != 0))) return;
        items[0] = first;
        for (unsigned i = 1; i < F; i++) {
            // For these fields the range is tested before the mark is read, so an item beyond the
            // marks counts as not kept.
            const std::uint32_t item = static_cast<std::uint32_t>(ReadUnsigned(entry + field_offsets[i], field_bytes[i]));
            if (item >= filter.sizes[i] || !filter.marks[i][item]) return;
            items[i] = item;
        }
        visitor.Entry(items, ReadCount(entry + field_offsets[F + 1], field_bytes[F + 1]),
                      ReadCount(entry + field_offsets[F], field_bytes[F]));
    };
    if (resident) {
        for (unsigned long s = 0; s < num_slots; s++) visit(entries + s * size);
        return;
    }
    ReadInPieces_E(gs, cs, kScanBlockBytes, [&](const unsigned char* piece, unsigned long slots) {
        for (unsigned long s = 0; s < slots; s++) visit(piece + s * size);
        return true;
    });
    if (gs.errorFlag) return;
    // Reading the file counts as a use and keeps it from being the next one closed. The walk in
    // memory returned earlier, as it needs no open file.
    if (info) use_stamp = info->accessCounter++;
}

// ---- Writing

void Database::WriteWholeFile_E(GlobalsStruct& gs, ConfigStruct& cs, bool durable) {
    // The table written here is the one in memory, with its empty slots, because the place of a
    // slot in the file follows from its number.
    if (!entries) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    WriteFileOf_E(gs, cs, durable, {entries, static_cast<std::uint64_t>(num_slots) * entry_size});
}

// Writes a table that is not held in memory: its bytes come from make while the file is written.
// What was in memory before is given up first, unsaved. Afterwards the members describe the new
// file, and entries are read from it on demand. The caller must give the true number of entries in
// created.
void Database::WriteNewTable_E(GlobalsStruct& gs, ConfigStruct& cs, const unsigned char* widths, unsigned long slots,
                               unsigned long created, const MakeBytes& make) {
    ReleaseTable();
    SetLayout(widths);
    num_slots = slots;
    num_entries = created;
    ShowPathMessage_E(gs, cs, 2, "{MSG_WRITING_DATABASE}", path);
    FilePiece table{nullptr, static_cast<std::uint64_t>(slots) * entry_size, &make};
    WriteFileOf_E(gs, cs, true, table);
}

// Makes the header from the members, writes length byte, header and table as one file, and changes
// paths and flags only once that has succeeded. After a failed write the table therefore still
// counts as unsaved.
void Database::WriteFileOf_E(GlobalsStruct& gs, ConfigStruct& cs, bool durable, const FilePiece& table) {
    const sstring donor = blocks_from;
    // The donor is good for one write only. Clearing it before anything can fail keeps it from
    // reaching a later write.
    blocks_from = sstring();
    // Both numbers go into 4-byte header fields, and the reader refuses a file with more entries
    // than slots.
    if (num_slots > kMaxSlots || num_entries > num_slots) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    const unsigned char F = num_database_fields;
    header[0] = kDatabaseFileVersion;
    header[1] = F;
    header[2] = 0;
    header[3] = 0;
    WriteUnsigned(header + 4, 4, num_entries);
    WriteUnsigned(header + 8, 4, num_slots);
    memcpy(header + 12, field_bytes, F + 2u);
    if (std::ostream* out = TraceStream(gs, cs, 3)) {
        *out << "Writing db " << number << " header: version=" << static_cast<unsigned>(kDatabaseFileVersion)
             << "; num_entries=" << num_entries << "; num_database_fields=" << static_cast<unsigned>(F)
             << "; num_slots=" << num_slots << std::endl;
    }
    // With a file target the bytes go to the path it names and not to the table's own. Reads
    // follow them there until UseCommittedFile_E is called.
    sstring target = info && info->fileTarget ? info->fileTarget->WritePath(gs, cs, sstring(path)) : sstring(path);
    if (gs.errorFlag) return;
    unsigned char lengthByte = header_length;
    const std::uint64_t tableSize = table.length;
    // FileOffsetOfSlot and the header reader depend on this order.
    FilePiece pieces[3] = {{&lengthByte, 1}, {header, header_length}, table};
    const Durability how = durable ? durability : Durability::kNone;
    bool inPlace = info && info->fileTarget && info->fileTarget->Unseen();
    // A segment's sums are taken from the bytes as they go out, for the
    // directory's manifest.
    FileSums sums;
    const bool summed = IsSegment() && info && info->checksums;
    WholeFileResult result = WriteFileWhole(target.c_str(), pieces, 3, cs.database_file_permissions, how, inPlace,
                                            summed ? &sums : nullptr, donor.c_str());
    if (result == kWholeFileNotCreated) {
        FailWith(gs, cs, "{ERROR_WRITE_FILE}", {target});
        return;
    }
    if (result == kWholeFileWriteFailed) {
        FailWritingShort(gs, cs, target, Num(1 + header_length + tableSize));
        return;
    }
    // Entered under path even if the bytes went elsewhere, because OpenDBFile_E asks for the sums
    // by that name.
    if (summed) info->checksums->Written(path, std::move(sums));
    // An open descriptor still shows the replaced file.
    CloseDBFile();
    sstring name(path);
    if (!SetPaths_E(gs, cs, name.c_str(), target.c_str())) return;
    file_exists = true;
    existence_checked = true;
    // After a write, a buffer still counts as unsaved, so a later SaveHeaderToDisk_E writes it
    // again and does not return early.
    header_saved = role != Role::kWriteBuffer;
    dirty = false;
    // True only if the data was flushed as part of this write. Otherwise SyncFile_E still has that
    // to do.
    synced = how == Durability::kNow;
}

// Flushes a file that was written without waiting for the disk. It opens the file afresh, as the
// write leaves no descriptor behind; fsync covers the file's data whichever descriptor wrote it.
// An error on closing counts as a failure too, and synced stays false so that the call can be
// repeated.
void Database::SyncFile_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (synced || !Usable()) return;
    int fd = open(data_path, O_RDONLY | O_CLOEXEC);
    bool ok = fd >= 0 && fsync(fd) == 0;
    if (fd >= 0 && close(fd) != 0) ok = false;
    if (!ok) {
        FailWith(gs, cs, "{ERROR_WRITE_FILE}", {sstring(data_path)});
        return;
    }
    synced = true;
}

// Brings a changed header to disk together with the entries it describes, loading them first if
// they are not in memory. Returns early if the header is already saved or was not loaded at all.
void Database::SaveHeaderToDisk_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (role == Role::kReadCache) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    if (!Usable() || header_saved || !header_loaded) return;
    ShowPathMessage_E(gs, cs, 2, "{MSG_WRITING_DATABASE_HEADER}", path);
    // The header is never patched in place: the file is written whole.
    bool wasResident = resident;
    if (!wasResident) {
        LoadEntriesFromDisk_E(gs, cs);
        if (gs.errorFlag) return;
    }
    const bool buffer = role == Role::kWriteBuffer;
    WriteWholeFile_E(gs, cs, !buffer);
    // A segment loaded only for this write is released again. A write buffer stays in memory, and
    // so does a table that was there before.
    if (!wasResident && !buffer) ReleaseTable();
}

// Writes the table if needed and then lets a segment go from memory. A write buffer is written
// each time, without waiting for the disk, and keeps its table so that it can go on collecting.
void Database::SaveEntriesToDisk_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (role == Role::kReadCache) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    if (!Usable() || !resident) return;
    const bool buffer = role == Role::kWriteBuffer;
    // Writing may be skipped only if the entries, the header and the file itself are all up to
    // date. An empty new segment has no file yet, so it is written.
    bool unchanged = !buffer && !dirty && header_saved && file_exists;
    if (!unchanged) {
        ShowPathMessage_E(gs, cs, 2, "{MSG_WRITING_DATABASE}", path);
        WriteWholeFile_E(gs, cs, !buffer);
        if (gs.errorFlag) return;
    }
    // Reached only after a successful write or when there was nothing to write, so no change is
    // lost by releasing the table.
    if (!buffer) ReleaseTable();
}

// Saves and then frees the table, whatever its role in memory was. Not for a read cache, since
// saving one is an error.
void Database::Purge_E(GlobalsStruct& gs, ConfigStruct& cs, bool save_header) {
    if (!Usable()) return;
    if (TraceStream(gs, cs, 3)) {
        SetLanguageModuleLocalVariable_E(gs, cs, "PARAM1", LongText(number));
        *TraceStream(gs, cs, 3) << ProcessDocPage_E(gs, cs, "{MSG_PURGING_DATABASE_SEGMENT}");
    }
    SaveEntriesToDisk_E(gs, cs);
    // After a failed save the table stays in memory with its changes, so the caller can still save
    // it again.
    if (gs.errorFlag) return;
    if (save_header) {
        SaveHeaderToDisk_E(gs, cs);
        if (gs.errorFlag) return;
    }
    // Saving has already released a segment. This call is for a write buffer, whose table is still
    // there.
    ReleaseTable();
}
