#include "database/write_buffer.h"

#include <cstring>

#include "database/entry_codec.h"
#include "database/segment.h"
#include "foundation/config_struct.h"
#include "foundation/database_info.h"
#include "foundation/errors.h"
#include "foundation/globals_struct.h"
#include "foundation/language_module.h"
#include "foundation/markup.h"
#include "foundation/text_helpers.h"

using namespace dbcodec;
using namespace dbtable;

namespace {

std::uint64_t NonNegative(long value) { return value < 0 ? 0 : static_cast<std::uint64_t>(value); }

// Writes count items at their offsets in their widths (1, 2 or 4, each
// field's offset its predecessor's plus its width) into to, which has room
// for four bytes past the last item's offset.
inline void PackItems(const std::uint32_t* items, unsigned count, const unsigned char* offsets,
                      const unsigned char* widths, unsigned char* to) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // Each item's four bytes, low first: the next item overwrites those past
    // its width (the value fits the width).
    (void)widths;
    for (unsigned i = 0; i < count; i++) memcpy(to + offsets[i], &items[i], sizeof items[i]);
#else
    for (unsigned i = 0; i < count; i++) WriteUnsigned(to + offsets[i], widths[i], items[i]);
#endif
}

// The entry whose key bytes (after its used byte) are packed, looked up in
// the index from bucket b on; null when there is none, b then at the empty
// bucket where the key goes.
inline unsigned char* FindEntry(const std::uint32_t* buckets, std::uint64_t mask, unsigned char* entries,
                                unsigned long size, const unsigned char* packed, unsigned long length,
                                std::uint64_t& b) {
    while (buckets[b] != 0) {
        unsigned char* candidate = entries + static_cast<std::uint64_t>(buckets[b] - 1) * size;
        if (SameKey(candidate + 1, packed, length)) return candidate;
        b = (b + 1) & mask;
    }
    return nullptr;
}

// Where an entry keeps its counts, and their largest values.
struct CountPlace {
    unsigned hitsOffset, hitsWidth, bytesOffset, bytesWidth;
    double hitsMax, bytesMax;
};

// Adds to the counts of entry; false, with nothing changed, when one would
// pass its largest value.
inline bool AddCounts(unsigned char* entry, const CountPlace& place, double addHits, double addBytes) {
    double newHits = ReadCount(entry + place.hitsOffset, place.hitsWidth) + addHits;
    double newBytes = ReadCount(entry + place.bytesOffset, place.bytesWidth) + addBytes;
    if (newHits > place.hitsMax || newBytes > place.bytesMax) return false;
    WriteCount(entry + place.hitsOffset, place.hitsWidth, newHits);
    WriteCount(entry + place.bytesOffset, place.bytesWidth, newBytes);
    return true;
}

// Writes every byte of a new entry: its used byte, the key's item bytes
// packed, and its counts.
inline void WriteNewEntry(unsigned char* entry, const unsigned char* packed, unsigned long length,
                          const CountPlace& place, double addHits, double addBytes) {
    entry[0] = 1;
    memcpy(entry + 1, packed, length);
    WriteCount(entry + place.hitsOffset, place.hitsWidth, addHits);
    WriteCount(entry + place.bytesOffset, place.bytesWidth, addBytes);
}

}  // namespace

WriteBuffer::WriteBuffer(GlobalsStruct& gs, ConfigStruct& cs, Segment& segment)
    : Database(gs, cs, Role::kWriteBuffer, -1, segment.DBNum(), segment.Fields(), ""), segment(&segment) {
    if (!gs.errorFlag) MakeEmpty_E(gs, cs, StartingSlots());
}

unsigned long WriteBuffer::StartingSlots() const {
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

bool WriteBuffer::AddQuickly(GlobalsStruct& gs, ConfigStruct& cs, const DBId& key, double hits, double bytes) {
    const unsigned F = num_database_fields;
    if (!resident || !index_buckets || key.count < F) return false;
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
    unsigned char* entry = FindEntry(index_buckets, mask, entries, size, packed, length, b);
    const double addHits = cs.count_hits ? hits : 0, addBytes = cs.count_bandwidth ? bytes : 0;
    const CountPlace counts{field_offsets[F + 1], field_bytes[F + 1], field_offsets[F], field_bytes[F],
                            hits_max, bytes_max};
    if (entry) {
        if (!AddCounts(entry, counts, addHits, addBytes)) return false;
    } else {
        if (addHits > hits_max || addBytes > bytes_max || index_used >= num_slots || num_entries > GrowthThreshold(cs))
            return false;
        std::uint32_t slot = TakeFreeSlot(index_fill_hint, b);
        WriteNewEntry(entries + static_cast<std::uint64_t>(slot) * size, packed, length, counts, addHits, addBytes);
        num_entries++;
        header_saved = false;
    }
    dirty = true;
    return true;
}

template <unsigned N>
std::size_t WriteBuffer::AddRecordsOf(ConfigStruct& cs, const std::uint32_t* records, std::size_t count,
                                      std::size_t stride, unsigned long room) {
    const unsigned F = N ? N : num_database_fields;
    const std::uint64_t mask = index_bucket_count - 1;
    const unsigned long length = key_length, size = entry_size, threshold = GrowthThreshold(cs);
    const double addHits = cs.count_hits ? 1.0 : 0;
    const bool countBytes = cs.count_bandwidth;
    const CountPlace counts{field_offsets[F + 1], field_bytes[F + 1], field_offsets[F], field_bytes[F],
                            hits_max, bytes_max};
    // The layout of the items, copied here: the key's bytes are written
    // through a char pointer, which the compiler must assume may change the
    // table's own arrays.
    unsigned char itemOffsets[kMaxDatabaseFields], itemWidths[kMaxDatabaseFields];
    std::uint32_t itemMax[kMaxDatabaseFields];
    for (unsigned i = 0; i < F; i++) {
        itemOffsets[i] = static_cast<unsigned char>(field_offsets[i] - 1);
        itemWidths[i] = field_bytes[i];
        itemMax[i] = field_max[i] > 0xFFFFFFFFul ? 0xFFFFFFFFu : static_cast<std::uint32_t>(field_max[i]);
    }
    // Each record's index slot is worked out and fetched this many records
    // before it is made, so that the fetch overlaps the additions between;
    // the hashes wait in a ring.
    const std::size_t kAhead = 8, kRing = 16;
    std::uint64_t hashes[kRing];
    auto fetch = [&](std::size_t r) {
        const std::uint64_t h = MixedHash(records + r * stride + kRecordHead, F);
        hashes[r % kRing] = h;
        __builtin_prefetch(&index_buckets[h & mask]);
    };
    for (std::size_t r = 0; r < kAhead && r < count; r++) fetch(r);
    std::size_t made = 0;
    bool created = false;
    for (; made < count && num_entries < room; made++) {
        if (made + kAhead < count) fetch(made + kAhead);
        const std::uint32_t* record = records + made * stride;
        const std::uint32_t* items = record + kRecordHead;
        bool fits = true;
        for (unsigned i = 0; i < F; i++) fits &= items[i] <= itemMax[i];
        if (!fits) break;
        // The key in this table's widths (the item bytes follow the used byte).
        unsigned char packed[4 * kMaxDatabaseFields + 4];
        PackItems(items, F, itemOffsets, itemWidths, packed);
        double bytes;
        memcpy(&bytes, record, sizeof bytes);
        const double addBytes = countBytes ? bytes : 0;
        std::uint64_t b = hashes[made % kRing] & mask;
        unsigned char* entry = FindEntry(index_buckets, mask, entries, size, packed, length, b);
        if (entry) {
            if (!AddCounts(entry, counts, addHits, addBytes)) break;
            continue;
        }
        if (addHits > hits_max || addBytes > bytes_max || index_used >= num_slots || num_entries > threshold) break;
        std::uint32_t slot = TakeFreeSlot(index_fill_hint, b);
        WriteNewEntry(entries + static_cast<std::uint64_t>(slot) * size, packed, length, counts, addHits, addBytes);
        num_entries++;
        created = true;
    }
    if (made > 0) dirty = true;
    if (created) header_saved = false;
    return made;
}

std::size_t WriteBuffer::AddRecords(GlobalsStruct& gs, ConfigStruct& cs, const std::uint32_t* records,
                                    std::size_t count, std::size_t stride, unsigned long room) {
    if (!resident || !index_buckets || count == 0) return 0;
    if (cs.verbose > 3 || (gs.master && gs.master->config && gs.master->config->verbose > 3)) return 0;
    // Keys of up to four items, the common ones, have their loops laid out
    // for their length.
    switch (num_database_fields) {
        case 1: return AddRecordsOf<1>(cs, records, count, stride, room);
        case 2: return AddRecordsOf<2>(cs, records, count, stride, room);
        case 3: return AddRecordsOf<3>(cs, records, count, stride, room);
        case 4: return AddRecordsOf<4>(cs, records, count, stride, room);
        default: return AddRecordsOf<0>(cs, records, count, stride, room);
    }
}

void WriteBuffer::Recycle_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (!Usable()) return;
    if (!resident) {
        LoadWhole_E(gs, cs);
        if (gs.errorFlag) return;
    }
    unsigned long slots = num_slots;
    const char* purpose = nullptr;
    if (info) {
        // Steer all buffers together toward database_write_buffer_size, the
        // biggest ones shrinking first.
        std::uint64_t total, largest;
        segment->BufferSums(total, largest);
        std::uint64_t own = TableBytes();
        std::uint64_t limit = NonNegative(info->database_write_buffer_size);
        if (total > limit && own > largest / 2) {
            slots = num_slots / 2 < kMinWriteBufferSlots ? kMinWriteBufferSlots : num_slots / 2;
            purpose = "shrinking write buffer entries table";
        } else if (total + 2 * own < limit && static_cast<std::uint64_t>(num_slots) * 2 <= kMaxSlots) {
            slots = num_slots * 2;
            purpose = "expanding write buffer entries table";
        }
    }
    EmptySlots_E(gs, cs, slots, purpose);
}

void WriteBuffer::EmptyTaken() {
    if (entries) {
        memset(entries, 0, static_cast<std::uint64_t>(num_slots) * entry_size);
        num_entries = 0;
    }
    DropIndex();
}

unsigned long WriteBuffer::StoredSlots() const {
    // The slots fill in order, so this walks only the empty tail.
    unsigned long slots = num_slots;
    while (slots > 0 && entries[static_cast<std::uint64_t>(slots - 1) * entry_size] == 0) slots--;
    return slots;
}

void WriteBuffer::WriteFile_E(GlobalsStruct& gs, ConfigStruct& cs, int fd, const char* where,
                              StoredBuffer& written) {
    if (!Usable() || !resident || !entries) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    written.slots = num_slots;
    written.entries = num_entries;
    written.stored = StoredSlots();
    memcpy(written.widths, field_bytes, num_database_fields + 2u);
    if (std::ostream* out = TraceStream(gs, cs, 2)) {
        SetLanguageModuleLocalVariable_E(gs, cs, "PARAM1", where);
        *out << ProcessDocPage_E(gs, cs, "{MSG_WRITING_DATABASE}");
    }
    const std::uint64_t length = static_cast<std::uint64_t>(written.stored) * entry_size;
    if (!WriteAll(fd, entries, length)) FailWritingShort(gs, cs, sstring(where), Num(length));
}

void WriteBuffer::ReadFile_E(GlobalsStruct& gs, ConfigStruct& cs, int fd, const char* where,
                             const StoredBuffer& stored) {
    if (!Usable()) return;
    if (stored.stored > stored.slots || stored.entries > stored.slots) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    if (std::ostream* out = TraceStream(gs, cs, 2)) {
        SetLanguageModuleLocalVariable_E(gs, cs, "PARAM1", where);
        *out << ProcessDocPage_E(gs, cs, "{MSG_READING_DATABASE}");
    }
    const unsigned F = num_database_fields;
    // Mostly the loader already has the stored layout: only the slots not
    // stored need emptying, as the read fills the others.
    if (resident && entries && num_slots == stored.slots && memcmp(field_bytes, stored.widths, F + 2u) == 0) {
        memset(entries + static_cast<std::uint64_t>(stored.stored) * entry_size, 0,
               static_cast<std::uint64_t>(num_slots - stored.stored) * entry_size);
        DropIndex();
    } else if (!ReplaceTable_E(gs, cs, stored.widths, stored.slots)) {
        return;
    }
    num_entries = 0;
    const std::uint64_t length = static_cast<std::uint64_t>(stored.stored) * entry_size;
    if (!ReadAll(fd, entries, length)) {
        // Nothing half read may be taken for entries.
        memset(entries, 0, length);
        FailWith(gs, cs, "{ERROR_READ_FILE}", {sstring(where)});
        return;
    }
    num_entries = stored.entries;
    header_loaded = true;
    header_saved = true;
    dirty = false;
}
