// The session and individual-hits pages, byte for byte, against pages kept in
// tests/data/visit_pages/: the small fixtures of the statistics-page checks
// and a generated log of 20,000 lines over three days, whole and under limits
// on a day, a page directory and a domain. The kept pages were made by the
// program before these views were rewritten to read the database in one
// pass; tests/data/visit_pages/make_expected.sh makes them again. The
// sessions of one day of a long log, found by probing rather than by a
// pass, are compared with those of that day's lines alone.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/database_runs.h"
#include "e2e/served_program.h"
#include "e2e/stats_site.h"

namespace {

const std::string kP = "rfcf+t+cm+vs";
const std::string kSessions = "+asv+session%20statistics%20(computed)";
const std::string kHits = "+asv+all%20hits%20individually%20(computed)";

// Deterministic numbers, the same on every machine.
class Numbers {
public:
    uint32_t Below(uint32_t n) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state >> 33) % n;
    }

private:
    uint64_t state = 20240301;
};

// 20,000 combined lines in time order over 1-3 March 2024: 900 hosts (names
// under a few domains, and bare addresses) each making visits of 1 to 30 hits
// a few seconds to an hour and a half apart, over 60 pages in 6 directories.
std::string GeneratedLog() {
    Numbers n;
    struct Hit {
        long t;
        std::string line;
    };
    std::vector<Hit> hits;
    const long start = 0;  // 01/Mar/2024 00:00:00 as seconds of the three days
    while (hits.size() < 20000) {
        uint32_t h = n.Below(900);
        std::string host = h % 3 == 0 ? "192.0." + std::to_string(h / 256 + 2) + "." + std::to_string(h % 256)
                                      : "h" + std::to_string(h) + ".d" + std::to_string(h % 7) + ".example" +
                                            (h % 2 ? ".com" : ".net");
        long t = start + n.Below(3 * 86400);
        uint32_t count = 1 + n.Below(30);
        for (uint32_t i = 0; i < count && hits.size() < 20000 && t < 3 * 86400; i++) {
            char when[64];
            snprintf(when, sizeof when, "%02ld/Mar/2024:%02ld:%02ld:%02ld", t / 86400 + 1, t / 3600 % 24, t / 60 % 60,
                     t % 60);
            uint32_t page = n.Below(60);
            hits.push_back({t, Line(host, when, "/dir" + std::to_string(page % 6) + "/p" + std::to_string(page) + ".html",
                                    static_cast<long>(100 + n.Below(5000)))});
            t += n.Below(10) == 0 ? 3000 + static_cast<long>(n.Below(3000)) : static_cast<long>(n.Below(600));
        }
    }
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.t < b.t; });
    std::string log;
    for (const Hit& hit : hits) log += hit.line;
    return log;
}

std::string FiftyHitsLog() {
    std::string log;
    for (int second = 0; second < 50; second++) {
        char when[32];
        snprintf(when, sizeof when, "10/Mar/2024:10:%02d:%02d", second / 60, second % 60);
        log += Line("alpha.example.com", when, "/p" + std::to_string(second) + ".html", 100);
    }
    return log;
}

// The limit numbers of the first link whose text is label and whose query
// sets the limits of every field ("spbn+1,2,...+VIEW").
std::string LimitsOfLink(const std::string& page, const std::string& label) {
    std::regex link("spbn\\+([0-9,]+)\\+[0-9]+[^\"]*\">" + label + "</a>");
    std::smatch m;
    return std::regex_search(page, m, link) ? m[1].str() : std::string();
}

struct PageCheck {
    std::string name;
    std::string query;
    std::string zone = "UTC";
};

// Compares each page with its kept copy, or keeps it when
// QUORVEL_KEEP_VISIT_PAGES names the folder to keep pages in.
void ExpectKeptPages(const StatsSite& site, const std::vector<PageCheck>& checks) {
    const char* keep = getenv("QUORVEL_KEEP_VISIT_PAGES");
    for (const PageCheck& check : checks) {
        RunResult r = site.Web(check.query, {{"TZ", check.zone}});
        ASSERT_EQ(r.status, 0) << check.name << r.err;
        ASSERT_TRUE(Contains(r.out, "</html>")) << check.name << r.out;
        std::string page = Steady(r.out);
        if (keep) {
            ASSERT_TRUE(WriteFile(std::string(keep) + "/" + check.name + ".html", page)) << check.name;
            continue;
        }
        std::string expected = ReadFile(TestDataPath("visit_pages/" + check.name + ".html"));
        ASSERT_FALSE(expected.empty()) << check.name;
        EXPECT_TRUE(page == expected) << check.name << ": the page differs from its kept copy\n" << page;
    }
}

}  // namespace

TEST(VisitPagesE2E, FixturesAnswerAsBefore) {
    StatsSite two(TwoHostsLog());
    ExpectKeptPages(two, {{"two-hosts-sessions", kP + kSessions},
                          {"two-hosts-sessions-berlin", kP + kSessions, "Europe/Berlin"},
                          {"two-hosts-sessions-cut", kP + kSessions + "+mhtr+2"},
                          {"two-hosts-hits", kP + kHits}});
    StatsSite fifty(FiftyHitsLog(), "\nmhtr 20");
    ExpectKeptPages(fifty, {{"fifty-sessions", kP + kSessions},
                            {"fifty-hits", kP + kHits},
                            {"fifty-hits-newest", kP + kHits + "+sb+reverse-chronological"}});
    StatsSite odd(Line("x&y'z.example.com", "10/Mar/2024:10:00:00", "/a.html", 100));
    ExpectKeptPages(odd, {{"odd-host-sessions", kP + kSessions}, {"odd-host-hits", kP + kHits}});
}

TEST(VisitPagesE2E, GeneratedLogAnswersAsBefore) {
    StatsSite site(GeneratedLog());
    // The limits of a day, a directory and a domain, from the links of the
    // pages that list them.
    RunResult calendar = site.Web(kP + "+asv+2");
    ASSERT_EQ(calendar.status, 0) << calendar.err;
    std::string day = LimitsOfLink(calendar.out, "02/Mar/2024");
    RunResult pages = site.Web(kP + "+asv+1");
    std::string directory = LimitsOfLink(pages.out, "/dir3/");
    RunResult hosts = site.Web(kP + "+asv+3");
    std::string domain = LimitsOfLink(hosts.out, "\\.example\\.net");
    ASSERT_FALSE(day.empty() || directory.empty() || domain.empty()) << day << " " << directory << " " << domain;

    ExpectKeptPages(site, {{"generated-sessions", kP + kSessions},
                           {"generated-sessions-cut", kP + kSessions + "+mhtr+7"},
                           {"generated-sessions-all-rows", kP + kSessions + "+mhtr+5000"},
                           {"generated-sessions-day", kP + "+spbn+" + day + "+1" + kSessions},
                           {"generated-sessions-directory", kP + "+spbn+" + directory + "+1" + kSessions},
                           {"generated-sessions-domain", kP + "+spbn+" + domain + "+1" + kSessions},
                           {"generated-hits", kP + kHits},
                           {"generated-hits-newest", kP + kHits + "+sb+reverse-chronological"},
                           {"generated-hits-day", kP + "+spbn+" + day + "+1" + kHits + "+mhtr+400"},
                           {"generated-hits-directory", kP + "+spbn+" + directory + "+1" + kHits + "+mhtr+40"}});
}

// 24,000 lines in time order over 120 days from 1 January 2024: 400 hosts
// (bare addresses in a few networks, and names under two domains) making
// visits of 1 to 20 hits, some in the same second as the hit before and
// some crossing midnight, over 30 pages in 3 directories. One day holds
// under a hundredth of the hits.
std::string ManyDaysLog(long firstDay, long days) {
    Numbers n;
    struct Hit {
        long t;
        std::string line;
    };
    std::vector<Hit> hits;
    const long start = 1704067200;  // 01/Jan/2024 00:00:00 UTC
    while (hits.size() < 24000) {
        uint32_t h = n.Below(400);
        std::string host = h % 4 == 0 ? "h" + std::to_string(h) + ".example" + (h % 8 ? ".com" : ".org")
                                      : "10." + std::to_string(h % 5) + "." + std::to_string(h % 11) + "." +
                                            std::to_string(h);
        long t = static_cast<long>(n.Below(120 * 86400));
        uint32_t count = 1 + n.Below(20);
        for (uint32_t i = 0; i < count && hits.size() < 24000 && t < 120 * 86400; i++) {
            uint32_t page = n.Below(30);
            long size = static_cast<long>(100 + n.Below(5000));
            if (t / 86400 >= firstDay && t / 86400 < firstDay + days) {
                char when[64];
                time_t at = static_cast<time_t>(start + t);
                struct tm parts;
                gmtime_r(&at, &parts);
                strftime(when, sizeof when, "%d/%b/%Y:%H:%M:%S", &parts);
                hits.push_back(
                    {t, Line(host, when, "/dir" + std::to_string(page % 3) + "/p" + std::to_string(page) + ".html", size)});
            } else {
                hits.push_back({t, std::string()});
            }
            uint32_t step = n.Below(10);
            t += step == 0 ? 0 : step == 1 ? 2000 + static_cast<long>(n.Below(3000)) : static_cast<long>(n.Below(300));
        }
    }
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.t < b.t; });
    std::string log;
    for (const Hit& hit : hits) log += hit.line;
    return log;
}

// The summary and session rows of a session page (every session shown), in
// text order: two databases number their hosts differently.
std::vector<std::string> SessionRows(const std::string& page) {
    std::vector<std::string> rows;
    size_t from = page.find("Total unique hosts");
    size_t to = page.find("</table><p>", page.find("<table border=1>", from));
    if (from == std::string::npos || to == std::string::npos) return rows;
    std::string part = page.substr(from, to - from);
    for (size_t at = 0; at < part.size();) {
        size_t next = part.find("<tr>", at + 1);
        if (next == std::string::npos) next = part.size();
        rows.push_back(part.substr(at, next - at));
        at = next;
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// A day of a long log, alone and whole or under a directory, has the same
// sessions as that day's lines make on their own.
TEST(VisitPagesE2E, ADayOfManyHasTheSessionsOfItsLinesAlone) {
    StatsSite all(ManyDaysLog(0, 120));
    StatsSite alone(ManyDaysLog(60, 1));
    const std::string all_rows = kSessions + "+mhtr+100000";
    RunResult calendar = all.Web(kP + "+asv+2");
    ASSERT_EQ(calendar.status, 0) << calendar.err;
    RunResult month = all.Web(kP + "+spbn+" + LimitsOfLink(calendar.out, "Mar/2024") + "+1+asv+2");
    std::string day = LimitsOfLink(month.out, "01/Mar/2024");
    RunResult pages = all.Web(kP + "+spbn+" + day + "+1+asv+1");
    std::string directory = LimitsOfLink(pages.out, "/dir1/");
    RunResult pagesAlone = alone.Web(kP + "+asv+1");
    std::string directoryAlone = LimitsOfLink(pagesAlone.out, "/dir1/");
    ASSERT_FALSE(day.empty() || directory.empty() || directoryAlone.empty()) << day << " " << directory;
    // The directory's limits of the whole log with the day's date limit.
    std::string dateLimit = day.substr(day.find(',') + 1, day.find(',', day.find(',') + 1) - day.find(',') - 1);
    std::string both = directory;
    size_t comma = both.find(',');
    size_t end = both.find(',', comma + 1);
    both.replace(comma + 1, end - comma - 1, dateLimit);

    struct Case {
        std::string name, whole, own;
    };
    for (const Case& c : {Case{"day", "+spbn+" + day + "+1", ""},
                          Case{"day and directory", "+spbn+" + both + "+1", "+spbn+" + directoryAlone + "+1"}}) {
        RunResult whole = all.Web(kP + c.whole + all_rows);
        RunResult own = alone.Web(kP + c.own + all_rows);
        ASSERT_EQ(whole.status, 0) << c.name << whole.err;
        ASSERT_EQ(own.status, 0) << c.name << own.err;
        std::vector<std::string> expected = SessionRows(own.out);
        ASSERT_GT(expected.size(), 20u) << c.name << own.out;
        EXPECT_EQ(SessionRows(whole.out), expected) << c.name;
    }
}

// A client that asks the built-in server for a long page and goes away,
// resetting the connection: the server gives the page up, says so on its
// console, and answers the next client. (A client that closes before any
// answer came looks like one that only ended its sending side until it is
// sent something; its system then resets the connection.)
TEST(VisitPagesE2E, TheServerGivesUpAPageWhoseClientHasGone) {
    StatsSite site(GeneratedLog());
    ServedProgram server(site.folder, {"-wsp", std::to_string(FreeLoopbackPort()), "-sh", "127.0.0.1"});
    const int port = server.port();
    ASSERT_NE(port, 0) << server.output();
    auto get = [&](const std::string& query) {
        return "GET /?" + query + " HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
    };
    const std::string gone = "The client closed its connection before the page was ready; the page was given up.\n";
    std::string console;
    for (const std::string& view : {kSessions, kHits + "+mhtr+100000"}) {
        int fd = ConnectLoopback(port);
        ASSERT_GE(fd, 0);
        const std::string request = get(kP + view);
        ASSERT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
        linger hard = {1, 0};
        ASSERT_EQ(setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard), 0);
        close(fd);
        std::string next = Exchange(port, get(kP + "+asv+1"));
        EXPECT_EQ(next.compare(0, 16, "HTTP/1.0 200 OK\n"), 0) << view << next.substr(0, 300);
        console += gone;
        EXPECT_EQ(server.OutputSinceServing(), console) << view;
    }
}

// A client that sends its request and then ends only its sending side, as
// some HTTP/1.0 clients do, is still there to read: it gets the same whole
// page as a client that keeps its side open, and nothing is given up.
TEST(VisitPagesE2E, AClientThatEndsOnlyItsSendingSideGetsTheWholePage) {
    StatsSite site(GeneratedLog());
    ServedProgram server(site.folder, {"-wsp", std::to_string(FreeLoopbackPort()), "-sh", "127.0.0.1"});
    const int port = server.port();
    ASSERT_NE(port, 0) << server.output();
    // Served pages differ by the progress a slow one shows first and by the
    // private folder of their links.
    auto steady = [](const std::string& answer) {
        static const std::regex temporary("TempConfigs/[0-9]+/[^/\"]+/[0-9a-f]+/");
        return std::regex_replace(Steady(answer), temporary, "TempConfigs/X/");
    };
    for (const std::string& view : {kSessions, kHits + "+mhtr+2000"}) {
        const std::string request =
            "GET /?" + kP + view + " HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
        int fd = ConnectLoopback(port);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
        ASSERT_EQ(shutdown(fd, SHUT_WR), 0);
        std::string halfClosed = ReadUntilClosed(fd, 60000);
        close(fd);
        std::string whole = Exchange(port, request, 60000);
        ASSERT_TRUE(Contains(whole, "</html>")) << view << whole.substr(0, 2000);
        std::string page = steady(whole);
        EXPECT_GT(page.size(), 10000u) << view << ": the page, not an error page";
        EXPECT_TRUE(steady(halfClosed) == page) << view << ": the pages differ, " << halfClosed.size() << " bytes\n"
                                                << halfClosed.substr(0, 2000);
        EXPECT_EQ(server.OutputSinceServing(), "") << view;
    }
}
