/*
 * Puts the rows of a statistics table in order, by their numbers or by the text of their items.
 * Orders by hits, bytes and visitors compare the rows directly. The others first turn each row
 * into a key, taken from the item text that RowTexts_E looks up or from the row's unitIndex, and
 * then sort by these keys through SortByKeys. When a lookup or a date conversion sets
 * gs.errorFlag, they return before sorting, so the rows keep their old order.
 */
#include "reports/sort_orders.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "database/itemnums.h"
#include "foundation/config_struct.h"
#include "foundation/date_time.h"
#include "foundation/globals_struct.h"
#include "foundation/number_format.h"
#include "foundation/text_helpers.h"

namespace {

// Sorts rows by a key worked out once per row (a lookup per row instead of
// one per comparison); keys are in the rows' order. Unstable, as every order
// of the table is: equal keys end in no defined order.
template <typename Key, typename Compare>
void SortByKeys(SortedRows& rows, std::vector<Key>& keys, Compare before) {
    // Sorts positions instead of rows, so that keys and rows stay matched. Keys 30, 10, 20 in
    // ascending order give the positions 1, 2, 0, and the rows are then copied in that order.
    // There must be a key for every row.
    std::vector<size_t> order(rows.size());
    for (size_t i = 0; i < order.size(); i++) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return before(keys[a], keys[b]); });
    SortedRows sorted;
    sorted.reserve(rows.size());
    for (size_t i : order) sorted.push_back(rows[i]);
    rows.swap(sorted);
}

// Descending uses std::greater rather than a negated less: std::sort needs a comparison that is
// false for equal keys.
void SortByLongKeys(SortedRows& rows, std::vector<long>& keys, bool ascending) {
    if (ascending)
        SortByKeys(rows, keys, std::less<long>());
    else
        SortByKeys(rows, keys, std::greater<long>());
}

// The text of each row's item in field; false after an error (rows untouched).
bool RowTexts_E(GlobalsStruct& gs, ConfigStruct& cs, const SortedRows& rows, long field,
                std::vector<sstring>& texts) {
    texts.clear();
    texts.reserve(rows.size());
    for (const SortedRow& row : rows) {
        const char* text = GetItemFromNum_E(gs, cs, field, static_cast<unsigned long>(row.first));
        if (gs.errorFlag) return false;
        // A null text becomes an empty one, so that texts keeps one entry per row and the keys
        // made from it line up with the rows.
        texts.emplace_back(text ? text : "");
    }
    return true;
}

// Computed rows in the order of their hour or weekday, never of their
// translatable labels.
void SortByUnitIndex(SortedRows& rows, bool ascending) {
    std::vector<long> keys;
    keys.reserve(rows.size());
    for (const SortedRow& row : rows) keys.push_back(row.second.unitIndex);
    SortByLongKeys(rows, keys, ascending);
}

long SizeRangeKey(const sstring& text) {
    // "1k - 10k" counts by "1k": the text before the blank in front of the dash.
    const char* dash = strchr(text.c_str(), '-');
    // A text without a dash is converted whole.
    if (!dash) return static_cast<long>(SizeToLong(text));
    size_t end = static_cast<size_t>(dash - text.c_str());
    // In "1k - 10k" the dash is at 3, so the first 2 characters, "1k", are converted. A dash at
    // the very start leaves an empty text instead of a length that wraps around.
    return static_cast<long>(SizeToLong(text.substr(0, end > 0 ? end - 1 : 0)));
}

using DateKey = std::array<long, 6>;

// 0 (Sunday) to 6 (Saturday) for a text beginning with a weekday's name (the
// day-of-week field's items are English); 7 for any other text.
long WeekdayKey(const sstring& text) {
    // Only the beginning has to match, so text after the weekday's name does not matter.
    for (long i = 0; i < 7; i++)
        if (StartsWith(text.c_str(), weekdays[i])) return i;
    // Places unknown texts after Saturday in ascending order and before it in descending order.
    return 7;
}

// "midnight" 0, "noon" 12, "9:00 AM" 9, "11:00 PM" 23.
long HourKey(const sstring& text) {
    const char* t = text.c_str();
    size_t n = text.length();
    // Gives a zero character past the end, so the fixed positions below can be read in a text of
    // any length.
    auto at = [&](size_t i) { return i < n ? t[i] : '\0'; };
    if (at(0) == 'm') return 0;
    if (at(0) == 'n') return 12;
    // A colon in second place means a one-digit hour: "9:00 AM" gives 9, while "11:00 PM" gives 1
    // * 10 + 1 = 11.
    long hour = at(1) == ':' ? at(0) - '0' : (at(0) - '0') * 10 + (at(1) - '0');
    // The P stands at 5 after a one-digit hour and at 6 after a two-digit one: "9:00 PM" becomes
    // 21 and "11:00 PM" becomes 23.
    if (at(5) == 'P' || at(6) == 'P') hour += 12;
    return hour;
}

void SortByTime_E(GlobalsStruct& gs, ConfigStruct& cs, SortedRows& rows, bool ascending) {
    std::vector<sstring> texts;
    if (!RowTexts_E(gs, cs, rows, gs.specialDatabaseFieldNumbers[kSpecialDbDateTime], texts)) return;
    // Arrays compare element by element from the front, so the year decides first and the second
    // last: 2024, 3, 1, 23, 0, 0 comes before 2024, 3, 2, 0, 0, 0.
    std::vector<DateKey> keys(texts.size());
    for (size_t i = 0; i < texts.size(); i++) {
        DateKey& k = keys[i];
        GetYearMonthDayHourMinSec_E(gs, cs, texts[i].c_str(), k[0], k[1], k[2], k[3], k[4], k[5]);
        if (gs.errorFlag) return;
    }
    if (ascending)
        SortByKeys(rows, keys, std::less<DateKey>());
    else
        SortByKeys(rows, keys, std::greater<DateKey>());
}

void SortNumerically_E(GlobalsStruct& gs, ConfigStruct& cs, SortedRows& rows, long field, bool ascending) {
    std::vector<sstring> texts;
    if (!RowTexts_E(gs, cs, rows, field, texts)) return;
    std::vector<long> keys;
    // Sorts by value, so "9" comes before "10". Reading stops at the first character that is not
    // part of the number, and a text that does not start with one counts as 0.
    for (const sstring& text : texts) keys.push_back(strtol(text.c_str(), nullptr, 10));
    SortByLongKeys(rows, keys, ascending);
}

void SortByWeekday_E(GlobalsStruct& gs, ConfigStruct& cs, SortedRows& rows, bool fieldRows, bool ascending) {
    // Only rows that stand for items of the day-of-week field have a text to look up; computed
    // rows carry their weekday as an index.
    if (!fieldRows) {
        SortByUnitIndex(rows, ascending);
        return;
    }
    std::vector<sstring> texts;
    if (!RowTexts_E(gs, cs, rows, gs.specialDatabaseFieldNumbers[kSpecialDbDayOfWeek], texts)) return;
    std::vector<long> keys;
    for (const sstring& text : texts) keys.push_back(WeekdayKey(text));
    SortByLongKeys(rows, keys, ascending);
}

void SortByHour_E(GlobalsStruct& gs, ConfigStruct& cs, SortedRows& rows, bool fieldRows, bool ascending) {
    // The same split as for weekdays: computed rows go by their index, field rows by the hour read
    // from the item's text.
    if (!fieldRows) {
        SortByUnitIndex(rows, ascending);
        return;
    }
    std::vector<sstring> texts;
    if (!RowTexts_E(gs, cs, rows, gs.specialDatabaseFieldNumbers[kSpecialDbHourOfDay], texts)) return;
    std::vector<long> keys;
    for (const sstring& text : texts) keys.push_back(HourKey(text));
    SortByLongKeys(rows, keys, ascending);
}

}  // namespace

void MakeSortedByHits(SortedRows& rows) {
    std::sort(rows.begin(), rows.end(),
              [](const SortedRow& a, const SortedRow& b) { return a.second.hits > b.second.hits; });
}

void MakeSortedByBytes(SortedRows& rows) {
    std::sort(rows.begin(), rows.end(),
              [](const SortedRow& a, const SortedRow& b) { return a.second.bytes > b.second.bytes; });
}

void MakeSortedByVisitors(SortedRows& rows) {
    // Compared as whole numbers: any fraction is dropped first, so rows that differ only in it
    // count as equal.
    std::sort(rows.begin(), rows.end(), [](const SortedRow& a, const SortedRow& b) {
        return static_cast<unsigned long>(a.second.visitors) > static_cast<unsigned long>(b.second.visitors);
    });
}

// The smallest range comes first; there is no descending form.
void MakeSortedBySizeRange_E(GlobalsStruct& gs, ConfigStruct& cs, SortedRows& rows) {
    std::vector<sstring> texts;
    if (!RowTexts_E(gs, cs, rows, gs.specialDatabaseFieldNumbers[kSpecialDbSizeRange], texts)) return;
    std::vector<long> keys;
    for (const sstring& text : texts) keys.push_back(SizeRangeKey(text));
    SortByKeys(rows, keys, std::less<long>());
}

void MakeSortedByTimeAscending_E(GlobalsStruct& gs, ConfigStruct& cs, SortedRows& rows) {
    SortByTime_E(gs, cs, rows, true);
}

void MakeSortedByTimeDescending_E(GlobalsStruct& gs, ConfigStruct& cs, SortedRows& rows) {
    SortByTime_E(gs, cs, rows, false);
}

// The caller names the field whose item texts are read as numbers; the rows must hold item numbers
// of that field.
void MakeSortedNumericallyAscending_E(GlobalsStruct& gs, ConfigStruct& cs, SortedRows& rows, long field) {
    SortNumerically_E(gs, cs, rows, field, true);
}

void MakeSortedNumericallyDescending_E(GlobalsStruct& gs, ConfigStruct& cs, SortedRows& rows, long field) {
    SortNumerically_E(gs, cs, rows, field, false);
}

void MakeSortedByWeekdayAscending_E(GlobalsStruct& gs, ConfigStruct& cs, SortedRows& rows, bool fieldRows) {
    SortByWeekday_E(gs, cs, rows, fieldRows, true);
}

void MakeSortedByWeekdayDescending_E(GlobalsStruct& gs, ConfigStruct& cs, SortedRows& rows, bool fieldRows) {
    SortByWeekday_E(gs, cs, rows, fieldRows, false);
}

// fieldRows has to say truthfully what the rows are: when it is true, row.first is looked up as an
// item number of the hour-of-day field.
void MakeSortedByHourAscending_E(GlobalsStruct& gs, ConfigStruct& cs, SortedRows& rows, bool fieldRows) {
    SortByHour_E(gs, cs, rows, fieldRows, true);
}

void MakeSortedByHourDescending_E(GlobalsStruct& gs, ConfigStruct& cs, SortedRows& rows, bool fieldRows) {
    SortByHour_E(gs, cs, rows, fieldRows, false);
}
