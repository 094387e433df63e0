// Sort orders of table rows: counts, size ranges, times, numbers, weekdays
// and hours. The texts are items of one flat-enough field standing in for
// each role's field.
#include "reports/sort_orders.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "database/itemnums.h"
#include "foundation/globals_struct.h"
#include "foundation/language_module.h"
#include "table_fixture.h"

namespace {

// Rows for the texts in reverse order, so that an unsorted result shows.
SortedRows RowsOf(TableDb& t, long field, const std::vector<const char*>& texts) {
    SortedRows rows;
    for (auto it = texts.rbegin(); it != texts.rend(); ++it) {
        SortedInfo info;
        rows.emplace_back(static_cast<long>(GetNumFromItem_E(t.gs, t.cs, field, *it)), info);
    }
    return rows;
}

std::vector<std::string> TextsOf(TableDb& t, long field, const SortedRows& rows) {
    std::vector<std::string> texts;
    for (const SortedRow& row : rows)
        texts.push_back(GetItemFromNum_E(t.gs, t.cs, field, static_cast<unsigned long>(row.first)));
    return texts;
}

std::vector<std::string> Strings(const std::vector<const char*>& texts) {
    return std::vector<std::string>(texts.begin(), texts.end());
}

}  // namespace

TEST(SortOrders, CountsLargestFirst) {
    SortedRows rows(4);
    double hits[] = {3, 10, 1, 7}, bytes[] = {5, 1, 9, 2};
    long visitors[] = {2, 8, -1, 4};
    for (size_t i = 0; i < 4; i++) {
        rows[i].first = static_cast<long>(i);
        rows[i].second.hits = hits[i];
        rows[i].second.bytes = bytes[i];
        rows[i].second.visitors = visitors[i];
    }
    auto order = [&]() {
        std::vector<long> items;
        for (const SortedRow& row : rows) items.push_back(row.first);
        return items;
    };
    MakeSortedByHits(rows);
    EXPECT_EQ(order(), (std::vector<long>{1, 3, 0, 2}));
    MakeSortedByBytes(rows);
    EXPECT_EQ(order(), (std::vector<long>{2, 0, 3, 1}));
    // Visitors compare unsigned: a count not yet made (-1) comes first.
    MakeSortedByVisitors(rows);
    EXPECT_EQ(order(), (std::vector<long>{2, 1, 3, 0}));
}

// Each role's texts, ascending; descending is checked as the reverse.
TEST(SortOrders, HoursAndWeekdays) {
    using Sort = void (*)(GlobalsStruct&, ConfigStruct&, SortedRows&, bool);
    struct Case {
        SpecialDatabaseField role;
        Sort ascending, descending;
        std::vector<const char*> texts;
    } cases[] = {
        {kSpecialDbHourOfDay, MakeSortedByHourAscending_E, MakeSortedByHourDescending_E,
         {"midnight", "1:00 AM", "11:00 AM", "noon", "1:00 PM", "11:00 PM"}},
        // A text naming no weekday comes after Saturday.
        {kSpecialDbDayOfWeek, MakeSortedByWeekdayAscending_E, MakeSortedByWeekdayDescending_E,
         {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Someday"}},
    };
    TableDb t;
    long field = kHitHost;
    for (const Case& c : cases) {
        t.gs.specialDatabaseFieldNumbers[c.role] = field;
        SortedRows rows = RowsOf(t, field, c.texts);
        c.ascending(t.gs, t.cs, rows, true);
        EXPECT_EQ(TextsOf(t, field, rows), Strings(c.texts)) << c.texts[0];
        c.descending(t.gs, t.cs, rows, true);
        std::vector<std::string> reversed = Strings(c.texts);
        std::reverse(reversed.begin(), reversed.end());
        EXPECT_EQ(TextsOf(t, field, rows), reversed) << c.texts[0];
    }
    ASSERT_FALSE(t.gs.errorFlag) << t.db.f.p.ErrorText();
}

TEST(SortOrders, WeekNumbersAndSizeRangesByValue) {
    TableDb t;
    long field = kHitHost;
    t.gs.specialDatabaseFieldNumbers[kSpecialDbSizeRange] = field;
    std::vector<const char*> weeks = {"9", "10", "52"};
    SortedRows rows = RowsOf(t, field, weeks);
    MakeSortedNumericallyAscending_E(t.gs, t.cs, rows, field);
    EXPECT_EQ(TextsOf(t, field, rows), Strings(weeks));
    MakeSortedNumericallyDescending_E(t.gs, t.cs, rows, field);
    EXPECT_EQ(TextsOf(t, field, rows), (std::vector<std::string>{"52", "10", "9"}));

    // "more than 1G" has no dash: it reads as 0 and goes with the first range.
    std::vector<const char*> sizes = {"10 bytes - 100 bytes", "100 bytes - 1k", "1k - 10k", "10k - 100k",
                                      "100M - 1G"};
    rows = RowsOf(t, field, sizes);
    MakeSortedBySizeRange_E(t.gs, t.cs, rows);
    EXPECT_EQ(TextsOf(t, field, rows), Strings(sizes));
    rows = RowsOf(t, field, {"1k - 10k", "more than 1G"});
    MakeSortedBySizeRange_E(t.gs, t.cs, rows);
    EXPECT_EQ(TextsOf(t, field, rows), (std::vector<std::string>{"more than 1G", "1k - 10k"}));
    ASSERT_FALSE(t.gs.errorFlag) << t.db.f.p.ErrorText();
}

TEST(SortOrders, TimesByTheirParts) {
    TableDb t;
    std::vector<const char*> times = {"__/___/2000 __:__:__", "28/Feb/2001 __:__:__", "01/Mar/2001 09:00:00",
                                      "01/Mar/2001 10:00:00"};
    SortedRows rows = RowsOf(t, kHitDate, times);
    MakeSortedByTimeAscending_E(t.gs, t.cs, rows);
    EXPECT_EQ(TextsOf(t, kHitDate, rows), Strings(times));
    MakeSortedByTimeDescending_E(t.gs, t.cs, rows);
    EXPECT_EQ(TextsOf(t, kHitDate, rows).front(), "01/Mar/2001 10:00:00");
    ASSERT_FALSE(t.gs.errorFlag) << t.db.f.p.ErrorText();
}

// Computed rows sort by their hour or weekday, whatever their labels say (a
// language module may name them in any order).
TEST(SortOrders, ComputedRowsFollowTheirIndexNotTheirLabels) {
    TableDb t;
    struct Case {
        void (*ascending)(GlobalsStruct&, ConfigStruct&, SortedRows&, bool);
        void (*descending)(GlobalsStruct&, ConfigStruct&, SortedRows&, bool);
        std::vector<const char*> labels;
    } cases[] = {
        {MakeSortedByWeekdayAscending_E, MakeSortedByWeekdayDescending_E, {"Sonntag (4)", "Montag (2)", "Dienstag"}},
        {MakeSortedByHourAscending_E, MakeSortedByHourDescending_E, {"minuit", "1:00", "2:00", "midi"}},
    };
    for (const Case& c : cases) {
        // Made last row first: the labels' own order is the rows' index order.
        SortedRows rows;
        for (size_t i = c.labels.size(); i-- > 0;) {
            SortedInfo info;
            info.unitIndex = static_cast<long>(i);
            info.label = c.labels[i];
            rows.emplace_back(0, info);
        }
        std::vector<std::string> got;
        c.ascending(t.gs, t.cs, rows, false);
        for (const SortedRow& row : rows) got.push_back(row.second.label);
        EXPECT_EQ(got, Strings(c.labels));
        c.descending(t.gs, t.cs, rows, false);
        EXPECT_STREQ(rows.front().second.label, c.labels.back());
        EXPECT_STREQ(rows.back().second.label, c.labels.front());
    }
    EXPECT_FALSE(t.gs.errorFlag);
}

// A row whose item cannot be read ends the sort with the error set.
TEST(SortOrders, UnreadableItemSetsTheError) {
    TableDb t;
    SortedRows rows(2);
    rows[0].first = 999999;
    rows[1].first = 1;
    MakeSortedNumericallyAscending_E(t.gs, t.cs, rows, kHitHost);
    EXPECT_TRUE(t.gs.errorFlag);
    t.db.TakeError();
}
