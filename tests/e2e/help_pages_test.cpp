// The built-in manual on both roads: a web request (CGI) for ?ho+TOPIC and
// the console's -ho TOPIC, on the real binary.
#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "admin/doc_pages.h"
#include "config/name_tables.h"
#include "e2e/web_request.h"
#include "options/option_table.h"
#include "test_support.h"

namespace {

// Runs the real program once per request and checks the text it answers. The fixture prepares an
// installed folder before each test; Web and Console then ask for a topic by either road, and
// WholePage judges whether a web answer is one finished document. The fast tests look at chosen
// topics, at outside text echoed back and at passwords. The last suite reuses the fixture to ask
// for the topics in bulk from several threads, collecting the answers first and checking them
// afterwards.
const std::vector<const char*> kPages = AllDocPages();

// The folder of an installed program: its first console run made the
// default file, the password file holds a digest and the server directory is set.
class HelpSite : public ::testing::Test {
protected:
    // A failed assertion here is fatal, so googletest skips the test body instead of running it on
    // a half-prepared folder.
    void SetUp() override {
        ASSERT_EQ(t.Run({"-v", "0", "-pv", "true"}).status, 0);
        ServeFromWww(t, "/qv/");
    }
    RunResult Web(const std::string& query) { return RunWeb(t, query); }
    RunResult Console(const std::string& topic) { return t.Run({"-ho", topic}); }
    // A page a person can read: the CGI header, then one document.
    static bool WholePage(const RunResult& r) {
        // Counting the opening tag catches two documents run together: a page broken off by a
        // second, complete error page still ends in </html> but counts 2.
        return r.status == 0 && StartsWith(r.out, CgiHeader()) && Contains(r.out, "</html>\n") &&
               CountOf(r.out, "<html>") == 1;
    }
    static std::string Trimmed(const std::string& text) {
        return std::regex_replace(text, std::regex("\\s+$"), "");
    }
    // googletest builds a new fixture object for each test, so a configuration written by one test
    // is not seen by another.
    ProgramFolder t;
};

}  // namespace

TEST_F(HelpSite, AllDocumentationJoinsPagesTablesAndOneSectionPerOption) {
    RunResult r = Web("ho+docs-all");
    ASSERT_TRUE(WholePage(r)) << r.out.substr(0, 400) << r.err;
    EXPECT_TRUE(EndsWith(Trimmed(r.out), "</html>"));
    EXPECT_LT(r.out.find("All Documentation"), r.out.find("All Options"));
    EXPECT_EQ(CountOf(r.out, "<h2>"), 23u);
    EXPECT_FALSE(Contains(r.out, "Obsolete Options</h2>"));
    // The counts are exact: one more option name outside the obsolete category makes this 210, and
    // the number has to follow.
    EXPECT_EQ(CountOf(r.out, " command)</h3>"), 209u) << "one section per option name outside the obsolete category";

    RunResult console = Console("docs-all");
    EXPECT_EQ(console.status, 0) << console.err;
    EXPECT_EQ(CountOf(console.out, "<h2>"), 23u);
    EXPECT_EQ(CountOf(console.out, " command)</h3>"), 0u) << "the console shows no option sections";
}

TEST_F(HelpSite, OptionHelpOnBothRoads) {
    RunResult lp = Web("ho+lp");
    ASSERT_TRUE(WholePage(lp)) << lp.out;
    EXPECT_TRUE(Contains(lp.out, "<td>lp</td>")) << lp.out;
    EXPECT_TRUE(Contains(lp.out, "<b>Secure</b>:</td><td>yes</td>")) << lp.out;
    // lp and sb cover both values of the Secure row, so a page that printed the same word for
    // every option would fail.
    EXPECT_TRUE(Contains(Web("ho+sb").out, "<b>Secure</b>:</td><td>no</td>"));
    RunResult all = Web("ho+cat-all");
    EXPECT_TRUE(Contains(all.out, "<h2>Global Server Options</h2>")) << all.out.substr(0, 2000);
    EXPECT_TRUE(Contains(all.out, "<a href=\"quorvel?ho+lp\">"));

    // Shortcut, long name in capitals and shortcut with a dash must all reach the same entry. The
    // expected text starts with a line feed, so "Command:" has to begin a line.
    for (const char* topic : {"lp", "LOG_PATHNAME", "-lp"}) {
        RunResult r = Console(topic);
        SCOPED_TRACE(topic);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(Contains(r.out, "\nCommand:  log_pathname\nShortcut: lp\nFormat:   log_pathname {pathname}\n"
                                    "Purpose:  Pathname of the log file"))
            << r.out;
    }
}

TEST_F(HelpSite, UnknownTopicsAndOutsideTextStayText) {
    RunResult console = Console("nosuch");
    EXPECT_EQ(console.status, 1);
    // Both streams are joined, so the test does not fix which one carries the message. The console
    // reports an unknown topic with status 1, while the web answers below must exit 0 to pass
    // WholePage.
    EXPECT_TRUE(Contains(console.out + console.err, "Unknown option or help topic: nosuch"));
    for (const char* query : {"ho+nosuch", "ho+cat-nosuch"}) {
        RunResult r = Web(query);
        EXPECT_TRUE(WholePage(r)) << query << r.out;
        EXPECT_TRUE(Contains(r.out, "Unknown option or help topic:")) << r.out;
    }
    RunResult page = Web("ho+docs-nosuch");
    EXPECT_TRUE(WholePage(page));
    EXPECT_TRUE(Contains(page.out, "<title>Quorvel: nosuch</title>")) << page.out;

    // Each prefix is tried with the same markup. Both checks are needed: the absence of the raw
    // tag alone would also hold for a page that dropped the text.
    for (const char* query : {"ho+<script>", "ho+docs-<script>", "ho+cat-<script>"}) {
        RunResult r = Web(query);
        EXPECT_TRUE(WholePage(r)) << query;
        EXPECT_TRUE(Contains(r.out, "&lt;script&gt;")) << query << r.out;
        EXPECT_FALSE(Contains(r.out, "<script>")) << query << r.out;
    }
    EXPECT_FALSE(Contains(Web("ho+docs-%3Cb%3Ex").out, "<b>x"));
    // This topic looks like the bracketed marks that the last test forbids in finished pages;
    // coming from a request, it must appear in the title letter for letter.
    RunResult bracket = Web("ho+docs-[docs-toc]");
    EXPECT_TRUE(Contains(bracket.out, "<title>Quorvel: [docs-toc]</title>")) << bracket.out;
}

TEST_F(HelpSite, PagesEndWithTheWayBackToTheContents) {
    RunResult toc = Web("ho+docs-toc");
    ASSERT_TRUE(WholePage(toc)) << toc.out;
    // The contents page is the target of the way back, so its body must not end with such a link;
    // the filters page below must.
    EXPECT_FALSE(EndsWith(Trimmed(toc.out.substr(0, toc.out.rfind("</body>"))), "</a><p>"));
    RunResult filters = Web("ho+docs-filters");
    std::string before = Trimmed(filters.out.substr(0, filters.out.rfind("</body>")));
    EXPECT_TRUE(std::regex_search(before, std::regex("href=\"?quorvel\\?ho\\+docs-toc\"?>[^<]*</a><p>$"))) << before;
}

// Help never shows a password, whatever configuration the request reads.
TEST_F(HelpSite, NoPasswordOnAnyHelpPage) {
    std::filesystem::create_directories(t / "QuorvelInfo/Configs");
    // The three values are made-up words, so finding one in a page means it came from this
    // configuration and not from the manual's text.
    ASSERT_TRUE(WriteFile(t / "QuorvelInfo/Configs/site1",
                          CombinedDefaultConfig() +
                              "\nconfig_password Zpw9\nconfig_view_statistics_password Zvw9\nsite_name Zsite7\n"));
    for (const char* query : {"rfcf+site1+ho+cp", "rfcf+site1+ho+cvsp", "rfcf+site1+ho+docs-all"}) {
        RunResult r = Web(query);
        SCOPED_TRACE(query);
        EXPECT_TRUE(WholePage(r)) << r.out.substr(0, 400);
        EXPECT_FALSE(Contains(r.out, "Zpw9"));
        EXPECT_FALSE(Contains(r.out, "Zvw9"));
    }
    // The values of a configuration are shown only to those who may see its
    // pages: a trusted host here, never a stranger.
    EXPECT_FALSE(Contains(Web("rfcf+site1+ho+sn").out, "Zsite7"));
    // The file is written back whole with one line added, which keeps the settings already in it.
    // The address must match the REMOTE_ADDR that the lambda below sends.
    ASSERT_TRUE(WriteFile(t / "QuorvelInfo/QuorvelDefaultConfig",
                          ReadFile(t / "QuorvelInfo/QuorvelDefaultConfig") + "\ntrusted_hosts 192.0.2.9\n"));
    auto trusted = [&](const std::string& query) {
        return RunWeb(t, query, {{"HTTP_USER_AGENT", "x"}, {"REMOTE_ADDR", "192.0.2.9"}}).out;
    };
    // Even the trusted host must see {empty} where site1 sets Zpw9, while the site name is shown
    // to it in full.
    EXPECT_TRUE(Contains(trusted("rfcf+site1+ho+cp"), "config_password {empty}"));
    EXPECT_TRUE(Contains(trusted("rfcf+site1+ho+sn"), "Zsite7"));
}

// Every topic on both roads: the pages, the tables, every category and every
// option by its long name.
class HelpTopicsSlowE2E : public HelpSite {};

TEST_F(HelpTopicsSlowE2E, EveryTopicBothRoads) {
    std::vector<std::string> topics;
    for (const char* page : kPages) topics.push_back(std::string("docs-") + page);
    topics.push_back("docs-all");
    topics.push_back("cat-all");
    for (int category = 1; category <= 24; category++)
        topics.push_back(std::string("cat-") + categoryshortnames[category]);
    // The set drops repeated names, and later tells option topics from pages and categories.
    std::set<std::string> names;
    // Every option's page is made by the same code: a sanitized program, several
    // times slower, shows every fourth.
    const long step = kSanitizedBuild ? 4 : 1;
    for (long i = 0; i < kOptionCount; i += step) names.insert(kOptionTable[i].name);
    topics.insert(topics.end(), names.begin(), names.end());
    // The runs are independent: eight at a time.
    struct Answer {
        RunResult web, console;
    };
    // Sized before the threads start and never resized, so each worker can write its own element
    // without a lock.
    std::vector<Answer> answers(topics.size());
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 8; w++)
        workers.emplace_back([&] {
            // The atomic increment hands out each index once: with three topics the workers draw
            // 0, 1 and 2, and whoever draws 3 or more stops.
            for (size_t i = next++; i < topics.size(); i = next++)
                answers[i] = {Web("ho+" + topics[i]), Console(topics[i])};
        });
    // No answer is read before all workers have ended, and the checks and their traces stay on the
    // test's own thread.
    for (std::thread& worker : workers) worker.join();
    for (size_t i = 0; i < topics.size(); i++) {
        const std::string& topic = topics[i];
        const RunResult& r = answers[i].web;
        SCOPED_TRACE(topic);
        EXPECT_TRUE(WholePage(r)) << r.out.substr(0, 400) << r.err;
        for (const char* leftover : {"DOCS_PAGE_", "OPTION_", "CATEGORY_NAME_", "HELP_COMMAND_", "[docs-", "[cat-"})
            EXPECT_FALSE(Contains(r.out, leftover)) << leftover;
        const RunResult& console = answers[i].console;
        EXPECT_EQ(console.status, 0) << console.err;
        // Only option topics have a Command line. The line feeds on both sides demand the whole
        // name, so a longer name that starts alike does not pass.
        if (names.count(topic)) {
            EXPECT_TRUE(Contains(console.out, "\nCommand:  " + topic + "\n")) << console.out;
        }
    }
}
