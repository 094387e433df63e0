/*
 * Writes the toolbars of a report page as one-row or two-row HTML tables whose cells link back to
 * the same page with one option changed. Three cell helpers write a toggle, an action or a sort
 * choice, and the generators open the table, call the helpers in column order and close it. The
 * Show/Sort bar is driven by an array of measures that is walked once for each row. The table
 * toolbar depends on row counts left in the globals by the table written before it, and uses them
 * up.
 */
#include "reports/toolbars.h"

#include <algorithm>

#include "foundation/config_struct.h"
#include "foundation/database_info.h"
#include "foundation/globals_struct.h"
#include "foundation/markup.h"
#include "foundation/number_format.h"
#include "foundation/page_output.h"
#include "foundation/text_helpers.h"
#include "reports/html_images.h"
#include "reports/navigation.h"
#include "reports/page_descriptor.h"
#include "reports/page_header_footer.h"
#include "reports/views.h"

namespace {

const char* const kGrey = "#e0e0e0";

// A null colour is how cells that belong to no measure, such as xref or chron, ask for grey.
sstring CellColour(const CCColor* colour) { return colour ? ColorToHTMLColor(*colour, 0.85) : sstring(kGrey); }

void OpenToolBar_E(GlobalsStruct& gs, ConfigStruct& cs) {
    AddToCGIPage_E(gs, cs, "<table border=1 cellspacing=0 width=100%><tr>\n");
}

void CloseToolBar_E(GlobalsStruct& gs, ConfigStruct& cs) { AddToCGIPage_E(gs, cs, "</tr></table>\n"); }

// One measure of the Show/Sort toolbar: its colour, whether it is counted,
// its toggles (date graph and other views) and its sort.
struct Measure {
    // Points into the configuration record, so a Measure must not outlive it.
    const CCColor* colour;
    bool counted;
    // The date graph offers two toggles for a measure and the other views four; the labels,
    // options and values of each group are matched by index.
    const char* graphLabels[2];
    const char* graphOptions[2];
    bool graphValues[2];
    const char* tableLabels[4];
    const char* tableOptions[4];
    bool tableValues[4];
    const char* sortLabel;
    // Serves both as the option value in the link and as the text compared with cs.sort_by to find
    // the current sort.
    const char* sortValue;
    // When the measure is not counted: the column count of its Show cell (0
    // for none), and the plain text and column count of its sort cell.
    long missingSpan;
    const char* plainSortText;
    long plainSortSpan;
};

// Without an open database there is no visitor information, and the visitors measure is then shown
// as not counted.
bool HasVisitorInformation(const GlobalsStruct& gs) { return gs.dbInfo && gs.dbInfo->allHostsAreFullyQualified; }

}  // namespace

// The link asks for the opposite of the present state: with option "sebg", a toggle that is on
// links to "sebg+f" and is bold, and one that is off links to "sebg+t". The error test on entry
// lets callers make several of these calls in a row without testing between them.
void MakeToolBarToggleLink_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page, const char* option,
                             const char* offLabel, const char* onLabel, bool on, const CCColor* colour,
                             const char* width) {
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "<td width=", width, " align=center bgcolor=", CellColour(colour).c_str(), ">\n");
    if (gs.errorFlag) return;
    sstring label(ProcessDocPageForPage_E(gs, cs, on ? onLabel : offLabel));
    if (gs.errorFlag) return;
    sstring text = on ? sstring("<b>") + label + "</b>" : label;
    GeneratePageLink_E(gs, cs, page, page, cs.stats_page_field, sstring(option) + (on ? "+f" : "+t"), true,
                       text.c_str());
    AddToCGIPage_E(gs, cs, "</td>\n");
}

// An action that can't be taken still gets its cell, with the text unlinked, so the columns of the
// bar stay the same.
void MakeToolBarActionLink_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page,
                             const char* extraOptionText, const char* text, const CCColor* colour, bool linked) {
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "<td width=7% align=center bgcolor=", CellColour(colour).c_str(), ">\n");
    if (linked)
        GeneratePageLink_E(gs, cs, page, page, cs.stats_page_field, extraOptionText, true, text);
    else
        AddToCGIPage_E(gs, cs, text, "\n");
    AddToCGIPage_E(gs, cs, "</td>\n");
}

// The current sort is bold and a disabled one plain, both without a link; the others link to "sb+"
// and the value, such as "sb+bandwidth". The colspan lets one sort cell cover the Show cells of
// its measure in the row above.
void MakeToolBarSortLink_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page, const char* label,
                           const char* sortValue, bool enabled, bool current, const CCColor* colour, long colspan) {
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "<td colspan=", LongText(colspan).c_str(), " width=7% align=center bgcolor=",
                   CellColour(colour).c_str(), ">\n");
    if (current) AddToCGIPage_E(gs, cs, "<b>");
    sstring text(ProcessDocPageForPage_E(gs, cs, label));
    if (gs.errorFlag) return;
    if (enabled && !current)
        GeneratePageLink_E(gs, cs, page, page, cs.stats_page_field, sstring("sb+") + sortValue, true, text.c_str());
    else
        AddToCGIPage_E(gs, cs, text.c_str());
    if (current) AddToCGIPage_E(gs, cs, "</b>");
    AddToCGIPage_E(gs, cs, "</td>\n");
}

void GenerateToolBar2_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page) {
    if (gs.errorFlag || !gs.online) return;
    // The arrow shows where the bar would move: at the top it points down and its link sets psbat
    // to f, at the bottom it points up and sets it to t.
    const bool atTop = cs.place_sort_bar_at_top;
    OpenToolBar_E(gs, cs);
    // The arrow cell spans both rows, so the Sort row begins directly with its label cell.
    AddToCGIPage_E(gs, cs, "<td bgcolor=#e0e0e0 rowspan=2 valign=", atTop ? "bottom" : "top", " width=1%>");
    if (gs.errorFlag) return;
    sstring arrow = GenerateHTMLImageString_E(gs, cs, atTop ? "downarrow.gif" : "uparrow.gif", atTop ? 9 : 12, 12,
                                              false);
    if (gs.errorFlag) return;
    GeneratePageLink_E(gs, cs, page, page, cs.stats_page_field, atTop ? "psbat+f" : "psbat+t", true, arrow.c_str());
    AddToCGIPage_E(gs, cs, "</td>\n");
    if (gs.errorFlag) return;

    // These three compare expanded labels, which can fail, so the error flag is tested once after
    // them and before their answers shape the table.
    const bool dateGraph = ActiveViewIs_E(gs, cs, "{DATE_GRAPH_LABEL}");
    const bool chron = IsChronDisplay_E(gs, cs);
    const bool chronOnly = IsChronOnlyDisplay_E(gs, cs);
    if (gs.errorFlag) return;

    // Toggles per measure in the Show row, and so the width of its sort cell. The toggles take 28%
    // either way: two of 14% in the date graph, four of 7% elsewhere.
    const long span = dateGraph ? 2 : 4;
    // The array order is the column order of both rows: hits, bandwidth, visitors. It is built
    // anew on each call, since its values are copies of the present options.
    const Measure measures[3] = {
        {&cs.html_table_bar_color, cs.count_hits, {"# cumulative", "# bars"}, {"secg", "sebg"},
         {cs.show_entries_cumulative_graph, cs.show_entries_bar_graph}, {"#", "%", "# bar", "# pie"},
         {"sneit", "spit", "sebit", "sepc"},
         {cs.show_num_entries_in_tables, cs.show_percentages_in_tables, cs.show_entries_bar_in_tables,
          cs.show_entries_pie_chart},
         "{HITS_SORT_LABEL}", "entries", 0, "hits (log entries)", span},
        {&cs.bandwidth_table_bar_color, cs.count_bandwidth, {"kb cumulative", "kb bars"}, {"sbcg", "sbbg"},
         {cs.show_bandwidth_cumulative_graph, cs.show_bandwidth_bar_graph}, {"kb", "kb %", "kb bar", "kb pie"},
         {"sbit", "sbpit", "sbbit", "sbpc"},
         {cs.show_bandwidth_in_tables, cs.show_bandwidth_percentages_in_tables, cs.show_bandwidth_bar_in_tables,
          cs.show_bandwidth_pie_chart},
         "bandwidth (bytes transferred)", "bandwidth", 1, "bandwidth (bytes transferred)", 1},
        {&cs.visitors_table_bar_color, HasVisitorInformation(gs), {"vis cumulative", "vis bars"}, {"svcg", "svbg"},
         {cs.show_visitors_cumulative_graph, cs.show_visitors_bar_graph}, {"vis", "vis %", "vis bar", "vis pie"},
         {"suh", "svpit", "svbit", "svpc"},
         {cs.show_unique_hosts, cs.show_visitors_percentages_in_tables, cs.show_visitors_bar_in_tables,
          cs.show_visitors_pie_chart},
         "visitors (unique hosts)", "visitors", chronOnly ? 2 : 4, "visitors (unique hosts)", span},
    };

    // Show row.
    AddToCGIPageProcessed_E(gs, cs, "<td align=right width=7% bgcolor=#e0e0e0><b>{SHOW_LABEL}:</b></td>\n");
    for (const Measure& m : measures) {
        if (gs.errorFlag) return;
        if (!m.counted) {
            // Hits have a missingSpan of 0, so uncounted hits write no cell in this row.
            if (m.missingSpan > 0)
                AddToCGIPage_E(gs, cs, "<td align=center colspan=", LongText(m.missingSpan).c_str(), " bgcolor=",
                               CellColour(m.colour).c_str(), ">(not available)</td>\n");
            continue;
        }
        if (dateGraph) {
            // The same label is passed for both states, so only the bold type shows that a toggle
            // is on.
            for (int k = 0; k < 2; k++)
                MakeToolBarToggleLink_E(gs, cs, page, m.graphOptions[k], m.graphLabels[k], m.graphLabels[k],
                                        m.graphValues[k], m.colour, "14%");
        } else {
            for (int k = 0; k < 4; k++)
                MakeToolBarToggleLink_E(gs, cs, page, m.tableOptions[k], m.tableLabels[k], m.tableLabels[k],
                                        m.tableValues[k], m.colour, "7%");
        }
    }
    MakeToolBarToggleLink_E(gs, cs, page, "sci", "xref", "xref", cs.show_crosslink_icons, nullptr, "7%");

    // Sort row.
    AddToCGIPage_E(gs, cs, "</tr><tr>\n");
    AddToCGIPageProcessed_E(gs, cs, "<td align=right width=7% bgcolor=#e0e0e0><b>{SORT_LABEL}:</b></td>\n");
    for (const Measure& m : measures) {
        if (gs.errorFlag) return;
        if (m.counted) {
            // In a view that is only chronological, the measures can't be sorted by: their cells
            // stay, but neither linked nor bold, whatever cs.sort_by holds.
            MakeToolBarSortLink_E(gs, cs, page, m.sortLabel, m.sortValue, !chronOnly,
                                  !chronOnly && cs.sort_by == m.sortValue, m.colour, span);
        } else {
            AddToCGIPage_E(gs, cs, "<td align=center colspan=", LongText(m.plainSortSpan).c_str(), " bgcolor=",
                           CellColour(m.colour).c_str(), ">", m.plainSortText, "</td>\n");
        }
    }
    // In a view that is only chronological, any sort other than the reverse one counts as
    // chronological: with sort_by "entries" in the date graph, "chron" is bold. For the date/time
    // field's own table, "entries" stays the current sort and "chron" is a link.
    const bool chronCurrent = cs.sort_by == "chronological" || (chronOnly && cs.sort_by != "reverse-chronological");
    MakeToolBarSortLink_E(gs, cs, page, "chron", "chronological", chron, chronCurrent, nullptr, 1);
    MakeToolBarSortLink_E(gs, cs, page, "rev chron", "reverse-chronological", chron,
                          cs.sort_by == "reverse-chronological", nullptr, 1);
    CloseToolBar_E(gs, cs);
}

void GenerateTableToolBar_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page) {
    if (gs.errorFlag || !cs.show_table_toolbar || !gs.online || !gs.tableCountsKept) return;
    // The counts belong to the table just written; a later view must not reuse them.
    gs.tableCountsKept = false;
    // Negative counts are treated as none, and a table with neither rows nor remainder gets no
    // bar.
    const long rows = std::max(0L, gs.tableRowsWritten);
    const long remainder = std::max(0L, gs.tableRemainderItems);
    if (rows == 0 && remainder == 0) return;
    // Doubles the rows, but always asks for at least one more: 10 rows give 20, and 0 rows give 1,
    // where doubling alone would stay at 0.
    const sstring more = sstring("mhtr+") + LongText(std::max(2 * rows, rows + 1));
    // Integer division: 7 rows give 3. One row would give 0, which is why this link is only
    // offered above one row.
    const sstring fewer = sstring("mhtr+") + LongText(rows / 2);
    // With 10 rows written and 35 left over, this asks for 45. When nothing is left over, this
    // cell and the one for more rows are plain text.
    const sstring all = sstring("mhtr+") + LongText(rows + remainder);
    const sstring moreText(ProcessDocPageForPage_E(gs, cs, "{MORE_ROWS}"));
    const sstring fewerText(ProcessDocPageForPage_E(gs, cs, "{FEWER_ROWS}"));
    const sstring allText(ProcessDocPageForPage_E(gs, cs, "{ALL_ROWS}"));
    if (gs.errorFlag) return;
    OpenToolBar_E(gs, cs);
    MakeToolBarActionLink_E(gs, cs, page, more.c_str(), moreText.c_str(), nullptr, remainder != 0);
    MakeToolBarActionLink_E(gs, cs, page, fewer.c_str(), fewerText.c_str(), nullptr, rows > 1);
    MakeToolBarActionLink_E(gs, cs, page, all.c_str(), allText.c_str(), nullptr, remainder != 0);
    CloseToolBar_E(gs, cs);
}

void GenerateToolBar_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page) {
    if (gs.errorFlag) return;
    OpenToolBar_E(gs, cs);
    MakeToolBarToggleLink_E(gs, cs, page, "fph", "{FLATTEN_HIERARCHY}", "{UNFLATTEN_HIERARCHY}",
                            cs.flatten_page_hierarchy, nullptr, "20%");
    if (gs.errorFlag) return;
    // A bookmark is written to disk, so only a POST that carries the
    // administrative proof asks for one; other pages show the word alone.
    const bool proven = AdministrativeProof_E(gs, cs).length() > 0;
    const sstring label(ProcessDocPageForPage_E(gs, cs, "{BOOKMARK_LABEL}"));
    if (gs.errorFlag) return;
    sstring action;
    // Without the proof the link is not even built. With it, a false result from MakePageLink_E
    // also leads to the plain word below.
    bool form = proven &&
                MakePageLink_E(gs, cs, page, page, cs.stats_page_field, "+gb+t", true, action);
    if (gs.errorFlag) return;
    if (!form) {
        MakeToolBarActionLink_E(gs, cs, page, "", label.c_str(), nullptr, false);
    } else {
        AddToCGIPage_E(gs, cs, "<td width=7% align=center bgcolor=", kGrey, ">\n");
        AddToCGIPage_E(gs, cs, "<form action=", action.c_str(), " method=POST>\n");
        // The form sends the proof as a field of its own POST, since the action link alone is not
        // what carries it.
        WriteProofField_E(gs, cs);
        AddToCGIPageProcessed_E(gs, cs, "<input type=submit value=\"{BOOKMARK_LABEL}\">\n");
        AddToCGIPage_E(gs, cs, "</form>\n", "</td>\n");
    }
    CloseToolBar_E(gs, cs);
}
