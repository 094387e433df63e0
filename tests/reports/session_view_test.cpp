// The session view: visits rebuilt per host from the hit database.
#include "reports/session_view.h"

#include <string>

#include <gtest/gtest.h>

#include "table_fixture.h"

namespace {

struct SessionDb : TableDb {
    SessionDb() {
        gs.specialDatabaseFieldNumbers[kSpecialDbHost] = kHitHost;
        db.Count("/a.html", "10/Mar/2024 10:00:00", "alpha.example.com", 100);
        db.Count("/b.html", "10/Mar/2024 10:30:00", "alpha.example.com", 100);
        db.Count("/a.html", "10/Mar/2024 12:00:00", "alpha.example.com", 100);
        db.Count("/a.html", "05/Apr/2024 09:00:00", "alpha.example.com", 100);
        db.Count("/a.html", "20/Mar/2024 15:00:00", "beta.example.net", 100);
        db.Count("/b.html", "20/Mar/2024 16:00:00", "beta.example.net", 100);
        db.Count("/a.html", "25/Apr/2024 08:00:00", "beta.example.net", 100);
    }
    std::string Sessions(const PageDescriptor& page) {
        GenerateSessionStatistics_E(gs, cs, page);
        EXPECT_FALSE(gs.errorFlag) << db.f.p.ErrorText();
        return Take();
    }
};

std::string SessionRow(const char* host, const char* start, const char* end) {
    return std::string("<tr><td bgcolor=#f0f0f0>\n") + host + "</td>\n<td align=right bgcolor=#f0f0f0>" + start +
           "</td>\n<td align=right bgcolor=#f0f0f0>" + end + "</td>\n";
}

std::string SummaryValue(const char* label, const std::string& value) {
    return std::string("<b>") + label + ":</b></td>\n<td bgcolor=#f0f0f0>" + value + "</td>";
}

const char* const kSessionsOfBothHosts[][3] = {
    {"alpha.example.com", "10/Mar/2024 10:00:00", "10/Mar/2024 10:30:00"},
    {"alpha.example.com", "10/Mar/2024 12:00:00", "10/Mar/2024 12:00:00"},
    {"alpha.example.com", "05/Apr/2024 09:00:00", "05/Apr/2024 09:00:00"},
    // 3,600 seconds apart: still one session.
    {"beta.example.net", "20/Mar/2024 15:00:00", "20/Mar/2024 16:00:00"},
    {"beta.example.net", "25/Apr/2024 08:00:00", "25/Apr/2024 08:00:00"},
};

}  // namespace

TEST(SessionView, CutsEachHostsHitsAtGapsOfMoreThanAnHourOnTheLogsClock) {
    for (const char* zone : {"UTC", "Europe/Berlin"}) {
        ScopedTimeZone tz(zone);
        SessionDb t;
        std::string page = t.Sessions(PageDescriptor(t.gs, t.cs));
        for (const auto& session : kSessionsOfBothHosts)
            EXPECT_EQ(Occurrences(page, SessionRow(session[0], session[1], session[2])), 1u)
                << zone << " " << session[0] << " " << session[1] << "\n" << page;
        EXPECT_EQ(Occurrences(page, "<td align=right bgcolor=#f0f0f0>"), 10u);
        EXPECT_NE(page.find(SummaryValue("Total unique hosts", "2")), std::string::npos) << page;
        EXPECT_NE(page.find(SummaryValue("Total sessions", "5")), std::string::npos) << page;
        EXPECT_NE(page.find(SummaryValue("Average hits per session", "1.40")), std::string::npos) << page;
        EXPECT_EQ(page.find("Other sessions"), std::string::npos);
        EXPECT_EQ(t.gs.tableRowsWritten, 5);
        EXPECT_EQ(t.gs.tableRemainderItems, 0);
    }
}

TEST(SessionView, RowsBeyondTheLimitGoIntoTheOtherSessionsRow) {
    SessionDb t;
    t.Apply("mhtr 2");
    std::string page = t.Sessions(PageDescriptor(t.gs, t.cs));
    // Three rows start and end with a time each; the rest is one row.
    EXPECT_EQ(Occurrences(page, "<td align=right bgcolor=#f0f0f0>"), 6u) << page;
    EXPECT_EQ(Occurrences(page, "Other sessions"), 1u) << page;
    EXPECT_NE(page.find(SummaryValue("Total sessions", "5")), std::string::npos) << page;
    EXPECT_EQ(t.gs.tableRowsWritten, 3);
    EXPECT_EQ(t.gs.tableRemainderItems, 2);
}

TEST(SessionView, AHostWithoutHitsUnderTheOtherLimitsGivesNoSessionAndDashAverages) {
    SessionDb t;
    // beta has no hit on alpha's day.
    std::string page = t.Sessions(t.Page({{kHitHost, "beta.example.net"}, {kHitDate, "10/Mar/2024 __:__:__"}}));
    EXPECT_NE(page.find(SummaryValue("Total unique hosts", "0")), std::string::npos) << page;
    EXPECT_NE(page.find(SummaryValue("Total sessions", "0")), std::string::npos) << page;
    EXPECT_NE(page.find(SummaryValue("Average hits per session", "-")), std::string::npos) << page;
    EXPECT_NE(page.find(SummaryValue("Average bytes per session", "-")), std::string::npos) << page;
    EXPECT_NE(page.find(SummaryValue("Average session duration", "-")), std::string::npos) << page;
    EXPECT_EQ(Occurrences(page, "<td align=right bgcolor=#f0f0f0>"), 0u) << page;
}

TEST(SessionView, TheHostIsEscapedInItsRow) {
    SessionDb t;
    t.db.Count("/a.html", "01/May/2024 08:00:00", "x&y'z.example.com", 10);
    std::string page = t.Sessions(PageDescriptor(t.gs, t.cs));
    EXPECT_EQ(Occurrences(page, "x&amp;y&#39;z.example.com"), 1u) << page;
    EXPECT_EQ(page.find("x&y'z"), std::string::npos);
}

TEST(SessionView, ADatabaseWithoutAHostFieldHasNoSessions) {
    SessionDb t;
    t.gs.specialDatabaseFieldNumbers[kSpecialDbHost] = -1;
    std::string page = t.Sessions(PageDescriptor(t.gs, t.cs));
    EXPECT_NE(page.find("Session statistics are not available"), std::string::npos) << page;
    EXPECT_EQ(page.find("<table"), std::string::npos);
}
