// The computed hour and weekday views and the all-views view, as a browser
// gets them from CGI runs of the real program.
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/stats_site.h"
#include "e2e/web_request.h"
#include "foundation/text_helpers.h"

namespace {

// One combined-format line at the given time ("04/Mar/2024:09:10:00").
std::string LogLine(const std::string& time, const std::string& size = "100") {
    return "10.0.0.1 - - [" + time + " +0000] \"GET /a.html HTTP/1.0\" 200 " + size +
           " \"http://www.example.com/\" \"qtest/1\"\n";
}

// combined-default.cfg with the date/time field kept down to hours.
std::string HourConfig() {
    std::string config = CombinedDefaultConfig();
    const std::string days = "dfi 2 \"date/time\" extended2 0 3 f t";
    size_t at = config.find(days);
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos) config.replace(at, days.size(), "dfi 2 \"date/time\" extended2 0 4 f t");
    return config;
}

std::string View(const StatsSite& site, const std::string& label) {
    RunResult r = site.Web("rfcf+t+cm+vs+asv+" + label);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Contains(r.out, "</html>")) << r.out;
    return r.out;
}

const char* const kHours = "top%20hours%20of%20the%20day%20(computed)";
const char* const kWeekdays = "top%20days%20of%20the%20week%20(computed)";
const char* const kAveragedWeekdays = "top%20days%20of%20the%20week,%20averaged%20(computed)";
const char* const kAveragedHours = "top%20hours%20of%20the%20day,%20averaged%20(computed)";

// The hits and bytes cells of the table row labelled so, percentages left
// out: "hits/bytes"; "" for a row that is not there.
std::string RowCounts(const std::string& page, const std::string& label) {
    size_t at = page.find("<td bgcolor=#f0f0f0>\n" + label + "</td>");
    if (at == std::string::npos) return "";
    size_t end = page.find("</tr>", at);
    std::string counts;
    const std::string open = "align=right>";
    for (size_t cell = page.find(open, at); cell < end; cell = page.find(open, cell + 1)) {
        size_t from = cell + open.size();
        std::string text = page.substr(from, page.find("</td>", from) - from);
        if (!EndsWith(text, "%")) counts += (counts.empty() ? "" : "/") + text;
    }
    return counts;
}

// The view labels of the page's view menu.
std::vector<std::string> MenuLabels(const std::string& page) {
    std::vector<std::string> labels;
    for (size_t at = page.find("<option "); at != std::string::npos; at = page.find("<option ", at + 1)) {
        size_t from = page.find("> ", at) + 2;
        labels.push_back(page.substr(from, page.find('\n', from) - from));
    }
    return labels;
}

std::string HourLabel(int hour) {
    auto text = [](int h) -> std::string {
        if (h % 24 == 0) return "midnight";
        if (h == 12) return "noon";
        return std::to_string(h < 12 ? h : h - 12) + ":00 " + (h < 12 ? "AM" : "PM");
    };
    return text(hour) + " - " + text(hour + 1);
}

}  // namespace

// Two lines of 3,000,000,000 bytes on a Monday, at 09:10 and 14:20.
TEST(ComputedViewsE2E, HoursOfADayFillTheirRowsAndADaysBytesDoNotWrap) {
    StatsSite site(LogLine("04/Mar/2024:09:10:00", "3000000000") + LogLine("04/Mar/2024:14:20:00", "3000000000"),
                   "", HourConfig());
    std::string page = View(site, kHours);
    for (int hour = 0; hour < 24; hour++) {
        bool used = hour == 9 || hour == 14;
        EXPECT_EQ(RowCounts(page, HourLabel(hour)), used ? "1/2861M" : "0/0") << hour << "\n" << page;
    }
    // Both lines in one weekday row: 6,000,000,000 bytes, the whole total.
    page = View(site, kWeekdays);
    EXPECT_EQ(RowCounts(page, "Monday"), "2/5G") << page;
    EXPECT_EQ(RowCounts(page, "Sunday"), "0/0");
    // The latest day is counted here, so no note says it is left out.
    EXPECT_FALSE(Contains(page, "Ignoring data from")) << page;
    EXPECT_TRUE(Contains(page, "<b>100.00%</b></td><td bgcolor=c1ffc1 align=right><b>5G</b>")) << page;
}

// Each computed view heads its first column with what its rows are.
TEST(ComputedViewsE2E, ComputedTablesNameTheirOwnColumn) {
    StatsSite site(LogLine("04/Mar/2024:09:10:00") + LogLine("05/Mar/2024:14:20:00"), "", HourConfig());
    const struct {
        const char* view;
        const char* heading;
    } cases[] = {
        {kHours, "Hour of day"},
        {kWeekdays, "Day of week"},
        {kAveragedHours, "Hour of the day (number of days averaged)"},
        {kAveragedWeekdays, "Day of the week (number of days averaged)"},
    };
    for (const auto& c : cases) {
        std::string page = View(site, c.view);
        std::smatch cell;
        ASSERT_TRUE(std::regex_search(page, cell, std::regex("<td bgcolor=#e0e0e0 rowspan=[0-9]+><b>([^<]*)</b></td>")))
            << page;
        EXPECT_EQ(cell[1], c.heading) << c.view;
        EXPECT_FALSE(Contains(page, "Pages and directories")) << c.view;
    }
}

// 2024: 4 and 11 March are Mondays, 5 March a Tuesday, 13 March a Wednesday,
// the day of the latest entry.
TEST(ComputedViewsE2E, AveragedWeekdaysCountTheirDaysAndLeaveOutTheLatest) {
    std::string log = LogLine("04/Mar/2024:10:00:00") + LogLine("04/Mar/2024:11:00:00");
    for (int i = 0; i < 4; i++) log += LogLine("11/Mar/2024:10:00:0" + std::to_string(i));
    log += LogLine("05/Mar/2024:10:00:00") + LogLine("13/Mar/2024:09:00:00");
    StatsSite site(log, "", HourConfig());
    std::string page = View(site, kAveragedWeekdays);
    EXPECT_EQ(RowCounts(page, "Monday (2)"), "3/300") << page;
    EXPECT_EQ(RowCounts(page, "Tuesday (1)"), "1/100");
    EXPECT_EQ(RowCounts(page, "Wednesday"), "0/0");
    EXPECT_TRUE(Contains(page, "Note: Ignoring data from 13/Mar/2024 because that's the latest day of the week"))
        << page;

    // A database that knows no latest entry leaves nothing out. Its "info"
    // is edited by hand, so it is made one without sums, as written before
    // there were any (the sums would refuse the edited file as damaged).
    ASSERT_TRUE(std::filesystem::remove(site.folder / "db/checksums"));
    std::string info = ReadFile(site.folder / "db/info");
    size_t at = info.find("latest_entry_time \"");
    ASSERT_NE(at, std::string::npos) << info;
    info.replace(at, info.find('\n', at) - at, "latest_entry_time \"\"");
    ASSERT_TRUE(WriteFile(site.folder / "db/info", info));
    page = View(site, kAveragedWeekdays);
    EXPECT_EQ(RowCounts(page, "Monday (2)"), "3/300") << page;
    EXPECT_EQ(RowCounts(page, "Wednesday (1)"), "1/100") << page;
    EXPECT_FALSE(Contains(page, "Ignoring data from"));
}

// 30 hits, one a second.
TEST(ComputedViewsE2E, AllViewsShowsEveryOtherViewOnce) {
    std::string log;
    for (int i = 0; i < 30; i++)
        log += LogLine("04/Mar/2024:09:10:" + std::string(i < 10 ? "0" : "") + std::to_string(i));
    StatsSite site(log, "\ndavv f", HourConfig());
    // Viewed from the date/time table sorted by time, where the day and hour
    // tables widen their own row limit.
    std::string page = View(site, "all%20views%20(computed)+sb+chronological+spbn+1,1,1,1,1,1,1,1,1,1,1,1+2");
    std::vector<std::string> labels = MenuLabels(page);
    ASSERT_EQ(labels.size(), 22u) << page;
    const std::string self = "all views (computed)";
    for (const std::string& label : labels)
        EXPECT_EQ(Occurrences(page, "<h2>" + label + "</h2>"), label == self ? 0u : 1u) << label;
    EXPECT_EQ(Occurrences(page, "<h2>"), labels.size() - 1);
    // One table toolbar, at the end.
    EXPECT_EQ(Occurrences(page, "show fewer rows"), 1u);
    // The view after them keeps the page's own limit of 20 rows.
    size_t hits = page.find("<h2>all hits individually (computed)</h2>");
    ASSERT_NE(hits, std::string::npos);
    EXPECT_EQ(RowCounts(page.substr(hits), "Other hits"), "10/1000") << page.substr(hits, 3000);
    // The overview is drawn in its section only, not again after the last one.
    EXPECT_LE(Occurrences(page, "Total page views"), 1u);
}
