/*
 * Writes a statistics table as HTML from rows in the order given, and answers the hit counts such
 * a table needs. GenerateHTMLTable_E writes the heading, then walks the rows once, either writing
 * a row in full or gathering it into a remainder row, and closes with the totals row. Heading and
 * rows take their columns from the same NumberColumns and BarColumns lists, which keeps the cells
 * in step. The functions at the end narrow a copy of a page item by item and query its hits;
 * visitors are counted this way. Errors are passed on through gs.errorFlag.
 */
#include "reports/stats_table.h"

#include <vector>

#include "config/field_names.h"
#include "database/hit_queries.h"
#include "database/itemnums.h"
#include "foundation/config_struct.h"
#include "foundation/globals_struct.h"
#include "foundation/markup.h"
#include "foundation/number_format.h"
#include "foundation/page_output.h"
#include "foundation/progress_bar.h"
#include "foundation/text_helpers.h"
#include "reports/field_limit.h"
#include "reports/html_images.h"
#include "reports/item_labels.h"
#include "reports/page_descriptor.h"
#include "reports/summary_rows.h"
#include "reports/table_columns.h"

namespace {

// The items of a remainder row: how many, the first and last texts, and
// their summed hits and bytes (visitors are not summed).
// The texts are the item table's own (or the computed rows' labels), which
// stay put while the page is written: no copy per cut item.
struct RemainderGroup {
    long count = 0;
    const char* first = "";
    const char* last = "";
    SortedInfo sums;

    // Rows arrive in display order, so first and last mark the ends of the group. Visitors cannot
    // be added up, because one host may occur in several rows.
    void Add(const char* text, const SortedInfo& row) {
        if (count == 0) first = text;
        last = text;
        sums.hits += row.hits;
        sums.bytes += row.bytes;
        count++;
    }
};

void WriteRemainderRow_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page, long field,
                         RemainderGroup& group, const SortedInfo& totals) {
    // The sums still carry the -1 that marks uncounted visitors, so a copy with 0 is handed on
    // instead. The last argument is false for a remainder row and true for the totals row that
    // closes the table.
    SortedInfo values = group.sums;
    values.visitors = 0;
    GenerateHTMLCutoffsRow_E(gs, cs, page, field, group.count, group.first, group.last, values, totals, false);
}

// The heading of the table: the computed views' own headings (their rows are
// days of the week or hours, whatever field the page views), else the field's
// description.
sstring TableTitle_E(GlobalsStruct& gs, ConfigStruct& cs, long field) {
    const sstring& view = cs.active_statistics_view;
    const struct {
        const char* view;
        const char* heading;
    } computed[] = {
        {"{AVERAGE_DAYS_OF_WEEK_LABEL}", "{DAY_OF_WEEK_AVERAGE_HEADING}"},
        {"{AVERAGE_HOURS_OF_DAY_LABEL}", "{HOUR_OF_DAY_AVERAGE_HEADING}"},
        {"{DAYS_OF_WEEK_COMPUTED_LABEL}", "{DAY_OF_WEEK_COMPUTED_HEADING}"},
        {"{HOURS_OF_DAY_COMPUTED_LABEL}", "{HOUR_OF_DAY_COMPUTED_HEADING}"},
    };
    for (const auto& c : computed) {
        // The active view is compared as expanded text, so each label has to be expanded first. A
        // match settles the heading without looking at the field.
        if (view == ProcessDocPage_E(gs, cs, c.view)) return sstring(ProcessDocPage_E(gs, cs, c.heading));
        if (gs.errorFlag) return sstring();
    }
    sstring name = GetFieldNameFromDBFieldNum_E(gs, cs, field);
    if (gs.errorFlag) return sstring();
    sstring title = ProcessDocPage_E(gs, cs, "{FIELD_DESCRIPTION_" + name + "}");
    long limit = cs.max_table_item_length;
    if (static_cast<long>(title.length()) > limit) {
        // The three dots count towards the limit: at 40, a title of 50 characters keeps 37 and
        // ends up 40 long. At 3 or less only the dots remain.
        long keep = limit > 3 ? limit - 3 : 0;
        title = title.substr(0, static_cast<size_t>(keep)) + "...";
    }
    return title;
}

void WriteHeading_E(GlobalsStruct& gs, ConfigStruct& cs, long field) {
    std::vector<TableColumn> bars = BarColumns(gs, cs);
    // Bar headings are stacked in table rows of their own, and the other heading cells span them
    // all. With three bars the span is 3: the first row holds the other cells and one bar heading,
    // and the next two rows hold one bar heading each.
    sstring span = LongText(bars.empty() ? 1 : static_cast<long>(bars.size()));
    AddToCGIPage_E(gs, cs, "<tr>");
    if (cs.show_crosslink_icons) AddToCGIPage_E(gs, cs, "<td rowspan=", span.c_str(), "></td>\n");
    if (cs.show_pie_chart) AddToCGIPage_E(gs, cs, "<td rowspan=", span.c_str(), "></td>\n");
    sstring title = TableTitle_E(gs, cs, field);
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "<td bgcolor=#e0e0e0 rowspan=", span.c_str(), "><b>", title.c_str(), "</b></td>");
    for (const TableColumn& column : NumberColumns(gs, cs)) {
        sstring colour = ColorToHTMLColor(*column.colour, 0.8);
        AddToCGIPage_E(gs, cs, "<td rowspan=", span.c_str(), " bgcolor=", colour.c_str(), " align=center><b>");
        AddToCGIPage_E(gs, cs, column.heading, "</b></td>\n");
    }
    for (size_t i = 0; i < bars.size(); i++) {
        if (i > 0) AddToCGIPage_E(gs, cs, "<tr>");
        sstring colour = ColorToHTMLColor(*bars[i].colour, 0.8);
        AddToCGIPage_E(gs, cs, "<td bgcolor=", colour.c_str(), "><b>\n", bars[i].heading, "</b></td>");
        AddToCGIPage_E(gs, cs, "</tr>");
    }
    // The loop closes a row after each bar heading, so without bars the row opened at the top is
    // still open here.
    if (bars.empty()) AddToCGIPage_E(gs, cs, "</tr>");
}

// The count that visitors columns, bars or pies need; -1 stays when none does.
bool RowVisitorsWanted(GlobalsStruct& gs, ConfigStruct& cs) {
    // Counting the hosts of a row can take many queries, so it is done only when some part of the
    // table shows the result.
    return VisitorsAvailable(gs) && (cs.show_visitors_bar_in_tables || cs.show_visitors_pie_chart ||
                                     cs.show_unique_hosts || cs.show_visitors_percentages_in_tables);
}

// Bar length in pixels: the row's share of the longest bar, never below 0.
int BarLength(ConfigStruct& cs, TableColumnKind kind, const SortedInfo& row, const SortedInfo& maxima) {
    long full = cs.max_table_bar_length;
    long length = 0;
    if (kind == kColumnVisitors) {
        // Scaled so that the largest value fills the full length: with 100 pixels and a maximum of
        // 120, a row of 30 gets 25. Uncounted visitors (-1) give a negative length or none, which
        // the return turns into 0.
        if (maxima.visitors > 0) length = row.visitors * full / maxima.visitors;
    } else {
        double value = kind == kColumnHits ? row.hits : row.bytes;
        double maximum = kind == kColumnHits ? maxima.hits : maxima.bytes;
        if (maximum != 0) length = static_cast<long>(value * static_cast<double>(full) / maximum);
    }
    return length > 0 ? static_cast<int>(length) : 0;
}

}  // namespace

void GenerateHTMLTable_E(GlobalsStruct& gs, ConfigStruct& cs, const SortedRows& rows, const PageDescriptor& page,
                         long field, SortedInfo& maxima, SortedInfo& totals, long corruptItems, long pieSlices) {
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "<center>\n");
    AddToCGIPage_E(gs, cs, cs.compact_tables ? "<table border=0 cellspacing=0 cellpadding=0>\n"
                                             : "<table border=1 cellspacing=0>\n");
    WriteHeading_E(gs, cs, field);
    if (gs.errorFlag) return;

    long numRows = static_cast<long>(rows.size());
    StartProgressBar(gs, cs, ProcessDocPage_E(gs, cs, "{BUILDING_TABLE_ROWS}"), static_cast<double>(numRows));
    // The total is counted over the whole page, not added up from the rows, and stored in the
    // caller's totals for the percentages and the totals row. A count that is already there is
    // kept.
    if (VisitorsAvailable(gs) && (cs.show_visitors_pie_chart || cs.show_visitors_percentages_in_tables) &&
        totals.visitors == -1) {
        totals.visitors = GetUniqueHosts_E(gs, cs, page);
        if (gs.errorFlag) return;
    }

    long written = 0;
    RemainderGroup group;
    // The toolbar offers the items of the last remainder row written.
    long lastGroupCount = 0;
    SortedInfo betweenTotals;
    bool visitorsWanted = RowVisitorsWanted(gs, cs);
    for (long i = 0; i < numRows; i++) {
        DoAdvanceProgressBar_E(gs, cs, static_cast<double>(i));
        if (gs.errorFlag) return;
        const SortedRow& row = rows[static_cast<size_t>(i)];
        // Needed for cut rows as well, since a remainder row names its first and last item.
        const char* text = row.second.label ? row.second.label
                                            : GetItemFromNum_E(gs, cs, field, static_cast<unsigned long>(row.first));
        if (gs.errorFlag) return;

        // Past the row limit everything is cut, except a last row that would be alone in its
        // remainder. With a limit of 10, 11 uncut rows are all shown, but of 12 rows the last two
        // are cut, because written stays at 10. Below the limit the cutoffs decide, and a value of
        // exactly 0 never counts as under its cutoff.
        bool cut;
        if (written >= cs.max_hits_table_rows && written + 1 != numRows)
            cut = true;
        else
            cut = (row.second.hits != 0 && row.second.hits < cs.hits_cutoff) ||
                  (row.second.bytes != 0 && row.second.bytes < cs.bandwidth_cutoff);
        if (cut) {
            group.Add(text, row.second);
            continue;
        }

        // Rows under a cutoff can lie between shown ones, so the group is written before the next
        // shown row to keep the display order. With a hits cutoff of 5, hits of 50, 3, 2 and 40
        // give a row, a remainder of two and a row.
        if (group.count > 0) {
            WriteRemainderRow_E(gs, cs, page, field, group, betweenTotals);
            if (gs.errorFlag) return;
            lastGroupCount = group.count;
            group = RemainderGroup();
        }
        // The page as seen from this row: the field is narrowed to the row's item, and the icons,
        // links, label and visitor count are worked out from it. A computed row has item number 0
        // and keeps the page's own limit.
        PageDescriptor rowPage(page);
        if (row.first > 0) rowPage.SetFieldLimit(field, new FieldLimit(gs, cs, static_cast<unsigned long>(field),
                                                                static_cast<unsigned long>(row.first)));
        // The rows are const, so the visitor count goes into a copy. Counting here, after the cut,
        // spares the queries for rows that end up in a remainder.
        SortedInfo shown = row.second;
        if (visitorsWanted && shown.visitors == -1) {
            shown.visitors = GetUniqueHosts_E(gs, cs, rowPage);
            if (gs.errorFlag) return;
        }
        // The index passed is the number of rows written so far, so cut rows use up no pie colour.
        GenerateHTMLRow_E(gs, cs, page, rowPage, field, written, shown, totals, maxima, pieSlices);
        if (gs.errorFlag) return;
        written++;
    }
    FinishProgressBar_E(gs, cs);
    if (gs.errorFlag) return;
    // Rows cut after the last shown one have had no later row to trigger their remainder, so it is
    // written here.
    if (group.count > 0) {
        WriteRemainderRow_E(gs, cs, page, field, group, totals);
        if (gs.errorFlag) return;
        lastGroupCount = group.count;
    }

    if (corruptItems != 0) {
        GenerateCorruptItemsRow_E(gs, cs, corruptItems);
        if (gs.errorFlag) return;
    }
    GenerateHTMLCutoffsRow_E(gs, cs, page, field, 0, sstring(), sstring(), totals, totals, true);
    if (gs.errorFlag) return;

    AddToCGIPage_E(gs, cs, "</table><p>\n");
    // An error in the rows above returns earlier, so these counts are stored only after all rows
    // have been handled.
    gs.tableCountsKept = true;
    gs.tableRowsWritten = written;
    gs.tableRemainderItems = lastGroupCount;
    if (cs.use_tables) AddToCGIPage_E(gs, cs, "</center>\n");
}

void GenerateHTMLRow_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page,
                       const PageDescriptor& rowPage, long field, long rowIndex, const SortedInfo& row,
                       const SortedInfo& totals, const SortedInfo& maxima, long pieSlices) {
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "<tr>");
    GenerateItemColumns_E(gs, cs, page, rowPage, field, rowIndex, row, pieSlices);
    if (gs.errorFlag) return;
    for (const TableColumn& column : NumberColumns(gs, cs)) {
        sstring colour = ColorToHTMLColor(*column.colour, 0.95);
        sstring content = ColumnCellText_E(gs, cs, column.kind, row, totals);
        if (gs.errorFlag) return;
        AddToCGIPage_E(gs, cs, "<td bgcolor=", colour.c_str(), " align=right>", content.c_str(), "</td>");
    }
    // The bars share this one cell, one below the other in the order of their headings.
    AddToCGIPage_E(gs, cs, "<td>\n");
    for (const TableColumn& bar : BarColumns(gs, cs)) {
        GenerateBar_E(gs, cs, BarLength(cs, bar.kind, row, maxima), *bar.colour);
        if (gs.errorFlag) return;
    }
    AddToCGIPage_E(gs, cs, "</td>\n", "</tr>\n");
}

void GenerateItemColumns_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page,
                           const PageDescriptor& rowPage, long field, long rowIndex, const SortedInfo& row,
                           long pieSlices) {
    if (gs.errorFlag) return;
    if (cs.show_crosslink_icons) {
        AddToCGIPage_E(gs, cs, "<td valign=center>\n");
        GenerateAllIcon_E(gs, cs, page, rowPage, field);
        GenerateItemIcons_E(gs, cs, page, rowPage);
        AddToCGIPage_E(gs, cs, "\n");
        GeneratePathReferenceLink_E(gs, cs, page, rowPage, field);
        AddToCGIPage_E(gs, cs, "</td>\n");
        if (gs.errorFlag) return;
    }
    if (cs.show_pie_chart) {
        // Legend colours go to the first pieSlices written rows. Later rows get an empty cell,
        // without which their remaining cells would shift one column to the left.
        if (rowIndex < pieSlices) {
            sstring colour = ColorToHTMLColor(PieLegendColour(cs, rowIndex), -1);
            AddToCGIPage_E(gs, cs, "<td align=center bgcolor=", colour.c_str(),
                           ">&nbsp;&nbsp;&nbsp;&nbsp;</td>\n");
        } else {
            AddToCGIPage_E(gs, cs, "<td></td>\n");
        }
    }
    AddToCGIPage_E(gs, cs, "<td bgcolor=#f0f0f0>\n");
    if (row.label)
        AddToCGIPage_E(gs, cs, row.label);
    else
        GenerateHTMLLabel_E(gs, cs, page, rowPage, field, -1, true);
    if (gs.errorFlag) return;
    if (row.hits == 1 && cs.show_full_info_on_single_hits) {
        GenerateHTMLFullInfo_E(gs, cs, page, rowPage, field);
        if (gs.errorFlag) return;
    }
    if (!cs.use_tables) AddToCGIPage_E(gs, cs, " ");
    AddToCGIPage_E(gs, cs, "</td>\n");
}

void GenerateHTMLFullInfo_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page,
                            const PageDescriptor& rowPage, long) {
    if (gs.errorFlag) return;
    rowPage.OutputPage_E(2);
    if (gs.errorFlag) return;
    // Narrow every field to the one leaf that carries the single hit.
    PageDescriptor hit(rowPage);
    // Fields are narrowed in turn, and each query already includes the leaves chosen for the
    // earlier fields. The leaves are collected before the limit they came from is replaced.
    for (long f = 0; f < hit.numFields; f++) {
        std::vector<unsigned long> leaves;
        hit.GetFieldLimit(f)->GetLeavesBelow_E(leaves);
        if (gs.errorFlag) return;
        for (unsigned long leaf : leaves) {
            hit.SetFieldLimit(f, new FieldLimit(gs, cs, static_cast<unsigned long>(f), leaf));
            HitsInfo found = Hits_E(gs, cs, PageQuery_E(hit));
            if (gs.errorFlag) return;
            // The row holds a single hit, so the first leaf with hits is the right one and the
            // others need no query. The limit set for it stays in place for the next field.
            if (found.hits != 0) break;
        }
    }
    for (long f = 0; f < hit.numFields; f++) {
        GenerateHTMLLabel_E(gs, cs, page, hit, f, -1, false);
        AddToCGIPage_E(gs, cs, "<br>");
        if (gs.errorFlag) return;
    }
}

void GenerateBar_E(GlobalsStruct& gs, ConfigStruct& cs, int length, const CCColor& colour) {
    if (gs.errorFlag) return;
    // Even a row with a share of 0 gets a bar one pixel wide.
    if (length <= 0) length = 1;
    bool msie = gs.browserIsMSIE;
    // The two cases differ by 2 pixels each way, the width of a one-pixel border on both sides.
    // With a length of 25 and a bar height of 10, MSIE is given 27 by 10 and other browsers 25 by
    // 8.
    long width = msie ? length + 2L : length;
    long height = msie ? cs.table_bar_height : cs.table_bar_height - 2;
    if (height < 0) height = 0;
    sstring w = LongText(width), h = LongText(height);
    sstring c = ColorToHTMLColor(colour, 0.5);
    AddToCGIPage_E(gs, cs, "\n<table height=", h.c_str(), " width=", w.c_str(),
                   " border=1 cellspacing=0 cellpadding=0>\n", "<tr>\n");
    AddToCGIPage_E(gs, cs, "<td bgcolor=", c.c_str(), " width=", w.c_str(), " height=", h.c_str(), " colspan=");
    AddToCGIPage_E(gs, cs, w.c_str(), " rowspan=", h.c_str(), ">");
    AddToCGIPage_E(gs, cs, "<spacer type=block width=", w.c_str(), " height=", h.c_str(), "></td>\n");
    AddToCGIPage_E(gs, cs, "</tr></table>\n");
}

namespace {

// The hits of a page as one query.
HitsInfo PageHits_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page) {
    return Hits_E(gs, cs, PageQuery_E(page));
}

// Guards the functions below against a field number that is negative or beyond the page's fields:
// Optimize_E then changes nothing and the counts return 0.
bool FieldOnPage(const PageDescriptor& page, long field) { return field >= 0 && field < page.numFields; }

}  // namespace

// Moves the page's limit down as long as exactly one item below it has hits or bytes. Unlike
// OptimizeStatsPage_E it asks the database, so empty siblings do not stop it, and it can go as far
// as a leaf. Without fromRoot a field that has no limit yet is left alone. If only 5 below the
// root has hits, and below 5 both 8 and 9 do, the limit ends at 5.
void Optimize_E(GlobalsStruct& gs, ConfigStruct& cs, PageDescriptor& page, long field, bool fromRoot) {
    if (gs.errorFlag || !FieldOnPage(page, field)) return;
    if (!fromRoot && !page.GetFieldLimit(field)->IsLimited_E()) return;
    // A loop rather than the recursion: each pass moves one level down.
    for (;;) {
        // The subitems are walked on a copy and tried out in a second page, so the caller's page
        // changes only once a single item has been found.
        FieldLimit below(*page.GetFieldLimit(field));
        PageDescriptor trial(page);
        long nonEmpty = 0;
        unsigned long only = 0;
        for (unsigned long item = below.GetFirstSubitem_E(); item != 0 && !gs.errorFlag;
             item = below.GetNextSubitem_E()) {
            trial.SetFieldLimit(field, new FieldLimit(gs, cs, static_cast<unsigned long>(field), item));
            HitsInfo found = PageHits_E(gs, cs, trial);
            if (gs.errorFlag) return;
            if (found.hits > 0 || found.bytes > 0) {
                only = item;
                // A second item with data already rules out narrowing, so the rest need no query.
                if (++nonEmpty == 2) break;
            }
        }
        if (gs.errorFlag || nonEmpty != 1) return;
        FieldLimit* current = page.GetFieldLimit(field);
        // Setting the same single item again would make no progress and the loop would never end.
        if (current->GetNumLimitItems() == 1 && current->items[0] == only) return;
        page.SetFieldLimit(field, new FieldLimit(gs, cs, static_cast<unsigned long>(field), only));
    }
}

// Counts the items with data maxDepth levels below the page's limit, where a branch that ends
// earlier counts as one. The query comes first, so an empty branch returns 0 without being walked.
// If one subitem has 1 hit and another has 2 hits on two leaves, an unlimited depth gives 1 + 2 =
// 3. An error also returns 0, so callers have to test gs.errorFlag.
long NumSubitemsWithHitsLevel_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page, long field,
                                long maxDepth, long depth) {
    if (gs.errorFlag || !FieldOnPage(page, field)) return 0;
    HitsInfo found = PageHits_E(gs, cs, page);
    if (gs.errorFlag) return 0;
    if (found.hits == 0 && found.bytes == 0) return 0;
    // One hit lies below one item at every depth.
    if (found.hits == 1 || depth == maxDepth) return 1;
    FieldLimit below(*page.GetFieldLimit(field));
    long subitems = below.GetNumSubitems_E();
    if (gs.errorFlag) return 0;
    // A leaf with data counts as itself.
    if (subitems == 0) return 1;
    PageDescriptor trial(page);
    long count = 0;
    for (unsigned long item = below.GetFirstSubitem_E(); item != 0 && !gs.errorFlag;
         item = below.GetNextSubitem_E()) {
        // Replaces the limit tried before. The recursive call makes its own copies, so this walk
        // carries on undisturbed.
        trial.SetFieldLimit(field, new FieldLimit(gs, cs, static_cast<unsigned long>(field), item));
        count += NumSubitemsWithHitsLevel_E(gs, cs, trial, field, maxDepth, depth + 1);
    }
    return gs.errorFlag ? 0 : count;
}

long NumLeavesWithHits_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page, long field) {
    // The largest 32-bit signed value stands for no depth limit, so the walk ends only at leaves,
    // single hits and empty branches.
    return NumSubitemsWithHitsLevel_E(gs, cs, page, field, 2147483647L, 0);
}

long GetUniqueHosts_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page) {
    // Each leaf of the host field is one host, so the leaves with data under the page's limits are
    // its distinct visitors.
    return NumLeavesWithHits_E(gs, cs, page, gs.specialDatabaseFieldNumbers[kSpecialDbHost]);
}
