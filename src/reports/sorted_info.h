// One table row's totals, and the rows of a table.
#ifndef QUORVEL_REPORTS_SORTED_INFO_H
#define QUORVEL_REPORTS_SORTED_INFO_H

#include <utility>
#include <vector>

struct SortedInfo {
    double hits = 0;
    double bytes = 0;
    // Distinct hosts; -1 until counted.
    long visitors = -1;
    // The row text of a computed row (days and hours); null for an item row.
    const char* label = nullptr;
    // The hour (0 to 23) or weekday (0 Sunday to 6) of a computed row, which
    // its sorts follow whatever the label's language; -1 for an item row.
    long unitIndex = -1;
};

// Item number of the table's field (0 for a computed row) and its totals, in
// display order once sorted.
using SortedRow = std::pair<long, SortedInfo>;
using SortedRows = std::vector<SortedRow>;

#endif
