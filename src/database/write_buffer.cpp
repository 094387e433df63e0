// Write buffers, cache files and consolidation: additions to a segment are
// collected in two memory buffers, written as cache files when they fill, and
// merged into the segment file when the cache files of all segments pass a
// limit or the database is written.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "foundation/config_struct.h"
#include "database/segment_table.h"
#include "database/entry_codec.h"
#include "foundation/database_info.h"
#include "database/hit_accounting.h"
#include "foundation/allocator.h"
#include "foundation/errors.h"
#include "foundation/globals_struct.h"
#include "foundation/language_module.h"
#include "foundation/markup.h"
#include "foundation/progress_bar.h"

using namespace dbcodec;

namespace {

std::uint64_t TableBytes(const Database* table) {
    return table ? static_cast<std::uint64_t>(table->entry_size) * table->num_slots : 0;
}

// Bytes of all write buffers' tables, and of the largest one.
void SumWriteBuffers(DatabaseInfo* info, Database* own, std::uint64_t& total, std::uint64_t& largest) {
    total = 0;
    largest = 0;
    bool sawOwn = false;
    auto add = [&](Database* segment) {
        if (segment == own) sawOwn = true;
        for (Database* buffer : {segment->current_buffer, segment->spare_buffer}) {
            std::uint64_t size = TableBytes(buffer);
            total += size;
            if (size > largest) largest = size;
        }
    };
    ForEachSegment(info, add);
    if (!sawOwn && own) add(own);
}

std::uint64_t SumCacheBytes(DatabaseInfo* info, Database* own) {
    std::uint64_t total = 0;
    bool sawOwn = false;
    ForEachSegment(info, [&](Database* segment) {
        if (segment == own) sawOwn = true;
        total += segment->cache_bytes;
    });
    if (!sawOwn && own) total += own->cache_bytes;
    return total;
}

std::uint64_t NonNegative(long value) { return value < 0 ? 0 : static_cast<std::uint64_t>(value); }

// A raw array of the program's allocator, freed with its owner; grows by
// doubling so that failing to get memory is a reported error.
template <class T>
class Block {
public:
    Block() = default;
    ~Block() { quorvel_free(data); }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    // Room for at least count elements (the contents are kept).
    bool Reserve(GlobalsStruct& gs, ConfigStruct& cs, std::uint64_t count, const char* purpose) {
        if (count <= capacity) return true;
        std::uint64_t want = capacity ? capacity : 1024;
        while (want < count) want *= 2;
        T* moved = static_cast<T*>(QV_REALLOC(gs, cs, data, want * sizeof(T), purpose));
        if (!moved) return false;
        data = moved;
        capacity = want;
        return true;
    }
    T* data = nullptr;
    std::uint64_t capacity = 0;
};

const char* const kMerging = "merging database entries";

// Sets a flag for the life of the object, so that no way out leaves it set.
class FlagOn {
public:
    FlagOn(bool& flag, bool on) : flag(flag) { flag = on; }
    ~FlagOn() { flag = false; }
    FlagOn(const FlagOn&) = delete;
    FlagOn& operator=(const FlagOn&) = delete;

private:
    bool& flag;
};

// The entries a consolidation gathers, one record each: its items (as
// values), its hits and its bytes (each a double in two words).
struct Gathered {
    explicit Gathered(unsigned fields) : fields(fields), stride(fields + 4) {}
    const unsigned fields;
    const unsigned stride;
    std::uint64_t count = 0;
    Block<std::uint32_t> words;

    const std::uint32_t* Items(std::uint64_t r) const { return words.data + r * stride; }
    double Hits(std::uint64_t r) const { return Read(r, fields); }
    double Bytes(std::uint64_t r) const { return Read(r, fields + 2); }
    void SetCounts(std::uint64_t r, double hits, double bytes) {
        memcpy(words.data + r * stride + fields, &hits, sizeof hits);
        memcpy(words.data + r * stride + fields + 2, &bytes, sizeof bytes);
    }

    // Appends every used entry of a table (in that table's widths).
    bool Take(GlobalsStruct& gs, ConfigStruct& cs, const Database* table) {
        // Every used slot is taken, whatever the table's count says.
        if (!table || !table->entries) return true;
        std::uint64_t room = count + table->num_entries;
        if (!words.Reserve(gs, cs, room * stride, kMerging)) return false;
        const unsigned F = fields;
        const unsigned long size = table->entry_size;
        const unsigned char* widths = table->field_bytes;
        const unsigned char* offsets = table->field_offsets;
        const unsigned char* entry = table->entries;
        for (unsigned long s = 0; s < table->num_slots; s++, entry += size) {
            if (entry[0] == 0) continue;
            if (count == room) {
                // More used slots than the table counts: take them all the same.
                room = count + 1;
                if (!words.Reserve(gs, cs, room * stride, kMerging)) return false;
            }
            std::uint32_t* to = words.data + count * stride;
            for (unsigned i = 0; i < F; i++)
                to[i] = static_cast<std::uint32_t>(ReadUnsigned(entry + offsets[i], widths[i]));
            SetCounts(count, ReadCount(entry + offsets[F + 1], widths[F + 1]),
                      ReadCount(entry + offsets[F], widths[F]));
            count++;
        }
        return true;
    }

private:
    double Read(std::uint64_t r, unsigned at) const {
        double value;
        memcpy(&value, words.data + r * stride + at, sizeof value);
        return value;
    }
};
static_assert(sizeof(double) == 2 * sizeof(std::uint32_t), "a count takes two words of a record");

// The first slot where a segment file is probed for a key (fixed by the format).
std::uint32_t FileSlot(const std::uint32_t* items, unsigned fields, std::uint64_t slots) {
    std::uint32_t h = 1;
    for (unsigned i = 0; i < fields; i++) h = h * items[i] + items[i];
    return SegmentFileSlot(h, slots);
}

// Empties a buffer that was gathered (its slots were filled in order).
void EmptyBuffer(Database* buffer) {
    if (!buffer || !buffer->entries) return;
    memset(buffer->entries, 0, static_cast<std::uint64_t>(buffer->num_slots) * buffer->entry_size);
    buffer->num_entries = 0;
}

}  // namespace

unsigned long Database::WriteBufferSlots(GlobalsStruct&) const {
    if (!info) return kMinWriteBufferSlots;
    std::uint64_t groups = info->segmentGroups > 0 ? info->segmentGroups : info->numXrefGroups;
    std::uint64_t segments = info->segmentsPerGroup > 0 ? info->segmentsPerGroup : info->num_database_segments;
    if (groups < 1) groups = 1;
    if (segments < 1) segments = 1;
    std::uint64_t slots =
        NonNegative(info->starting_database_write_buffer_size) / (groups * segments * (num_database_fields + 1u) * 2);
    if (slots < kMinWriteBufferSlots) slots = kMinWriteBufferSlots;
    if (slots > kMaxSlots) slots = kMaxSlots;
    return static_cast<unsigned long>(slots);
}

void Database::CreateEntryChangesDB_E(GlobalsStruct& gs, ConfigStruct& cs, const Database& segment) {
    if (!parent) parent = const_cast<Database*>(&segment);
    CreateEmptyDB_E(gs, cs);
    entry_changes = true;
}

void Database::Clear(GlobalsStruct& gs, ConfigStruct& cs) {
    if (!Usable()) return;
    if (!resident) {
        LoadWhole_E(gs, cs);
        if (gs.errorFlag) return;
    }
    if (entry_changes && parent && info) {
        // Steer all buffers together toward database_write_buffer_size, the
        // biggest ones shrinking first.
        std::uint64_t total, largest;
        SumWriteBuffers(info, parent, total, largest);
        std::uint64_t own = TableBytes(this);
        std::uint64_t limit = NonNegative(info->database_write_buffer_size);
        unsigned long slots = num_slots;
        const char* purpose = nullptr;
        if (total > limit && own > largest / 2) {
            slots = num_slots / 2 < kMinWriteBufferSlots ? kMinWriteBufferSlots : num_slots / 2;
            purpose = "shrinking write buffer entries table";
        } else if (total + 2 * own < limit && static_cast<std::uint64_t>(num_slots) * 2 <= kMaxSlots) {
            slots = num_slots * 2;
            purpose = "expanding write buffer entries table";
        }
        if (slots != num_slots) {
            unsigned char* table = static_cast<unsigned char*>(QV_MALLOC(gs, cs, slots * entry_size, purpose));
            if (!table) return;
            quorvel_free(entries);
            entries = table;
            num_slots = slots;
            header_saved = false;
        }
    }
    DropIndex();
    memset(entries, 0, static_cast<std::uint64_t>(num_slots) * entry_size);
    num_entries = 0;
    dirty = true;
}

void Database::AddHitBuffered_E(GlobalsStruct& gs, ConfigStruct& cs, const DBId& key, double hits, double bytes) {
    if (!current_buffer) {
        Database* first = new Database(gs, cs, -1, this, num_database_fields, "", false);
        if (!gs.errorFlag) first->CreateEntryChangesDB_E(gs, cs, *this);
        Database* second = new Database(gs, cs, -1, this, num_database_fields, "", false);
        if (!gs.errorFlag) second->CreateEntryChangesDB_E(gs, cs, *this);
        if (gs.errorFlag) {
            delete first;
            delete second;
            return;
        }
        current_buffer = first;
        spare_buffer = second;
    }
    unsigned long surplus = SurplusFactor(cs);
    // The second round always has room: a swap brings in an empty buffer of at
    // least 16 slots, and a surplus of at most 9 leaves room in it.
    for (int round = 0; round < 2; round++) {
        Database* buffer = current_buffer;
        if (buffer->num_entries < buffer->num_slots - buffer->num_slots * surplus / 10) {
            if (buffer->AddToBufferQuickly(gs, cs, key, hits, bytes)) return;
            unsigned char* entryKey = buffer->DBIdToEntry_E(gs, cs, key);
            if (gs.errorFlag) return;
            buffer->AddHitHashed_E(gs, cs, entryKey, buffer->scratch_hashes, hits, bytes);
            return;
        }
        // Full: the pending buffer goes to disk, and this one waits in its place.
        if (pending_buffer) {
            WriteWriteBuffer_E(gs, cs, false);
            if (gs.errorFlag) return;
            ConsolidateIfNecessary_E(gs, cs);
            if (gs.errorFlag) return;
        }
        Database* formerSpare = spare_buffer;
        pending_buffer = current_buffer;
        spare_buffer = current_buffer;
        current_buffer = formerSpare;
    }
    QV_INTERNAL_ERROR(gs, cs);
}

void Database::WriteWriteBuffer_E(GlobalsStruct& gs, ConfigStruct& cs, bool unused) {
    WriteWriteBufferLocked_E(gs, cs, unused);
}

void Database::WriteWriteBufferLocked_E(GlobalsStruct& gs, ConfigStruct& cs, bool) {
    Database* buffer = pending_buffer;
    if (!buffer) return;
    char suffix[40];
    snprintf(suffix, sizeof suffix, "_cache_%lu", num_cache_files);
    sstring name = sstring(path) + suffix;
    if (!buffer->SetPaths_E(gs, cs, name.c_str(), name.c_str())) return;
    if (std::ostream* out = TraceStream(gs, cs, 2)) {
        SetLanguageModuleLocalVariable_E(gs, cs, "PARAM1", name);
        *out << ProcessDocPage_E(gs, cs, "{MSG_WRITING_DATABASE}");
    }
    cache_bytes += TableBytes(buffer);
    buffer->WriteWholeFile_E(gs, cs, false);
    if (gs.errorFlag) return;
    cache_file_paths.push_back(sstring(buffer->data_path));
    buffer->Clear(gs, cs);
    if (gs.errorFlag) return;
    num_cache_files++;
    pending_buffer = nullptr;
}

void Database::ConsolidateIfNecessary_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (!info) return;
    if (SumCacheBytes(info, this) <= NonNegative(info->database_disk_write_buffer_size)) return;
    // A merge rewrites the whole segment: wait until its cache files are
    // several times its size, so that the rewrites of a run cost a small
    // fixed share of what was added instead of a whole segment per small
    // cache file.
    if (!header_loaded) {
        LoadHeaderFromDisk_E(gs, cs);
        if (gs.errorFlag) return;
    }
    if (cache_bytes < kCacheToSegmentRatio * TableBytes(this)) return;
    // The run is not over: the segment may be written again, and the final
    // write of the database makes it durable.
    defer_sync = true;
    Consolidate_E(gs, cs, false, false);
    defer_sync = false;
}

void Database::Consolidate_E(GlobalsStruct& gs, ConfigStruct& cs, bool include_current, bool rehash) {
    if (!Usable()) return;
    if (!IsSegment()) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    if (!include_current && num_cache_files == 0) return;
    bool changes = rehash || num_cache_files > 0 || (spare_buffer && spare_buffer->num_entries > 0) ||
                   (include_current && current_buffer && current_buffer->num_entries > 0);
    if (!changes) {
        // Nothing to merge: the file is written only when the table changed
        // or none exists yet.
        pending_buffer = nullptr;
        if (!resident) {
            if (!existence_checked) {
                struct stat st;
                file_exists = stat(data_path, &st) == 0;
                existence_checked = true;
            }
            if (file_exists) return;
            CreateEmptyDB_E(gs, cs);
            if (gs.errorFlag) return;
        }
        Purge_E(gs, cs, true);
        return;
    }

    LoadWhole_E(gs, cs);
    if (gs.errorFlag) return;
    // Few changes for a big table: each is probed for in place. Otherwise
    // the whole table is laid out anew with them, which needs some three
    // times the memory of the table and its changes: a very big merge takes
    // its changes in place.
    std::uint64_t changeEntries = (spare_buffer ? spare_buffer->num_entries : 0) +
                                  (include_current && current_buffer ? current_buffer->num_entries : 0) +
                                  cache_bytes / (entry_size ? entry_size : 1);
    const std::uint64_t kLargestBulkMerge = 256ull << 20;
    bool inPlace = (2 * changeEntries < num_entries || TableBytes(this) + cache_bytes > kLargestBulkMerge) &&
                   !(info && info->subtractMode);
    if (!inPlace && MergeInBulk_E(gs, cs, include_current, rehash)) {
        if (gs.errorFlag) return;
        FinishConsolidation_E(gs, cs);
        return;
    }
    // The index would go stale while keys are placed without it.
    if (inPlace) DropIndex();
    FlagOn probing(probe_in_place, inPlace);
    ApplyAllEntryChanges_E(gs, cs, spare_buffer);
    if (gs.errorFlag) return;
    if (pending_buffer == spare_buffer) pending_buffer = nullptr;
    if (include_current) {
        ApplyAllEntryChanges_E(gs, cs, current_buffer);
        if (gs.errorFlag) return;
    }
    if (!cache_file_paths.empty() && !spare_buffer) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    for (unsigned long k = 0; k < cache_file_paths.size(); k++) {
        char suffix[40];
        snprintf(suffix, sizeof suffix, "_cache_%lu", k);
        sstring name = sstring(path) + suffix;
        if (!spare_buffer->SetPaths_E(gs, cs, name.c_str(), cache_file_paths[k].c_str())) return;
        spare_buffer->LoadHeaderFromDisk_E(gs, cs);
        if (gs.errorFlag) return;
        spare_buffer->LoadEntriesFromDisk_E(gs, cs, false);
        if (gs.errorFlag) return;
        ApplyAllEntryChanges_E(gs, cs, spare_buffer);
        if (gs.errorFlag) return;
    }
    if (rehash) {
        ExpandTable_E(gs, cs, 1);
        if (gs.errorFlag) return;
    }
    FinishConsolidation_E(gs, cs);
}

void Database::FinishConsolidation_E(GlobalsStruct& gs, ConfigStruct& cs) {
    Purge_E(gs, cs, true);
    if (gs.errorFlag) return;
    // Only now that the segment holds their data are the cache files removed.
    for (const sstring& cacheFile : cache_file_paths) {
        if (unlink(cacheFile.c_str()) != 0 && errno != ENOENT) {
            FailWith(gs, cs, "{ERROR_DELETE_FILE}", {cacheFile});
            return;
        }
    }
    cache_file_paths.clear();
    num_cache_files = 0;
    cache_bytes = 0;
    if (info) info->segmentChanges++;
}

bool Database::MergeInBulk_E(GlobalsStruct& gs, ConfigStruct& cs, bool include_current, bool rehash) {
    if ((info && info->subtractMode) || TraceStream(gs, cs, 3)) return false;
    const unsigned F = num_database_fields;
    Gathered all(F);
    // The segment first, then the newer changes: the order only decides
    // which copy of a key collects the sums.
    if (!all.Take(gs, cs, this)) return true;
    const std::uint64_t ownEntries = all.count;
    if (!all.Take(gs, cs, spare_buffer)) return true;
    EmptyBuffer(spare_buffer);
    if (spare_buffer) spare_buffer->DropIndex();
    if (pending_buffer == spare_buffer) pending_buffer = nullptr;
    if (include_current) {
        if (!all.Take(gs, cs, current_buffer)) return true;
        EmptyBuffer(current_buffer);
        if (current_buffer) current_buffer->DropIndex();
    }
    if (!cache_file_paths.empty() && !spare_buffer) {
        QV_INTERNAL_ERROR(gs, cs);
        return true;
    }
    for (unsigned long k = 0; k < cache_file_paths.size(); k++) {
        char suffix[40];
        snprintf(suffix, sizeof suffix, "_cache_%lu", k);
        sstring name = sstring(path) + suffix;
        if (!spare_buffer->SetPaths_E(gs, cs, name.c_str(), cache_file_paths[k].c_str())) return true;
        spare_buffer->LoadHeaderFromDisk_E(gs, cs);
        if (gs.errorFlag) return true;
        spare_buffer->LoadEntriesFromDisk_E(gs, cs, false);
        if (gs.errorFlag) return true;
        if (spare_buffer->num_database_fields != F) {
            QV_INTERNAL_ERROR(gs, cs);
            return true;
        }
        if (!all.Take(gs, cs, spare_buffer)) return true;
        EmptyBuffer(spare_buffer);
        spare_buffer->DropIndex();
    }

    // Sum equal keys into their first copy: an open-addressing table of
    // entry numbers, each bucket fetched a few entries ahead. A bucket also
    // holds the high half of its key's hash, so that a record is read only
    // when its key is likely the same.
    const std::uint64_t n = all.count;
    std::uint64_t buckets = 64;
    while (buckets < 2 * n) buckets *= 2;
    const std::uint64_t mask = buckets - 1;
    Block<std::uint64_t> table;
    Block<std::uint32_t> kept;
    if (!table.Reserve(gs, cs, buckets, kMerging) || !kept.Reserve(gs, cs, n + 1, kMerging)) return true;
    memset(table.data, 0, buckets * sizeof(std::uint64_t));
    std::uint64_t survivors = 0;
    const std::uint64_t kAhead = 8;
    std::uint64_t ahead[kAhead];
    for (std::uint64_t r = 0; r < n && r < kAhead; r++) ahead[r] = MixedHash(all.Items(r), F);
    for (std::uint64_t r = 0; r < n; r++) {
        const std::uint64_t hash = ahead[r % kAhead];
        if (r + kAhead < n) {
            std::uint64_t later = MixedHash(all.Items(r + kAhead), F);
            ahead[r % kAhead] = later;
            __builtin_prefetch(&table.data[later & mask], 1);
        }
        const std::uint64_t tag = hash & 0xFFFFFFFF00000000ull;
        const std::uint32_t* key = all.Items(r);
        std::uint64_t b = hash & mask;
        bool merged = false;
        while (table.data[b] != 0) {
            std::uint64_t held = table.data[b];
            std::uint32_t other = static_cast<std::uint32_t>(held) - 1;
            if ((held & 0xFFFFFFFF00000000ull) == tag) {
                const std::uint32_t* otherKey = all.Items(other);
                unsigned f = 0;
                while (f < F && otherKey[f] == key[f]) f++;
                if (f == F) {
                    all.SetCounts(other, all.Hits(other) + all.Hits(r), all.Bytes(other) + all.Bytes(r));
                    merged = true;
                    break;
                }
            }
            b = (b + 1) & mask;
        }
        if (merged) continue;
        table.data[b] = tag | static_cast<std::uint32_t>(r + 1);
        kept.data[survivors++] = static_cast<std::uint32_t>(r);
    }
    // The header counts the entries ever created in the table: a rehash
    // that drops some does not lower it.
    std::uint64_t created = num_entries + (survivors > ownEntries ? survivors - ownEntries : 0);
    if (created < survivors) created = survivors;
    if (created > kMaxSlots) {
        QV_INTERNAL_ERROR(gs, cs);
        return true;
    }
    if (rehash) {
        // A rehash drops the entries that no longer count anything.
        std::uint64_t live = 0;
        for (std::uint64_t i = 0; i < survivors; i++) {
            std::uint32_t r = kept.data[i];
            if (all.Hits(r) != 0 || all.Bytes(r) != 0) kept.data[live++] = r;
        }
        survivors = live;
    }

    // Widths: wide enough for the largest item and counts (widths only grow).
    unsigned char widths[kMaxDatabaseFields + 2];
    memcpy(widths, field_bytes, F + 2u);
    std::uint32_t itemMax[kMaxDatabaseFields] = {};
    double hitsMost = 0, bytesMost = 0;
    for (std::uint64_t i = 0; i < survivors; i++) {
        std::uint32_t r = kept.data[i];
        const std::uint32_t* key = all.Items(r);
        for (unsigned f = 0; f < F; f++)
            if (key[f] > itemMax[f]) itemMax[f] = key[f];
        if (all.Hits(r) > hitsMost) hitsMost = all.Hits(r);
        if (all.Bytes(r) > bytesMost) bytesMost = all.Bytes(r);
    }
    for (unsigned f = 0; f < F; f++) {
        if (!ValidItemWidth(widths[f])) {
            FailWith(gs, cs, "{ERROR_HEADER_CORRUPT}", {SignedNum(number)});
            return true;
        }
        if (itemMax[f] > ItemMax(widths[f])) widths[f] = itemMax[f] > 65535 ? 4 : 2;
    }
    if (hitsMost > CountMax(widths[F + 1]) && widths[F + 1] != 8) widths[F + 1] = CountWidthFor(hitsMost, widths[F + 1]);
    if (bytesMost > CountMax(widths[F]) && widths[F] != 8) widths[F] = CountWidthFor(bytesMost, widths[F]);

    // Slots: the table grows by the expansion factor whenever a new key
    // finds it past its threshold, as adding the keys one by one would.
    std::uint64_t slots = num_slots ? num_slots : 100;
    const unsigned long surplus = SurplusFactor(cs), factor = ExpansionFactor(cs);
    if (!rehash)
        while ((created > 0 && created - 1 > slots - slots * surplus / 10) || survivors > slots) slots *= factor;
    if (slots > kMaxSlots || survivors > slots) {
        QV_INTERNAL_ERROR(gs, cs);
        return true;
    }

    // Placement where the file is probed, in order of first slot: each key
    // takes the first free slot at or after its own, so the table is written
    // front to back; the keys that run past the end wrap to the first free
    // slots from the start.
    Block<std::uint64_t> order, spare;
    if (!order.Reserve(gs, cs, survivors + 1, kMerging) || !spare.Reserve(gs, cs, survivors + 1, kMerging)) return true;
    for (std::uint64_t i = 0; i < survivors; i++) {
        std::uint32_t r = kept.data[i];
        order.data[i] = static_cast<std::uint64_t>(FileSlot(all.Items(r), F, slots))
                            << 32 | r;
    }
    // Least significant digit first, 11 bits of the slot at a time (few
    // counters: most segments are small).
    const unsigned kDigitBits = 11, kDigits = 1u << kDigitBits;
    Block<std::uint64_t> counts;
    if (!counts.Reserve(gs, cs, kDigits, kMerging)) return true;
    for (unsigned shift = 32; shift < 64 && (slots - 1) >> (shift - 32) != 0; shift += kDigitBits) {
        memset(counts.data, 0, kDigits * sizeof(std::uint64_t));
        for (std::uint64_t i = 0; i < survivors; i++) counts.data[(order.data[i] >> shift) & (kDigits - 1)]++;
        std::uint64_t sum = 0;
        for (unsigned d = 0; d < kDigits; d++) {
            std::uint64_t c = counts.data[d];
            counts.data[d] = sum;
            sum += c;
        }
        for (std::uint64_t i = 0; i < survivors; i++)
            spare.data[counts.data[(order.data[i] >> shift) & (kDigits - 1)]++] = order.data[i];
        std::swap(order.data, spare.data);
    }

    unsigned char* placed = nullptr;
    {
        unsigned long size = 1;
        for (unsigned i = 0; i < F + 2u; i++) size += widths[i];
        placed = static_cast<unsigned char*>(QV_MALLOC(gs, cs, slots * size, "expanding database entries table"));
        if (!placed) return true;
        memset(placed, 0, slots * size);
    }
    quorvel_free(entries);
    entries = placed;
    SetLayout(widths);
    num_slots = static_cast<unsigned long>(slots);
    DropIndex();
    const unsigned long size = entry_size;
    auto put = [&](std::uint64_t slot, std::uint32_t r) {
        unsigned char* entry = entries + slot * size;
        const std::uint32_t* key = all.Items(r);
        entry[0] = 1;
        for (unsigned f = 0; f < F; f++) WriteUnsigned(entry + field_offsets[f], field_bytes[f], key[f]);
        WriteCount(entry + field_offsets[F], field_bytes[F], all.Bytes(r));
        WriteCount(entry + field_offsets[F + 1], field_bytes[F + 1], all.Hits(r));
    };
    std::uint64_t next = 0, wrapped = 0;
    for (std::uint64_t i = 0; i < survivors; i++) {
        // Records are read in slot order, which is no order of theirs.
        if (i + kAhead < survivors)
            __builtin_prefetch(all.Items(static_cast<std::uint32_t>(order.data[i + kAhead])));
        std::uint64_t home = order.data[i] >> 32;
        std::uint64_t slot = home > next ? home : next;
        std::uint32_t r = static_cast<std::uint32_t>(order.data[i]);
        if (slot >= slots) {
            order.data[wrapped++] = r;
            continue;
        }
        put(slot, r);
        next = slot + 1;
    }
    std::uint64_t slot = 0;
    for (std::uint64_t i = 0; i < wrapped; i++) {
        while (entries[slot * size] != 0) slot++;
        put(slot, static_cast<std::uint32_t>(order.data[i]));
    }
    num_entries = static_cast<unsigned long>(created);
    resident = true;
    header_saved = false;
    dirty = true;
    if (info) {
        use_stamp = info->accessCounter++;
        info->segmentChanges++;
    }
    return true;
}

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
            AddHitHashed_E(gs, cs, entry, HashesOfEntry(entry), hits, bytes);
        } else {
            DBId* key = changes->EntryToDBId(gs, cs, entry);
            unsigned char* entryKey = DBIdToEntry_E(gs, cs, *key);
            if (gs.errorFlag) break;
            AddHitHashed_E(gs, cs, entryKey, scratch_hashes, hits, bytes);
        }
        if (gs.errorFlag) break;
        entry[0] = 0;
    }
    // The emptied slots leave the index of changes behind.
    changes->DropIndex();
    if (!gs.errorFlag) changes->num_entries = 0;
    applying_changes = false;
}

void WriteDatabases_E(GlobalsStruct& gs, ConfigStruct& cs, bool rehash) {
    FlushMarkedHits_E(gs, cs);
    if (gs.errorFlag) return;
    DatabaseInfo* info = gs.dbInfo;
    if (!info || !info->segments) return;
    auto work = [](Database* segment) {
        return static_cast<double>(TableBytes(segment->current_buffer) + TableBytes(segment->spare_buffer) +
                                   segment->cache_bytes + TableBytes(segment));
    };
    double total = 0;
    ForEachSegment(info, [&](Database* segment) { total += work(segment); });
    StartProgressBar(gs, cs, ProcessDocPage_E(gs, cs, "{PROGRESS_BAR_WRITING_DATABASE}"), total);
    if (gs.errorFlag) return;
    double done = 0;
    for (long g = 0; g < info->segmentGroups; g++) {
        if (!info->segments[g]) continue;
        for (long s = 0; s < info->segmentsPerGroup; s++) {
            Database* segment = info->segments[g][s];
            if (!segment) continue;
            ObtainMutexLock(info->lock);
            done += work(segment);
            segment->Consolidate_E(gs, cs, true, rehash);
            if (!gs.errorFlag) segment->SyncFile_E(gs, cs);
            if (!gs.errorFlag) {
                delete segment->current_buffer;
                delete segment->spare_buffer;
                segment->current_buffer = nullptr;
                segment->spare_buffer = nullptr;
                segment->pending_buffer = nullptr;
                segment->CloseDBFile(gs, cs);
            }
            ReleaseMutexLock(info->lock);
            if (gs.errorFlag) return;
            DoAdvanceProgressBar_E(gs, cs, done);
            if (gs.errorFlag) return;
        }
    }
    FinishProgressBar_E(gs, cs);
}
