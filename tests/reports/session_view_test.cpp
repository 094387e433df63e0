// The session view: visits rebuilt per host from the hit database.
#include "reports/session_view.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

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

namespace {

// A day of a long log: 40 visitors first seen that day and 10 regulars of the
// days before, each making a visit of three hits a second apart, after 12,000
// hits over the 30 days before it from `earlier` other visitors. Every host
// is an address, so the host tree is as wide as the addresses seen.
struct LongLogDb : TableDb {
    explicit LongLogDb(uint32_t earlier) {
        gs.specialDatabaseFieldNumbers[kSpecialDbHost] = kHitHost;
        uint64_t state = 20240301;
        auto below = [&state](uint32_t n) {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            return static_cast<uint32_t>(state >> 33) % n;
        };
        std::vector<std::string> hosts;
        auto address = [&]() {
            return "10." + std::to_string(below(256)) + "." + std::to_string(below(256)) + "." +
                   std::to_string(below(256));
        };
        for (uint32_t i = 0; i < earlier; i++) hosts.push_back(address());
        // Each earlier visitor once in turn, then the regulars (the first
        // tenth) and any of them, in time order.
        const long kEarlierHits = 12000;
        for (long i = 0; i < kEarlierHits; i++) {
            long t = i * 30 * 86400 / kEarlierHits;
            const std::string& host =
                hosts[i < static_cast<long>(earlier) ? static_cast<size_t>(i) : below(i % 2 ? earlier : earlier / 10)];
            Count(t, host);
        }
        struct Hit {
            long t;
            std::string host;
        };
        std::vector<Hit> day;
        for (int visit = 0; visit < 50; visit++) {
            std::string host = visit % 5 == 4 ? hosts[static_cast<size_t>(visit / 5) * earlier / 100] : address();
            long start = 30 * 86400 + visit * 1700 + below(600);
            for (long k = 0; k < 3; k++) day.push_back({start + k, host});
        }
        std::stable_sort(day.begin(), day.end(), [](const Hit& x, const Hit& y) { return x.t < y.t; });
        for (const Hit& hit : day) Count(hit.t, hit.host);
    }
    // One hit t seconds after 01/Mar/2024 00:00:00.
    void Count(long t, const std::string& host) {
        char when[64];
        snprintf(when, sizeof when, "%02d/Mar/2024 %02d:%02d:%02d", static_cast<int>(t / 86400 + 1),
                 static_cast<int>(t / 3600 % 24), static_cast<int>(t / 60 % 60), static_cast<int>(t % 60));
        db.Count("/p.html", when, host.c_str(), 100);
    }
    // The segment entries the session view of the last day reads, every
    // session in a row.
    unsigned long ReadsOfTheDay(std::string& page) {
        Apply("mhtr 100");
        unsigned long before = db.info().accessCounter;
        GenerateSessionStatistics_E(gs, cs, Page({{kHitDate, "31/Mar/2024 __:__:__"}}));
        EXPECT_FALSE(gs.errorFlag) << db.f.p.ErrorText();
        page = Take();
        return db.info().accessCounter - before;
    }
    // The hosts of a page's session rows, in the order of the host tree.
    std::vector<std::string> InTreeOrder(const std::string& page) {
        std::vector<unsigned long> leaves;
        GetTrueLeavesBelow_E(gs, cs, leaves, kHitHost, 1);
        std::vector<std::string> hosts;
        for (unsigned long leaf : leaves) {
            std::string host = db.f.Item(kHitHost, leaf);
            if (page.find(">\n" + host + "</td>") != std::string::npos) hosts.push_back(host);
        }
        return hosts;
    }
};

// The hosts of a page's session rows, in page order.
std::vector<std::string> RowHosts(const std::string& page) {
    std::vector<std::string> hosts;
    const std::string start = "<tr><td bgcolor=#f0f0f0>\n";
    for (size_t at = page.find(start); at != std::string::npos; at = page.find(start, at + 1)) {
        size_t from = at + start.size();
        hosts.push_back(page.substr(from, page.find("</td>", from) - from));
    }
    return hosts;
}

}  // namespace

// The session view of one day reads about as much of the database after a
// short log as after a long one: what it reads grows with the day's hits,
// not with every host of the log. Its rows follow the host tree.
TEST(SessionView, ADaysSessionsReadAsMuchAfterAShortLogAsAfterALongOne) {
    unsigned long reads[2];
    int i = 0;
    for (uint32_t earlier : {2000u, 12000u}) {
        LongLogDb t(earlier);
        std::string page;
        reads[i++] = t.ReadsOfTheDay(page);
        EXPECT_NE(page.find(SummaryValue("Total unique hosts", "50")), std::string::npos) << page;
        EXPECT_NE(page.find(SummaryValue("Total sessions", "50")), std::string::npos) << page;
        std::vector<std::string> rows = RowHosts(page);
        EXPECT_EQ(rows.size(), 50u) << page;
        EXPECT_EQ(rows, t.InTreeOrder(page)) << earlier;
    }
    EXPECT_LT(reads[1], reads[0] * 3 / 2) << reads[0] << " entries read after a short log";
}
