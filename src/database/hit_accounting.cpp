// Hit accounting: one accepted log entry becomes one hit (and its bytes) on
// every combination of the kept levels of its fields, per cross-reference
// group; also the one-time set-up of the database record and the creation of
// the segment objects.
//
// The chain of kept levels of each field (its item numbers, leaf first) is
// worked out once per entry with the field's walker and reused by every
// group, and reused for the next entries while the field's value stays the
// same (for a date/time field: while the part of the value its kept levels
// read stays the same). A group's combinations then come from its fields'
// chains alone, the first field changing fastest.
#include "database/hit_accounting.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <ostream>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

#include "config/field_descriptions.h"
#include "config/field_names.h"
#include "database/compute_subs.h"
#include "database/database_key.h"
#include "database/entry_handoff.h"
#include "database/itemnums.h"
#include "database/segment.h"
#include "database/segment_workers.h"
#include "database/superitems.h"
#include "database/xref_group.h"
#include "foundation/allocator.h"
#include "foundation/config_struct.h"
#include "foundation/database_info.h"
#include "foundation/date_time.h"
#include "foundation/errors.h"
#include "foundation/file_util.h"
#include "foundation/globals_struct.h"
#include "foundation/markup.h"
#include "foundation/text_helpers.h"
#include "log/log_setup.h"
#include "log/parse_log_entry.h"

namespace {

// Date-time items: "dd/Mon/yyyy hh:mm:ss".
const size_t kDateTimeLength = 20;

// One database field as the groups see it for the current entry.
struct FieldState {
    // Some group holds the field: its levels are walked.
    bool walked = false;
    bool leavesOnly = false;
    // For a date/time field, how much of a full value its kept levels read
    // (0 for every other field: the whole value counts).
    size_t datePrefix = 0;
    // The value the chain belongs to (with its NUL), when known.
    bool known = false;
    std::vector<char> value;
    // Item numbers of the kept levels, leaf first (a leaves-only field
    // keeps only the first).
    std::vector<unsigned long> chain;
};

}  // namespace

// The run's working state, made for one set of fields and groups of one
// record; the record holds it (GlobalsStruct::hitAccounting).
struct AccountingState {
    // With several workers, accepted entries are numbered and staged on a
    // thread of their own (entry_handoff.h), with this record; the reading
    // takes over its error.
    std::unique_ptr<EntryHandoff> handoff;
    std::unique_ptr<GlobalsStruct> handoffRecord;
    DatabaseInfo* db = nullptr;
    XrefGroup** groups = nullptr;
    long groupCount = 0;
    long fieldCount = 0;
    std::vector<FieldState> fields;
    // One key per group ("Allocating temporary dbids").
    std::vector<std::unique_ptr<DBId>> keys;
    // Entries whose additions wait to be made, in the order they came: each
    // entry's bytes (a double in two words), then for every walked field, in
    // field order, its chain's length and items. The additions are made a
    // batch at a time, a segment at a time on the workers, so that each
    // segment's write buffer stays in the cache while it takes them.
    struct EntryBatch {
        std::vector<std::uint32_t, MappedAllocator<std::uint32_t>> words;
        // Where each entry starts in words.
        std::vector<size_t, MappedAllocator<size_t>> starts;
        // The additions its entries make.
        size_t additions = 0;
        void Clear() {
            words.clear();
            starts.clear();
            additions = 0;
        }
    };
    EntryBatch staged;
    // Per group, the places of its fields' chains among the walked fields.
    std::vector<std::vector<size_t>> groupChains;
    size_t walkedCount = 0;
    // Scratch: the chain lengths of the entry being staged.
    std::vector<size_t> walkedLengths;
    // A batch is made in two steps. Its entries are split into runs, one
    // part each, and each part lays out its entries' additions per group as
    // records (the bytes in two words, then the items) grouped by segment,
    // in the order they came; then each segment takes its records from every
    // part in turn. So a segment sees its additions in the order of the
    // entries however many parts there are.
    struct Part {
        // The segment of each addition, in the order they come.
        std::vector<std::uint32_t, MappedAllocator<std::uint32_t>> segmentOf;
        // Per group: the records, and where each segment's start (one more
        // than the segments: the last is the end).
        std::vector<std::vector<std::uint32_t, MappedAllocator<std::uint32_t>>> records;
        std::vector<std::vector<size_t>> starts;
    };
    std::vector<Part> parts;
    // The workers the batches are made on.
    SegmentWorkers workers;
    // With several workers a full batch is made in the background while the
    // log reading goes on: the flush thread, the batch it makes (swapped
    // out of staged), and the record that keeps its error until the reading
    // takes it over. One batch at a time, in the order they filled.
    std::thread flusher;
    EntryBatch flushing;
    std::unique_ptr<GlobalsStruct> flushRecord;

    AccountingState() = default;
    AccountingState(const AccountingState&) = delete;
    AccountingState& operator=(const AccountingState&) = delete;
    // Entries still handed over belong to a run that never wrote them; a
    // flush still running finishes before its segments can go.
    ~AccountingState() {
        if (handoff) handoff->Abandon();
        if (flusher.joinable()) flusher.join();
        if (flushRecord) flushRecord->dbInfo = nullptr;
        if (handoffRecord) {
            for (SuperItems* walker : handoffRecord->superItemWalkers) delete walker;
            handoffRecord->superItemWalkers.clear();
            handoffRecord->dbInfo = nullptr;
        }
    }
    // The latest minute converted: its text (the first 17 characters of a
    // date-time value) and its time.
    bool minuteKnown = false;
    char minuteText[17] = {};
    long minuteTime = 0;
};

namespace {

// Additions a batch of entries makes at most before they are made; an entry
// that makes more on its own is made at once.
const size_t kStagedAdditions = 1u << 20;

std::ostream* Trace(GlobalsStruct& gs, ConfigStruct& cs, long above) {
    bool wanted = cs.verbose > above || (gs.master && gs.master->config && gs.master->config->verbose > above);
    return wanted ? OutputStreamWithVerbose(gs, cs, above) : nullptr;
}

// The deepest date-time level a field keeps, as the length of a full value's
// prefix that decides its chain: day and coarser levels read "dd/Mon/yyyy",
// the hour "dd/Mon/yyyy hh", the minute "dd/Mon/yyyy hh:mm", the second all.
size_t DatePrefixFor(const DatabaseFieldInfo& info) {
    long bottom = info.lowestUnsuppressedLevel == 0 ? 2147483647 : info.lowestUnsuppressedLevel;
    if (info.alwaysIncludeLeaves || bottom >= 6) return kDateTimeLength;
    if (bottom >= 5) return 17;
    if (bottom >= 4) return 14;
    return 11;
}

// A complete date-time value: 20 characters, no part left out.
bool FullDateTime(const char* value, size_t length) {
    return length == kDateTimeLength && memchr(value, '_', length) == nullptr;
}

AccountingState* StateFor_E(GlobalsStruct& gs, ConfigStruct& cs) {
    DatabaseInfo* db = gs.dbInfo;
    AccountingState* state = gs.hitAccounting.get();
    if (state && state->db == db && state->groups == db->xrefGroups && state->groupCount == db->numXrefGroups &&
        state->fieldCount == db->numDatabaseFields)
        return state;
    auto fresh = std::make_shared<AccountingState>();
    fresh->db = db;
    fresh->groups = db->xrefGroups;
    fresh->groupCount = db->numXrefGroups;
    fresh->fieldCount = db->numDatabaseFields;
    fresh->fields.resize(static_cast<size_t>(fresh->fieldCount));
    for (long g = 0; g < fresh->groupCount; g++) {
        const XrefGroup* group = db->xrefGroups[g];
        fresh->keys.emplace_back(new DBId(group->count));
        for (unsigned long i = 0; i < group->count; i++) {
            long f = group->fields[i];
            if (f < 0 || f >= fresh->fieldCount) {
                QV_INTERNAL_ERROR(gs, cs);
                return nullptr;
            }
            fresh->fields[static_cast<size_t>(f)].walked = true;
        }
    }
    for (long f = 0; f < fresh->fieldCount; f++) {
        FieldState& field = fresh->fields[static_cast<size_t>(f)];
        const DatabaseFieldInfo* info = db->databaseFields ? db->databaseFields[f] : nullptr;
        if (!info) {
            QV_INTERNAL_ERROR(gs, cs);
            return nullptr;
        }
        field.leavesOnly = info->leavesOnly;
        if (!field.walked) continue;
        LogFieldInfo* logField = GetLogFieldInfoFromDBFieldNum_E(gs, cs, f);
        if (gs.errorFlag) return nullptr;
        long type = logField ? logField->GetLogFieldType_E() : 0;
        if (gs.errorFlag) return nullptr;
        if (type == kTypeDateTime) field.datePrefix = DatePrefixFor(*info);
    }
    // Where each group finds its fields' chains in a staged entry.
    std::vector<size_t> place(static_cast<size_t>(fresh->fieldCount), 0);
    for (long f = 0; f < fresh->fieldCount; f++)
        if (fresh->fields[static_cast<size_t>(f)].walked) place[static_cast<size_t>(f)] = fresh->walkedCount++;
    fresh->groupChains.resize(static_cast<size_t>(fresh->groupCount));
    for (long g = 0; g < fresh->groupCount; g++) {
        const XrefGroup* group = db->xrefGroups[g];
        for (unsigned long i = 0; i < group->count; i++)
            fresh->groupChains[static_cast<size_t>(g)].push_back(place[static_cast<size_t>(group->fields[i])]);
    }
    gs.hitAccounting = fresh;
    return fresh.get();
}

// Whether the field's chain, worked out for its previous value, holds for value.
bool ChainHolds(const FieldState& field, const char* value, size_t length) {
    if (!field.known) return false;
    if (field.datePrefix == 0)
        return field.value.size() == length + 1 && memcmp(field.value.data(), value, length) == 0;
    return field.value.size() == length + 1 && FullDateTime(value, length) &&
           FullDateTime(field.value.data(), length) && memcmp(field.value.data(), value, field.datePrefix) == 0;
}

// Walks the field's value and keeps the item numbers of its kept levels
// (numbering new items and linking them to their parents on the way).
bool WalkField_E(GlobalsStruct& gs, ConfigStruct& cs, long f, FieldState& field, const char* value, size_t length) {
    field.known = false;
    SuperItems* walker = SetSuperItems_E(gs, cs, f, value, true, true);
    if (gs.errorFlag || !walker) {
        if (!gs.errorFlag) QV_INTERNAL_ERROR(gs, cs);
        return false;
    }
    walker->Reset();
    field.chain.clear();
    for (;;) {
        long number = walker->GetCurrentSuperItem_E();
        if (gs.errorFlag) return false;
        if (number == -1) break;
        field.chain.push_back(static_cast<unsigned long>(number));
        walker->NextSuperItem_E(field.leavesOnly);
        if (gs.errorFlag) return false;
    }
    field.value.assign(value, value + length + 1);
    field.known = true;
    return true;
}

// The entry's bytes: the size field read as an unsigned decimal number; a
// value with any other character, or too large for 64 bits, counts as 0.
std::uint64_t SizeOf(const char* text) {
    std::uint64_t value = 0;
    for (const char* p = text; *p; p++) {
        if (!IsDigit(*p)) return 0;
        unsigned digit = static_cast<unsigned>(*p - '0');
        if (value > (UINT64_MAX - digit) / 10) return 0;
        value = value * 10 + digit;
    }
    return value;
}

// The time of the entry's date/time value; known false for a value that
// stands for no time ("{...}").
long EntryTime(AccountingState& state, const char* value, bool& known) {
    known = value[0] != '{';
    if (!known) return 0;
    size_t length = strlen(value);
    long second;
    const char* secondText = value + 18;
    if (length == kDateTimeLength && value[17] == ':' && TakeDigits(secondText, 2, second)) {
        if (state.minuteKnown && memcmp(state.minuteText, value, 17) == 0) return state.minuteTime + second;
        long minute;
        if (MinuteTimeOfItem(value, minute)) {
            memcpy(state.minuteText, value, 17);
            state.minuteTime = minute;
            state.minuteKnown = true;
            return minute + second;
        }
    }
    return static_cast<long>(DateTimeItemToTime(value));
}

void TraceCombination_E(GlobalsStruct& gs, ConfigStruct& cs, std::ostream& out, const XrefGroup& group,
                        const DBId& key) {
    out << ProcessDocPage_E(gs, cs, "{MSG_ADDING_HIT_ON}") << " ((";
    for (unsigned long i = 0; i < group.count; i++) {
        const char* text = GetItemFromNum_E(gs, cs, group.fields[i], key.items[i]);
        if (gs.errorFlag) return;
        if (i > 0) out << ", ";
        out << text << " (" << key.items[i] << ")";
    }
    out << "))\n";
}

// A field's chain of kept levels, as item numbers.
template <class Item>
struct Chain {
    const Item* items = nullptr;
    size_t length = 0;
};

// Calls fn() for every combination of count chains (none empty, count at
// most kMaxXrefGroupFields), key[i] standing on an item of chain i, the first
// chain changing fastest; stops early when fn returns false.
template <class Item, class Fn>
void ForEachCombination(const Chain<Item>* chains, size_t count, Item* key, Fn fn) {
    size_t position[kMaxXrefGroupFields] = {};
    for (size_t i = 0; i < count; i++) key[i] = chains[i].items[0];
    for (;;) {
        if (!fn()) return;
        size_t i = 0;
        for (; i < count; i++) {
            if (++position[i] < chains[i].length) {
                key[i] = chains[i].items[position[i]];
                break;
            }
            position[i] = 0;
            key[i] = chains[i].items[0];
        }
        if (i == count) return;
    }
}

// The segment of group g that holds key; -1 (an internal error) when the
// group has no such segment.
long SegmentFor_E(GlobalsStruct& gs, ConfigStruct& cs, AccountingState& state, long g, const DBId& key) {
    unsigned long s = GetDBNumFromID(gs, cs, key);
    if (static_cast<long>(s) >= state.db->segmentsPerGroup || !state.db->segments[g][s]) {
        QV_INTERNAL_ERROR(gs, cs);
        return -1;
    }
    return static_cast<long>(s);
}

// Calls fn(g, chains, count, bytes) for every group of every entry first ..
// last-1 of the batch, in order, whose count chains all hold an item.
template <class Fn>
void ForEachGroup(const AccountingState& state, const AccountingState::EntryBatch& batch, size_t first, size_t last,
                  Fn fn) {
    std::vector<Chain<std::uint32_t>> chains(state.walkedCount);
    Chain<std::uint32_t> groupChains[kMaxXrefGroupFields];
    for (size_t e = first; e < last; e++) {
        const std::uint32_t* word = batch.words.data() + batch.starts[e];
        double bytes;
        memcpy(&bytes, word, sizeof bytes);
        word += kRecordHead;
        for (Chain<std::uint32_t>& chain : chains) {
            chain.length = *word++;
            chain.items = word;
            word += chain.length;
        }
        for (long g = 0; g < state.groupCount; g++) {
            const std::vector<size_t>& places = state.groupChains[static_cast<size_t>(g)];
            const size_t count = places.size();
            bool empty = false;
            for (size_t i = 0; i < count; i++) {
                groupChains[i] = chains[places[i]];
                empty |= groupChains[i].length == 0;
            }
            if (!empty) fn(g, groupChains, count, bytes);
        }
    }
}

// The combinations of N chains (none empty) as nested loops, the first
// chain innermost, so that a key's items are set where they change.
template <size_t N>
struct NestedCombinations {
    template <class Fn>
    static void Each(const Chain<std::uint32_t>* chains, std::uint32_t* key, Fn& fn) {
        const Chain<std::uint32_t>& chain = chains[N - 1];
        for (size_t i = 0; i < chain.length; i++) {
            key[N - 1] = chain.items[i];
            NestedCombinations<N - 1>::Each(chains, key, fn);
        }
    }
};
template <>
struct NestedCombinations<0> {
    template <class Fn>
    static void Each(const Chain<std::uint32_t>*, std::uint32_t*, Fn& fn) {
        fn();
    }
};

// Calls fn(fields, key) for every combination of count chains (none empty),
// key standing on it, in the order of ForEachCombination. fields is count: a
// constant for groups of up to four fields, so that the work on each key
// knows its length. A key of constant length can live in registers: read
// back from memory, a key just stored an item at a time would be read in one
// wide load that waits for those stores.
template <class Fn>
void ForEachKey(const Chain<std::uint32_t>* chains, size_t count, Fn fn) {
    auto each = [&](auto fields) {
        std::uint32_t key[decltype(fields)::value];
        auto call = [&] { fn(fields, static_cast<const std::uint32_t*>(key)); };
        NestedCombinations<decltype(fields)::value>::Each(chains, key, call);
    };
    switch (count) {
        case 1: each(std::integral_constant<size_t, 1>()); return;
        case 2: each(std::integral_constant<size_t, 2>()); return;
        case 3: each(std::integral_constant<size_t, 3>()); return;
        case 4: each(std::integral_constant<size_t, 4>()); return;
        default: {
            std::uint32_t key[kMaxXrefGroupFields];
            ForEachCombination(chains, count, key, [&] {
                fn(count, static_cast<const std::uint32_t*>(key));
                return true;
            });
        }
    }
}

// Lays out the additions of part p of parts of the batch being made.
void LayOutPart(AccountingState& state, size_t p, size_t parts) {
    const AccountingState::EntryBatch& batch = state.flushing;
    const size_t entries = batch.starts.size();
    const size_t first = entries * p / parts, last = entries * (p + 1) / parts;
    AccountingState::Part& part = state.parts[p];
    const size_t groups = static_cast<size_t>(state.groupCount);
    const std::uint32_t segments = static_cast<std::uint32_t>(state.db->segmentsPerGroup);
    part.records.resize(groups);
    part.starts.resize(groups);
    for (size_t g = 0; g < groups; g++) part.starts[g].assign(segments + 1u, 0);
    // First the segment of each addition and how many each segment takes,
    // then each record straight to its place.
    if (part.segmentOf.size() < batch.additions) part.segmentOf.resize(batch.additions);
    std::uint32_t* segmentOf = part.segmentOf.data();
    const Remainder bySegments(segments);
    size_t a = 0;
    ForEachGroup(state, batch, first, last, [&](long g, const Chain<std::uint32_t>* chains, size_t count, double) {
        size_t* taken = part.starts[static_cast<size_t>(g)].data() + 1;
        ForEachKey(chains, count, [&](auto fields, const std::uint32_t* key) {
            const std::uint32_t s = bySegments.Of(SegmentHash(key, static_cast<unsigned long>(fields)));
            segmentOf[a++] = s;
            taken[s]++;
        });
    });
    std::vector<std::vector<size_t>> next(groups);
    for (size_t g = 0; g < groups; g++) {
        std::vector<size_t>& starts = part.starts[g];
        for (std::uint32_t s = 0; s < segments; s++) starts[s + 1] += starts[s];
        const size_t stride = state.groups[g]->count + kRecordHead;
        if (part.records[g].size() < starts[segments] * stride) part.records[g].resize(starts[segments] * stride);
        next[g].assign(starts.begin(), starts.end() - 1);
    }
    a = 0;
    ForEachGroup(state, batch, first, last, [&](long g, const Chain<std::uint32_t>* chains, size_t count, double bytes) {
        std::uint32_t* records = part.records[static_cast<size_t>(g)].data();
        size_t* place = next[static_cast<size_t>(g)].data();
        std::uint32_t head[kRecordHead];
        memcpy(head, &bytes, sizeof bytes);
        ForEachKey(chains, count, [&](auto fields, const std::uint32_t* key) {
            const size_t length = fields;
            std::uint32_t* record = records + place[segmentOf[a++]]++ * (length + kRecordHead);
            // Each segment's records are a stream of their own, too many
            // streams for the hardware to fetch ahead: the line two lines
            // past this record is fetched now, long before the stream gets
            // there.
            __builtin_prefetch(reinterpret_cast<const char*>(record) + 128, 1);
            memcpy(record, head, sizeof head);
            memcpy(record + kRecordHead, key, length * sizeof(std::uint32_t));
        });
    });
}

// Makes the additions of the batch being made (state.flushing), a segment
// at a time, with gs as the run's record.
void MakeAdditions_E(GlobalsStruct& gs, ConfigStruct& cs, AccountingState& state) {
    const size_t entries = state.flushing.starts.size();
    if (entries == 0) return;
    const long segments = state.db->segmentsPerGroup;
    if (segments != state.db->num_database_segments || segments < 1) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    size_t parts = DatabaseWorkerCount();
    if (parts > entries) parts = entries;
    if (state.parts.size() < parts) state.parts.resize(parts);
    state.workers.Run_E(gs, cs, parts, [&](GlobalsStruct&, size_t p) { LayOutPart(state, p, parts); });
    if (gs.errorFlag) return;
    // Each segment that takes any addition is one task.
    std::vector<std::pair<long, long>> taken;
    for (long g = 0; g < state.groupCount; g++) {
        for (long s = 0; s < segments; s++) {
            bool any = false;
            for (size_t p = 0; p < parts && !any; p++) {
                const std::vector<size_t>& starts = state.parts[p].starts[static_cast<size_t>(g)];
                any = starts[static_cast<size_t>(s) + 1] > starts[static_cast<size_t>(s)];
            }
            if (!any) continue;
            if (!state.db->segments[g][s]) {
                QV_INTERNAL_ERROR(gs, cs);
                return;
            }
            taken.emplace_back(g, s);
        }
    }
    state.workers.Run_E(gs, cs, taken.size(), [&](GlobalsStruct& worker, size_t t) {
        const long g = taken[t].first, s = taken[t].second;
        const unsigned long count = state.groups[g]->count;
        const size_t stride = count + kRecordHead;
        Segment* segment = SegmentAt(*state.db, g, s);
        for (size_t p = 0; p < parts && !worker.errorFlag; p++) {
            const std::vector<size_t>& starts = state.parts[p].starts[static_cast<size_t>(g)];
            const size_t begin = starts[static_cast<size_t>(s)], end = starts[static_cast<size_t>(s) + 1];
            segment->AddBufferedRecords_E(worker, cs, state.parts[p].records[static_cast<size_t>(g)].data() + begin * stride,
                                          end - begin, stride);
        }
    });
}

// Waits for the batch being made in the background, if any; its error becomes
// the run's (unless the run already has one).
void SettleFlush_E(GlobalsStruct& gs, ConfigStruct& cs, AccountingState& state) {
    if (!state.flusher.joinable()) return;
    state.flusher.join();
    ThawSums(state.db);
    // The record may outlive the run's database record.
    state.flushRecord->dbInfo = nullptr;
    TakeOverWorkerError(gs, cs, *state.flushRecord);
}

// Whether full batches are made in the background.
bool FlushesInBackground(GlobalsStruct& gs, ConfigStruct& cs) {
    return DatabaseWorkerCount() > 1 && !dbtable::TraceStream(gs, cs, 1);
}

// Makes the staged entries' additions. With several workers the batch goes
// to the background (after the batch before it is done) and the staging
// takes an empty one; otherwise it is made here.
void FlushEntries_E(GlobalsStruct& gs, ConfigStruct& cs, AccountingState& state) {
    if (state.staged.starts.empty()) return;
    SettleFlush_E(gs, cs, state);
    if (gs.errorFlag) return;
    // The segments steer their buffers by the sums as they stand now, so
    // that how the work is shared out changes nothing.
    FreezeSums(state.db);
    std::swap(state.staged, state.flushing);
    state.staged.Clear();
    if (FlushesInBackground(gs, cs)) {
        PrepareWorkerRecord(state.flushRecord, gs, cs);
        GlobalsStruct& record = *state.flushRecord;
        try {
            state.flusher = std::thread([&state, &cs, &record] { MakeAdditions_E(record, cs, state); });
            return;
        } catch (const std::system_error&) {
            // No thread to be had: the batch is made here.
            record.dbInfo = nullptr;
        }
    }
    MakeAdditions_E(gs, cs, state);
    ThawSums(state.db);
}

// Makes every staged addition; the workers then stop, so that none is left
// idle once the run's additions are made.
void FlushAll_E(GlobalsStruct& gs, ConfigStruct& cs, AccountingState& state) {
    FlushEntries_E(gs, cs, state);
    SettleFlush_E(gs, cs, state);
    state.workers.Stop();
    // The batches' memory goes back for the merges that follow.
    state.parts = std::vector<AccountingState::Part>();
    state.staged = AccountingState::EntryBatch();
    state.flushing = AccountingState::EntryBatch();
}

// Stages the entry's additions (bytes on every combination of every group's
// chains) unless it makes more than a batch holds or an item is beyond what
// a record holds: false then, and it is to be made at once. Makes the batch
// first when the entry does not fit in it.
bool StageEntry_E(GlobalsStruct& gs, ConfigStruct& cs, AccountingState& state, double bytes) {
    std::vector<size_t>& lengths = state.walkedLengths;
    lengths.clear();
    for (const FieldState& field : state.fields)
        if (field.walked) lengths.push_back(field.chain.size());
    size_t additions = 0;
    for (const std::vector<size_t>& places : state.groupChains) {
        size_t product = 1;
        for (size_t place : places) {
            const size_t length = lengths[place];
            product = length == 0 ? 0 : (product > kStagedAdditions / length ? kStagedAdditions + 1 : product * length);
        }
        additions += product;
        if (additions > kStagedAdditions) return false;
    }
    for (const FieldState& field : state.fields)
        for (unsigned long item : field.chain)
            if (item > 0xFFFFFFFFul) return false;
    if (state.staged.additions + additions > kStagedAdditions) {
        FlushEntries_E(gs, cs, state);
        if (gs.errorFlag) return true;
    }
    AccountingState::EntryBatch& batch = state.staged;
    batch.starts.push_back(batch.words.size());
    std::uint32_t head[kRecordHead];
    memcpy(head, &bytes, sizeof bytes);
    batch.words.insert(batch.words.end(), head, head + kRecordHead);
    for (const FieldState& field : state.fields) {
        if (!field.walked) continue;
        batch.words.push_back(static_cast<std::uint32_t>(field.chain.size()));
        for (unsigned long item : field.chain) batch.words.push_back(static_cast<std::uint32_t>(item));
    }
    batch.additions += additions;
    return true;
}

// Counts one hit and bytes on every combination of the group's chains at
// once (tracing each when asked).
void AccountGroup_E(GlobalsStruct& gs, ConfigStruct& cs, AccountingState& state, long g, bool adding, double bytes) {
    const XrefGroup& group = *state.groups[g];
    DBId& key = *state.keys[static_cast<size_t>(g)];
    const unsigned long count = group.count;
    Chain<unsigned long> chains[kMaxXrefGroupFields];
    for (unsigned long i = 0; i < count; i++) {
        const std::vector<unsigned long>& chain = state.fields[static_cast<size_t>(group.fields[i])].chain;
        // A field whose walk kept no level (none can: the root is always
        // kept) would leave nothing to count.
        if (chain.empty()) return;
        chains[i] = {chain.data(), chain.size()};
    }
    const bool add = adding && (cs.count_hits || cs.count_bandwidth);
    std::ostream* trace = Trace(gs, cs, 5);
    if (!add && !trace) return;
    ForEachCombination(chains, count, key.items, [&] {
        if (trace) {
            TraceCombination_E(gs, cs, *trace, group, key);
            if (gs.errorFlag) return false;
        }
        if (add) {
            const long s = SegmentFor_E(gs, cs, state, g, key);
            if (s < 0) return false;
            SegmentAt(*state.db, g, s)->AddBufferedHit_E(gs, cs, key, 1.0, bytes);
            if (gs.errorFlag) return false;
        }
        return true;
    });
}

// Numbers the entry's items (the chains of the walked fields; valueOf(f)
// gives field f's value) and makes its additions, staged when stage says
// so: the part of accounting an entry that needs nothing of it but its
// values and bytes.
template <class ValueOf>
void AccountEntry_E(GlobalsStruct& gs, ConfigStruct& cs, AccountingState& state, ValueOf valueOf, double bytes,
                    bool adding, bool stage) {
    for (long f = 0; f < state.fieldCount; f++) {
        const char* value = valueOf(f);
        if (gs.errorFlag) return;
        FieldState& field = state.fields[static_cast<size_t>(f)];
        if (!field.walked) {
            // No group counts it: its walker only takes the value.
            SetSuperItems_E(gs, cs, f, value, true, true);
            if (gs.errorFlag) return;
            continue;
        }
        size_t length = strlen(value);
        if (ChainHolds(field, value, length)) continue;
        if (!WalkField_E(gs, cs, f, field, value, length)) return;
    }
    if (stage && (StageEntry_E(gs, cs, state, bytes) || gs.errorFlag)) return;
    // Made where they come, after those staged before.
    FlushEntries_E(gs, cs, state);
    if (gs.errorFlag) return;
    SettleFlush_E(gs, cs, state);
    if (gs.errorFlag) return;
    for (long g = 0; g < state.groupCount; g++) {
        AccountGroup_E(gs, cs, state, g, adding, bytes);
        if (gs.errorFlag) return;
    }
}

// Waits until every entry handed over is numbered and staged; gs takes over
// the error met on the way.
void FinishHandoff_E(GlobalsStruct& gs, ConfigStruct& cs, AccountingState& state) {
    if (!state.handoff || !state.handoff->Running()) return;
    state.handoff->Finish();
    TakeOverWorkerError(gs, cs, *state.handoffRecord);
}

// Whether staged entries are handed over to be numbered (starting the
// thread that takes them when needed): with several workers, unless the
// run traces its database work.
bool HandsOver_E(GlobalsStruct& gs, ConfigStruct& cs, AccountingState& state) {
    if (state.handoff && state.handoff->Running()) return true;
    if (!FlushesInBackground(gs, cs)) return false;
    if (!state.handoff) {
        // What the numbering reads of the fields is worked out here, once,
        // so that the other thread only reads it.
        for (long f = 0; f < state.fieldCount; f++) {
            LogFieldInfo* logField = GetLogFieldInfoFromDBFieldNum_E(gs, cs, f);
            if (gs.errorFlag) return false;
            if (logField) logField->GetLogFieldType_E();
            if (gs.errorFlag) return false;
        }
        const size_t fields = static_cast<size_t>(state.fieldCount);
        state.handoff.reset(new EntryHandoff([&state, &cs, fields](const EntryHandoff::Batch& batch) {
            GlobalsStruct& record = *state.handoffRecord;
            std::lock_guard<std::mutex> hold(state.db->accountingLock);
            std::vector<const char*> values(fields);
            for (size_t e = 0; e < batch.Entries(); e++) {
                batch.Values(e, fields, values.data());
                auto valueOf = [&](long f) { return values[static_cast<size_t>(f)]; };
                AccountEntry_E(record, cs, state, valueOf, batch.Bytes(e), true, true);
                if (record.errorFlag) return false;
            }
            return true;
        }));
    }
    PrepareWorkerRecord(state.handoffRecord, gs, cs);
    GlobalsStruct& record = *state.handoffRecord;
    memcpy(record.specialDatabaseFieldNumbers, gs.specialDatabaseFieldNumbers, sizeof gs.specialDatabaseFieldNumbers);
    return state.handoff->Start();
}

}  // namespace

void FlushMarkedHits_E(GlobalsStruct& gs, ConfigStruct& cs) {
    AccountingState* state = gs.hitAccounting.get();
    DatabaseInfo* db = gs.dbInfo;
    // Additions staged for another record (or for segments since deleted)
    // belong to a run that never wrote them: they go with it.
    if (!state || !db || state->db != db || !db->segments || state->groups != db->xrefGroups ||
        db->segmentGroups < state->groupCount)
        return;
    FinishHandoff_E(gs, cs, *state);
    if (gs.errorFlag) return;
    FlushAll_E(gs, cs, *state);
}

void SettleMarkedHits_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (AccountingState* state = gs.hitAccounting.get()) {
        FinishHandoff_E(gs, cs, *state);
        SettleFlush_E(gs, cs, *state);
        state->workers.Stop();
    }
}

void InitializeDatabase_E(GlobalsStruct& gs, ConfigStruct& cs) {
    DatabaseInfo* db = gs.dbInfo;
    if (!db) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    InitItemNums_E(gs, cs);
    if (gs.errorFlag) return;
    InitSubitems_E(gs, cs);
    if (gs.errorFlag) return;
    // The format's preset fields, with the derived fields the database fields name.
    ApplyLogFileFormat_E(gs, cs);
    if (gs.errorFlag) return;
    // Before the roots are numbered, so that numbering does not initialise again.
    db->initialized = true;
    NumberRootItems_E(gs, cs);
}

void CreateAllDatabases_E(GlobalsStruct& gs, ConfigStruct& cs) {
    DatabaseInfo* db = gs.dbInfo;
    if (!db) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    // A new read of the log starts here: what the last entries left behind
    // is worked out again (after their additions are made).
    FlushMarkedHits_E(gs, cs);
    if (gs.errorFlag) return;
    gs.hitAccounting.reset();
    if (db->segments) return;
    // Without database fields nothing can be counted or named (a scan of a
    // log with no fields, for example): no segments.
    if (db->numDatabaseFields <= 0) return;
    long groups = db->numXrefGroups;
    long perGroup = db->num_database_segments;
    if (groups < 0 || perGroup < 1) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    // Group 0's folder; a record that was never connected keeps its
    // segments in its database directory all the same.
    sstring folder = db->hitsDirectory;
    if (folder.length() == 0) {
        sstring name = GetFieldNameFromDBFieldNum_E(gs, cs, 0);
        if (gs.errorFlag) return;
        folder = sstring(db->databaseDirectory ? db->databaseDirectory : "") + "hits_by_" + MakeSafeFilename(name);
    }
    Database*** all = new (std::nothrow) Database**[groups > 0 ? groups : 1]();
    if (!all) {
        FailWith(gs, cs, "{ERROR_OUT_OF_MEMORY2}",
                 {dbtable::Num(sizeof(Database**) * groups), "creating database groups"});
        return;
    }
    db->segments = all;
    db->segmentGroups = groups;
    db->segmentsPerGroup = perGroup;
    for (long g = 0; g < groups; g++) {
        all[g] = new (std::nothrow) Database*[perGroup]();
        if (!all[g]) {
            FailWith(gs, cs, "{ERROR_OUT_OF_MEMORY2}",
                     {dbtable::Num(sizeof(Database*) * perGroup), "creating database segments"});
            return;
        }
        unsigned long fields = db->xrefGroups[g]->count;
        if (fields > kMaxXrefGroupFields) {
            QV_INTERNAL_ERROR(gs, cs);
            return;
        }
        std::string groupFolder = folder.c_str();
        if (g > 0) groupFolder += "_grp_" + std::to_string(g);
        for (long s = 0; s < perGroup; s++) {
            std::string path = groupFolder + "/db" + std::to_string(s);
            all[g][s] = new Segment(gs, cs, s, static_cast<unsigned char>(fields), path.c_str());
            if (gs.errorFlag) return;
        }
    }
}

void MarkHits_E(GlobalsStruct& gs, ConfigStruct& cs, LogEntry& entry, bool adding) {
    DatabaseInfo* db = gs.dbInfo;
    if (!cs.show_stats || !db) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    if (!db->initialized) {
        InitializeDatabase_E(gs, cs);
        if (gs.errorFlag) return;
    }
    if (db->numDatabaseFields <= 0) return;
    if (!db->segments) {
        CreateAllDatabases_E(gs, cs);
        if (gs.errorFlag) return;
    }
    if (db->numXrefGroups > 0 && (!db->xrefGroups || db->segmentGroups < db->numXrefGroups)) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    AccountingState* state = StateFor_E(gs, cs);
    if (!state) return;

    long fieldCount = state->fieldCount;
    if (std::ostream* out = Trace(gs, cs, 4)) {
        *out << ProcessDocPage_E(gs, cs, "{MSG_MARKING_HITS}");
        for (long f = 0; f < fieldCount; f++) {
            const char* value = entry.GetFieldByDBFieldNum_E(f);
            if (gs.errorFlag) return;
            *out << value << ", ";
        }
        *out << "\n";
    }

    double bytes = 0;
    if (cs.count_bandwidth) {
        long sizeField = gs.specialLogFieldNumbers[kSpecialLogSize];
        if (sizeField < 0) {
            FailWith(gs, cs, "{ERROR_NO_SIZE_FIELD}");
            return;
        }
        const char* size = entry.GetFieldByLogFieldNum_E(sizeField);
        if (gs.errorFlag) return;
        bytes = static_cast<double>(SizeOf(size));
    }

    long dateField = gs.specialLogFieldNumbers[kSpecialLogDateTime];
    if (dateField >= 0) {
        const char* value = entry.GetFieldByLogFieldNum_E(dateField);
        if (gs.errorFlag) return;
        bool known = false;
        long time = EntryTime(*state, value, known);
        if (known && time > db->latestEntryTimeValue) db->latestEntryTimeValue = time;
    }

    // Additions are staged unless each one is traced where it is made, or
    // the record subtracts.
    const bool add = adding && (cs.count_hits || cs.count_bandwidth);
    const bool stage = add && !Trace(gs, cs, 5) && !Trace(gs, cs, 3) && !db->subtractMode;
    if (stage && HandsOver_E(gs, cs, *state)) {
        for (long f = 0; f < fieldCount; f++) {
            const char* value = entry.GetFieldByDBFieldNum_E(f);
            if (gs.errorFlag) return;
            state->handoff->AddValue(value);
        }
        if (!state->handoff->EndEntry(bytes)) FinishHandoff_E(gs, cs, *state);
        return;
    }
    if (gs.errorFlag) return;
    // The entries handed over come first.
    FinishHandoff_E(gs, cs, *state);
    if (gs.errorFlag) return;
    auto valueOf = [&](long f) { return entry.GetFieldByDBFieldNum_E(f); };
    AccountEntry_E(gs, cs, *state, valueOf, bytes, adding, stage);
}
