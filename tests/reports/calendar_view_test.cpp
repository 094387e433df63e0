// The calendar view: month sheets over the data's days, each year, month,
// week and day with data linked.
#include "reports/calendar_view.h"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "calendar_sheets.h"
#include "foundation/text_helpers.h"
#include "table_fixture.h"

namespace {

// Every hit is for the same page with the same last argument, so the tests vary only the time and
// the host. Calendar checks the error flag before it takes the output, so a failed view is
// reported with its error text.
struct CalendarDb : TableDb {
    void Hit(const char* when, const char* host = "1.2.3.4") { db.Count("/a.html", when, host, 10); }
    std::string Calendar(const PageDescriptor& page) {
        GenerateCalendarView_E(gs, cs, page);
        EXPECT_FALSE(gs.errorFlag) << db.f.p.ErrorText();
        return Take();
    }
};

// The link text of the first anchor around the text.
std::string LinkAround(const std::string& page, const std::string& text) {
    // The search goes back from the end of the link text to the nearest anchor start. The 8 skips
    // "<a href=", and the result stops before the ">", so quotes around a target are kept: online
    // expectations end in a quote, offline ones do not. Text that is not linked gives an empty
    // string.
    size_t at = page.find(">" + text + "</a>");
    if (at == std::string::npos) return "";
    size_t start = page.rfind("<a href=", at);
    return page.substr(start + 8, at - start - 8);
}

}  // namespace

// Three hits between March 2000 and February 2001 must give twelve sheets, including the nine
// months without a hit. The months before March 2000 and after February 2001 get none.
TEST(CalendarView, DrawsEveryMonthFromTheFirstToTheLastDayGroupedByYear) {
    CalendarDb t;
    t.Hit("12/Mar/2000 10:00:00");
    t.Hit("15/Jul/2000 10:00:00");
    t.Hit("03/Feb/2001 10:00:00");
    std::string page = t.Calendar(PageDescriptor(t.gs, t.cs));

    EXPECT_EQ(MonthHeadings(page),
              (std::vector<std::string>{"March 2000", "April 2000", "May 2000", "June 2000", "July 2000",
                                        "August 2000", "September 2000", "October 2000", "November 2000",
                                        "December 2000", "January 2001", "February 2001"}));
    // Four columns: March stands in the third column of the 2000 block.
    EXPECT_NE(page.find(">2000</a></b></font>\n</td></tr>\n<tr><td bgcolor=#e0e0e0 cellpadding=5>\n<table "
                        "border=0>\n<tr>\n<td></td>\n<td></td>\n<td bgcolor=#e0e0e0 valign=top>\n"),
              std::string::npos)
        << page;
    // Two months: the 2001 block starts at the first column.
    EXPECT_NE(page.find(">2001</a></b></font>\n</td></tr>\n<tr><td bgcolor=#e0e0e0 cellpadding=5>\n<table "
                        "border=0>\n<tr>\n<td bgcolor=#e0e0e0 valign=top>\n"),
              std::string::npos);

    // Only the day that was hit is linked in each sheet. April lies inside the span, so its sheet
    // exists but links no day.
    EXPECT_EQ(LinkedDays(MonthSheet(page, "March 2000")), std::set<int>{12});
    EXPECT_EQ(LinkedDays(MonthSheet(page, "July 2000")), std::set<int>{15});
    EXPECT_EQ(LinkedDays(MonthSheet(page, "February 2001")), std::set<int>{3});
    EXPECT_TRUE(LinkedDays(MonthSheet(page, "April 2000")).empty());
    // Month headings are linked where the data has the month.
    EXPECT_FALSE(LinkAround(page, "July 2000").empty());
    // An empty result here means a plain heading, since the list of headings above has already
    // shown that April is drawn.
    EXPECT_TRUE(LinkAround(page, "April 2000").empty());
}

TEST(CalendarView, SheetsStartOnTheWeekdayOfTheFirstAndEndEveryRowWithAWeekCell) {
    CalendarDb t;
    // 1 March 2000 is a Wednesday, 1 April 2000 a Saturday, 1 October 2000 a Sunday.
    t.Hit("01/Mar/2000 10:00:00");
    t.Hit("31/Oct/2000 10:00:00");
    std::string page = t.Calendar(PageDescriptor(t.gs, t.cs));
    // Weeks start on Sunday, so the leading cells are the weekday of the first counted from Sunday
    // as 0. The rows are leading cells plus days, divided by 7 and rounded up: March 3 + 31 = 34
    // gives 5, April 6 + 30 = 36 gives 6, October 0 + 31 gives 5. February comes before the first
    // hit, and its 0 rows mean that no sheet may exist.
    const struct {
        const char* month;
        size_t leading;
        size_t rows;
    } cases[] = {{"March 2000", 3, 5}, {"April 2000", 6, 6}, {"October 2000", 0, 5}, {"February 2000", 0, 0}};
    for (const auto& c : cases) {
        std::string sheet = MonthSheet(page, c.month);
        if (c.rows == 0) {
            EXPECT_EQ(sheet, "") << c.month;
            continue;
        }
        EXPECT_EQ(LeadingEmptyCells(sheet), c.leading) << c.month;
        std::vector<std::string> rows = WeekRows(sheet);
        ASSERT_EQ(rows.size(), c.rows) << c.month << "\n" << sheet;
        for (const std::string& row : rows) {
            // Seven day cells and the week cell make eight. Empty cells count too, so a short
            // first or last week must be padded to full width.
            EXPECT_EQ(Occurrences(row, "<td"), 8u) << c.month << "\n" << row;
            // The week cell ends in one of two ways: plain when no day of the week has data, or
            // with a closing anchor when one has.
            EXPECT_TRUE(EndsWith(row, "<font size=-1>week</font></td>\n") ||
                        EndsWith(row, "<font size=-1>week</font></a></td>\n"))
                << row;
        }
    }
}

TEST(CalendarView, AWeekLinksToItsDaysWithDataAndAWeekWithoutDataHasNoLink) {
    CalendarDb t;
    // Sunday 12 and Tuesday 14 March 2000 share a week; the week after has no data.
    t.Hit("12/Mar/2000 10:00:00");
    t.Hit("14/Mar/2000 10:00:00");
    t.Hit("29/Mar/2000 10:00:00");
    std::string page = t.Calendar(PageDescriptor(t.gs, t.cs));
    // The rows of March 2000 start on the 1st, 5th, 12th, 19th and 26th. So rows[2] holds both the
    // 12th and the 14th, rows[3] is the week without data, and rows[4] holds the 29th.
    std::vector<std::string> rows = WeekRows(MonthSheet(page, "March 2000"));
    ASSERT_EQ(rows.size(), 5u);
    // A week has no item of its own in the link: its target lists the item numbers of the days
    // with data, joined by semicolons. The 1 that follows them is the root item, which leaves the
    // host unlimited.
    std::string both = std::to_string(t.db.Num(kHitDate, "12/Mar/2000 __:__:__")) + ";" +
                       std::to_string(t.db.Num(kHitDate, "14/Mar/2000 __:__:__"));
    EXPECT_NE(rows[2].find("," + both + ",1+1+asv+overview\"><font size=-1>week</font></a>"), std::string::npos)
        << rows[2];
    EXPECT_NE(rows[3].find("<td bgcolor=#f0f0f0><font size=-1>week</font></td>"), std::string::npos) << rows[3];
    EXPECT_EQ(LinkedDays(rows[3]), std::set<int>{});
    EXPECT_EQ(LinkedDays(rows[4]), std::set<int>{29});
}

TEST(CalendarView, MonthColumnsLayOutTheYear) {
    // A row break follows each full row, even one that December fills: 12 months in 4 columns give
    // 3 breaks and in 12 columns give 1. With 5 columns there are 2, as the last two months do not
    // fill a row.
    const struct {
        const char* columns;
        size_t rowBreaks;
    } cases[] = {{"4", 3}, {"12", 1}, {"5", 2}};
    for (const auto& c : cases) {
        CalendarDb t;
        t.Apply(std::string("cmc ") + c.columns);
        // Hits on the first and last day of the year are enough to draw all twelve months.
        t.Hit("01/Jan/2002 10:00:00");
        t.Hit("31/Dec/2002 10:00:00");
        std::string page = t.Calendar(PageDescriptor(t.gs, t.cs));
        EXPECT_EQ(MonthHeadings(page).size(), 12u);
        // A row of the year ends after a month sheet.
        EXPECT_EQ(Occurrences(page, "</table>\n</td>\n</tr><tr>\n"), c.rowBreaks) << c.columns;
    }
}

TEST(CalendarView, ALimitedPageSpansTheWholeDatabaseAndItsLinksKeepTheLimits) {
    CalendarDb t;
    t.Hit("01/Jan/2002 10:00:00", "alpha.example.com");
    t.Hit("10/Jan/2002 10:00:00", "beta.example.net");
    const std::string host = std::to_string(t.db.Num(kHitHost, "alpha.example.com"));
    // The page is limited to one host and one day, yet the 10th must still be linked although only
    // the other host was seen then. The page's limits do not narrow the days that the calendar
    // offers.
    std::string page = t.Calendar(t.Page({{kHitHost, "alpha.example.com"}, {kHitDate, "01/Jan/2002 __:__:__"}}));
    std::string sheet = MonthSheet(page, "January 2002");
    EXPECT_EQ(LinkedDays(sheet), (std::set<int>{1, 10}));
    // Every day link keeps the host limit and sets the day.
    std::string day10 = LinkAround(sheet, "10");
    // The day's item takes the place of the page's own date limit, while the host's item stays as
    // it was.
    std::string day10Target =
        "," + std::to_string(t.db.Num(kHitDate, "10/Jan/2002 __:__:__")) + "," + host + "+1+asv+overview\"";
    EXPECT_TRUE(EndsWith(day10, day10Target.c_str()))
        << day10;
    // The statistics of all time drop the date/time limit only.
    std::string allTimeTarget = ",1," + host + "+1+asv+overview\"";
    EXPECT_TRUE(EndsWith(LinkAround(page, "Show all statistics"), allTimeTarget.c_str()))
        << LinkAround(page, "Show all statistics");
}

// The two blocks differ in how much is left out: an empty database still gets the link to all
// statistics, while a database without a date/time field gets neither link nor sheets.
TEST(CalendarView, WithoutDaysOrWithoutADateTimeFieldTheViewIsEmpty) {
    {
        CalendarDb t;
        std::string page = t.Calendar(PageDescriptor(t.gs, t.cs));
        EXPECT_NE(page.find("Show all statistics"), std::string::npos);
        EXPECT_EQ(page.find("<table"), std::string::npos) << page;
    }
    {
        CalendarDb t;
        t.Hit("01/Jan/2002 10:00:00");
        // The hit above is still in the database, so the empty view comes from the missing field
        // role alone and not from missing data.
        t.gs.specialDatabaseFieldNumbers[kSpecialDbDateTime] = -1;
        EXPECT_EQ(t.Calendar(PageDescriptor(t.gs, t.cs)), "<br><br>\n<center>\n</center>\n<br><br><br><br>\n");
    }
}

TEST(CalendarView, OfflineCellsLinkToReportFilesWithinTheClickDepth) {
    // Depth 0 allows no links below the page, so cells stay plain text. Depth 1 allows one step,
    // which is all that a day or week link needs.
    for (long depth : {0L, 1L}) {
        CalendarDb t;
        t.Hit("12/Mar/2000 10:00:00");
        t.Hit("14/Mar/2000 10:00:00");
        t.gs.online = false;
        t.cs.generate_html_click_depth = depth;
        std::string page = t.Calendar(PageDescriptor(t.gs, t.cs));
        // The expected path names the page root 1, the day's item, the host root 1 and then 0 for
        // the view. That makes four folders, matched by the four steps up in front of them.
        std::string day = std::to_string(t.db.Num(kHitDate, "12/Mar/2000 __:__:__"));
        // One folder per field below the report's root, then the view.
        std::string expected = depth ? "../../../../1/" + day + "/1/0/index.html" : "";
        EXPECT_EQ(LinkAround(page, "12"), expected) << depth;
        std::vector<std::string> rows = WeekRows(MonthSheet(page, "March 2000"));
        ASSERT_EQ(rows.size(), 5u);
        std::string week = LinkAround(rows[2], "<font size=-1>week</font>");
        // The week of the 12th and 14th has data at both depths, so only the click depth decides
        // whether it is linked.
        EXPECT_EQ(!week.empty(), depth == 1) << week;
        // The 13th has no hit, so it stays unlinked even where the depth would allow a link.
        EXPECT_TRUE(LinkAround(page, "13").empty());
        EXPECT_EQ(page.find("?rfcf"), std::string::npos);
        // A cell past the click depth is text, not a link that leads nowhere.
        EXPECT_FALSE(Contains(page, "<a href=>")) << page;
    }
}
