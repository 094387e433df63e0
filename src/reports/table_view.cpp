/*
 * Builds the table view of a page: collects one row per item under the page's limit on a field,
 * sorts the rows, draws the pies and hands everything to GenerateHTMLTable_E. CollectViewRows_E
 * first checks that the database can answer the query, then prepares the page and calls
 * GetSortedData_E, which fills rows, maxima, totals and the rejected count together. Sorting comes
 * after collection and changes neither maxima nor totals. A working copy of the page is narrowed
 * to one item at a time, so the steps for a row must run before the next item is set.
 */
#include "reports/table_view.h"

#include <cstring>
#include <vector>

#include "config/field_names.h"
#include "database/hit_queries.h"
#include "database/itemnums.h"
#include "database/xref_group.h"
#include "foundation/config_struct.h"
#include "foundation/database_info.h"
#include "foundation/globals_struct.h"
#include "foundation/language_module.h"
#include "foundation/markup.h"
#include "foundation/page_output.h"
#include "foundation/process_globals.h"
#include "foundation/progress_bar.h"
#include "graphs/pie_chart.h"
#include "reports/field_limit.h"
#include "reports/page_descriptor.h"
#include "reports/sort_orders.h"
#include "reports/stats_page.h"
#include "reports/stats_table.h"
#include "reports/views.h"
#include "reports/weekday_hour_rows.h"

namespace {

bool IsRole(GlobalsStruct& gs, long field, SpecialDatabaseField role) {
    // A negative field matches no role, even if the stored number for a role is negative too.
    return field >= 0 && gs.specialDatabaseFieldNumbers[role] == field;
}

// Whether visitors are to be counted for the rows of this view.
bool VisitorsWanted_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (!gs.dbInfo || !gs.dbInfo->allHostsAreFullyQualified) return false;
    bool dateGraph = ActiveViewIs_E(gs, cs, "{DATE_GRAPH_LABEL}");
    if (gs.errorFlag) return false;
    // The date graph has its own pair of visitor settings, so the table settings below do not
    // matter there.
    if (dateGraph) return cs.show_visitors_cumulative_graph || cs.show_visitors_bar_graph;
    // Sorting by visitors needs the counts even when neither the bar nor the pie shows them.
    return cs.show_visitors_bar_in_tables || cs.show_visitors_pie_chart || cs.sort_by == "visitors";
}

// The hits and bytes of the page with field limited to item.
SortedInfo RowCounts_E(GlobalsStruct& gs, ConfigStruct& cs, PageDescriptor& copy, long field, unsigned long item) {
    // The copy stays narrowed to the item after this returns. KeepRow_E counts visitors on that
    // same copy, and Optimize_E starts from this limit.
    copy.SetFieldLimit(field, new FieldLimit(gs, cs, static_cast<unsigned long>(field), item));
    SortedInfo row;
    HitQuery query = PageQuery_E(copy);
    if (gs.errorFlag) return row;
    HitsInfo counts = Hits_E(gs, cs, query);
    row.hits = counts.hits;
    row.bytes = counts.bytes;
    return row;
}

// A row with nothing under the counted measures: only when both are counted
// and both are 0 (with one measure, an empty row still shows).
bool EmptyRow(ConfigStruct& cs, const SortedInfo& row) {
    return cs.count_hits && cs.count_bandwidth && row.hits == 0 && row.bytes == 0;
}

// A leaf of a flattened table with nothing in a measure counted alone. With
// both counted, a leaf goes only when it has neither: a page with hits but no
// bytes transferred is still a page that was requested.
bool EmptyLeaf(ConfigStruct& cs, const SortedInfo& row) {
    // With both measures counted, a leaf with 3 hits and 0 bytes is kept. With bytes counted
    // alone, the same leaf is dropped.
    if (cs.count_hits && cs.count_bandwidth) return EmptyRow(cs, row);
    return (cs.count_hits && row.hits == 0) || (cs.count_bandwidth && row.bytes == 0);
}

// Adds a counted row to the totals and appends it, or counts it as rejected.
void KeepRow_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& rowPage, long field, unsigned long item,
               SortedInfo row, bool visitors, SortedRows* rows, long& rejected, SortedInfo& totals) {
    // Totals grow before the item is checked, so a rejected item still counts in them. With rows
    // of 60 and 30 hits and a rejected 10, the total is 100 and the first row shows as 60%, not
    // 67%.
    totals.hits += row.hits;
    totals.bytes += row.bytes;
    bool reasonable = VerifyReasonableItem_E(gs, cs, field, static_cast<long>(item));
    // An error also makes the check return false, so it has to be handled before the item is
    // counted as rejected.
    if (gs.errorFlag) return;
    if (!reasonable) {
        rejected++;
        return;
    }
    if (visitors) {
        // Visitors come last because they need a query of their own, which is spared for rejected
        // items. The page passed in must still be limited to this row's item.
        row.visitors = GetUniqueHosts_E(gs, cs, rowPage);
        if (gs.errorFlag) return;
    }
    rows->push_back(SortedRow(static_cast<long>(item), row));
}

void CollectFlattened_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page, long field,
                        bool visitors, SortedRows* rows, long& rejected, SortedInfo& totals) {
    std::vector<unsigned long> leaves;
    PageDescriptor copy(page);
    // The leaves are gathered before the loop, because the first call of RowCounts_E replaces the
    // very limit they are read from.
    copy.GetFieldLimit(field)->GetLeavesBelow_E(leaves);
    if (gs.errorFlag) return;
    StartProgressBar(gs, cs, ProcessDocPage_E(gs, cs, "{COLLECTING_FLATTENED_DATA}"),
                     static_cast<double>(leaves.size()));
    if (gs.errorFlag) return;
    double done = 0;
    for (unsigned long leaf : leaves) {
        SortedInfo row = RowCounts_E(gs, cs, copy, field, leaf);
        if (gs.errorFlag) return;
        if (!EmptyLeaf(cs, row)) {
            KeepRow_E(gs, cs, copy, field, leaf, row, visitors, rows, rejected, totals);
            if (gs.errorFlag) return;
        }
        // Empty leaves advance the bar as well, since its length was set to the number of leaves
        // and not to the number of rows.
        DoAdvanceProgressBar_E(gs, cs, ++done);
        if (gs.errorFlag) return;
    }
    FinishProgressBar_E(gs, cs);
}

void CollectSubitems_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page, long field, bool visitors,
                       SortedRows* rows, long& rejected, SortedInfo& totals) {
    // A separate limit drives the walk, as it remembers the position between GetFirstSubitem_E and
    // GetNextSubitem_E. The limit inside the working copy is replaced for each item and could not
    // do so.
    FieldLimit limit(*page.GetFieldLimit(field));
    long count = limit.GetNumSubitems_E();
    if (gs.errorFlag) return;
    StartProgressBar(gs, cs, ProcessDocPage_E(gs, cs, "{COLLECTING_DATA}"), static_cast<double>(count));
    if (gs.errorFlag) return;
    double done = 0;
    PageDescriptor copy(page);
    // Item number 0 marks the end of the subitems. The loop also stops on an error, which is why
    // the flag is tested again after it.
    for (unsigned long item = limit.GetFirstSubitem_E(); item != 0 && !gs.errorFlag;
         item = limit.GetNextSubitem_E()) {
        SortedInfo row = RowCounts_E(gs, cs, copy, field, item);
        if (gs.errorFlag) return;
        if (!EmptyRow(cs, row)) {
            unsigned long shown = item;
            if (cs.optimize_items) {
                // The row's counts were taken for the subitem itself; this step then moves the
                // copy's limit down past levels with a single populated child, and the row is
                // listed under the item reached. If A holds just B, and B holds C and D, the row
                // of A appears as B with A's counts.
                Optimize_E(gs, cs, copy, field, false);
                if (gs.errorFlag) return;
                shown = copy.GetFieldLimit(field)->GetSingleLimitItemNum_E();
                if (gs.errorFlag) return;
            }
            KeepRow_E(gs, cs, copy, field, shown, row, visitors, rows, rejected, totals);
            if (gs.errorFlag) return;
        }
        DoAdvanceProgressBar_E(gs, cs, ++done);
    }
    if (gs.errorFlag) return;
    FinishProgressBar_E(gs, cs);
}

// Sorts by sort_by; the time sorts follow the kind of table.
void SortRows_E(GlobalsStruct& gs, ConfigStruct& cs, long field, SortedRows& rows) {
    // FIELD is set before the view label is compared, so that the label is tested as the one for
    // size ranges. A match takes precedence over sort_by.
    SetLanguageModuleLocalVariable_E(gs, cs, "FIELD", "size range");
    if (gs.errorFlag) return;
    bool sizeRange = ActiveViewIs_E(gs, cs, "{TABLE_VIEW_LABEL}");
    if (gs.errorFlag) return;
    if (sizeRange) {
        MakeSortedBySizeRange_E(gs, cs, rows);
        return;
    }
    // A sort_by value that matches none of the names below leaves the rows in the order they were
    // collected.
    const sstring& by = cs.sort_by;
    if (by == "entries") {
        MakeSortedByHits(rows);
    } else if (by == "bandwidth") {
        MakeSortedByBytes(rows);
    } else if (by == "visitors") {
        MakeSortedByVisitors(rows);
    } else if (by == "chronological" || by == "reverse-chronological") {
        bool ascending = by == "chronological";
        // The flag is kept apart from days because the sort routines are told whether the rows
        // come from a real weekday field or from a computed view. The hour branch works the same
        // way.
        bool dayField = IsRole(gs, field, kSpecialDbDayOfWeek);
        bool days = dayField || ActiveViewIs_E(gs, cs, "{AVERAGE_DAYS_OF_WEEK_LABEL}") ||
                    ActiveViewIs_E(gs, cs, "{DAYS_OF_WEEK_COMPUTED_LABEL}");
        bool hourField = IsRole(gs, field, kSpecialDbHourOfDay);
        bool hours = hourField || ActiveViewIs_E(gs, cs, "{AVERAGE_HOURS_OF_DAY_LABEL}") ||
                     ActiveViewIs_E(gs, cs, "{HOURS_OF_DAY_COMPUTED_LABEL}");
        if (gs.errorFlag) return;
        long viewed = cs.stats_page_field;
        if (days) {
            // Makes room for a full week whatever row limit was configured. This changes the
            // shared configuration, so code that runs after the sort sees 7 as well; the hour
            // branch does the same with 24.
            cs.max_hits_table_rows = 7;
            if (ascending)
                MakeSortedByWeekdayAscending_E(gs, cs, rows, dayField);
            else
                MakeSortedByWeekdayDescending_E(gs, cs, rows, dayField);
        } else if (hours) {
            cs.max_hits_table_rows = 24;
            if (ascending)
                MakeSortedByHourAscending_E(gs, cs, rows, hourField);
            else
                MakeSortedByHourDescending_E(gs, cs, rows, hourField);
        } else if (IsRole(gs, viewed, kSpecialDbWeekOfYear) || IsRole(gs, viewed, kSpecialDbDayOfYear)) {
            if (ascending)
                MakeSortedNumericallyAscending_E(gs, cs, rows, viewed);
            else
                MakeSortedNumericallyDescending_E(gs, cs, rows, viewed);
        } else if (ascending) {
            MakeSortedByTimeAscending_E(gs, cs, rows);
        } else {
            MakeSortedByTimeDescending_E(gs, cs, rows);
        }
    }
}

// The pies above the table; the largest slice count drawn.
long DrawPies_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page, long field, const SortedRows& rows) {
    AddToCGIPage_E(gs, cs, "<center>\n", "<table><tr>\n");
    if (gs.errorFlag) return 0;
    struct Pie {
        bool wanted;
        const char* image;
    } pies[] = {{cs.show_entries_pie_chart && cs.count_hits, "hpc.gif"},
                {cs.show_bandwidth_pie_chart && cs.count_bandwidth, "bpc.gif"},
                {cs.show_visitors_pie_chart && gs.dbInfo && gs.dbInfo->allHostsAreFullyQualified, "vpc.gif"}};
    long most = 0;
    for (const Pie& pie : pies) {
        // A pie is skipped unless it is switched on and its measure is available. With none
        // wanted, an empty table is still written and the result is 0.
        if (!pie.wanted) continue;
        long slices = 0;
        GeneratePieGraph_E(gs, cs, page, field, rows, pie.image, slices);
        // Releases the drawing library before the error test, so it is also released when a pie
        // fails.
        DoneUsingGD(gs, cs);
        if (gs.errorFlag) return 0;
        if (slices > most) most = slices;
    }
    AddToCGIPage_E(gs, cs, "</tr></table>\n", "</center>\n");
    return most;
}

}  // namespace

// Returns false when there is nothing left for the caller to draw, either because an error is set
// or because the message about limits has already been written. On true, the view is filled but
// not sorted.
bool CollectViewRows_E(GlobalsStruct& gs, ConfigStruct& cs, PageDescriptor& page, long field, ViewRows& view) {
    HitQuery query = PageQuery_E(page);
    if (gs.errorFlag) return false;
    // This has to come first: without a cross-reference group that covers the page's limits and
    // the field, the queries for the rows could not be answered.
    if (!FindXrefGroupForPage(gs, cs, query, static_cast<unsigned long>(field))) {
        ReportNoDataDueToLimits_E(gs, cs, page, field);
        return false;
    }
    OptimizeStatsPage_E(gs, cs, page, field);
    if (gs.errorFlag) return false;
    // Runs after the optimizing step, which may alter the page, so that the settings are made for
    // the page as it will be shown.
    SetForPage_E(gs, cs, &page);
    if (gs.errorFlag) return false;
    GetSortedData_E(gs, cs, page, field, &view.rows, view.maxima, view.rejected, view.totals);
    return !gs.errorFlag;
}

void GenerateTableView_E(GlobalsStruct& gs, ConfigStruct& cs, PageDescriptor& page, long field) {
    ViewRows view;
    if (!CollectViewRows_E(gs, cs, page, field, view)) return;
    SortRows_E(gs, cs, field, view.rows);
    if (gs.errorFlag) return;
    // Rows can be empty here even though GetSortedData_E falls back to a single row, because that
    // row may itself be rejected as unreasonable.
    if (view.rows.empty()) {
        ReportNoData_E(gs, cs);
        return;
    }
    // The pies go first, both to stand above the table and because their slice count is an
    // argument of the table.
    long slices = DrawPies_E(gs, cs, page, field, view.rows);
    if (gs.errorFlag) return;
    GenerateHTMLTable_E(gs, cs, view.rows, page, field, view.maxima, view.totals, view.rejected, slices);
}

void GetSortedData_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page, long field, SortedRows* rows,
                     SortedInfo& maxima, long& rejected, SortedInfo& totals) {
    totals.hits = 0;
    totals.bytes = 0;
    rejected = 0;
    // The average weekday view sets both dayViews and averaged, the computed weekday view dayViews
    // alone. The hour views pair up in the same manner.
    bool dayViews = ActiveViewIs_E(gs, cs, "{DAYS_OF_WEEK_COMPUTED_LABEL}") ||
                    ActiveViewIs_E(gs, cs, "{AVERAGE_DAYS_OF_WEEK_LABEL}");
    bool averaged = ActiveViewIs_E(gs, cs, "{AVERAGE_DAYS_OF_WEEK_LABEL}") ||
                    ActiveViewIs_E(gs, cs, "{AVERAGE_HOURS_OF_DAY_LABEL}");
    bool hourViews = ActiveViewIs_E(gs, cs, "{HOURS_OF_DAY_COMPUTED_LABEL}") ||
                     ActiveViewIs_E(gs, cs, "{AVERAGE_HOURS_OF_DAY_LABEL}");
    if (gs.errorFlag) return;
    if (dayViews || hourViews) {
        // When dayViews is false here, one of the hour views is active, so this single flag is
        // enough to choose between weekdays and hours.
        ComputeWeekdaysHoursHits_E(gs, cs, page, dayViews, averaged, rows, totals);
        if (gs.errorFlag) return;
        DataMax(rows, maxima);
        return;
    }
    bool visitors = VisitorsWanted_E(gs, cs);
    if (gs.errorFlag) return;
    if (cs.flatten_page_hierarchy)
        CollectFlattened_E(gs, cs, page, field, visitors, rows, rejected, totals);
    else
        CollectSubitems_E(gs, cs, page, field, visitors, rows, rejected, totals);
    if (gs.errorFlag) return;

    // An item without subitems is its own one-row table.
    if (rows->empty()) {
        HitQuery query = PageQuery_E(page);
        if (gs.errorFlag) return;
        HitsInfo counts = Hits_E(gs, cs, query);
        if (gs.errorFlag) return;
        SortedInfo row;
        row.hits = counts.hits;
        row.bytes = counts.bytes;
        unsigned long item = page.GetFieldLimit(field)->GetSingleEnclosingItemNum_E();
        if (gs.errorFlag) return;
        // The page itself is passed, not a narrowed copy, since its present limit already
        // describes the item. Unlike subitems, this row is not tested for being empty, so an item
        // with zero counts can still be shown.
        KeepRow_E(gs, cs, page, field, item, row, visitors, rows, rejected, totals);
        if (gs.errorFlag) return;
    }
    DataMax(rows, maxima);
}

// Items of fields other than the date field pass unchecked. A date must have a text of exactly 20
// characters; a shorter, longer or absent one is refused, and KeepRow_E counts it as rejected.
bool VerifyReasonableItem_E(GlobalsStruct& gs, ConfigStruct& cs, long field, long item) {
    if (!IsRole(gs, field, kSpecialDbDateTime)) return true;
    const char* text = GetItemFromNum_E(gs, cs, field, static_cast<unsigned long>(item));
    if (gs.errorFlag || !text) return false;
    return strlen(text) == 20;
}

void DataMax(const SortedRows* rows, SortedInfo& maxima) {
    // Hits start at 1, so the maximum is never below 1 and can serve as a divisor. Visitors start
    // at -1, which remains if there are no rows. Rows of 3 and 8 hits give 8; no rows at all give
    // 1, 0 and -1.
    maxima.hits = 1.0;
    maxima.bytes = 0;
    maxima.visitors = -1;
    for (const SortedRow& row : *rows) {
        if (row.second.hits > maxima.hits) maxima.hits = row.second.hits;
        if (row.second.bytes > maxima.bytes) maxima.bytes = row.second.bytes;
        if (row.second.visitors > maxima.visitors) maxima.visitors = row.second.visitors;
    }
}

void ReportNoData_E(GlobalsStruct& gs, ConfigStruct& cs) {
    // Set before the output starts, so the flag holds even if writing the message fails.
    gs.noDataReported = true;
    AddToCGIPage_E(gs, cs, "<center>\n");
    if (gs.errorFlag) return;
    AddToCGIPageProcessed_E(gs, cs, "{NO_DATA_INFO}\n");
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "<p></center>\n");
}

void ReportNoDataDueToLimits_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor&, long field) {
    gs.noDataReported = true;
    AddToCGIPage_E(gs, cs, "<center>\n");
    if (gs.errorFlag) return;
    sstring name = GetFieldNameFromDBFieldNum_E(gs, cs, field);
    if (gs.errorFlag) return;
    // The message names the field through this variable, so it must be set before the text is
    // processed. It also replaces the value an earlier caller may have left in FIELD.
    SetLanguageModuleLocalVariable_E(gs, cs, "FIELD", name);
    if (gs.errorFlag) return;
    AddToCGIPageProcessed_E(gs, cs, "{MSG_DATA_NOT_AVAILABLE_LIMITS}");
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "<p></center>\n");
}
