#include "reports/individual_hits_view.h"

#include <cstdint>
#include <vector>

#include "config/item_names.h"
#include "database/hit_queries.h"
#include "database/xref_group.h"
#include "foundation/config_struct.h"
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

// Every combination of leaves of the group's fields from position depth on,
// below the page's limits, that has hits.
void GenerateIndividualHitsRecursive_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page,
                                       IndividualHits& walk, unsigned long depth) {
    const long field = walk.group->fields[depth];
    FieldLimit limit(*page.GetFieldLimit(field));
    unsigned long item = limit.GetFirstSubitem_E();
    if (gs.errorFlag) return;
    if (item == 0) {
        if (depth + 1 < walk.group->count) {
            GenerateIndividualHitsRecursive_E(gs, cs, page, walk, depth + 1);
            return;
        }
        HitsInfo counts = Hits_E(gs, cs, PageQuery_E(page));
        if (gs.errorFlag || (counts.hits == 0 && counts.bytes == 0)) return;
        GenerateIndividualHitRow_E(gs, cs, page, counts, walk);
        return;
    }
    PageDescriptor copy(page);
    for (; item != 0 && !gs.errorFlag; item = limit.GetNextSubitem_E()) {
        copy.SetFieldLimit(field, new FieldLimit(gs, cs, static_cast<unsigned long>(field), item));
        HitsInfo counts = Hits_E(gs, cs, PageQuery_E(copy));
        if (gs.errorFlag) return;
        if (counts.hits == 0 && counts.bytes == 0) continue;
        GenerateIndividualHitsRecursive_E(gs, cs, copy, walk, depth);
        if (gs.errorFlag || walk.stop) return;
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

    std::vector<unsigned long> leaves;
    page.GetFieldLimit(dateField)->GetLeavesBelow_E(leaves);
    if (gs.errorFlag) return;
    SortedRows order;
    order.reserve(leaves.size());
    for (unsigned long leaf : leaves) order.push_back(SortedRow(static_cast<long>(leaf), SortedInfo()));
    if (cs.sort_by == "reverse-chronological")
        MakeSortedByTimeDescending_E(gs, cs, order);
    else
        MakeSortedByTimeAscending_E(gs, cs, order);
    if (gs.errorFlag) return;

    WriteTableHead_E(gs, cs, walk);
    StartProgressBar(gs, cs, ProcessDocPage_E(gs, cs, "{MSG_FINDING_INDIVIDUAL_HITS}"),
                     static_cast<double>(cs.max_hits_table_rows));
    if (gs.errorFlag) return;
    PageDescriptor copy(page);
    for (size_t i = 0; i < order.size() && !walk.stop; i++) {
        DoAdvanceProgressBar_E(gs, cs, static_cast<double>(walk.rowsWritten));
        copy.SetFieldLimit(dateField, new FieldLimit(gs, cs, static_cast<unsigned long>(dateField),
                                                     static_cast<unsigned long>(order[i].first)));
        GenerateIndividualHitsRecursive_E(gs, cs, copy, walk, 0);
        if (gs.errorFlag) return;
    }
    FinishProgressBar_E(gs, cs);
    WriteTableEnd_E(gs, cs, walk, total);
    if (gs.errorFlag) return;

    gs.tableCountsKept = true;
    gs.tableRowsWritten = static_cast<long>(walk.rowsWritten);
    const double all = cs.count_hits ? total.hits : total.bytes;
    gs.tableRemainderItems = static_cast<long>(static_cast<int64_t>(all) - walk.rowsWritten);
}
