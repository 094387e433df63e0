#include "database/hit_queries.h"

#include <atomic>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <set>
#include <unordered_map>
#include <unordered_set>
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

// A mark per item number of one field (item numbers past the end are unmarked).
using ItemMarks = std::vector<unsigned char>;

ItemMarks MarksOf(const std::vector<unsigned long>& items) {
    ItemMarks marks;
    for (unsigned long item : items) {
        if (item >= marks.size()) marks.resize(item + 1, 0);
        marks[item] = 1;
    }
    return marks;
}

// The marks of the items with a place.
ItemMarks MarksOf(const std::vector<std::uint32_t>& places) {
    ItemMarks marks(places.size(), 0);
    for (size_t item = 0; item < places.size(); item++) marks[item] = places[item] != 0;
    return marks;
}

// The pairs of the two fields' leaves found by probing the group, which
// keeps a sum at every level of both fields' trees, so a pair of nodes whose
// sums are (0, 0) has nothing below it. First the leaves of each field with
// the other field's limit are found by following the tree only below
// non-zero nodes, a node's children only until their sums make up its own.
// Then each leaf of the second field (a date/time leaf, in the tree's order:
// time order) looks for its leaves of the first (hosts) until its own sums
// are accounted for: the last two that matched (a visitor's hits come
// together), the next by item number above every one matched so far (a
// visitor first seen there), the others that matched recently, a few below
// that next one that have hits left (a visitor seen before), then down the
// first field's tree through the nodes whose hits are not all given to other
// leaves yet. The other fields take every combination of their expanded
// items. False when the probes would cost more than the budget (pairs is
// then incomplete, and a pass is cheaper) or after an error (a client gone).
//
// Items are numbered as they are first counted, so the hosts first seen in
// the second field's limit (a day's new visitors) hold a run of numbers,
// each of them with hits there; the guesses above, and the order in which a
// node's children are tried (those with an item near such a run first), rest
// on that. Every order finds the same pairs; these find them with fewer
// probes.
class PairDescent {
public:
    PairDescent(GlobalsStruct& gs, ConfigStruct& cs, const XrefGroup& group, unsigned long chosen, long a, long b,
                unsigned long budget)
        : gs(gs), cs(cs), group(group), chosen(chosen), a(a), b(b), budget(budget), key(GroupFieldCount(group)) {}

    // The pairs below startA and startB, grouped by the first field's leaf in
    // its tree's order and by the second's item within it.
    bool Run_E(unsigned long startA, unsigned long startB, std::vector<PairHits>& pairs) {
        const unsigned long count = GroupFieldCount(group);
        positionA = positionB = count;
        for (unsigned long i = 0; i < count; i++) {
            long f = GroupField(group, i);
            if (f == a)
                positionA = i;
            else if (f == b)
                positionB = i;
            else
                others.push_back(i);
        }
        if (positionA == count || positionB == count) {
            QV_INTERNAL_ERROR(gs, cs);
            return false;
        }
        // Each field's non-zero nodes with the other's limit: what is left of
        // each once pairs are found, and each one's parent.
        std::vector<Node> nodesA;
        if (!Nonzero_E(true, startA, startB, nodesA)) return false;
        if (nodesA.empty()) return true;
        std::vector<Node> nodesB;
        if (!Nonzero_E(false, startB, startA, nodesB)) return false;

        // The first field's leaves with hits left, by item number.
        std::set<std::pair<unsigned long, size_t>> unfinished;
        for (size_t place = 0; place < nodesA.size(); place++)
            if (nodesA[place].leaf) unfinished.insert({nodesA[place].item, place});
        unsigned long highestMatched = 0;
        std::vector<size_t> recent;  // places in nodesA, most recent first
        std::vector<size_t> stack;
        std::vector<unsigned char> tried(nodesA.size(), 0);
        std::vector<size_t> triedNow;
        for (const Node& leaf : nodesB) {
            if (!leaf.leaf) continue;
            HitsInfo left = leaf.left;
            auto found = [&](size_t place, const HitsInfo& counts) {
                Node& match = nodesA[place];
                PairHits pair;
                pair.a = match.item;
                pair.b = leaf.item;
                pair.counts = counts;
                pairs.push_back(pair);
                for (size_t p = place; p != kNone; p = nodesA[p].parent) {
                    nodesA[p].left.hits -= counts.hits;
                    nodesA[p].left.bytes -= counts.bytes;
                }
                if (Zero(match.left)) unfinished.erase({match.item, place});
                left.hits -= counts.hits;
                left.bytes -= counts.bytes;
                highestMatched = std::max(highestMatched, match.item);
                recent.erase(std::remove(recent.begin(), recent.end(), place), recent.end());
                recent.insert(recent.begin(), place);
                if (recent.size() > kRecent) recent.pop_back();
            };
            // Probes a leaf of the first field unless it was tried for this
            // leaf or has no hits left; hit tells whether it held some.
            auto tryLeaf = [&](size_t place, bool& hit) -> bool {
                hit = false;
                if (tried[place] || Zero(nodesA[place].left)) return true;
                tried[place] = 1;
                triedNow.push_back(place);
                HitsInfo counts;
                if (!Probe_E(nodesA[place].item, leaf.item, counts)) return false;
                hit = !Zero(counts);
                if (hit) found(place, counts);
                return true;
            };
            // Tries the leaves that matched last, the first `count` of them,
            // from the start again after each match.
            auto tryRecent = [&](size_t count) -> bool {
                bool hit = false;
                for (size_t r = 0; r < recent.size() && r < count && !Zero(left); r++) {
                    if (!tryLeaf(recent[r], hit)) return false;
                    if (hit) r = static_cast<size_t>(-1);
                }
                return true;
            };
            bool hit = false;
            if (!tryRecent(kMostRecent)) return false;
            while (!Zero(left)) {
                auto next = unfinished.upper_bound({highestMatched, kNone});
                if (next == unfinished.end()) break;
                if (!tryLeaf(next->second, hit)) return false;
                if (!hit) break;
            }
            if (!tryRecent(kRecent)) return false;
            unsigned long older = 0;
            for (auto at = unfinished.begin();
                 at != unfinished.end() && at->first <= highestMatched && older < kOlder && !Zero(left);) {
                const std::pair<unsigned long, size_t> here = *at++;
                if (tried[here.second]) continue;
                older++;
                // A match may take here out of the set: at already points past it.
                if (!tryLeaf(here.second, hit)) return false;
            }
            stack.clear();
            if (!Zero(left)) stack.push_back(0);
            while (!stack.empty() && !Zero(left)) {
                size_t place = stack.back();
                stack.pop_back();
                const Node& node = nodesA[place];
                if (Zero(node.left)) continue;
                if (node.leaf) {
                    if (!tryLeaf(place, hit)) return false;
                    continue;
                }
                if (place != 0) {
                    HitsInfo counts;
                    if (!Probe_E(node.item, leaf.item, counts)) return false;
                    if (Zero(counts)) continue;
                }
                // The children holding the most hits left are tried first:
                // they are the likeliest to hold this leaf's.
                const size_t from = stack.size();
                for (size_t child = node.lastChild; child != kNone; child = nodesA[child].previousSibling)
                    if (!Zero(nodesA[child].left)) stack.push_back(child);
                std::stable_sort(stack.begin() + static_cast<std::ptrdiff_t>(from), stack.end(),
                                 [&](size_t x, size_t y) { return nodesA[x].left.hits < nodesA[y].left.hits; });
            }
            for (size_t place : triedNow) tried[place] = 0;
            triedNow.clear();
        }
        OrderByTree(nodesA, pairs);
        return true;
    }

private:
    static constexpr size_t kNone = static_cast<size_t>(-1);
    static const unsigned long kProbesBetweenChecks = 4096;
    // How many leaves of the first field that matched last are tried, how
    // many of them before the next one above, and how many below the highest
    // matched before the tree.
    static const size_t kRecent = 32;
    static const size_t kMostRecent = 2;
    static const unsigned long kOlder = 32;
    // Items this close together are taken for a run given out together; a
    // child with an item this close to a run is tried first. A day's new
    // hosts hold a few hundred numbers, most of them next to each other.
    static const unsigned long kRunGap = 16;
    static const unsigned long kNearRun = 128;
    struct Node {
        unsigned long item = 0;
        size_t parent = kNone;
        size_t lastChild = kNone;
        size_t previousSibling = kNone;
        // Its place in its parent's child list.
        unsigned long childIndex = 0;
        bool leaf = false;
        HitsInfo left;
    };

    static bool Zero(const HitsInfo& counts) { return counts.hits == 0 && counts.bytes == 0; }

    // The non-zero nodes below root of field a (first) or b, with the other
    // field at other, parents before children: those of b in the tree's
    // order, those of a with a node's children near a run of found leaves
    // first, nearest first.
    bool Nonzero_E(bool first, unsigned long root, unsigned long other, std::vector<Node>& nodes) {
        const long field = first ? a : b;
        std::unordered_set<unsigned long> seen;
        struct Pending {
            unsigned long item;
            size_t parent;
            unsigned long childIndex;
        };
        std::vector<Pending> pending{{root, kNone, 0}};
        // Per node, its hits not yet found in its children: the hits of a
        // node are those of its children, so once they are all found the
        // other children hold none and are not probed.
        std::vector<HitsInfo> unfound;
        std::vector<std::pair<unsigned long, unsigned long>> near;  // (distance, child index)
        std::vector<unsigned char> isNear;
        while (!pending.empty()) {
            Pending next = pending.back();
            pending.pop_back();
            if (next.parent != kNone && Zero(unfound[next.parent])) continue;
            HitsInfo counts;
            if (!(first ? Probe_E(next.item, other, counts) : Probe_E(other, next.item, counts))) return false;
            if (Zero(counts)) continue;
            if (next.parent != kNone) {
                unfound[next.parent].hits -= counts.hits;
                unfound[next.parent].bytes -= counts.bytes;
            }
            // An item reached twice would have its hits given out twice.
            if (!seen.insert(next.item).second) return false;
            unsigned long children = NumTrueSubitems_E(gs, cs, field, next.item);
            if (gs.errorFlag) return false;
            Node node;
            node.item = next.item;
            node.parent = next.parent;
            node.childIndex = next.childIndex;
            node.leaf = children == 0;
            node.left = counts;
            const size_t place = nodes.size();
            if (next.parent != kNone) {
                node.previousSibling = nodes[next.parent].lastChild;
                nodes[next.parent].lastChild = place;
            }
            nodes.push_back(node);
            unfound.push_back(counts);
            if (children == 0) {
                if (first) FoundLeaf(next.item);
                continue;
            }
            const uint32_t* list = TrueSubitems_E(gs, cs, field, next.item);
            if (gs.errorFlag) return false;
            if (!list) continue;
            near.clear();
            for (unsigned long k = 0; k < children; k++) {
                if (list[k] == next.item || nodes.size() > NumItems(gs, field) + 1) {
                    QV_INTERNAL_ERROR(gs, cs);
                    return false;
                }
                if (!first || runs.empty()) continue;
                unsigned long distance = Distance_E(field, list[k]);
                if (gs.errorFlag) return false;
                if (distance <= kNearRun) near.push_back({distance, k});
            }
            std::stable_sort(near.begin(), near.end(),
                             [](const std::pair<unsigned long, unsigned long>& x,
                                const std::pair<unsigned long, unsigned long>& y) { return x.first < y.first; });
            // Pushed last to first, so that the first to try is on top.
            isNear.assign(children, 0);
            for (const auto& n : near) isNear[n.second] = 1;
            for (unsigned long k = children; k-- > 0;)
                if (!isNear[k]) pending.push_back({list[k], place, k});
            for (size_t n = near.size(); n-- > 0;) pending.push_back({list[near[n].second], place, near[n].second});
        }
        return true;
    }

    // Notes a non-zero leaf of the first field; it and those found within
    // kRunGap of it make a run.
    void FoundLeaf(unsigned long item) {
        auto at = leaves.insert(item).first;
        if (at != leaves.begin() && item - *std::prev(at) <= kRunGap) {
            runs.insert(*std::prev(at));
            runs.insert(item);
        }
        if (std::next(at) != leaves.end() && *std::next(at) - item <= kRunGap) {
            runs.insert(*std::next(at));
            runs.insert(item);
        }
    }

    // How far the item, or the nearest of its children, lies from a run.
    unsigned long Distance_E(long field, unsigned long item) {
        unsigned long best = DistanceToRun(item);
        const uint32_t* list = TrueSubitems_E(gs, cs, field, item);
        if (gs.errorFlag) return best;
        for (; list && *list != 0 && best > 0; list++) best = std::min(best, DistanceToRun(*list));
        return best;
    }

    unsigned long DistanceToRun(unsigned long item) const {
        auto at = runs.lower_bound(item);
        unsigned long best = static_cast<unsigned long>(-1);
        if (at != runs.end()) best = *at - item;
        if (at != runs.begin()) best = std::min(best, item - *std::prev(at));
        return best;
    }

    // Puts the pairs in the order of the first field's tree (depth first, in
    // child-list order) and of the second field's items within a leaf.
    static void OrderByTree(const std::vector<Node>& nodes, std::vector<PairHits>& pairs) {
        std::vector<std::vector<size_t>> children(nodes.size());
        for (size_t place = 1; place < nodes.size(); place++) children[nodes[place].parent].push_back(place);
        std::unordered_map<unsigned long, size_t> rank;
        std::vector<size_t> stack{0};
        while (!stack.empty()) {
            size_t place = stack.back();
            stack.pop_back();
            if (nodes[place].leaf) rank.emplace(nodes[place].item, rank.size());
            std::vector<size_t>& list = children[place];
            // Last child first on the stack, so the first comes off first.
            std::sort(list.begin(), list.end(),
                      [&](size_t x, size_t y) { return nodes[x].childIndex > nodes[y].childIndex; });
            stack.insert(stack.end(), list.begin(), list.end());
        }
        std::sort(pairs.begin(), pairs.end(), [&](const PairHits& x, const PairHits& y) {
            size_t rx = rank.at(x.a), ry = rank.at(y.a);
            return rx != ry ? rx < ry : x.b < y.b;
        });
    }

    // The sums of (itemA, itemB) over the other fields' combinations; false
    // past the budget or after an error.
    bool Probe_E(unsigned long itemA, unsigned long itemB, HitsInfo& counts) {
        key.items[positionA] = itemA;
        key.items[positionB] = itemB;
        positions.assign(others.size(), 0);
        for (;;) {
            for (size_t i = 0; i < others.size(); i++)
                key.items[others[i]] = gs.itemLists[static_cast<size_t>(GroupField(group, others[i]))][positions[i]];
            if (++probes > budget) return false;
            // The page is given up once its client has gone.
            if (probes % kProbesBetweenChecks == 0 && ClientGone_E(gs, cs)) return false;
            HitsInfo one = GetHitsWithGroup_E(gs, cs, chosen, key);
            if (gs.errorFlag) return false;
            counts.hits += one.hits;
            counts.bytes += one.bytes;
            size_t i = 0;
            for (; i < others.size(); i++) {
                const std::vector<unsigned long>& list =
                    gs.itemLists[static_cast<size_t>(GroupField(group, others[i]))];
                if (++positions[i] < list.size()) break;
                positions[i] = 0;
            }
            if (i == others.size()) return true;
        }
    }

    GlobalsStruct& gs;
    ConfigStruct& cs;
    const XrefGroup& group;
    const unsigned long chosen;
    const long a, b;
    const unsigned long budget;
    DBId key;
    unsigned long positionA = 0, positionB = 0;
    std::vector<unsigned long> others;
    std::vector<size_t> positions;
    unsigned long probes = 0;
    // The first field's non-zero leaves found, and those of them in runs.
    std::set<unsigned long> leaves, runs;
};

// A probe reads a few slots where a scan reads the whole group: probes pay
// when the limits hold a small part of the hits. A probe costs about as
// much as scanning this many bytes of the group.
const std::uint64_t kScanBytesPerProbe = 4096;
// Probes are tried only when the limits hold at most this part of the hits.
const double kMostHitsForProbes = 1.0 / 64;

// The one item where the probes start in a field: the item of its limit
// (while not limited, the root the page shows), or the root when the query
// does not reach the field; false for a limit of several items.
bool StartItem(const DatabaseInfo& info, const HitQuery& query, long f, unsigned long& item) {
    item = info.rootItems ? info.rootItems[f] : 1;
    if (f >= static_cast<long>(query.size())) return true;
    const FieldQuery& limit = query[static_cast<size_t>(f)];
    if (limit.items.size() == 1) item = limit.items[0];
    return limit.items.size() == 1 || (!limit.limited && limit.items.empty());
}

// The leaves below the field's limit in the query (below its root when the
// query does not reach the field), each with its place from 1 in their
// order: depth first in child-list order, the limit's items in turn; an item
// reached twice keeps its first place. places[item] is 0 for other items.
bool LeafPlaces_E(GlobalsStruct& gs, ConfigStruct& cs, const HitQuery& query, long f,
                  std::vector<std::uint32_t>& places) {
    std::vector<unsigned long> leaves;
    if (f >= static_cast<long>(query.size())) {
        GetTrueLeavesBelow_E(gs, cs, leaves, f, gs.dbInfo->rootItems ? gs.dbInfo->rootItems[f] : 1);
    } else {
        for (unsigned long item : query[static_cast<size_t>(f)].items) {
            GetTrueLeavesBelow_E(gs, cs, leaves, f, item);
            if (gs.errorFlag) return false;
        }
    }
    if (gs.errorFlag) return false;
    places.clear();
    for (size_t i = 0; i < leaves.size(); i++) {
        if (leaves[i] >= places.size()) places.resize(leaves[i] + 1, 0);
        if (places[leaves[i]] == 0) places[leaves[i]] = static_cast<std::uint32_t>(i + 1);
    }
    return true;
}

// How many probes may be made before the scan is cheaper; 0 when the scan is
// to be used at once (a field that keeps only its leaves has no sums to
// probe, a limit of several items, or limits that hold much). False after an
// error.
bool ProbeBudget_E(GlobalsStruct& gs, ConfigStruct& cs, const HitQuery& query, unsigned long chosen, long a, long b,
                   unsigned long& budget) {
    budget = 0;
    DatabaseInfo& info = *gs.dbInfo;
    unsigned long item = 0;
    if (LeavesOnly(gs, a) || LeavesOnly(gs, b) || !StartItem(info, query, a, item) || !StartItem(info, query, b, item))
        return true;
    HitQuery whole = query;
    bool narrowed = false;
    for (long f : {a, b}) {
        if (f >= static_cast<long>(whole.size()) || !whole[static_cast<size_t>(f)].limited) continue;
        whole[static_cast<size_t>(f)] = FieldQuery();
        whole[static_cast<size_t>(f)].items.push_back(info.rootItems ? info.rootItems[f] : 1);
        narrowed = true;
    }
    if (!narrowed) return true;
    HitsInfo all = Hits2_E(gs, cs, whole);
    if (gs.errorFlag) return false;
    HitsInfo part = Hits2_E(gs, cs, query);
    if (gs.errorFlag) return false;
    double share = all.hits > 0 ? part.hits / all.hits : (all.bytes > 0 ? part.bytes / all.bytes : 1.0);
    if (share > kMostHitsForProbes) return true;
    std::uint64_t bytes = 0;
    for (long s = 0; s < info.segmentsPerGroup; s++) {
        Database* segment = info.segments[chosen][s];
        if (!segment || !segment->HeaderLoaded_E(gs, cs)) return !gs.errorFlag;
        bytes += static_cast<std::uint64_t>(segment->NumSlots()) * segment->EntrySize();
    }
    budget = static_cast<unsigned long>(bytes / kScanBytesPerProbe);
    return true;
}

}  // namespace

void PairHits_E(GlobalsStruct& gs, ConfigStruct& cs, const HitQuery& query, long a, long b,
                std::vector<PairHits>& pairs) {
    if (!gs.dbInfo) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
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
    unsigned long budget = 0;
    if (!ProbeBudget_E(gs, cs, query, static_cast<unsigned long>(chosen), a, b, budget)) return;
    if (!ExpandGroupLimits_E(gs, cs, group, query, a, b)) return;
    if (budget > 0) {
        PairDescent descent(gs, cs, group, static_cast<unsigned long>(chosen), a, b, budget);
        std::vector<PairHits> found;
        unsigned long startA = 0, startB = 0;
        StartItem(info, query, a, startA);
        StartItem(info, query, b, startB);
        if (descent.Run_E(startA, startB, found)) {
            pairs.insert(pairs.end(), found.begin(), found.end());
            return;
        }
        if (gs.errorFlag) return;
    }
    // The pass keeps the entries of the leaves below both limits.
    std::vector<std::uint32_t> placesA, placesB;
    if (!LeafPlaces_E(gs, cs, query, a, placesA) || !LeafPlaces_E(gs, cs, query, b, placesB)) return;
    const ItemMarks marksA = MarksOf(placesA), marksB = MarksOf(placesB);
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
    // A pair is in several entries when other fields select several
    // items. Each leaf of a has a place of its own.
    std::sort(found.begin(), found.end(), [&](const PairHits& x, const PairHits& y) {
        return x.a != y.a ? placesA[x.a] < placesA[y.a] : x.b < y.b;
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
    return Hits2_E(gs, cs, query);
}
