/*
 * Decides which number and bar columns a statistics table has and turns counts into cell text.
 * NumberColumns and BarColumns build their lists from the configuration and, for visitors, from
 * what the database offers; a caller walks the list and hands each kind to ColumnCellText_E.
 * CountCell and CountHeadingCell bypass those lists and return finished cells for hits or bytes.
 */
#include "reports/table_columns.h"

#include "foundation/config_struct.h"
#include "foundation/database_info.h"
#include "foundation/globals_struct.h"
#include "foundation/number_format.h"
#include "foundation/text_helpers.h"

namespace {

sstring Percentage_E(GlobalsStruct& gs, ConfigStruct& cs, double value, double total) {
    // Written as a negated comparison so that a total that is not a number also gives "-", along
    // with 0 and negative totals. For a value of 50 and a total of 200, the division below yields
    // 25.
    if (!(total > 0)) return sstring("-");
    const char* text = DoubleToString_E(gs, cs, value * 100 / total);
    return sstring(text) + "%";
}

}  // namespace

bool VisitorsAvailable(GlobalsStruct& gs) { return gs.dbInfo && gs.dbInfo->allHostsAreFullyQualified; }

std::vector<TableColumn> NumberColumns(GlobalsStruct& gs, ConfigStruct& cs) {
    bool visitors = VisitorsAvailable(gs);
    std::vector<TableColumn> columns;
    // Each column keeps the address of a colour inside cs, not a copy, so the returned list must
    // not outlive the configuration. Passing a temporary colour here would leave a dangling
    // pointer.
    auto add = [&](bool on, TableColumnKind kind, const char* heading, const CCColor& colour) {
        if (on) columns.push_back(TableColumn{kind, heading, &colour});
    };
    // The order of these calls is the order of the cells in the table. Heading and cells stay in
    // step as long as both are produced from this one list.
    add(cs.count_hits && cs.show_num_entries_in_tables, kColumnHits, "#", cs.html_table_bar_color);
    add(cs.count_hits && cs.show_percentages_in_tables, kColumnHitsPercent, "%", cs.html_table_bar_color);
    add(cs.count_bandwidth && cs.show_bandwidth_in_tables, kColumnBytes, "kb", cs.bandwidth_table_bar_color);
    add(cs.count_bandwidth && cs.show_bandwidth_percentages_in_tables, kColumnBytesPercent, "kb %",
        cs.bandwidth_table_bar_color);
    add(visitors && cs.show_unique_hosts, kColumnVisitors, "visitors", cs.visitors_table_bar_color);
    add(visitors && cs.show_visitors_percentages_in_tables, kColumnVisitorsPercent, "visitors %",
        cs.visitors_table_bar_color);
    return columns;
}

std::vector<TableColumn> BarColumns(GlobalsStruct& gs, ConfigStruct& cs) {
    std::vector<TableColumn> columns;
    // A bar column uses the plain count kind, never a percentage kind, since the kind names the
    // measure that the bar stands for.
    if (cs.count_hits && cs.show_entries_bar_in_tables)
        columns.push_back(TableColumn{kColumnHits, "# bar\n", &cs.html_table_bar_color});
    if (cs.count_bandwidth && cs.show_bandwidth_bar_in_tables)
        columns.push_back(TableColumn{kColumnBytes, "kb bar\n", &cs.bandwidth_table_bar_color});
    if (VisitorsAvailable(gs) && cs.show_visitors_bar_in_tables)
        columns.push_back(TableColumn{kColumnVisitors, "visitors bar\n", &cs.visitors_table_bar_color});
    return columns;
}

sstring ColumnCellText_E(GlobalsStruct& gs, ConfigStruct& cs, TableColumnKind kind, const SortedInfo& row,
                         const SortedInfo& totals) {
    // There is no default case, so a compiler that warns about unhandled enum values can point
    // here when a kind is added. Such a kind would show an empty cell.
    switch (kind) {
        case kColumnHits: return HitsOrBytes(cs, true, row.hits, false, true, false);
        case kColumnHitsPercent: return Percentage_E(gs, cs, row.hits, totals.hits);
        case kColumnBytes: return HitsOrBytes(cs, false, row.bytes, false, true, true);
        case kColumnBytesPercent: return Percentage_E(gs, cs, row.bytes, totals.bytes);
        case kColumnVisitors: return LongText(row.visitors);
        case kColumnVisitorsPercent:
            // Visitors are whole numbers, unlike hits and bytes, and are converted before the
            // division so that the fraction survives.
            return Percentage_E(gs, cs, static_cast<double>(row.visitors), static_cast<double>(totals.visitors));
    }
    return sstring();
}

sstring CountCell(ConfigStruct& cs, bool hits, double value, double factor, bool bold) {
    sstring colour = ColorToHTMLColor(hits ? cs.html_table_bar_color : cs.bandwidth_table_bar_color, factor);
    sstring text = HitsOrBytes(cs, hits, value, false, true, true);
    if (bold) text = sstring("<b>") + text + "</b>";
    return sstring("<td bgcolor=") + colour + " align=right>" + text + "</td>";
}

sstring CountHeadingCell(ConfigStruct& cs, bool hits) {
    sstring colour = ColorToHTMLColor(hits ? cs.html_table_bar_color : cs.bandwidth_table_bar_color, 0.8);
    return sstring("<td bgcolor=") + colour + (hits ? " align=center><b>#</b></td>\n" : " align=center><b>kb</b></td>\n");
}
