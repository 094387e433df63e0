// The overview view: the page's totals, the days its data covers and the
// averages per day, the computed counts of distinct items and the links to
// the other views.
#include "reports/overview_view.h"

#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "reports/views.h"
#include "table_fixture.h"

namespace {

// Each test fills a fresh database with a few dated hits, renders the overview and reads the
// figures back out of the HTML. Hit counts one entry, Overview generates the page, checks for
// errors and returns the text, and Rows and Value pick label and value pairs from it, so most
// tests compare figures and not markup. The constructor names the host and referrer fields before
// any hit is counted.
struct OverviewDb : TableDb {
    // The referrer, field 4 counting from 1, is in a group of its own. The page, date and host
    // share the other, so no group can answer for referrers under a host limit.
    OverviewDb() : TableDb("1,2,3;4", HitFieldsWithReferrer()) {
        gs.specialDatabaseFieldNumbers[kSpecialDbHost] = kHitHost;
        gs.specialDatabaseFieldNumbers[kSpecialDbURL] = kTableReferrer;
    }
    void Hit(const char* page, const char* when, const char* host = "1.2.3.4",
             const char* referrer = "http://www.example.com/start.html") {
        // The values stand in the order of the database fields. Each hit carries 100 bytes, which
        // is where the byte totals below come from.
        db.CountValues({page, when, host, referrer}, 100);
    }
    std::string Overview(const PageDescriptor& page) {
        GenerateOverview_E(gs, cs, page);
        EXPECT_FALSE(gs.errorFlag) << db.f.p.ErrorText();
        return Take();
    }
};

// The rows of the totals table: label and value.
std::vector<std::pair<std::string, std::string>> Rows(const std::string& page) {
    std::vector<std::pair<std::string, std::string>> rows;
    // Label and value are matched up to the next tag, so a row with markup inside its value would
    // not be found. The colon is left out of the label.
    std::regex row("<tr><td><font size=-1><b>\n([^<]*):</b></font></td>\n<td><font size=-1>([^<]*)</font></td></tr>\n");
    for (std::sregex_iterator it(page.begin(), page.end(), row), end; it != end; ++it)
        rows.emplace_back((*it)[1], (*it)[2]);
    return rows;
}

std::string Value(const std::string& page, const std::string& label) {
    for (const auto& row : Rows(page))
        if (row.first == label) return row.second;
    // This text differs from the dash and the "(not available)" the view itself writes, so a
    // missing row cannot pass for either.
    return "(no row)";
}

using RowList = std::vector<std::pair<std::string, std::string>>;

}  // namespace

TEST(OverviewView, TotalsRowsWithAndWithoutBandwidth) {
    for (bool bandwidth : {true, false}) {
        OverviewDb t;
        t.cs.count_bandwidth = bandwidth;
        t.Hit("/a.html", "01/Jan/2002 10:00:00");
        t.Hit("/b.html", "01/Jan/2002 11:00:00");
        t.Hit("/a.html", "04/Jan/2002 10:00:00");
        t.Hit("/a.html", "04/Jan/2002 12:00:00");
        std::string page = t.Overview(PageDescriptor(t.gs, t.cs));
        // Four hits of 100 bytes make 400. The days run from the 1st to the 4th with both ends
        // counted, though the 2nd and 3rd have no hits, so the averages are 4 / 4 = 1 and 400 / 4
        // = 100.
        RowList expected = {{"Total page views", "4"},
                            {"Total bytes transferred", "400 bytes"},
                            {"Total days covered", "4"},
                            {"Average page views per day", "1"},
                            {"Average bytes transferred per day", "100 bytes"}};
        // Without bandwidth the two rows of bytes go, and the others keep their order.
        if (!bandwidth) expected = {expected[0], expected[2], expected[3]};
        EXPECT_EQ(Rows(page), expected) << page;
        // Searching backwards from position 0 can match only at the start, so this checks how the
        // page begins.
        EXPECT_EQ(page.rfind("<br><br>\n<table border=0 align=center width=80%><tr><td width=50%>\n", 0), 0u);
        EXPECT_NE(page.find("Computed data (this can take a long time)"), std::string::npos);
        // The heading of the computed data is there, but its rows are not worked out until asked
        // for.
        EXPECT_EQ(page.find("Unique pages accessed"), std::string::npos);
    }
}

TEST(OverviewView, DaysCoveredCountCalendarDaysBelowTheDateLimitWhateverTheOtherLimits) {
    // Both end days count, whatever the time of day. From 28 February 2000 the days are the 28th,
    // the 29th and 1 March, so 3; two hours across New Year touch 2 days; 10 March to 25 April is
    // 22 + 25 = 47.
    const struct {
        const char* first;
        const char* last;
        const char* days;
    } cases[] = {{"01/Jan/2002 10:00:00", "10/Jan/2002 23:59:59", "10"},
                 {"28/Feb/2000 10:00:00", "01/Mar/2000 00:00:00", "3"},
                 {"31/Dec/2001 23:00:00", "01/Jan/2002 01:00:00", "2"},
                 {"10/Mar/2024 10:00:00", "25/Apr/2024 08:00:00", "47"}};
    for (const auto& c : cases) {
        // Auckland leaves daylight saving time in early April, inside the last case, so a count
        // resting on days of exactly 24 hours could go wrong there. The zone is set before the
        // database is made and outlives it.
        for (const char* zone : {"UTC", "Pacific/Auckland"}) {
            ScopedTimeZone tz(zone);
            OverviewDb t;
            t.Hit("/a.html", c.first, "alpha.example.com");
            t.Hit("/b.html", c.last, "beta.example.net");
            EXPECT_EQ(Value(t.Overview(PageDescriptor(t.gs, t.cs)), "Total days covered"), c.days) << c.first << zone;
            // The walk follows the date items, not the hits of alpha's page.
            std::string limited = t.Overview(t.Page({{kHitHost, "alpha.example.com"}}));
            EXPECT_EQ(Value(limited, "Total days covered"), c.days) << c.first << zone;
            EXPECT_EQ(Value(limited, "Total page views"), "1");
        }
    }
    OverviewDb t;
    t.Hit("/a.html", "01/Jan/2002 10:00:00");
    t.Hit("/a.html", "10/Jan/2002 10:00:00");
    t.Hit("/a.html", "03/Feb/2002 10:00:00");
    // The February hit lies outside the limit. Without the limit the answer would be 31 + 3 = 34
    // days.
    EXPECT_EQ(Value(t.Overview(t.Page({{kHitDate, "__/Jan/2002 __:__:__"}})), "Total days covered"), "10");
}

TEST(OverviewView, SkippedEntriesScaleTheCountsAndTheAverages) {
    OverviewDb t;
    t.Apply("sle 1");
    t.cs.count_bandwidth = false;
    for (int day = 1; day <= 10; day++) {
        // Days below 10 get a leading zero, as the log's dates have two digits.
        std::string when = (day < 10 ? "0" : "") + std::to_string(day) + "/Jan/2002 10:00:00";
        for (int i = 0; i < 5; i++) t.Hit("/a.html", when.c_str());
    }
    // Ten days of 5 hits are 50 counted entries, shown doubled as 100. The days are not scaled, so
    // the average is 100 / 10 = 10.
    EXPECT_EQ(Rows(t.Overview(PageDescriptor(t.gs, t.cs))),
              (RowList{{"Total page views", "100"},
                       {"Total days covered", "10"},
                       {"Average page views per day", "10"}}));
}

TEST(OverviewView, WithoutADayToDivideByDaysAndAveragesShowADash) {
    // The rows stay in place with a dash; they are neither dropped nor shown as 0.
    RowList dashes = {{"Total page views", "1"},
                      {"Total bytes transferred", "100 bytes"},
                      {"Total days covered", "-"},
                      {"Average page views per day", "-"},
                      {"Average bytes transferred per day", "-"}};
    {
        OverviewDb t;
        t.Hit("/a.html", "01/Jan/2002 10:00:00");
        // The hit has a usable date, so the dashes here come from having no date field at all.
        t.gs.specialDatabaseFieldNumbers[kSpecialDbDateTime] = -1;
        EXPECT_EQ(Rows(t.Overview(PageDescriptor(t.gs, t.cs))), dashes);
    }
    {
        // Days before the clock's early years are not data.
        OverviewDb t;
        t.Hit("/a.html", "01/Jan/1970 10:00:00");
        EXPECT_EQ(Rows(t.Overview(PageDescriptor(t.gs, t.cs))), dashes);
    }
}

TEST(OverviewView, ComputedRowsCountDistinctItemsWhereAGroupCanShowThem) {
    OverviewDb t;
    // This setting asks for the computed rows, which are otherwise left out.
    t.Apply("saod t");
    t.Hit("/a.html", "01/Jan/2002 10:00:00", "a.example.com", "http://search.example.com/?q=x");
    t.Hit("/b.html", "01/Jan/2002 11:00:00", "b.example.com", "http://search.example.com/?q=y");
    t.Hit("/c/d.html", "02/Jan/2002 10:00:00", "c.example.net", "https://www.example.org/links.html");
    std::string page = t.Overview(PageDescriptor(t.gs, t.cs));
    // Domains are the items one level below the limit: the top-level
    // domains of hosts, the first level of referrer addresses.
    RowList rows = Rows(page);
    // This has to stop the test, as begin() + 5 would otherwise point past the end of a shorter
    // list.
    ASSERT_GE(rows.size(), 5u) << page;
    // The first five rows are the totals, with bandwidth counted; the computed rows follow.
    RowList computed(rows.begin() + 5, rows.end());
    // The hosts end in com, com and net, which makes 2 visitor domains. Two referrers differ only
    // in their query and share a first level, so with the third there are 2 referring domains.
    EXPECT_EQ(computed, (RowList{{"Unique pages accessed", "3"},
                                 {"Referring domains", "2"},
                                 {"Unique hosts (visitors)", "3"},
                                 {"Visitor domains", "2"}}))
        << page;

    // No group holds the referrer together with a host limit.
    std::string limited = t.Overview(t.Page({{kHitHost, "a.example.com"}}));
    EXPECT_EQ(Value(limited, "Unique pages accessed"), "1");
    // A count that no group can supply is named as such, not given as 0.
    EXPECT_EQ(Value(limited, "Referring domains"), "(not available)");
    EXPECT_EQ(Value(limited, "Unique hosts (visitors)"), "1");
}

TEST(OverviewView, ListsEveryViewButTheFirst) {
    OverviewDb t;
    t.Hit("/a.html", "01/Jan/2002 10:00:00");
    std::string page = t.Overview(PageDescriptor(t.gs, t.cs));
    std::vector<sstring> labels;
    ComputeViewMenuLabels_E(t.gs, t.cs, &labels);
    ASSERT_GE(labels.size(), 3u);
    std::vector<std::string> expected;
    for (size_t k = 1; k < labels.size(); k++) expected.push_back(labels[k].c_str());

    std::vector<std::string> listed;
    // The groups are the view's number, its label in the address and the text shown.
    std::regex item("<li>\n<a href=\"[^\"]*\\+([0-9]+)\\+asv\\+%22([^\"]*)%22\">([^<]*)</a><br>\n");
    for (std::sregex_iterator it(page.begin(), page.end(), item), end; it != end; ++it) {
        listed.push_back((*it)[3]);
        // Each link names the view by its number and its label.
        EXPECT_EQ(std::stoul((*it)[1]), listed.size() + 1);
    }
    // Comparing whole lists checks the order too, and that the first view is not among the links.
    EXPECT_EQ(listed, expected) << page;
    EXPECT_NE(page.find("Views available:<p>\n<ul>\n<li>\n"), std::string::npos);
}
