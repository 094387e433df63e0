#include "reports/individual_hits_view.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "config/item_names.h"
#include "database/compute_subs.h"
#include "database/hit_queries.h"
#include "database/itemnums.h"
#include "database/xref_group.h"
#include "foundation/config_struct.h"
#include "foundation/connection.h"
#include "foundation/errors.h"
#include "foundation/globals_struct.h"
#include "foundation/html_escape.h"
#include "foundation/markup.h"
#include "foundation/page_output.h"
#include "foundation/progress_bar.h"
#include "reports/field_limit.h"
#include "reports/html_images.h"
#include "reports/page_descriptor.h"
#include "reports/sort_orders.h"
#include "reports/table_columns.h"

namespace {

// The walk's state: the group whose fields describe a row, what the rows
// written so far hold, and whether the table is full.
struct IndividualHits {
    const XrefGroup* group = nullptr;
    bool showBytes = false;
    HitsInfo shown;
    int64_t rowsWritten = 0;
    bool stop = false;
};

void AddCountCells(GlobalsStruct& gs, ConfigStruct& cs, const IndividualHits& walk, const HitsInfo& counts,
                   double factor, bool bold) {
    AddToCGIPage_E(gs, cs, CountCell(cs, true, counts.hits, factor, bold).c_str());
    if (walk.showBytes) AddToCGIPage_E(gs, cs, CountCell(cs, false, counts.bytes, factor, bold).c_str());
}

// One row: the item of every field of the group, then its counts.
void GenerateIndividualHitRow_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page,
                                const HitsInfo& counts, IndividualHits& walk) {
    AddToCGIPage_E(gs, cs, "<tr>\n", "<td bgcolor=#f0f0f0>\n");
    for (unsigned long i = 0; i < walk.group->count && !gs.errorFlag; i++) {
        const long field = walk.group->fields[i];
        sstring label = page.GetFieldLimit(field)->GetLimitAsLabel_E();
        if (gs.errorFlag) return;
        sstring icon = LabelIcon_E(gs, cs, field, label);
        if (gs.errorFlag) return;
        if (icon.length() == 0) icon = "blank.gif";
        GenerateHTMLImage_E(gs, cs, icon, 14, 12, false);
        AddToCGIPage_E(gs, cs, HTMLEscape(label).c_str(), "<br>\n");
    }
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "</td>");
    AddCountCells(gs, cs, walk, counts, 0.95, false);
    AddToCGIPage_E(gs, cs, "</tr>\n");
    walk.shown.hits += counts.hits;
    walk.shown.bytes += counts.bytes;
    walk.rowsWritten++;
    if (walk.rowsWritten >= cs.max_hits_table_rows) walk.stop = true;
}

// The query of a page whose limit of field changed to the one item the page
// now has there.
void SetQueryField(HitQuery& query, const PageDescriptor& page, long field) {
    const FieldLimit* limit = page.GetFieldLimit(field);
    if (query.size() <= static_cast<size_t>(field)) query.resize(static_cast<size_t>(field) + 1);
    FieldQuery& fieldQuery = query[static_cast<size_t>(field)];
    fieldQuery.limited = limit->IsLimited_E();
    fieldQuery.items = limit->items;
}

bool Zero(const HitsInfo& counts) { return counts.hits == 0 && counts.bytes == 0; }

// How many children that held hits lately are remembered per parent item.
const size_t kRecentChildren = 8;

// The children of each item that held hits in the rows found so far, most
// recent first: a visitor's hits come together, so the next row's items are
// likely among them.
using RecentChildren = std::unordered_map<uint64_t, std::vector<unsigned long>>;

void RememberChild(RecentChildren& recent, long field, unsigned long parent, unsigned long child) {
    std::vector<unsigned long>& list = recent[static_cast<uint64_t>(field) << 32 ^ parent];
    list.erase(std::remove(list.begin(), list.end(), child), list.end());
    list.insert(list.begin(), child);
    if (list.size() > kRecentChildren) list.pop_back();
}

// Every combination of leaves of the group's fields from position depth on,
// below the page's limits, that has hits; known holds the hits of query, the
// page's query. The hits of an item are those of its children, so once the
// children found account for all of them the others are not asked: the
// children that held hits lately are asked first. Rows go in tree order.
void GenerateIndividualHitsRecursive_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page,
                                       const HitQuery& query, const HitsInfo& known, IndividualHits& walk,
                                       RecentChildren& recent, unsigned long depth) {
    const long field = walk.group->fields[depth];
    FieldLimit limit(*page.GetFieldLimit(field));
    // With one item the subitems share out its hits; several items may overlap.
    const bool oneItem = limit.items.size() == 1;
    const unsigned long parent = oneItem ? limit.items[0] : 0;
    std::vector<unsigned long> children;
    for (unsigned long item = limit.GetFirstSubitem_E(); item != 0 && !gs.errorFlag; item = limit.GetNextSubitem_E())
        children.push_back(item);
    if (gs.errorFlag) return;
    if (children.empty()) {
        if (depth + 1 < walk.group->count) {
            GenerateIndividualHitsRecursive_E(gs, cs, page, query, known, walk, recent, depth + 1);
            return;
        }
        GenerateIndividualHitRow_E(gs, cs, page, known, walk);
        return;
    }
    PageDescriptor copy(page);
    HitQuery copyQuery = query;
    std::vector<HitsInfo> counts(children.size());
    std::vector<unsigned char> asked(children.size(), 0);
    HitsInfo left = known;
    auto ask = [&](size_t i) {
        copy.SetFieldLimit(field, new FieldLimit(gs, cs, static_cast<unsigned long>(field), children[i]));
        SetQueryField(copyQuery, copy, field);
        counts[i] = Hits_E(gs, cs, copyQuery);
        asked[i] = 1;
        left.hits -= counts[i].hits;
        left.bytes -= counts[i].bytes;
    };
    if (oneItem) {
        auto remembered = recent.find(static_cast<uint64_t>(field) << 32 ^ parent);
        if (remembered != recent.end()) {
            for (unsigned long child : remembered->second) {
                if (Zero(left) || gs.errorFlag) break;
                auto place = std::find(children.begin(), children.end(), child);
                if (place != children.end() && !asked[static_cast<size_t>(place - children.begin())])
                    ask(static_cast<size_t>(place - children.begin()));
            }
        }
    }
    for (size_t i = 0; i < children.size() && !gs.errorFlag && !(oneItem && Zero(left)); i++)
        if (!asked[i]) ask(i);
    if (gs.errorFlag) return;
    for (size_t i = 0; i < children.size(); i++) {
        if (!asked[i] || Zero(counts[i])) continue;
        if (oneItem) RememberChild(recent, field, parent, children[i]);
        copy.SetFieldLimit(field, new FieldLimit(gs, cs, static_cast<unsigned long>(field), children[i]));
        SetQueryField(copyQuery, copy, field);
        GenerateIndividualHitsRecursive_E(gs, cs, copy, copyQuery, counts[i], walk, recent, depth);
        if (gs.errorFlag || walk.stop) return;
    }
}

// Sorts item numbers of the date/time field by time.
bool SortByTime_E(GlobalsStruct& gs, ConfigStruct& cs, std::vector<unsigned long>& items, bool newestFirst) {
    SortedRows rows;
    rows.reserve(items.size());
    for (unsigned long item : items) rows.push_back(SortedRow(static_cast<long>(item), SortedInfo()));
    if (newestFirst)
        MakeSortedByTimeDescending_E(gs, cs, rows);
    else
        MakeSortedByTimeAscending_E(gs, cs, rows);
    if (gs.errorFlag) return false;
    for (size_t i = 0; i < rows.size(); i++) items[i] = static_cast<unsigned long>(rows[i].first);
    return true;
}

// Hands visit the date/time leaves below the given items in time order
// (newest first when asked) until it returns false. The tree is walked with
// each item's subitems sorted as it is reached, so a table that fills
// early reads only the dates it shows.
template <class Visit>
void WalkDatesInOrder_E(GlobalsStruct& gs, ConfigStruct& cs, long dateField, const std::vector<unsigned long>& tops,
                        bool newestFirst, Visit visit) {
    struct Level {
        std::vector<unsigned long> items;
        size_t next = 0;
    };
    std::vector<Level> path(1);
    path[0].items = tops;
    if (!SortByTime_E(gs, cs, path[0].items, newestFirst)) return;
    // A path longer than the field has items can only be a cycle.
    const size_t deepest = NumItems(gs, dateField) + 2;
    while (!path.empty()) {
        Level& level = path.back();
        if (level.next >= level.items.size()) {
            path.pop_back();
            continue;
        }
        const unsigned long item = level.items[level.next++];
        const uint32_t* below = TrueSubitems_E(gs, cs, dateField, item);
        if (gs.errorFlag) return;
        if (!below || *below == 0) {
            if (!visit(item)) return;
            continue;
        }
        if (path.size() > deepest) {
            QV_INTERNAL_ERROR(gs, cs);
            return;
        }
        Level deeper;
        for (; *below != 0; below++) deeper.items.push_back(*below);
        if (!SortByTime_E(gs, cs, deeper.items, newestFirst)) return;
        path.push_back(std::move(deeper));
    }
}

void WriteTableHead_E(GlobalsStruct& gs, ConfigStruct& cs, const IndividualHits& walk) {
    AddToCGIPage_E(gs, cs, "<center><table border=1>\n", "<tr>\n");
    AddToCGIPageProcessed_E(gs, cs, "<td bgcolor=#e0e0e0><b>{INDIVIDUAL_HITS_HEADING}</b></td>\n");
    AddToCGIPage_E(gs, cs, CountHeadingCell(cs, true).c_str());
    if (walk.showBytes) AddToCGIPage_E(gs, cs, CountHeadingCell(cs, false).c_str());
    AddToCGIPage_E(gs, cs, "</tr>\n");
}

void WriteTableEnd_E(GlobalsStruct& gs, ConfigStruct& cs, const IndividualHits& walk, const HitsInfo& total) {
    if (total.hits > walk.shown.hits || total.bytes > walk.shown.bytes) {
        HitsInfo other;
        other.hits = total.hits - walk.shown.hits;
        other.bytes = total.bytes - walk.shown.bytes;
        AddToCGIPage_E(gs, cs, "<tr><td bgcolor=#f0f0f0>\n");
        AddToCGIPageProcessed_E(gs, cs, "{OTHER_HITS_LABEL}");
        AddToCGIPage_E(gs, cs, "</td>\n");
        AddCountCells(gs, cs, walk, other, 0.95, false);
        AddToCGIPage_E(gs, cs, "</tr>\n");
    }
    AddToCGIPage_E(gs, cs, "<tr><td bgcolor=#e0e0e0>\n");
    AddToCGIPageProcessed_E(gs, cs, "<b>{TOTAL_LABEL}</b>");
    AddToCGIPage_E(gs, cs, "</td>\n");
    AddCountCells(gs, cs, walk, total, 0.8, true);
    AddToCGIPage_E(gs, cs, "</tr>\n", "</table></center><p>\n");
}

}  // namespace

void GenerateAllHitsIndividuallyTable_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page) {
    if (gs.errorFlag) return;
    const long dateField = gs.specialDatabaseFieldNumbers[kSpecialDbDateTime];
    if (dateField < 0) {
        AddToCGIPageProcessed_E(gs, cs, "<center>{NO_DATETIME_INDIVIDUAL}</center><p>");
        return;
    }
    HitsInfo total = Hits_E(gs, cs, PageQuery_E(page));
    if (gs.errorFlag) return;

    IndividualHits walk;
    walk.showBytes = cs.show_bandwidth_in_tables && cs.count_bandwidth;
    // Nothing limited: the first group holding the date/time field.
    HitQuery unlimited(static_cast<size_t>(dateField) + 1);
    walk.group = FindXrefGroupForPage(gs, cs, unlimited, static_cast<unsigned long>(dateField));
    if (!walk.group || walk.group->count == 0) {
        AddToCGIPage_E(gs, cs, "<center>\n");
        AddToCGIPageProcessed_E(gs, cs, "{INDIVIDUAL_HITS_NO_DATETIME}");
        AddToCGIPage_E(gs, cs, "</center><p>\n");
        return;
    }

    WriteTableHead_E(gs, cs, walk);
    StartProgressBar(gs, cs, ProcessDocPage_E(gs, cs, "{MSG_FINDING_INDIVIDUAL_HITS}"),
                     static_cast<double>(cs.max_hits_table_rows));
    if (gs.errorFlag) return;
    PageDescriptor copy(page);
    HitQuery query = PageQuery_E(page);
    if (gs.errorFlag) return;
    const bool newestFirst = cs.sort_by == "reverse-chronological";
    // Whether the client has gone is asked every so many dates.
    const unsigned kDatesBetweenChecks = 64;
    unsigned datesWalked = 0;
    RecentChildren recent;
    WalkDatesInOrder_E(gs, cs, dateField, page.GetFieldLimit(dateField)->items, newestFirst, [&](unsigned long leaf) {
        if (++datesWalked % kDatesBetweenChecks == 0 && ClientGone_E(gs, cs)) return false;
        DoAdvanceProgressBar_E(gs, cs, static_cast<double>(walk.rowsWritten));
        copy.SetFieldLimit(dateField, new FieldLimit(gs, cs, static_cast<unsigned long>(dateField), leaf));
        SetQueryField(query, copy, dateField);
        const HitsInfo counts = Hits_E(gs, cs, query);
        if (gs.errorFlag) return false;
        if (!Zero(counts)) GenerateIndividualHitsRecursive_E(gs, cs, copy, query, counts, walk, recent, 0);
        return !gs.errorFlag && !walk.stop;
    });
    if (gs.errorFlag) return;
    FinishProgressBar_E(gs, cs);
    WriteTableEnd_E(gs, cs, walk, total);
    if (gs.errorFlag) return;

    gs.tableCountsKept = true;
    gs.tableRowsWritten = static_cast<long>(walk.rowsWritten);
    const double all = cs.count_hits ? total.hits : total.bytes;
    gs.tableRemainderItems = static_cast<long>(static_cast<int64_t>(all) - walk.rowsWritten);
}
