#include "reports/executive_summary.h"

#include <vector>

#include "foundation/config_struct.h"
#include "foundation/globals_struct.h"
#include "foundation/markup.h"
#include "foundation/page_output.h"
#include "reports/page_descriptor.h"
#include "reports/page_layout.h"
#include "reports/toolbars.h"
#include "reports/views.h"

void GenerateExecutiveSummary_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page) {
    AddToCGIPage_E(gs, cs, "<center>\n");
    if (gs.errorFlag) return;
    std::vector<sstring> labels;
    ComputeViewMenuLabels_E(gs, cs, &labels);
    const sstring self(ProcessDocPage_E(gs, cs, "{ALL_VIEWS_LABEL}"));
    if (gs.errorFlag) return;
    // Each view is drawn as the active one; the page goes on as this view
    // afterwards, or the dispatcher would draw the last one a second time.
    // The day and hour tables widen the row limit to show every row, which
    // must not carry over into the views after them.
    const sstring active = cs.active_statistics_view;
    const long maxRows = cs.max_hits_table_rows;
    for (const sstring& label : labels) {
        if (label == self) continue;
        cs.active_statistics_view = label;
        AddToCGIPage_E(gs, cs, "<hr>\n", "<h2>", label.c_str(), "</h2>\n");
        // A view narrows the page it is given; here each narrows a copy of
        // its own, or a field one view narrowed would become a limit of the
        // views after it, and the page after this view would describe it.
        PageDescriptor section(page);
        ForPageRestorer restore(gs, cs);
        if (!gs.errorFlag) GenerateStatisticsView_E(gs, cs, section, true);
        cs.max_hits_table_rows = maxRows;
        if (gs.errorFlag) break;
    }
    cs.active_statistics_view = active;
    if (gs.errorFlag) return;
    GenerateTableToolBar_E(gs, cs, page);
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "</center>\n");
}

void GenerateHTMLSummaryTable_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page) {
    AddToCGIPage_E(gs, cs, "<center>", "<table border=1>");
    if (gs.errorFlag) return;
    AddToCGIPageProcessed_E(gs, cs,
                            "<tr><td align=center colspan=2 bgcolor=#e0e0e0><b>{SUMMARY_TABLE_TITLE}</b></td></tr>");
    if (gs.errorFlag) return;
    GenerateAverageHitsPerUserRow_E(gs, cs, page);
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "</table>", "</center><hr>\n");
}

void GenerateAverageHitsPerUserRow_E(GlobalsStruct&, ConfigStruct&, const PageDescriptor&) {}
