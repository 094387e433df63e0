// The number and bar columns of a statistics table: which are switched on,
// their headings and colours, and the text of a number cell. The item rows,
// remainder rows and the total row share them so their cells line up.
#ifndef QUORVEL_REPORTS_TABLE_COLUMNS_H
#define QUORVEL_REPORTS_TABLE_COLUMNS_H

#include <vector>

#include "foundation/color.h"
#include "foundation/sstring.h"
#include "reports/sorted_info.h"

struct GlobalsStruct;
struct ConfigStruct;

enum TableColumnKind {
    kColumnHits,
    kColumnHitsPercent,
    kColumnBytes,
    kColumnBytesPercent,
    kColumnVisitors,
    kColumnVisitorsPercent
};

struct TableColumn {
    TableColumnKind kind;
    const char* heading;
    const CCColor* colour;
};

// Whether the database knows distinct hosts, so that visitors can be counted.
bool VisitorsAvailable(GlobalsStruct& gs);
// The number columns switched on, in table order.
std::vector<TableColumn> NumberColumns(GlobalsStruct& gs, ConfigStruct& cs);
// The bar columns switched on, in the order hits, bytes, visitors (kinds
// kColumnHits, kColumnBytes, kColumnVisitors).
std::vector<TableColumn> BarColumns(GlobalsStruct& gs, ConfigStruct& cs);
// A number cell: the row's count, or its percentage of the totals ("%.2f%";
// "-" when the total is not above 0).
sstring ColumnCellText_E(GlobalsStruct& gs, ConfigStruct& cs, TableColumnKind kind, const SortedInfo& row,
                         const SortedInfo& totals);
// A hits (or bytes) cell of the session and individual-hits tables: the count
// scaled by the skipping factor, compact, on the column's colour lightened by
// factor; bold in a total row.
sstring CountCell(ConfigStruct& cs, bool hits, double value, double factor, bool bold);
// The "#" (or "kb") heading cell of such a column.
sstring CountHeadingCell(ConfigStruct& cs, bool hits);

#endif
