#include "database/segment_table.h"

#include <cfloat>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include <unistd.h>

#include "foundation/config_struct.h"
#include "foundation/database_info.h"
#include "database/entry_codec.h"
#include "foundation/allocator.h"
#include "foundation/errors.h"
#include "foundation/globals_struct.h"
#include "foundation/language_module.h"
#include "foundation/markup.h"

// ---- Keys

DBId::DBId(unsigned long count) : items(new unsigned long[count + 1]()), count(count), capacity(count + 1) {}

DBId::DBId(const DBId& other)
    : items(new unsigned long[other.count + 1]()),
      first_value(other.first_value),
      second_value(other.second_value),
      count(other.count),
      capacity(other.count + 1) {
    for (unsigned long i = 0; i < other.count; i++) items[i] = other.items[i];
}

DBId& DBId::operator=(const DBId& other) {
    if (this == &other) return *this;
    if (capacity < other.count + 1) {
        unsigned long* grown = new unsigned long[other.count + 1]();
        delete[] items;
        items = grown;
        capacity = other.count + 1;
    }
    count = other.count;
    for (unsigned long i = 0; i < other.count; i++) items[i] = other.items[i];
    first_value = other.first_value;
    second_value = other.second_value;
    return *this;
}

DBId::~DBId() { delete[] items; }

bool operator==(const DBId& a, const DBId& b) {
    // Keys of one group share their count; a shorter right key never matches.
    if (b.count < a.count) return false;
    for (unsigned long i = 0; i < a.count; i++) {
        if (a.items[i] != b.items[i]) return false;
    }
    return a.first_value == b.first_value && a.second_value == b.second_value;
}

std::ostream& operator<<(std::ostream& out, const DBId& key) {
    out << "|";
    for (unsigned long i = 0; i < key.count; i++) {
        if (i > 0) out << ", ";
        out << key.items[i];
    }
    out << "; " << key.first_value << ", " << key.second_value << "|";
    return out;
}

unsigned long GetDBNumFromID(GlobalsStruct& gs, ConfigStruct&, const DBId& key) {
    long segments = gs.dbInfo ? gs.dbInfo->num_database_segments : 0;
    if (segments <= 0) return 0;
    // 32-bit arithmetic with wrap-around: the stored databases depend on it.
    std::uint32_t a = 1;
    for (unsigned long i = 0; i < key.count; i++) a *= static_cast<std::uint32_t>(key.items[i]);
    for (unsigned long i = 0; i < key.count; i++) {
        std::uint32_t sum = a + static_cast<std::uint32_t>(key.items[i]);
        a = sum * sum;
    }
    return (a / 11u) % static_cast<std::uint32_t>(segments);
}

// ---- Helpers

namespace dbcodec {

sstring Num(std::uint64_t value) {
    char text[32];
    snprintf(text, sizeof text, "%" PRIu64, value);
    return sstring(text);
}

sstring SignedNum(long value) {
    char text[32];
    snprintf(text, sizeof text, "%ld", value);
    return sstring(text);
}

std::ostream* TraceStream(GlobalsStruct& gs, ConfigStruct& cs, long level) {
    // Cheap test first: this runs for every addition.
    bool wanted = cs.verbose > level ||
                  (gs.master && gs.master->config && gs.master->config->verbose > level);
    return wanted ? OutputStreamWithVerbose(gs, cs, level) : nullptr;
}

}  // namespace dbcodec

using namespace dbcodec;

unsigned long dbcodec::SurplusFactor(ConfigStruct& cs) {
    long factor = cs.hash_table_surplus_factor;
    if (factor < 0) return 0;
    return factor > 9 ? 9 : static_cast<unsigned long>(factor);
}

unsigned long dbcodec::ExpansionFactor(ConfigStruct& cs) {
    long factor = cs.hash_table_expansion_factor;
    return factor < 2 ? 2 : static_cast<unsigned long>(factor);
}

namespace {

const unsigned long kNewTableSlots = 100;

}  // namespace

// ---- Life

Database::Database(GlobalsStruct& gs, ConfigStruct& cs, long number, Database* parent, unsigned char fields,
                   const char* path_in, bool memory_only)
    : number(number),
      parent(parent),
      memory_only(memory_only),
      header_length(static_cast<unsigned char>(fields + 14)),
      num_database_fields(fields),
      info(gs.dbInfo) {
    if (info) use_stamp = info->accessCounter;
    InitMutexLock(lock);
    if (fields > kMaxDatabaseFields) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    const char* given = path_in ? path_in : "";
    unsigned long pathLength = strlen(given) + 1;
    unsigned long maxEntry = 1 + 4ul * fields + 16;
    char* ownPath = static_cast<char*>(QV_MALLOC(gs, cs, pathLength, "initializing database"));
    char* ownDataPath = static_cast<char*>(QV_MALLOC(gs, cs, pathLength, "initializing database"));
    unsigned char* head = static_cast<unsigned char*>(QV_MALLOC(gs, cs, header_length, "creating header buffer"));
    unsigned char* scratch = static_cast<unsigned char*>(QV_MALLOC(gs, cs, maxEntry, "creating database scratch entry"));
    unsigned char* absent = static_cast<unsigned char*>(QV_MALLOC(gs, cs, maxEntry, "creating database scratch entry"));
    unsigned char* widths = static_cast<unsigned char*>(
        QV_MALLOC(gs, cs, fields + 2u, "allocating database entry field bytes array"));
    unsigned char* offsets = static_cast<unsigned char*>(
        QV_MALLOC(gs, cs, fields + 2u, "allocating database entry field offsets array"));
    unsigned long* maxima = static_cast<unsigned long*>(
        QV_MALLOC(gs, cs, (fields + 2u) * sizeof(unsigned long), "allocating database entry field max array"));
    path = ownPath;
    data_path = ownDataPath;
    header = head;
    scratch_entry = scratch;
    absent_entry = absent;
    field_offsets = offsets;
    field_max = maxima;
    if (!ownPath || !ownDataPath || !head || !scratch || !absent || !widths || !offsets || !maxima) {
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
    unsigned char initial[kMaxDatabaseFields + 2];
    for (unsigned i = 0; i < fields; i++) initial[i] = 1;
    initial[fields] = 0;
    initial[fields + 1] = 0;
    SetLayout(initial);
    if (memory_only) CreateEmptyDB_E(gs, cs);
}

Database::~Database() {
    delete current_buffer;
    delete spare_buffer;
    if (file >= 0) {
        close(file);
        if (IsSegment() && info && info->openSegmentFiles > 0) info->openSegmentFiles--;
    }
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
    if (lock) FreeMutexLock(lock);
}

void Database::SetLayout(const unsigned char* widths) {
    unsigned char F = num_database_fields;
    unsigned offset = 1;
    for (unsigned i = 0; i < F + 2u; i++) {
        field_bytes[i] = widths[i];
        field_offsets[i] = static_cast<unsigned char>(offset);
        offset += widths[i];
        field_max[i] = i < F ? ItemMax(widths[i]) : 0;
    }
    entry_size = static_cast<unsigned char>(offset);
    bytes_max = CountMax(widths[F]);
    hits_max = CountMax(widths[F + 1]);
    key_length = field_offsets[F] - 1u;
    // A chunk holds entries of the old size.
    DropChunk();
    quorvel_free(chunk);
    chunk = nullptr;
}

void Database::DropChunk() {
    chunk_start = -1;
    chunk_end = -1;
}

void Database::ReleaseTable() {
    DropIndex();
    quorvel_free(entries);
    entries = nullptr;
    resident = false;
    DropChunk();
}

void Database::CreateEmptyDB_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (!Usable()) return;
    unsigned char F = num_database_fields;
    unsigned char widths[kMaxDatabaseFields + 2];
    for (unsigned i = 0; i < F; i++) widths[i] = 1;
    widths[F] = 0;
    widths[F + 1] = 0;
    unsigned long slots = parent ? WriteBufferSlots(gs) : kNewTableSlots;
    unsigned long newEntrySize = 1ul + F;
    unsigned char* table =
        static_cast<unsigned char*>(QV_MALLOC(gs, cs, slots * newEntrySize, "creating database entries table"));
    if (!table) return;
    memset(table, 0, slots * newEntrySize);
    ReleaseTable();
    SetLayout(widths);
    entries = table;
    num_slots = slots;
    num_entries = 0;
    resident = true;
    header_loaded = true;
    header_saved = false;
    existence_checked = true;
    file_exists = false;
    dirty = true;
    if (info) use_stamp = info->accessCounter;
}

// ---- Entry parts

unsigned long Database::GetEntryField_E(GlobalsStruct& gs, ConfigStruct& cs, const unsigned char* entry,
                                        unsigned char i) {
    if (!Usable() || i >= num_database_fields) {
        QV_INTERNAL_ERROR(gs, cs);
        return 0;
    }
    unsigned char width = field_bytes[i];
    if (width != 1 && width != 2 && width != 4) {
        FailWith(gs, cs, "{ERROR_HEADER_CORRUPT}", {SignedNum(SegmentNumber())});
        return 0;
    }
    return static_cast<unsigned long>(ReadUnsigned(entry + field_offsets[i], width));
}

double Database::GetEntryHits_E(GlobalsStruct& gs, ConfigStruct& cs, const unsigned char* entry) {
    if (!Usable()) return 0;
    unsigned char F = num_database_fields;
    if (!ValidCountWidth(field_bytes[F + 1])) {
        FailWith(gs, cs, "{ERROR_HEADER_CORRUPT}", {SignedNum(SegmentNumber())});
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

void Database::SetEntryHits_E(GlobalsStruct& gs, ConfigStruct& cs, unsigned char* entry, double hits) {
    if (!Usable()) return;
    unsigned char F = num_database_fields;
    if (!ValidCountWidth(field_bytes[F + 1])) {
        FailWith(gs, cs, "{ERROR_HEADER_CORRUPT}", {SignedNum(SegmentNumber())});
        return;
    }
    WriteCount(entry + field_offsets[F + 1], field_bytes[F + 1], hits);
    dirty = true;
}

void Database::SetEntryBytes_E(GlobalsStruct& gs, ConfigStruct& cs, unsigned char* entry, double bytes) {
    if (!Usable()) return;
    unsigned char F = num_database_fields;
    if (!ValidCountWidth(field_bytes[F])) {
        FailWith(gs, cs, "{ERROR_HEADER_CORRUPT}", {SignedNum(SegmentNumber())});
        return;
    }
    WriteCount(entry + field_offsets[F], field_bytes[F], bytes);
    dirty = true;
}

// ---- Keys in entry form

void Database::EncodeScratchKey(const DBId& key) {
    std::uint32_t fileHash = 1;
    std::uint64_t mix = kMixSeed;
    scratch_entry[0] = 1;
    for (unsigned i = 0; i < num_database_fields; i++) {
        std::uint32_t v = static_cast<std::uint32_t>(key.items[i]);
        WriteUnsigned(scratch_entry + field_offsets[i], field_bytes[i], v);
        fileHash = fileHash * v + v;
        mix = MixItem(mix, v);
    }
    scratch_hashes.file = fileHash;
    scratch_hashes.mix = MixFinish(mix);
    scratch_hash_valid = true;
}

unsigned char* Database::DBIdToEntry_E(GlobalsStruct& gs, ConfigStruct& cs, const DBId& key) {
    if (!Usable()) return nullptr;
    if (!header_loaded) {
        LoadHeaderFromDisk_E(gs, cs);
        if (gs.errorFlag) return nullptr;
    }
    unsigned char F = num_database_fields;
    if (key.count < F) {
        QV_INTERNAL_ERROR(gs, cs);
        return nullptr;
    }
    for (unsigned i = 0; i < F; i++) {
        if (key.items[i] > field_max[i]) {
            ExpandField_E(gs, cs, static_cast<unsigned char>(i), key.items[i]);
            if (gs.errorFlag) return nullptr;
        }
    }
    EncodeScratchKey(key);
    return scratch_entry;
}

DBId* Database::EntryToDBId(GlobalsStruct&, ConfigStruct&, const unsigned char* entry) {
    if (!Usable()) return nullptr;
    unsigned char F = num_database_fields;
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
    while (next[slot] != slot) {
        next[slot] = next[next[slot]];
        slot = next[slot];
    }
    return slot;
}

std::uint64_t BucketCount(unsigned long slots) {
    // At most half full: every slot of the table may be used.
    std::uint64_t buckets = 64;
    while (buckets < 2ull * slots) buckets *= 2;
    return buckets;
}

}  // namespace

unsigned long Database::GrowthThreshold(ConfigStruct& cs) const {
    return num_slots - (num_slots * SurplusFactor(cs)) / 10;
}

unsigned char* Database::FindEntry_E(GlobalsStruct& gs, ConfigStruct& cs, const unsigned char* key, bool create) {
    if (!Usable()) return nullptr;
    if (!header_loaded) {
        LoadHeaderFromDisk_E(gs, cs);
        if (gs.errorFlag) return nullptr;
    }
    return FindEntryHashed(gs, cs, key, HashesOfEntry(key), create);
}

unsigned char* Database::FindEntryHashed(GlobalsStruct& gs, ConfigStruct& cs, const unsigned char* key,
                                         const KeyHashes& hashes, bool create) {
    if (create && !resident) {
        // Creating needs the whole table.
        LoadWhole_E(gs, cs);
        if (gs.errorFlag) return nullptr;
    }
    if (create && !rehashing && num_entries > GrowthThreshold(cs)) {
        ExpandTable_E(gs, cs, ExpansionFactor(cs));
        if (gs.errorFlag) return nullptr;
    }
    if (num_slots == 0) {
        QV_INTERNAL_ERROR(gs, cs);
        return nullptr;
    }
    if (!resident) return ProbeChunked(gs, cs, key, hashes);
    // Write buffers fill to 90% of their slots: probing them slot by slot
    // would scan long runs, so they are searched through the index too.
    if ((IsSegment() && !probe_in_place) || entry_changes) return FindInSegment(gs, cs, key, hashes, create);
    unsigned char* found = ProbeResident(key, hashes, create);
    if (found) return found;
    // Full table.
    if (!create) return absent_entry;
    ExpandTable_E(gs, cs, ExpansionFactor(cs));
    if (gs.errorFlag) return nullptr;
    return ProbeResident(key, hashes, create);
}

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
            next[s] = static_cast<std::uint32_t>(s);
            continue;
        }
        next[s] = static_cast<std::uint32_t>(s + 1 == num_slots ? 0 : s + 1);
        used++;
        std::uint64_t b = HashesOfEntry(entry).mix & mask;
        while (table[b] != 0) b = (b + 1) & mask;
        table[b] = static_cast<std::uint32_t>(s + 1);
    }
    index_buckets = table;
    index_bucket_count = buckets;
    index_next_free = next;
    index_used = used;
    return true;
}

void Database::DropIndex() {
    quorvel_free(index_buckets);
    quorvel_free(index_next_free);
    index_buckets = nullptr;
    index_next_free = nullptr;
    index_bucket_count = 0;
    index_used = 0;
    index_fill_hint = 0;
}

std::uint32_t Database::TakeFreeSlot(std::uint32_t start, std::uint64_t bucket) {
    std::uint32_t slot = FirstFree(index_next_free, start);
    std::uint32_t after = static_cast<std::uint32_t>(slot + 1ul == num_slots ? 0 : slot + 1ul);
    index_next_free[slot] = after;
    // The next key of a write buffer looks right after this one.
    index_fill_hint = after;
    index_buckets[bucket] = slot + 1;
    index_used++;
    return slot;
}

unsigned char* Database::FindInSegment(GlobalsStruct& gs, ConfigStruct& cs, const unsigned char* key,
                                       const KeyHashes& hashes, bool create) {
    if (!index_buckets && !BuildIndex_E(gs, cs)) return nullptr;
    std::uint64_t mask = index_bucket_count - 1;
    std::uint64_t b = hashes.mix & mask;
    const unsigned long size = entry_size, length = key_length;
    while (index_buckets[b] != 0) {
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
        return FindInSegment(gs, cs, key, hashes, create);
    }
    // A segment places the key where its file is probed; a write buffer,
    // whose files are only read slot by slot, fills its slots in order.
    std::uint32_t start = IsSegment() ? static_cast<std::uint32_t>(FirstSlot(hashes, num_slots)) : index_fill_hint;
    std::uint32_t slot = TakeFreeSlot(start, b);
    unsigned char* entry = entries + static_cast<std::uint64_t>(slot) * size;
    entry[0] = 1;
    memcpy(entry + 1, key + 1, length);
    memset(entry + 1 + length, 0, size - 1 - length);
    num_entries++;
    header_saved = false;
    dirty = true;
    return entry;
}

unsigned char* Database::ProbeChunked(GlobalsStruct& gs, ConfigStruct& cs, const unsigned char* key,
                                      const KeyHashes& hashes) {
    unsigned long slots = num_slots;
    unsigned long chunkSlots = ChunkSlots();
    unsigned long slot = FirstSlot(hashes, slots);
    for (unsigned long probes = 0; probes < slots; probes++) {
        if (chunk_start < 0 || slot < static_cast<unsigned long>(chunk_start) ||
            slot >= static_cast<unsigned long>(chunk_end)) {
            LoadAccessChunk_E(gs, cs, slot - slot % chunkSlots);
            if (gs.errorFlag) return nullptr;
            if (chunk_end < 0 || slot >= static_cast<unsigned long>(chunk_end)) {
                // The file ended before the slot the probe needs.
                FailWith(gs, cs, "{ERROR_DB_SEGMENT_TOO_SHORT}",
                         {SignedNum(SegmentNumber()), Num(FileOffsetOfSlot(slot + 1)),
                          Num(FileOffsetOfSlot(static_cast<unsigned long>(chunk_end < 0 ? 0 : chunk_end)))});
                return nullptr;
            }
        }
        unsigned char* entry = chunk + (slot - static_cast<unsigned long>(chunk_start)) * entry_size;
        if (entry[0] == 0) return entry;
        if (SameKey(entry + 1, key + 1, key_length)) return entry;
        slot++;
        if (slot == slots) slot = 0;
    }
    return absent_entry;
}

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
    std::uint64_t newSlots = static_cast<std::uint64_t>(num_slots) * factor;
    if (newSlots > kMaxSlots || newSlots == 0) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    unsigned long size = entry_size;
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
        for (std::uint64_t s = 0; s < newSlots; s++) next[s] = static_cast<std::uint32_t>(s);
    }
    memset(table, 0, newSlots * size);
    DropIndex();

    unsigned char* old = entries;
    unsigned long oldSlots = num_slots;
    unsigned char F = num_database_fields;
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
            next[slot] = static_cast<std::uint32_t>(slot + 1ul == newSlots ? 0 : slot + 1ul);
            target = table + static_cast<std::uint64_t>(slot) * size;
        } else {
            target = table + first * size;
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

void Database::ExpandField_E(GlobalsStruct& gs, ConfigStruct& cs, unsigned char i, unsigned long value) {
    if (!Usable()) return;
    unsigned char F = num_database_fields;
    if (i >= F) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    unsigned char oldWidth = field_bytes[i];
    if (oldWidth != 1 && oldWidth != 2 && oldWidth != 4) {
        FailWith(gs, cs, "{ERROR_HEADER_CORRUPT}", {SignedNum(SegmentNumber())});
        return;
    }
    if (value <= field_max[i]) return;
    if (value > 4294967295ul) {
        // Item numbers are 32-bit in every file.
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    unsigned char newWidth = value > 65534 ? 4 : 2;
    if (newWidth <= oldWidth) newWidth = 4;
    if (!resident) {
        LoadWhole_E(gs, cs);
        if (gs.errorFlag) return;
    }
    WidenPart_E(gs, cs, i, newWidth, false);
}

void Database::ExpandHitsBytesField_E(GlobalsStruct& gs, ConfigStruct& cs, bool hits, double value) {
    if (!Usable()) return;
    unsigned char F = num_database_fields;
    unsigned part = hits ? F + 1u : F;
    unsigned char oldWidth = field_bytes[part];
    if (!ValidCountWidth(oldWidth)) {
        FailWith(gs, cs, "{ERROR_HEADER_CORRUPT}", {SignedNum(SegmentNumber())});
        return;
    }
    if (value <= (hits ? hits_max : bytes_max) || oldWidth == 8) return;
    if (!resident) {
        LoadWhole_E(gs, cs);
        if (gs.errorFlag) return;
    }
    unsigned char newWidth = CountWidthFor(value, oldWidth);
    WidenPart_E(gs, cs, static_cast<unsigned char>(part), newWidth, true);
}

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
        if (count)
            WriteCount(to + offset, newWidth, ReadCount(from + offset, oldWidth));
        else
            WriteUnsigned(to + offset, newWidth, ReadUnsigned(from + offset, oldWidth));
        memcpy(to + offset + newWidth, from + offset + oldWidth, oldSize - offset - oldWidth);
    }
    unsigned char widths[kMaxDatabaseFields + 2];
    memcpy(widths, field_bytes, F + 2u);
    widths[part] = newWidth;
    quorvel_free(entries);
    entries = table;
    SetLayout(widths);
    header_saved = false;
    dirty = true;
}

// ---- Counting

void Database::AddHit_E(GlobalsStruct& gs, ConfigStruct& cs, const DBId& key, double hits, double bytes,
                        bool buffered) {
    if (!Usable()) return;
    if (buffered && IsSegment()) {
        AddHitBuffered_E(gs, cs, key, hits, bytes);
        return;
    }
    unsigned char* entryKey = DBIdToEntry_E(gs, cs, key);
    if (gs.errorFlag) return;
    AddHitHashed_E(gs, cs, entryKey, scratch_hashes, hits, bytes);
}

void Database::AddHit_E(GlobalsStruct& gs, ConfigStruct& cs, const unsigned char* key, double hits, double bytes) {
    if (!Usable()) return;
    if (!header_loaded) {
        LoadHeaderFromDisk_E(gs, cs);
        if (gs.errorFlag) return;
    }
    AddHitHashed_E(gs, cs, key, HashesOfEntry(key), hits, bytes);
}

void Database::AddHitHashed_E(GlobalsStruct& gs, ConfigStruct& cs, const unsigned char* key,
                              const KeyHashes& hashes, double hits, double bytes) {
    if (!resident) {
        LoadWhole_E(gs, cs);
        if (gs.errorFlag) return;
    }
    unsigned char* entry = FindEntryHashed(gs, cs, key, hashes, true);
    if (!entry) return;
    unsigned char F = num_database_fields;
    double oldHits = ReadCount(entry + field_offsets[F + 1], field_bytes[F + 1]);
    double oldBytes = ReadCount(entry + field_offsets[F], field_bytes[F]);
    double addHits = cs.count_hits ? hits : 0;
    double addBytes = cs.count_bandwidth ? bytes : 0;
    double newHits, newBytes;
    if (info && info->subtractMode && !entry_changes) {
        newHits = oldHits - addHits;
        newBytes = oldBytes - addBytes;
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
            SetLanguageModuleLocalVariable_E(gs, cs, "PARAM2", SignedNum(number));
        } else if (entry_changes) {
            SetLanguageModuleLocalVariable_E(gs, cs, "PARAM1", "{WRITE_BUFFER}");
            SetLanguageModuleLocalVariable_E(gs, cs, "PARAM2", SignedNum(SegmentNumber()));
        } else {
            SetLanguageModuleLocalVariable_E(gs, cs, "PARAM1", "{READ_CACHE}");
            SetLanguageModuleLocalVariable_E(gs, cs, "PARAM2", "");
        }
        *out << ProcessDocPage_E(gs, cs, "{MSG_ADDING_HIT}");
        DumpEntry_E(gs, cs, entry);
        *out << ", " << bytes << " bytes, (" << oldHits << ", " << oldBytes << ") => (" << newHits << ", "
             << newBytes << ")" << std::endl;
    }
    if (newHits > hits_max) {
        DBId* id = EntryToDBId(gs, cs, entry);
        ExpandHitsBytesField_E(gs, cs, true, newHits);
        if (gs.errorFlag) return;
        unsigned char* again = DBIdToEntry_E(gs, cs, *id);
        if (gs.errorFlag) return;
        entry = FindEntryHashed(gs, cs, again, scratch_hashes, true);
        if (!entry) return;
    }
    if (newBytes > bytes_max) {
        DBId* id = EntryToDBId(gs, cs, entry);
        ExpandHitsBytesField_E(gs, cs, false, newBytes);
        if (gs.errorFlag) return;
        unsigned char* again = DBIdToEntry_E(gs, cs, *id);
        if (gs.errorFlag) return;
        entry = FindEntryHashed(gs, cs, again, scratch_hashes, true);
        if (!entry) return;
    }
    WriteCount(entry + field_offsets[F + 1], field_bytes[F + 1], newHits);
    WriteCount(entry + field_offsets[F], field_bytes[F], newBytes);
    dirty = true;
    if (info) {
        use_stamp = info->accessCounter++;
        if (IsSegment()) info->segmentChanges++;
    }
}

void Database::PrefetchBuffered(const std::uint32_t* items) const {
    const Database* buffer = current_buffer;
    if (!buffer || !buffer->index_buckets) return;
    __builtin_prefetch(&buffer->index_buckets[MixedHash(items, num_database_fields) & (buffer->index_bucket_count - 1)]);
}

bool Database::AddToBufferQuickly(GlobalsStruct& gs, ConfigStruct& cs, const DBId& key, double hits, double bytes) {
    const unsigned F = num_database_fields;
    if (!entry_changes || !resident || !index_buckets || key.count < F) return false;
    // Every addition traced goes the general way, which traces it.
    if (cs.verbose > 3 || (gs.master && gs.master->config && gs.master->config->verbose > 3)) return false;
    // The key in this table's widths (the item bytes follow the used byte).
    unsigned char packed[4 * kMaxDatabaseFields];
    std::uint64_t mix = kMixSeed;
    for (unsigned i = 0; i < F; i++) {
        if (key.items[i] > field_max[i]) return false;
        WriteUnsigned(packed + field_offsets[i] - 1, field_bytes[i], key.items[i]);
        mix = MixItem(mix, static_cast<std::uint32_t>(key.items[i]));
    }
    const unsigned long length = key_length;
    const std::uint64_t mask = index_bucket_count - 1;
    std::uint64_t b = MixFinish(mix) & mask;
    const unsigned long size = entry_size;
    unsigned char* entry = nullptr;
    while (index_buckets[b] != 0) {
        unsigned char* candidate = entries + static_cast<std::uint64_t>(index_buckets[b] - 1) * size;
        if (SameKey(candidate + 1, packed, length)) {
            entry = candidate;
            break;
        }
        b = (b + 1) & mask;
    }
    const double addHits = cs.count_hits ? hits : 0, addBytes = cs.count_bandwidth ? bytes : 0;
    const unsigned hitsOffset = field_offsets[F + 1], hitsWidth = field_bytes[F + 1];
    const unsigned bytesOffset = field_offsets[F], bytesWidth = field_bytes[F];
    if (entry) {
        double newHits = ReadCount(entry + hitsOffset, hitsWidth) + addHits;
        double newBytes = ReadCount(entry + bytesOffset, bytesWidth) + addBytes;
        if (newHits > hits_max || newBytes > bytes_max) return false;
        WriteCount(entry + hitsOffset, hitsWidth, newHits);
        WriteCount(entry + bytesOffset, bytesWidth, newBytes);
    } else {
        if (addHits > hits_max || addBytes > bytes_max || index_used >= num_slots || num_entries > GrowthThreshold(cs))
            return false;
        std::uint32_t slot = TakeFreeSlot(index_fill_hint, b);
        entry = entries + static_cast<std::uint64_t>(slot) * size;
        // Every byte of the entry is written: used byte, items, counts.
        entry[0] = 1;
        memcpy(entry + 1, packed, length);
        WriteCount(entry + hitsOffset, hitsWidth, addHits);
        WriteCount(entry + bytesOffset, bytesWidth, addBytes);
        num_entries++;
        header_saved = false;
    }
    dirty = true;
    if (info) use_stamp = info->accessCounter++;
    return true;
}

HitsInfo Database::GetHits_E(GlobalsStruct& gs, ConfigStruct& cs, const DBId& key) {
    HitsInfo result;
    if (!Usable()) return result;
    if (!header_loaded) {
        LoadHeaderFromDisk_E(gs, cs);
        if (gs.errorFlag) return result;
    }
    unsigned char F = num_database_fields;
    if (key.count < F) {
        QV_INTERNAL_ERROR(gs, cs);
        return result;
    }
    // An item wider than its field has no entry here: answer without widening.
    for (unsigned i = 0; i < F; i++) {
        if (key.items[i] > field_max[i]) return result;
    }
    EncodeScratchKey(key);
    const unsigned char* entry = FindEntryHashed(gs, cs, scratch_entry, scratch_hashes, false);
    if (!entry) return result;
    if (entry[0] != 0) {
        result.hits = ReadCount(entry + field_offsets[F + 1], field_bytes[F + 1]);
        result.bytes = ReadCount(entry + field_offsets[F], field_bytes[F]);
    }
    if (info) use_stamp = info->accessCounter++;
    return result;
}

// ---- Diagnostics

void Database::DumpEntry_E(GlobalsStruct& gs, ConfigStruct& cs, const unsigned char* entry) {
    std::ostream* out = OutputStreamWithVerbose(gs, cs, -1);
    if (!out || !Usable()) return;
    *out << "(";
    for (unsigned i = 0; i < num_database_fields; i++)
        *out << ReadUnsigned(entry + field_offsets[i], field_bytes[i]) << " ";
    unsigned char F = num_database_fields;
    *out << "; " << ReadCount(entry + field_offsets[F + 1], field_bytes[F + 1]) << ", "
         << ReadCount(entry + field_offsets[F], field_bytes[F]) << ")";
}

void Database::DumpHits_E(GlobalsStruct&, ConfigStruct&, std::ostream& out) {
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

void Database::DumpStructure(GlobalsStruct&, ConfigStruct&, std::ostream& out) {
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
