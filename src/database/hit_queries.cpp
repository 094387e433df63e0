#include "database/hit_queries.h"

#include <atomic>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "config/field_descriptions.h"
#include "database/compute_subs.h"
#include "database/hit_accounting.h"
#include "database/itemnums.h"
#include "database/read_cache.h"
#include "database/segment.h"
#include "database/segment_workers.h"
#include "database/xref_group.h"
#include "foundation/config_struct.h"
#include "foundation/connection.h"
#include "foundation/database_info.h"
#include "foundation/errors.h"
#include "foundation/globals_struct.h"
#include "foundation/language_module.h"
#include "foundation/markup.h"
#include "foundation/number_format.h"

namespace {

// An item number that no list may hold: -1 in the width of item numbers.
bool IsNoItem(unsigned long item) {
    return item == static_cast<unsigned long>(-1) || item == 0xFFFFFFFFul;
}

// The item text for a trace line; "" for a number the field does not have.
const char* TraceItemText_E(GlobalsStruct& gs, ConfigStruct& cs, long field, unsigned long item) {
    if (item < 1 || item > NumItems(gs, field)) return "";
    return GetItemFromNum_E(gs, cs, field, item);
}

bool LeavesOnly(GlobalsStruct& gs, long field) {
    DatabaseInfo* info = gs.dbInfo;
    if (!info || !info->databaseFields || field < 0 || field >= info->numDatabaseFields) return false;
    DatabaseFieldInfo* f = info->databaseFields[field];
    return f && f->leavesOnly;
}

// The group's number of fields and its field i.
unsigned long GroupFieldCount(const XrefGroup& group) { return group.count; }
long GroupField(const XrefGroup& group, unsigned long i) { return group.fields[i]; }

}  // namespace

HitsInfo GetHitsWithGroup_E(GlobalsStruct& gs, ConfigStruct& cs, unsigned long group, const DBId& key) {
    HitsInfo result;
    DatabaseInfo* info = gs.dbInfo;
    if (!info || !info->segments || group >= static_cast<unsigned long>(info->segmentGroups) ||
        info->segmentsPerGroup <= 0) {
        QV_INTERNAL_ERROR(gs, cs);
        return result;
    }
    bool useCache = ReadCacheOn(*info);
    if (useCache && (LookUpReadCache_E(gs, cs, group, key, result) || gs.errorFlag)) return result;
    unsigned long number = GetDBNumFromID(gs, cs, key);
    if (gs.errorFlag) return result;
    if (number >= static_cast<unsigned long>(info->segmentsPerGroup) || !info->segments[group] ||
        !info->segments[group][number]) {
        QV_INTERNAL_ERROR(gs, cs);
        return result;
    }
    result = info->segments[group][number]->GetHits_E(gs, cs, key);
    if (gs.errorFlag) return HitsInfo();
    // Misses are remembered too, as (0, 0) entries.
    if (useCache) RememberInReadCache_E(gs, cs, group, key, result);
    return result;
}

// ---- Leaves

void GetTrueLeavesBelow_E(GlobalsStruct& gs, ConfigStruct& cs, std::vector<unsigned long>& list, long field,
                          unsigned long item) {
    unsigned long children = NumTrueSubitems_E(gs, cs, field, item);
    if (gs.errorFlag) return;
    if (children == 0) {
        list.push_back(item);
        return;
    }
    // Depth first without recursion, so that no depth of tree can exhaust
    // the stack; a path longer than the field has items can only be a cycle.
    struct Frame {
        unsigned long item;
        unsigned long next;
    };
    std::vector<Frame> path;
    path.push_back({item, 0});
    unsigned long deepest = NumItems(gs, field) + 1;
    while (!path.empty()) {
        Frame& top = path.back();
        unsigned long count = NumTrueSubitems_E(gs, cs, field, top.item);
        if (gs.errorFlag) return;
        if (top.next >= count) {
            path.pop_back();
            continue;
        }
        const uint32_t* list_of_top = TrueSubitems_E(gs, cs, field, top.item);
        if (gs.errorFlag) return;
        if (!list_of_top) {
            path.pop_back();
            continue;
        }
        unsigned long child = list_of_top[top.next++];
        if (child == top.item || path.size() > deepest) {
            QV_INTERNAL_ERROR(gs, cs);
            return;
        }
        unsigned long below = NumTrueSubitems_E(gs, cs, field, child);
        if (gs.errorFlag) return;
        if (below == 0)
            list.push_back(child);
        else
            path.push_back({child, 0});
    }
}

void GetTrueDBLeavesBelow_E(GlobalsStruct& gs, ConfigStruct& cs, std::vector<unsigned long>& list, long field,
                            unsigned long item) {
    if (LeavesOnly(gs, field))
        GetTrueLeavesBelow_E(gs, cs, list, field, item);
    else
        list.push_back(item);
}

sstring LeafLink(GlobalsStruct& gs, ConfigStruct&, long field, const sstring& link) {
    if (field >= 0 && (field == gs.specialDatabaseFieldNumbers[kSpecialDbPage] ||
                       field == gs.specialDatabaseFieldNumbers[kSpecialDbDateTime] ||
                       field == gs.specialDatabaseFieldNumbers[kSpecialDbHost]))
        return sstring("");
    return link;
}

// ---- Queries

namespace {

// Makes the record's segments ready to read; false when there are none.
bool SegmentsReady_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (!cs.show_stats || !gs.dbInfo) {
        QV_INTERNAL_ERROR(gs, cs);
        return false;
    }
    DatabaseInfo& info = *gs.dbInfo;
    if (!info.initialized) {
        InitializeDatabase_E(gs, cs);
        if (gs.errorFlag) return false;
    }
    if (!info.segments) {
        CreateAllDatabases_E(gs, cs);
        if (gs.errorFlag) return false;
    }
    return info.segments && info.xrefGroups;
}

// The first group that holds every field the query limits; -1 when none does.
long ChooseGroup(const DatabaseInfo& info, const HitQuery& query) {
    long fields = info.numDatabaseFields;
    std::vector<unsigned char> marks(static_cast<size_t>(fields > 0 ? fields : 0), 0);
    long groups = info.numXrefGroups < info.segmentGroups ? info.numXrefGroups : info.segmentGroups;
    for (long g = 0; g < groups; g++) {
        const XrefGroup* group = info.xrefGroups[g];
        if (!group) continue;
        std::fill(marks.begin(), marks.end(), 0);
        for (unsigned long i = 0; i < GroupFieldCount(*group); i++) {
            long f = GroupField(*group, i);
            if (f >= 0 && f < fields) marks[static_cast<size_t>(f)] = 1;
        }
        bool holdsAll = true;
        for (long f = 0; f < fields && holdsAll; f++) {
            bool limited = f < static_cast<long>(query.size()) && query[static_cast<size_t>(f)].limited;
            if (limited && !marks[static_cast<size_t>(f)]) holdsAll = false;
        }
        if (holdsAll) return g;
    }
    return -1;
}

// Expands each field of the group but the fields skipped into the items that
// carry its counts (gs.itemLists, per field); false after an error or when a
// limit selects nothing.
bool ExpandGroupLimits_E(GlobalsStruct& gs, ConfigStruct& cs, const XrefGroup& group, const HitQuery& query,
                         long skipA = -1, long skipB = -1) {
    const DatabaseInfo& info = *gs.dbInfo;
    const long fields = info.numDatabaseFields;
    const unsigned long count = GroupFieldCount(group);
    if (gs.itemLists.size() < static_cast<size_t>(fields) + 1) gs.itemLists.resize(static_cast<size_t>(fields) + 1);
    for (unsigned long i = 0; i < count; i++) {
        long f = GroupField(group, i);
        if (f < 0 || f >= fields) {
            QV_INTERNAL_ERROR(gs, cs);
            return false;
        }
        std::vector<unsigned long>& list = gs.itemLists[static_cast<size_t>(f)];
        list.clear();
    }
    for (unsigned long i = 0; i < count; i++) {
        long f = GroupField(group, i);
        std::vector<unsigned long>& list = gs.itemLists[static_cast<size_t>(f)];
        // A field that appears twice in a group is expanded once.
        if (!list.empty() || f == skipA || f == skipB) continue;
        if (f >= static_cast<long>(query.size())) {
            list.push_back(info.rootItems ? info.rootItems[f] : 1);
            continue;
        }
        for (unsigned long item : query[static_cast<size_t>(f)].items) {
            GetTrueDBLeavesBelow_E(gs, cs, list, f, item);
            if (gs.errorFlag) return false;
        }
        // A limit that selects nothing has nothing to count.
        if (list.empty()) return false;
    }
    return true;
}

// Collects the entries of a group's segments as pairs of the items at two
// positions of the key.
class PairCollector : public EntryVisitor {
public:
    PairCollector(unsigned long a, unsigned long b, std::vector<PairHits>& pairs) : a(a), b(b), pairs(pairs) {}
    void Entry(const std::uint32_t* items, double hits, double bytes) override {
        PairHits pair;
        pair.a = items[a];
        pair.b = items[b];
        pair.counts.hits = hits;
        pair.counts.bytes = bytes;
        pairs.push_back(pair);
    }

private:
    unsigned long a, b;
    std::vector<PairHits>& pairs;
};

ItemMarks MarksOf(const std::vector<unsigned long>& items) {
    ItemMarks marks;
    for (unsigned long item : items) {
        if (item >= marks.size()) marks.resize(item + 1, 0);
        marks[item] = 1;
    }
    return marks;
}

}  // namespace

void PairHits_E(GlobalsStruct& gs, ConfigStruct& cs, const HitQuery& query, long a, const ItemMarks& marksA, long b,
                const ItemMarks& marksB, std::vector<PairHits>& pairs) {
    if (!gs.dbInfo) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    PIMutex lock = gs.dbInfo->lock;
    ObtainMutexLock(lock);
    [&] {
        if (!SegmentsReady_E(gs, cs)) return;
        DatabaseInfo& info = *gs.dbInfo;
        HitQuery limited = query;
        for (long f : {a, b}) {
            if (f < 0 || f >= info.numDatabaseFields) {
                QV_INTERNAL_ERROR(gs, cs);
                return;
            }
            if (limited.size() <= static_cast<size_t>(f)) limited.resize(static_cast<size_t>(f) + 1);
            limited[static_cast<size_t>(f)].limited = true;
        }
        long chosen = ChooseGroup(info, limited);
        if (chosen < 0) return;
        const XrefGroup& group = *info.xrefGroups[chosen];
        if (!ExpandGroupLimits_E(gs, cs, group, query, a, b)) return;
        const unsigned long count = GroupFieldCount(group);
        std::vector<ItemMarks> expanded(count);
        EntryFilter filter;
        unsigned long positionA = count, positionB = count;
        for (unsigned long i = 0; i < count; i++) {
            long f = GroupField(group, i);
            const ItemMarks* marks = &expanded[i];
            if (f == a) {
                marks = &marksA;
                positionA = i;
            } else if (f == b) {
                marks = &marksB;
                positionB = i;
            } else {
                expanded[i] = MarksOf(gs.itemLists[static_cast<size_t>(f)]);
            }
            filter.marks.push_back(marks->data());
            filter.sizes.push_back(marks->size());
        }
        if (positionA == count || positionB == count) {
            QV_INTERNAL_ERROR(gs, cs);
            return;
        }
        if (!info.segments[chosen]) {
            QV_INTERNAL_ERROR(gs, cs);
            return;
        }
        // Segments are independent: the database workers scan them at once,
        // each into its own list.
        const size_t segments = static_cast<size_t>(info.segmentsPerGroup);
        std::vector<std::vector<PairHits>> perSegment(segments);
        SegmentWorkers workers;
        workers.Run_E(
            gs, cs, segments,
            [&](GlobalsStruct& record, size_t s) {
                ConfigStruct& recordConfig = &record == &gs || !record.config ? cs : *record.config;
                Database* segment = info.segments[chosen][s];
                if (!segment) {
                    QV_INTERNAL_ERROR(record, recordConfig);
                    return;
                }
                PairCollector collector(positionA, positionB, perSegment[s]);
                segment->ScanEntries_E(record, recordConfig, filter, collector);
            },
            // The page is given up between segments once its client has gone.
            [&] { ClientGone_E(gs, cs); });
        if (gs.errorFlag) return;
        std::vector<PairHits> found;
        for (std::vector<PairHits>& part : perSegment) {
            found.insert(found.end(), part.begin(), part.end());
            std::vector<PairHits>().swap(part);
        }
        // A pair is in several entries when other fields select several items.
        std::sort(found.begin(), found.end(), [](const PairHits& x, const PairHits& y) {
            return x.a != y.a ? x.a < y.a : x.b < y.b;
        });
        for (size_t i = 0; i < found.size();) {
            PairHits sum = found[i];
            size_t k = i + 1;
            for (; k < found.size() && found[k].a == sum.a && found[k].b == sum.b; k++) {
                sum.counts.hits += found[k].counts.hits;
                sum.counts.bytes += found[k].counts.bytes;
            }
            if (sum.counts.hits != 0 || sum.counts.bytes != 0) pairs.push_back(sum);
            i = k;
        }
    }();
    ReleaseMutexLock(lock);
}

HitsInfo Hits2_E(GlobalsStruct& gs, ConfigStruct& cs, const HitQuery& query) {
    HitsInfo totals;
    if (!SegmentsReady_E(gs, cs)) return totals;
    DatabaseInfo& info = *gs.dbInfo;
    long chosen = ChooseGroup(info, query);
    if (chosen < 0) return totals;
    const XrefGroup& group = *info.xrefGroups[chosen];
    unsigned long count = GroupFieldCount(group);
    if (!ExpandGroupLimits_E(gs, cs, group, query)) return totals;

    std::vector<size_t> positions(count, 0);
    DBId key(count);
    for (;;) {
        for (unsigned long i = 0; i < count; i++) {
            unsigned long item = gs.itemLists[static_cast<size_t>(GroupField(group, i))][positions[i]];
            if (IsNoItem(item)) {
                QV_INTERNAL_ERROR(gs, cs);
                return totals;
            }
            key.items[i] = item;
        }
        if (std::ostream* out = OutputStreamWithVerbose(gs, cs, 4)) {
            *out << ProcessDocPage_E(gs, cs, "  {MSG_TALLYING_HITS_ON} ") << "[";
            for (unsigned long i = 0; i < count; i++) {
                if (i) *out << ", ";
                long f = GroupField(group, i);
                *out << TraceItemText_E(gs, cs, f, key.items[i]) << " (" << key.items[i] << ")";
            }
            *out << "]\n";
            if (gs.errorFlag) return totals;
        }
        HitsInfo one = GetHitsWithGroup_E(gs, cs, static_cast<unsigned long>(chosen), key);
        if (gs.errorFlag) return totals;
        totals.hits += one.hits;
        totals.bytes += one.bytes;
        if (std::ostream* out = OutputStreamWithVerbose(gs, cs, 6)) {
            SetLanguageModuleLocalVariable_E(gs, cs, "PARAM1", DoubleToString_E(gs, cs, one.hits));
            *out << ProcessDocPage_E(gs, cs, "{MSG_FOUND_HITS}") << "\n";
            if (gs.errorFlag) return totals;
        }
        // Odometer: the group's first field changes fastest.
        unsigned long i = 0;
        for (; i < count; i++) {
            const std::vector<unsigned long>& list = gs.itemLists[static_cast<size_t>(GroupField(group, i))];
            if (++positions[i] < list.size()) break;
            positions[i] = 0;
        }
        if (i == count) break;
    }
    return totals;
}

namespace {
std::atomic<unsigned long> hitQueriesMade{0};
}  // namespace

unsigned long HitQueriesMade() { return hitQueriesMade.load(std::memory_order_relaxed); }

HitsInfo Hits_E(GlobalsStruct& gs, ConfigStruct& cs, const HitQuery& query) {
    hitQueriesMade.fetch_add(1, std::memory_order_relaxed);
    if (!gs.dbInfo) {
        QV_INTERNAL_ERROR(gs, cs);
        return HitsInfo();
    }
    PIMutex lock = gs.dbInfo->lock;
    ObtainMutexLock(lock);
    HitsInfo result = Hits2_E(gs, cs, query);
    ReleaseMutexLock(lock);
    return result;
}
