// The computed hour-of-day and day-of-week rows over the small hit database.
#include "reports/weekday_hour_rows.h"

#include <string>

#include <gtest/gtest.h>

#include "foundation/database_info.h"
#include "table_fixture.h"

namespace {

// Counts a handful of hits into a small database, computes the hour or weekday rows of a page and
// compares rows, sums and note text with figures worked out by hand. RowsDb keeps the results of
// the last Compute, so one test can compute several pages in turn. WeekDb adds a fixed set of
// hits. The period that averaging ignores comes from latestEntryTime, which the fixture sets
// itself; counting a later hit does not move it.
struct RowsDb : TableDb {
    SortedRows rows;
    SortedInfo totals;

    // The rows of the page; the page text written on the way is in note.
    void Compute(const PageDescriptor& page, bool byWeekday, bool averaged) {
        rows.clear();
        totals = SortedInfo();
        ComputeWeekdaysHoursHits_E(gs, cs, page, byWeekday, averaged, &rows, totals);
        EXPECT_FALSE(gs.errorFlag) << db.f.p.ErrorText();
        // Taken after each computation, so a page without a note gives an empty string even when
        // the page before it had one.
        note = Take();
    }
    const SortedInfo& Row(long index) { return rows.at(static_cast<size_t>(index)).second; }
    std::string note;
};

// 2024: 4 and 11 March are Mondays, 5 March a Tuesday, 13 March a Wednesday.
struct WeekDb : RowsDb {
    WeekDb() {
        db.Count("/a.html", "04/Mar/2024 10:00:00", "1.2.3.4", 100);
        db.Count("/a.html", "04/Mar/2024 11:00:00", "1.2.3.4", 100);
        // Four hits here against two on the first Monday make the average, 3, differ from both
        // days and from the sum, 6.
        for (int i = 0; i < 4; i++) db.Count("/a.html", "11/Mar/2024 10:00:00", "1.2.3.4", 50);
        db.Count("/a.html", "05/Mar/2024 10:00:00", "1.2.3.4", 30);
        db.Count("/a.html", "13/Mar/2024 09:00:00", "1.2.3.4", 70);
        db.info().latestEntryTime = "13/Mar/2024 09:00:00";
    }
};

}  // namespace

TEST(WeekdayHourRows, HoursOfADayFillOnlyTheirRows) {
    RowsDb t;
    t.db.Count("/a.html", "10/Mar/2024 09:05:00", "1.2.3.4", 100);
    t.db.Count("/a.html", "10/Mar/2024 09:40:00", "1.2.3.4", 100);
    t.db.Count("/b.html", "10/Mar/2024 14:10:00", "1.2.3.4", 40);
    t.db.Count("/b.html", "11/Mar/2024 20:00:00", "1.2.3.4", 40);
    // The underscores leave the time open, so the page covers that whole day; the hit at 20:00 on
    // the next day stays out of row 20 and the totals.
    t.Compute(t.Page({{kHitDate, "10/Mar/2024 __:__:__"}}), false, false);
    ASSERT_EQ(t.rows.size(), 24u);
    for (long h = 0; h < 24; h++) {
        EXPECT_EQ(t.Row(h).unitIndex, h);
        EXPECT_EQ(t.rows[static_cast<size_t>(h)].first, 0);
        double hits = h == 9 ? 2 : h == 14 ? 1 : 0;
        EXPECT_EQ(t.Row(h).hits, hits) << h;
    }
    EXPECT_EQ(t.Row(9).bytes, 200);
    EXPECT_EQ(t.totals.hits, 3);
    EXPECT_EQ(t.totals.bytes, 240);
    EXPECT_STREQ(t.Row(0).label, "midnight - 1:00 AM");
    EXPECT_STREQ(t.Row(11).label, "11:00 AM - noon");
    EXPECT_STREQ(t.Row(13).label, "1:00 PM - 2:00 PM");
    EXPECT_STREQ(t.Row(23).label, "11:00 PM - midnight");
}

TEST(WeekdayHourRows, AveragedRowsArePerDayAndLeaveOutTheLatestDay) {
    WeekDb t;
    t.Compute(t.Page(), true, true);
    ASSERT_EQ(t.rows.size(), 7u);
    EXPECT_STREQ(t.Row(0).label, "Sunday");
    EXPECT_STREQ(t.Row(1).label, "Monday (2)");
    // Two hits and four hits over two Mondays give 3; the bytes are 200 on either day, so they
    // average 200.
    EXPECT_EQ(t.Row(1).hits, 3);
    EXPECT_EQ(t.Row(1).bytes, 200);
    EXPECT_STREQ(t.Row(2).label, "Tuesday (1)");
    EXPECT_EQ(t.Row(2).hits, 1);
    // The data's one Wednesday is also the latest day, so no day is left to divide by and the
    // label carries no count.
    EXPECT_STREQ(t.Row(3).label, "Wednesday");
    EXPECT_EQ(t.Row(3).hits, 0);
    // The totals add up the averaged rows, 3 + 1 hits and 200 + 30 bytes, not the 8 hits counted.
    EXPECT_EQ(t.totals.hits, 4);
    EXPECT_EQ(t.totals.bytes, 230);
    EXPECT_EQ(t.note, "<center><font size=-1>Note: Ignoring data from 13/Mar/2024 because that's the latest day of "
                      "the week in the data, and may not be complete</center></font><p>");

    // Unaveraged, the latest day counts, the sums stay whole, and no note
    // says the day is left out.
    t.Compute(t.Page(), true, false);
    EXPECT_STREQ(t.Row(1).label, "Monday");
    EXPECT_EQ(t.Row(1).hits, 6);
    EXPECT_EQ(t.Row(3).hits, 1);
    EXPECT_EQ(t.totals.hits, 8);
    EXPECT_EQ(t.note, "");

    // A page of days before the latest one leaves nothing out to note.
    t.Compute(t.Page({{kHitDate, "04/Mar/2024 __:__:__"}}), true, true);
    EXPECT_STREQ(t.Row(1).label, "Monday (1)");
    EXPECT_EQ(t.note, "");

    // Averaged hours leave out only the latest hour.
    t.db.Count("/a.html", "13/Mar/2024 10:00:00", "1.2.3.4", 70);
    t.Compute(t.Page(), false, true);
    EXPECT_STREQ(t.Row(9).label, "9:00 AM - 10:00 AM");
    EXPECT_STREQ(t.Row(10).label, "10:00 AM - 11:00 AM (4)");
    EXPECT_NE(t.note.find("Ignoring data from 13/Mar/2024 09 because that's the latest hour of the day"),
              std::string::npos)
        << t.note;
}

// No latest entry leaves nothing out and notes nothing.
TEST(WeekdayHourRows, EmptyLatestEntryTimeStillGivesEveryDay) {
    WeekDb t;
    t.db.info().latestEntryTime = "";
    t.Compute(t.Page(), true, true);
    EXPECT_STREQ(t.Row(3).label, "Wednesday (1)");
    EXPECT_EQ(t.Row(3).hits, 1);
    EXPECT_EQ(t.note, "");
}

TEST(WeekdayHourRows, ADaysBytesPastThirtyTwoBitsAreKept) {
    RowsDb t;
    // One such hit fits an unsigned 32-bit number, at most 4294967295, but the sum of the two does
    // not.
    t.db.Count("/a.html", "04/Mar/2024 10:00:00", "1.2.3.4", 3000000000.0);
    t.db.Count("/a.html", "04/Mar/2024 11:00:00", "1.2.3.4", 3000000000.0);
    t.Compute(t.Page(), true, false);
    EXPECT_EQ(t.Row(1).bytes, 6000000000.0);
    EXPECT_EQ(t.totals.bytes, 6000000000.0);
}

TEST(WeekdayHourRows, NothingWithoutCountedHits) {
    WeekDb t;
    t.Apply("count_hits false");
    t.Compute(t.Page(), true, true);
    EXPECT_TRUE(t.rows.empty());
    EXPECT_EQ(t.note, "");
}
