/*
 * Draws the date graph for a page from its date/time rows. The short overload supplies
 * GenerateDateGraph_E as the drawer; the other collects the rows, sorts them by time in the
 * direction cs.sort_by asks for and hands them on. Without a date/time field or without rows it
 * reports no data instead.
 */
#include "reports/line_graph_view.h"

#include "database/itemnums.h"
#include "foundation/config_struct.h"
#include "foundation/globals_struct.h"
#include "graphs/date_graph.h"
#include "graphs/gd_layer.h"
#include "reports/field_limit.h"
#include "reports/page_descriptor.h"
#include "reports/sort_orders.h"
#include "reports/table_view.h"

void GenerateLineGraphView_E(GlobalsStruct& gs, ConfigStruct& cs, PageDescriptor& page) {
    GenerateLineGraphView_E(gs, cs, page, GenerateDateGraph_E);
}

void GenerateLineGraphView_E(GlobalsStruct& gs, ConfigStruct& cs, PageDescriptor& page, DateGraphDrawer draw) {
    long field = gs.specialDatabaseFieldNumbers[kSpecialDbDateTime];
    if (field < 0) {
        ReportNoData_E(gs, cs);
        return;
    }
    // The view narrows the page through levels of a single item; that is not
    // a limit the user chose, so the graph is told where the page stood.
    FieldLimit* limit = page.GetFieldLimit(field);
    // Has to be read before CollectViewRows_E moves the page's limit; a missing limit gives 0.
    unsigned long asked = limit ? limit->GetSingleEnclosingItemNum_E() : 0;
    if (gs.errorFlag) return;
    unsigned long root = GetRoot_E(gs, cs, field, false);
    if (gs.errorFlag) return;
    ViewRows view;
    if (!CollectViewRows_E(gs, cs, page, field, view)) return;
    SortedRows& rows = view.rows;
    bool reverse = cs.sort_by == "reverse-chronological";
    if (reverse)
        MakeSortedByTimeDescending_E(gs, cs, rows);
    else
        MakeSortedByTimeAscending_E(gs, cs, rows);
    if (gs.errorFlag) return;
    if (rows.empty()) {
        ReportNoData_E(gs, cs);
        return;
    }
    // The lock lives to the end of the function and so covers the whole drawing call.
    GraphicsLock lock(gs, cs);
    draw(gs, cs, page, field, rows, reverse ? "rclg.gif" : "lg.gif", asked == root);
}
