#include "reports/overview_view.h"

#include <cstring>
#include <vector>

#include "config/field_names.h"
#include "database/hit_queries.h"
#include "database/itemnums.h"
#include "database/xref_group.h"
#include "foundation/config_struct.h"
#include "foundation/date_time.h"
#include "foundation/globals_struct.h"
#include "foundation/html_escape.h"
#include "foundation/markup.h"
#include "foundation/number_format.h"
#include "foundation/page_output.h"
#include "foundation/process_globals.h"
#include "foundation/progress_bar.h"
#include "foundation/text_helpers.h"
#include "reports/date_walk.h"
#include "reports/field_limit.h"
#include "reports/item_labels.h"
#include "reports/page_descriptor.h"
#include "reports/stats_table.h"
#include "reports/views.h"

namespace {

// Where a value cannot be computed (no day to divide by).
const char* const kNoValue = "-";

long SpecialField(const GlobalsStruct& gs, SpecialDatabaseField role) { return gs.specialDatabaseFieldNumbers[role]; }

// The totals of the page: hits, bytes, the days covered and the averages.
void WriteTotals_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page) {
    HitsInfo totals = Hits_E(gs, cs, PageQuery_E(page));
    if (gs.errorFlag) return;
    DayRange range = FindDayRange_E(gs, cs, page);
    if (gs.errorFlag) return;
    // Calendar days from the first to the last day with data, both counted.
    const long days = range.found ? (range.last - range.first) / kSecondsPerDay + 1 : 0;

    auto count = [&cs](double value) { return HitsOrBytes(cs, true, value, false, true, false); };
    auto bytes = [&cs](double value) { return HitsOrBytes(cs, false, value, false, true, false); };
    AddToCGIPage_E(gs, cs, "<table border=0 align=center width=80%><tr><td width=50%>\n",
                   "<table align=center border=0>\n");
    AddOverviewRow_E(gs, cs, "{OVERVIEW_TOTAL_PAGE_VIEWS}", count(totals.hits).c_str());
    if (cs.count_bandwidth) AddOverviewRow_E(gs, cs, "{OVERVIEW_TOTAL_BYTES_TRANSFERRED}", bytes(totals.bytes).c_str());
    AddOverviewRow_E(gs, cs, "{OVERVIEW_TOTAL_DAYS_COVERED}", days > 0 ? LongText(days).c_str() : kNoValue);
    AddOverviewRow_E(gs, cs, "{OVERVIEW_AVERAGE_PAGE_VIEWS_PER_DAY}",
                     days > 0 ? count(totals.hits / static_cast<double>(days)).c_str() : kNoValue);
    if (cs.count_bandwidth)
        AddOverviewRow_E(gs, cs, "{OVERVIEW_AVERAGE_BYTES_TRANSFERRED_PER_DAY}",
                         days > 0 ? bytes(totals.bytes / static_cast<double>(days)).c_str() : kNoValue);
}

// How a computed row counts the items of its field below the page's limit;
// named leaves leave out the items of lines that had no such value.
enum class Count { kNone, kLeaves, kDomains, kNamed };

// The item of a line without the value: "-" (no login), "(no search terms)"
// (a referrer without a query), or "{empty}" for a value that was empty.
bool NoValue(const char* item) {
    return strcmp(item, "-") == 0 || strcmp(item, "{empty}") == 0 || strcmp(item, "(no search terms)") == 0;
}

// The leaves with hits below the page's limit on the field, but for those of
// lines without the value. Each item is asked for its own hits: one hit
// alone may still have none.
long NamedLeavesWithHits_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page, long field) {
    HitsInfo found = Hits_E(gs, cs, PageQuery_E(page));
    if (gs.errorFlag || (found.hits == 0 && found.bytes == 0)) return 0;
    FieldLimit below(*page.GetFieldLimit(field));
    long subitems = below.GetNumSubitems_E();
    if (gs.errorFlag) return 0;
    if (subitems == 0) {
        unsigned long item = below.GetSingleEnclosingItemNum_E();
        if (gs.errorFlag) return 0;
        const char* name = item ? GetItemFromNum_E(gs, cs, field, item) : nullptr;
        if (gs.errorFlag) return 0;
        return name && !NoValue(name) ? 1 : 0;
    }
    PageDescriptor trial(page);
    long count = 0;
    for (unsigned long item = below.GetFirstSubitem_E(); item != 0 && !gs.errorFlag; item = below.GetNextSubitem_E()) {
        trial.SetFieldLimit(field, new FieldLimit(gs, cs, static_cast<unsigned long>(field), item));
        count += NamedLeavesWithHits_E(gs, cs, trial, field);
    }
    return gs.errorFlag ? 0 : count;
}

struct ComputedRow {
    long field;
    Count count;
    const char* label;
};

// One computed row: the count, or "not available" when no cross-reference
// group can show the field with the page's limits.
void WriteComputedRow_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page, const ComputedRow& row) {
    if (row.count == Count::kNone || row.field < 0 || !page.GetFieldLimit(row.field)) return;
    HitQuery query = PageQuery_E(page);
    if (!FindXrefGroupForPage(gs, cs, query, static_cast<unsigned long>(row.field))) {
        sstring notAvailable(ProcessDocPage_E(gs, cs, "{NOT_AVAILABLE}"));
        if (!gs.errorFlag) AddOverviewRow_E(gs, cs, row.label, notAvailable.c_str());
        return;
    }
    long n = row.count == Count::kLeaves  ? NumLeavesWithHits_E(gs, cs, page, row.field)
             : row.count == Count::kNamed ? NamedLeavesWithHits_E(gs, cs, page, row.field)
                                          : NumSubitemsWithHitsLevel_E(gs, cs, page, row.field, 1, 0);
    if (gs.errorFlag) return;
    AddOverviewRow_E(gs, cs, row.label, LongText(n).c_str());
}

// The counts of distinct items, each a walk over the field's items with hits.
void WriteComputedRows_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page) {
    long user = GetDBFieldNumFromFieldName_E(gs, cs, sstring("user"));
    long os = GetDBFieldNumFromFieldName_E(gs, cs, sstring("browser OS"));
    long browser = GetDBFieldNumFromFieldName_E(gs, cs, sstring("browser type"));
    if (gs.errorFlag) return;
    const ComputedRow rows[] = {
        {SpecialField(gs, kSpecialDbPage), Count::kLeaves, "{OVERVIEW_UNIQUE_PAGES_ACCESSED}"},
        {SpecialField(gs, kSpecialDbURL), Count::kDomains, "{OVERVIEW_REFERRING_DOMAINS}"},
        {-1, Count::kNone, nullptr},
        {SpecialField(gs, kSpecialDbHost), Count::kLeaves, "{OVERVIEW_UNIQUE_HOSTS}"},
        {SpecialField(gs, kSpecialDbHost), Count::kDomains, "{OVERVIEW_DOMAINS}"},
        {user, Count::kNamed, "{OVERVIEW_USERS}"},
        {os, Count::kLeaves, "{OVERVIEW_OPERATING_SYSTEMS}"},
        {browser, Count::kLeaves, "{OVERVIEW_WEB_BROWSERS}"},
        {SpecialField(gs, kSpecialDbSearchTerms), Count::kNamed, "{OVERVIEW_SEARCH_PHRASES}"},
    };
    StartProgressBar(gs, cs, sstring(ProcessDocPage_E(gs, cs, "{OVERVIEW_COMPUTING_VALUES}")), 8);
    DoAdvanceProgressBar_E(gs, cs, 0);
    if (gs.errorFlag) return;
    double done = 0;
    for (const ComputedRow& row : rows) {
        WriteComputedRow_E(gs, cs, page, row);
        if (gs.errorFlag) return;
        DoAdvanceProgressBar_E(gs, cs, ++done);
        if (gs.errorFlag) return;
    }
    FinishProgressBar_E(gs, cs);
}

// The other views of the same page, the first of the list left out.
void WriteViewLinks_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page) {
    std::vector<sstring> views;
    ComputeViewMenuLabels_E(gs, cs, &views);
    if (gs.errorFlag) return;
    for (size_t k = 1; k < views.size(); k++) {
        sstring label, link;
        bool unused = false, hasLink = false;
        MakeLabelAndLink_E(gs, cs, page, page, static_cast<long>(k), sstring("asv+%22") + views[k] + "%22",
                           sstring(), true, label, link, unused, hasLink);
        if (gs.errorFlag) return;
        bool linked = link.length() > 0;
        AddToCGIPage_E(gs, cs, "<li>\n");
        if (linked) AddToCGIPage_E(gs, cs, "<a href=", link.c_str(), ">");
        // A label may hold a field name, which is text, not markup.
        AddToCGIPage_E(gs, cs, HTMLEscape(views[k]).c_str());
        if (linked) AddToCGIPage_E(gs, cs, "</a>");
        AddToCGIPage_E(gs, cs, "<br>\n");
        if (gs.errorFlag) return;
    }
}

}  // namespace

void AddOverviewRow_E(GlobalsStruct& gs, ConfigStruct& cs, const char* label, const char* value) {
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "<tr><td><font size=-1><b>\n");
    AddToCGIPageProcessed_E(gs, cs, label);
    AddToCGIPage_E(gs, cs, ":</b></font></td>\n", "<td><font size=-1>", value, "</font></td></tr>\n");
}

void GenerateOverview_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page) {
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "<br><br>\n");
    WriteTotals_E(gs, cs, page);
    if (gs.errorFlag) return;

    AddToCGIPage_E(gs, cs, "<tr><td colspan=2><font size=-1>\n");
    if (floorServices.turnDownAnnotation_E) {
        sstring title(ProcessDocPage_E(gs, cs, "{OVERVIEW_SHOW_MORE_DATA}"));
        if (gs.errorFlag) return;
        floorServices.turnDownAnnotation_E(gs, cs, page, false, "saod", cs.show_all_overview_data, sstring(),
                                           title.c_str());
        if (gs.errorFlag) return;
    }
    AddToCGIPage_E(gs, cs, "</font></td></tr>\n");
    if (cs.show_all_overview_data) WriteComputedRows_E(gs, cs, page);
    if (gs.errorFlag) return;

    AddToCGIPage_E(gs, cs, "</table><p>\n", "<font size=-1>\n");
    AddToCGIPageProcessed_E(gs, cs, "{OVERVIEW_TEXT}<p>\n");
    AddToCGIPage_E(gs, cs, "</font>\n", "</td><td width=50% valign=top>\n", "<font size=-1>\n",
                   "Views available:<p>\n", "<ul>\n");
    if (gs.errorFlag) return;
    WriteViewLinks_E(gs, cs, page);
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "</ul>\n", "</font>\n", "</td></tr></table>\n", "</td></tr></table><p>\n", "</ul>\n",
                   "</td></tr></table>\n", "<br><br>\n");
}
