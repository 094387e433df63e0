/*
 * Builds the rows of an hour-of-day or day-of-week table by adding up the hits and bytes of the
 * hours or days below a page. Labelled empty rows are appended first; a walk over the page's hours
 * or days then adds what it finds to a sum picked by hour or weekday, and a last loop copies the
 * sums, or their averages, into the rows. Failures are reported through gs.errorFlag, which is
 * checked between the steps, so a failure can leave rows appended but not yet filled.
 */
#include "reports/weekday_hour_rows.h"

#include <array>
#include <cmath>
#include <cstdint>

#include "database/hit_queries.h"
#include "foundation/config_struct.h"
#include "foundation/database_info.h"
#include "foundation/date_time.h"
#include "foundation/globals_struct.h"
#include "foundation/language_module.h"
#include "foundation/markup.h"
#include "foundation/page_output.h"
#include "foundation/temp_string.h"
#include "foundation/text_helpers.h"
#include "reports/date_walk.h"
#include "reports/page_descriptor.h"

namespace {

// Also the size of the sums array, which the weekday rows share, so it has to stay the larger of
// the two counts.
const long kHourRows = 24;
const long kWeekdayRows = 7;

// Whole hits and bytes of one row and the hours or days that fell into it;
// 64 bits, as one day's bytes alone can pass 32.
struct RowSums {
    int64_t hits = 0;
    int64_t bytes = 0;
    uint64_t instances = 0;
};

// "midnight - 1:00 AM" ... "11:00 PM - midnight", or the weekday's name.
const char* RowLabel_E(GlobalsStruct& gs, ConfigStruct& cs, bool byWeekday, long index) {
    // The braces turn the weekday into a language key, which the expansion replaces by its name.
    if (byWeekday) return ProcessDocPage_E(gs, cs, sstring("{") + weekdays[index] + "}");
    // Row 23 asks for hour 24 as its end, which has to read as midnight.
    const char* from = GetHourString_E(gs, cs, static_cast<int>(index));
    const char* to = GetHourString_E(gs, cs, static_cast<int>(index + 1));
    if (gs.errorFlag) return "";
    return AddTempStringJoined_E(gs, cs, from, " - ", to);
}

// The day ("05/Mar/2001") or hour ("05/Mar/2001 13") of the latest entry;
// empty when the database knows no latest entry.
sstring LatestPrefix(GlobalsStruct& gs, bool byWeekday) {
    if (!gs.dbInfo) return sstring();
    const sstring& latest = gs.dbInfo->latestEntryTime;
    // A day's text has 11 characters, as in 05/Mar/2001, and an hour's has 14; a shorter entry is
    // kept whole.
    size_t keep = byWeekday ? 11 : 14;
    return latest.substr(0, latest.length() < keep ? latest.length() : keep);
}

void WriteLatestNote_E(GlobalsStruct& gs, ConfigStruct& cs, bool byWeekday, const sstring& prefix) {
    // The prefix and the unit are set as language variables before the note is expanded, as its
    // text can draw on them.
    SetLanguageModuleLocalVariable_E(gs, cs, "IGNORE_PREFIX", prefix);
    if (gs.errorFlag) return;
    const char* unit = ProcessDocPage_E(gs, cs, byWeekday ? "{FIELD_NAME_DAY_OF_WEEK}" : "{FIELD_NAME_HOUR_OF_DAY}");
    if (gs.errorFlag) return;
    SetLanguageModuleLocalVariable_E(gs, cs, "TIMEUNIT", unit);
    if (gs.errorFlag) return;
    AddToCGIPageProcessed_E(gs, cs, "<center><font size=-1>{IGNORING_FOR_AVERAGING}</center></font><p>");
}

// The row of an hour or day item: its hour, or its weekday (0 Sunday).
long RowOfUnit_E(GlobalsStruct& gs, ConfigStruct& cs, bool byWeekday, const char* text) {
    long year, month, day, hour, minute, second;
    GetYearMonthDayHourMinSec_E(gs, cs, text, year, month, day, hour, minute, second);
    if (gs.errorFlag) return 0;
    long row = byWeekday ? DayOfWeekInt(day, month, year) : hour;
    long rows = byWeekday ? kWeekdayRows : kHourRows;
    // A value outside the table, such as hour 24, lands in row 0 instead of indexing past the
    // sums.
    return row >= 0 && row < rows ? row : 0;
}

}  // namespace

void ComputeWeekdaysHoursHits_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page, bool byWeekday,
                                bool averaged, SortedRows* rows, SortedInfo& totals) {
    if (gs.errorFlag || !cs.count_hits) return;
    // An empty prefix stands for no latest entry: nothing is left out.
    const sstring prefix = LatestPrefix(gs, byWeekday);

    const long numRows = byWeekday ? kWeekdayRows : kHourRows;
    // The caller's vector may already hold rows, so the new ones are found again by their offset
    // from here. References would not do, as push_back can move the rows.
    const size_t first = rows->size();
    for (long i = 0; i < numRows; i++) {
        SortedInfo row;
        row.label = RowLabel_E(gs, cs, byWeekday, i);
        if (gs.errorFlag) return;
        row.unitIndex = i;
        rows->push_back(SortedRow(0, row));
    }

    std::array<RowSums, kHourRows> sums{};
    bool latestLeftOut = false;
    auto skip = [&](const char* text) {
        // A partial day is right in a plain sum but would pull an average down, so the latest unit
        // is skipped only when averaging.
        bool latest = averaged && prefix.length() > 0 && StartsWith(text, prefix.c_str());
        latestLeftOut = latestLeftOut || latest;
        return latest;
    };
    WalkDateTimeUnits_E(gs, cs, page, byWeekday ? kSecondsPerDay : kSecondsPerHour, skip,
                        [&](const PageDescriptor& unitPage, const char* text) {
                            HitQuery query = PageQuery_E(unitPage);
                            if (gs.errorFlag) return;
                            HitsInfo counts = Hits_E(gs, cs, query);
                            if (gs.errorFlag) return;
                            long index = RowOfUnit_E(gs, cs, byWeekday, text);
                            if (gs.errorFlag) return;
                            RowSums& row = sums[static_cast<size_t>(index)];
                            // The rows drop an item's fraction before adding it, while the totals
                            // below keep it.
                            row.hits += static_cast<int64_t>(std::trunc(counts.hits));
                            row.bytes += static_cast<int64_t>(std::trunc(counts.bytes));
                            row.instances++;
                            totals.hits += counts.hits;
                            totals.bytes += counts.bytes;
                        });
    if (gs.errorFlag) return;
    // The note stands above the table only when the latest day or hour
    // really is missing from its rows.
    if (latestLeftOut) {
        WriteLatestNote_E(gs, cs, byWeekday, prefix);
        if (gs.errorFlag) return;
    }

    // Averaged totals are the sum of the row averages, so what the walk added up is dropped: rows
    // of 10 and 4 give 14, however many days lie behind them.
    if (averaged) {
        totals.hits = 0;
        totals.bytes = 0;
    }
    for (long i = 0; i < numRows; i++) {
        const RowSums& sum = sums[static_cast<size_t>(i)];
        SortedInfo& row = (*rows)[first + static_cast<size_t>(i)].second;
        row.hits = static_cast<double>(sum.hits);
        row.bytes = static_cast<double>(sum.bytes);
        // A row that no hour or day fell into keeps its zeros and its plain label, and no division
        // by zero takes place.
        if (!averaged || sum.instances == 0) continue;
        // With 30 hits over 3 Mondays the row holds 10 and its label ends in (3).
        const double n = static_cast<double>(sum.instances);
        row.hits /= n;
        row.bytes /= n;
        const sstring count = LongText(static_cast<long>(sum.instances));
        row.label = AddTempStringJoined_E(gs, cs, row.label, " (", count.c_str(), ")");
        if (gs.errorFlag) return;
        totals.hits += row.hits;
        totals.bytes += row.bytes;
    }
}
