#include "reports/page_layout.h"

#include <vector>

#include "config/config_types.h"
#include "config/read_config_file.h"
#include "foundation/config_struct.h"
#include "foundation/database_info.h"
#include "foundation/errors.h"
#include "foundation/file_util.h"
#include "foundation/globals_struct.h"
#include "foundation/html_escape.h"
#include "foundation/markup.h"
#include "foundation/number_format.h"
#include "foundation/page_buffer.h"
#include "foundation/page_output.h"
#include "foundation/process_globals.h"
#include "reports/calendar_view.h"
#include "reports/executive_summary.h"
#include "reports/individual_hits_view.h"
#include "reports/instructions.h"
#include "reports/line_graph_view.h"
#include "reports/navigation.h"
#include "reports/overview_view.h"
#include "reports/page_descriptor.h"
#include "reports/page_setup.h"
#include "reports/search_terms_view.h"
#include "reports/session_view.h"
#include "reports/static_page_queue.h"
#include "reports/table_view.h"
#include "reports/temp_config_file.h"
#include "reports/toolbars.h"
#include "reports/views.h"

namespace {

long NumFields(GlobalsStruct& gs) { return gs.dbInfo ? gs.dbInfo->numDatabaseFields : 0; }

// The page's own temporary configuration, which every link names: the file
// the run has written already, brought up to date, else a new one.
void SaveTemporaryConfiguration_E(GlobalsStruct& gs, ConfigStruct& cs) {
    // A static report's pages never link back into the program.
    if (!gs.online) return;
    sstring path = gs.tempConfigFilename;
    if (path.length() == 0) {
        sstring name = ConfigurationName(gs, cs);
        // A run on no configuration has no file for its links to carry on.
        if (name.length() == 0) return;
        path = GetTempConfigFilename_E(gs, cs, name);
        if (gs.errorFlag) return;
    }
    ReadConfigString_E(gs, cs,
                       OptionSetting("read_from_config_file", path) + OptionSetting("configuration_mode", "vs"),
                       "(internal config switching rfcf 2)", false, false, false, false);
    if (gs.errorFlag) return;
    WriteTemporaryConfigFile_E(gs, cs, path);
}

// A bookmark changes stored data: in web mode only a request with the
// administrative password may make one.
void WriteBookmark_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (gs.webMode && !gs.passwordGiven) {
        FailWith(gs, cs, "{ERROR_INCORRECT_PASSWORD}");
        return;
    }
    sstring folder = GetQuorvelInfoDirectory() + "Bookmarks/";
    MakeDirectory_E(gs, cs, folder.c_str(), true, static_cast<int>(cs.configuration_directory_permissions));
    if (gs.errorFlag) return;
    sstring stem = folder + ConfigurationName(gs, cs) + "-";
    sstring path;
    for (long counter = 0;; counter++) {
        path = stem + LongToString_E(gs, cs, counter);
        if (gs.errorFlag) return;
        if (!FileExists(gs, cs, path.c_str())) break;
    }
    ReadConfigString_E(gs, cs, OptionSetting("generate_bookmark", "false"), "(internal config turning off gb)", false,
                       false, false, false);
    if (gs.errorFlag) return;
    cs.generate_bookmark = false;
    // A bookmark is a stored configuration and guards the page as the stored
    // configuration does: with its passwords, which a page re-entered through
    // its temporary file does not hold. The record keeps its own.
    sstring own = PasswordSettings_E(gs, cs);
    if (gs.errorFlag) return;
    sstring stored = StoredConfigurationPasswords_E(gs, cs, ConfigurationName(gs, cs));
    if (gs.errorFlag) return;
    if (stored.length() > 0) {
        ApplyInternalOptions_E(gs, cs, stored, "(internal config passwords of the stored configuration)");
        if (gs.errorFlag) return;
    }
    WriteConfigFile_E(gs, cs, path);
    if (gs.errorFlag) return;
    if (stored.length() > 0) {
        ApplyInternalOptions_E(gs, cs, own, "(internal config passwords of the page)");
        if (gs.errorFlag) return;
    }
    // The links of this page must not make further bookmarks; their file
    // holds no password.
    if (gs.tempConfigFilename.length() > 0) {
        RewriteTemporaryConfigFile_E(gs, cs, gs.tempConfigFilename);
        if (gs.errorFlag) return;
    }
    AddToCGIPage_E(gs, cs, "<table border=1 width=100%><tr>\n", "<td align=center bgcolor=#e0e0e0>\n");
    if (gs.errorFlag) return;
    AddToCGIPageProcessed_E(gs, cs, "<font size=-1>{BOOKMARK_CREATED}:<br>\n");
    if (gs.errorFlag) return;
    sstring link = FullQuorvelLink_E(gs, cs, sstring("?rfcf+%22") + EscapeSpaces(path) + "%22+cm+vs");
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, link.c_str(), "</tr></table>\n");
}

// A view that leaves its page as it is, in the dispatch table of the views.
template <void (*View)(GlobalsStruct&, ConfigStruct&, const PageDescriptor&)>
void ReadsPage(GlobalsStruct& gs, ConfigStruct& cs, PageDescriptor& page) {
    View(gs, cs, page);
}

// Time sorts only where the display is about time, and nothing else on
// displays that are only about time.
void ForceSortOrder_E(GlobalsStruct& gs, ConfigStruct& cs) {
    bool chron = IsChronDisplay_E(gs, cs);
    bool chronOnly = IsChronOnlyDisplay_E(gs, cs);
    if (gs.errorFlag) return;
    auto timeSort = [&cs] { return cs.sort_by == "chronological" || cs.sort_by == "reverse-chronological"; };
    if (timeSort() && !chron) cs.sort_by = cs.count_hits ? "entries" : "bandwidth";
    if (!timeSort() && chronOnly) cs.sort_by = "chronological";
}

}  // namespace

void GenerateStatisticsPage_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page) {
    // The view narrows this copy and makes it current; the caller's page,
    // which the footer and the caller go on with, stays as asked.
    PageDescriptor mine(page);
    ForPageRestorer restore(gs, cs);
    SaveTemporaryConfiguration_E(gs, cs);
    if (gs.errorFlag) return;
    long viewNumber = StatsPageViewNumber_E(gs, cs);
    if (gs.errorFlag) return;
    SelectActiveView_E(gs, cs, viewNumber);
    if (gs.errorFlag) return;
    // The calendar has date controls of its own.
    bool calendar = ActiveViewIs_E(gs, cs, "{CALENDAR_VIEW_LABEL}");
    if (gs.errorFlag) return;
    if (!calendar) {
        if (cs.place_limits_at_top)
            GenerateNavigationSection_E(gs, cs, mine);
        else
            GenerateLimitsSummaryBar_E(gs, cs, mine);
        if (gs.errorFlag) return;
    }
    if (cs.generate_bookmark) {
        WriteBookmark_E(gs, cs);
        if (gs.errorFlag) return;
    }
    ForceSortOrder_E(gs, cs);
    if (gs.errorFlag) return;
    bool sortBar = cs.show_show_hide_toolbar;
    if (sortBar && cs.place_sort_bar_at_top) {
        GenerateToolBar2_E(gs, cs, mine);
        if (gs.errorFlag) return;
    }
    GenerateStatisticsSection_E(gs, cs, mine);
    if (gs.errorFlag) return;
    // A report's file shows the page as the view narrowed it: a link that
    // only changes options on that page leads back to this file.
    if (!gs.online && mine != page) StaticPages(gs).WritingShownAs(mine);
    if (sortBar && !cs.place_sort_bar_at_top) {
        GenerateToolBar2_E(gs, cs, mine);
        if (gs.errorFlag) return;
    }
    if (!cs.place_limits_at_top && !calendar) {
        GenerateNavigationSection_E(gs, cs, mine);
        if (gs.errorFlag) return;
    }
    if (cs.show_flatten_toolbar) GenerateToolBar_E(gs, cs, mine);
}

void GenerateStatisticsSection_E(GlobalsStruct& gs, ConfigStruct& cs, PageDescriptor& page) {
    PageBuffer menu(gs, cs, 10000);
    PageBuffer* outer = gs.currentPageBuffer;
    gs.currentPageBuffer = &menu;
    std::vector<sstring> labels;
    ComputeViewMenuLabels_E(gs, cs, &labels);
    if (!gs.errorFlag) GenerateViewMenu_E(gs, cs, page, labels);
    gs.currentPageBuffer = outer;
    if (gs.errorFlag) return;

    if (cs.place_view_menu_at_top) {
        AddToCGIPage_E(gs, cs, menu.GetString());
        if (gs.errorFlag) return;
    }
    GenerateHTMLInstructions_E(gs, cs, page);
    if (gs.errorFlag) return;
    GenerateStatisticsView_E(gs, cs, page, false);
    if (gs.errorFlag) return;
    if (!cs.place_view_menu_at_top) AddToCGIPage_E(gs, cs, menu.GetString());
}

void GenerateStatisticsView_E(GlobalsStruct& gs, ConfigStruct& cs, PageDescriptor& page, bool noToolbar) {
    for (long field = 0; field < NumFields(gs); field++) {
        sstring label = TableViewLabel_E(gs, cs, field);
        if (gs.errorFlag) return;
        if (!(label == cs.active_statistics_view)) continue;
        GenerateTableView_E(gs, cs, page, field);
        if (gs.errorFlag) return;
        if (!noToolbar) GenerateTableToolBar_E(gs, cs, page);
        if (gs.errorFlag) return;
    }
    struct OtherView {
        const char* label;
        void (*write)(GlobalsStruct&, ConfigStruct&, PageDescriptor&);
        bool toolbar;
    };
    // The computed day and hour views are tables of field 0 that the table
    // view recognises by the label.
    static void (*const computedTable)(GlobalsStruct&, ConfigStruct&, PageDescriptor&) =
        [](GlobalsStruct& g, ConfigStruct& c, PageDescriptor& p) { GenerateTableView_E(g, c, p, 0); };
    const OtherView others[] = {
        {"{DATE_GRAPH_LABEL}", GenerateLineGraphView_E, false},
        {"{DAYS_OF_WEEK_COMPUTED_LABEL}", computedTable, false},
        {"{AVERAGE_DAYS_OF_WEEK_LABEL}", computedTable, false},
        {"{HOURS_OF_DAY_COMPUTED_LABEL}", computedTable, false},
        {"{AVERAGE_HOURS_OF_DAY_LABEL}", computedTable, false},
        {"{SEARCH_TERMS_LABEL}", ReadsPage<GenerateSearchTermsTable_E>, false},
        {"{ALL_HITS_INDIVIDUALLY_LABEL}", ReadsPage<GenerateAllHitsIndividuallyTable_E>, true},
        {"{SESSION_STATISTICS_LABEL}", ReadsPage<GenerateSessionStatistics_E>, true},
        {"{ALL_VIEWS_LABEL}", ReadsPage<GenerateExecutiveSummary_E>, true},
        {"{CALENDAR_VIEW_LABEL}", ReadsPage<GenerateCalendarView_E>, true},
        {"{OVERVIEW_LABEL}", ReadsPage<GenerateOverview_E>, true},
    };
    for (const OtherView& view : others) {
        bool active = ActiveViewIs_E(gs, cs, view.label);
        if (gs.errorFlag) return;
        if (!active) continue;
        view.write(gs, cs, page);
        if (gs.errorFlag) return;
        if (view.toolbar && !noToolbar) GenerateTableToolBar_E(gs, cs, page);
        if (gs.errorFlag) return;
    }
}
