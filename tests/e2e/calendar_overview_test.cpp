// The calendar and the overview as a browser gets them from CGI runs of the
// real program: the log's own days in every time zone.
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/database_runs.h"
#include "e2e/stats_site.h"
#include "reports/calendar_sheets.h"

namespace {

std::string NewYearLog() {
    return Line("alpha.example.com", "03/Jan/2031:23:30:00", "/a.html", 100) +
           Line("alpha.example.com", "04/Jan/2031:00:30:00", "/a.html", 100);
}

// The value cell of an overview row.
std::string OverviewValue(const std::string& page, const std::string& label) {
    std::smatch found;
    std::regex row(label + ":</b></font></td>\n<td><font size=-1>([^<]*)</font>");
    return std::regex_search(page, found, row) ? std::string(found[1]) : "(no row)";
}

std::vector<std::string> YearHeadings(const std::string& page) {
    std::vector<std::string> years;
    std::regex year("<font size=\\+2><b>\n(?:<a href=[^>]*>)?([0-9]{4})");
    for (std::sregex_iterator it(page.begin(), page.end(), year), end; it != end; ++it) years.push_back((*it)[1]);
    return years;
}

RunResult View(const StatsSite& site, const std::string& query, const std::string& zone) {
    RunResult r = site.Web(query, {{"TZ", zone}});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // A whole page: nothing cut after the body.
    std::string end = r.out.substr(0, r.out.find_last_not_of('\n') + 1);
    EXPECT_TRUE(EndsWith(end, "</html>")) << r.out;
    return r;
}

}  // namespace

TEST(CalendarOverviewE2E, TheCalendarShowsTheLogsDaysInEveryZone) {
    for (const char* zone : {"UTC", "Pacific/Auckland", "America/Los_Angeles"}) {
        StatsSite site(TwoHostsLog(), "", CombinedDefaultConfig(), zone);
        // The calendar is the initial view.
        std::string page = View(site, "view+t", zone).out;
        EXPECT_EQ(YearHeadings(page), std::vector<std::string>{"2024"}) << zone;
        EXPECT_EQ(MonthHeadings(page), (std::vector<std::string>{"March 2024", "April 2024"})) << zone;
        std::string march = MonthSheet(page, "March 2024");
        std::string april = MonthSheet(page, "April 2024");
        EXPECT_EQ(LeadingEmptyCells(march), 5u) << zone;
        EXPECT_EQ(LeadingEmptyCells(april), 1u) << zone;
        EXPECT_EQ(LinkedDays(march), (std::set<int>{10, 20})) << zone;
        EXPECT_EQ(LinkedDays(april), (std::set<int>{5, 25})) << zone;
    }
}

TEST(CalendarOverviewE2E, TheOverviewCountsCalendarDaysInEveryZone) {
    for (const char* zone : {"UTC", "Europe/Berlin"}) {
        StatsSite site(TwoHostsLog(), "", CombinedDefaultConfig(), zone);
        std::string page = View(site, "rfcf+t+cm+vs+asv+overview", zone).out;
        EXPECT_EQ(OverviewValue(page, "Total page views"), "7") << zone;
        // The range crosses the end of March, when Berlin's clocks go forward.
        EXPECT_EQ(OverviewValue(page, "Total days covered"), "47") << zone;
    }
}

TEST(CalendarOverviewE2E, TwoDaysOf2031) {
    StatsSite site(NewYearLog());
    std::string calendar = View(site, "view+t", "UTC").out;
    EXPECT_EQ(YearHeadings(calendar), std::vector<std::string>{"2031"});
    EXPECT_EQ(MonthHeadings(calendar), std::vector<std::string>{"January 2031"});
    EXPECT_EQ(LinkedDays(MonthSheet(calendar, "January 2031")), (std::set<int>{3, 4}));
    std::string overview = View(site, "rfcf+t+cm+vs+asv+overview", "UTC").out;
    EXPECT_EQ(OverviewValue(overview, "Total days covered"), "2");
    EXPECT_EQ(OverviewValue(overview, "Average page views per day"), "1");
}

TEST(CalendarOverviewE2E, WithoutADateTimeFieldTheOverviewShowsDashesAndTheCalendarAPage) {
    const std::string config = "dfi 1 \"page\" extended2 0 9 f f\nentry_name \"page view\"\n"
                               "dfi 2 \"host\" extended2 0 3 f t\ncrg 1,2";
    StatsSite site(TwoHostsLog(), "", config);
    std::string overview = View(site, "rfcf+t+cm+vs+asv+overview", "UTC").out;
    EXPECT_EQ(OverviewValue(overview, "Total page views"), "7");
    EXPECT_EQ(OverviewValue(overview, "Total days covered"), "-");
    EXPECT_EQ(OverviewValue(overview, "Average page views per day"), "-");
    EXPECT_EQ(OverviewValue(overview, "Average bytes transferred per day"), "-");
    // The initial view is the calendar, which has nothing to draw.
    std::string calendar = View(site, "view+t", "UTC").out;
    EXPECT_TRUE(Contains(calendar, "<br><br>\n<center>\n</center>\n<br><br><br><br>\n")) << calendar;
}

// A line of the user, "-" for a line without a login, from the referrer.
std::string UserLine(const std::string& user, const std::string& when, const std::string& referrer = "-") {
    return "10.0.0.1 - " + user + " [" + when + " +0000] \"GET /a.html HTTP/1.0\" 200 100 \"" + referrer +
           "\" \"qtest/1\"\n";
}

// Users and search phrases count only what was there: no login, and no
// search in the referrer, count none.
TEST(CalendarOverviewE2E, AuthenticatedUsersAndSearchPhrasesCountOnlyRealOnes) {
    const std::string day = "10/Mar/2024:10:00:00";
    const struct {
        std::string log;
        const char* users;
        const char* phrases;
    } cases[] = {
        // Lines without a login count no user, also a single line.
        {TwoHostsLog(), "0", "0"},
        {UserLine("-", day), "0", "0"},
        {UserLine("\"\"", day) + UserLine("-", "11/Mar/2024:10:00:00"), "0", "0"},
        {UserLine("alice", day) + UserLine("-", "10/Mar/2024:11:00:00") +
             UserLine("bob", "11/Mar/2024:10:00:00") + UserLine("alice", "12/Mar/2024:10:00:00") +
             UserLine("-", "12/Mar/2024:11:00:00"),
         "2", "0"},
        {UserLine("-", day, "http://www.google.com/search?q=log+analyser") + UserLine("-", day) +
             UserLine("-", day, "http://www.example.com/list?page=2") +
             UserLine("-", day, "http://www.google.com/search?q=Log+Analyser"),
         "0", "1"},
    };
    for (const auto& c : cases) {
        StatsSite site(c.log);
        std::string page = View(site, "rfcf+t+cm+vs+asv+overview+saod+t", "UTC").out;
        EXPECT_EQ(OverviewValue(page, "Authenticated users"), c.users) << c.log;
        EXPECT_EQ(OverviewValue(page, "Search phrases used to find this site"), c.phrases) << c.log;
    }
}
