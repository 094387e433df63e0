// Expiring a database with the real program: the days option, what expiry
// removes and prunes, updates after it, and runs killed in the middle.
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/database_runs.h"
#include "e2e/run_binary.h"

namespace {

namespace fs = std::filesystem;

// The database of the acceptance run: three March 2001 lines, then two lines
// of a minute ago added by an update: 5 hits, 400 bytes.
class DatabaseExpiryE2E : public DatabaseRunTest {
protected:
    void SetUp() override {
        DatabaseRunTest::SetUp();
        std::string log = Line("1.2.3.4", "05/Mar/2001:13:04:59", "/a/b.html", 100) +
                          Line("x.example.com", "05/Mar/2001:13:05:00", "/a/c/x.html", 120) +
                          Line("1.2.3.4", "04/Mar/2001:10:00:00", "/d.html", 80);
        ASSERT_TRUE(WriteFile(t / "a.log", log));
        ASSERT_EQ(Q({"-cm", "cd"}).status, 0);
        std::string recent = SecondsAgo(60);
        log += Line("1.2.3.4", recent, "/a/b.html", 60) + Line("5.6.7.8", recent, "/f.html", 40);
        ASSERT_TRUE(WriteFile(t / "a.log", log));
        ASSERT_EQ(Q({"-cm", "ud"}).status, 0);
        ASSERT_EQ(Totals(), ": 5 400");
    }
};

const char* const kPagesBefore =
    "The subpages hierarchy:\n\n"
    "Subpages of \"/\" (1):\n  \"/a/\" (3)\n  \"/d.html\" (6)\n  \"/f.html\" (7)\n\n"
    "Subpages of \"/a/\" (3):\n  \"/a/b.html\" (2)\n  \"/a/c/\" (5)\n\n"
    "Subpages of \"/a/c/\" (5):\n  \"/a/c/x.html\" (4)";

const char* const kPagesAfter =
    "The subpages hierarchy:\n\n"
    "Subpages of \"/\" (1):\n  \"/a/\" (3)\n  \"/f.html\" (7)\n\n"
    "Subpages of \"/a/\" (3):\n  \"/a/b.html\" (2)";

}  // namespace

TEST_F(DatabaseExpiryE2E, DaysThatAreNoWholeNumberFromOneChangeNothing) {
    auto before = Snapshot(t / "db");
    for (const char* days : {"ninety", "-5", "3x"}) {
        RunResult r = Q({"-cm", "ed", "-edd", days});
        EXPECT_EQ(r.status, 1) << days;
        // The option's own message names it by its label or its name.
        std::string said = r.out + r.err;
        EXPECT_TRUE(said.find("Expire data older than (days)") != std::string::npos ||
                    said.find("expire_database_data") != std::string::npos)
            << days << said;
        EXPECT_TRUE(Snapshot(t / "db") == before) << days;
    }
    EXPECT_EQ(Pages(), kPagesBefore);
}

TEST_F(DatabaseExpiryE2E, ExpiryRemovesOldDaysAndAnUpdateLinksPrunedItemsAgain) {
    EXPECT_EQ(Pages(), kPagesBefore);
    RunResult r = Q({"-cm", "ed", "-edd", "30"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(Totals(), ": 2 100");
    EXPECT_EQ(Pages(), kPagesAfter);
    for (const auto& file : Snapshot(t / "db"))
        EXPECT_EQ(file.first.find(".qv"), std::string::npos) << file.first;

    ASSERT_TRUE(WriteFile(t / "r.log", Line("9.9.9.9", SecondsAgo(0), "/a/c/x.html", 10)));
    r = Q({"-lp", t / "r.log", "-cm", "ud"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(Totals(), ": 3 110");
    EXPECT_NE(Pages().find("Subpages of \"/a/\" (3):\n  \"/a/b.html\" (2)\n  \"/a/c/\" (5)\n\n"
                           "Subpages of \"/a/c/\" (5):\n  \"/a/c/x.html\" (4)"),
              std::string::npos)
        << Pages();
}

// The expiry killed at any moment, with the database work on the calling
// thread and on four workers.
class DatabaseExpiryKillE2E : public DatabaseExpiryE2E, public ::testing::WithParamInterface<int> {};

INSTANTIATE_TEST_SUITE_P(Workers, DatabaseExpiryKillE2E, ::testing::Values(1, 4));

TEST_P(DatabaseExpiryKillE2E, KilledExpiryLeavesTheDatabaseAsBeforeOrAsAfter) {
    const auto workers = WorkersEnv(std::to_string(GetParam()));
    std::string base = t / "base";
    fs::copy(t / "db", base, fs::copy_options::recursive);
    auto names = Names(base);
    // Kill points spread over the staging of the segments, the commit and the renames.
    for (long at : {1L, 400L, 725L, 735L, 1200L}) {
        Restore(base);
        auto env = workers;
        env["QUORVEL_TEST_KILL_AT_FILE_OPERATION"] = std::to_string(at);
        RunResult r = Q({"-cm", "ed", "-edd", "30"}, env);
        std::string totals = Totals();
        std::string pages = Pages();
        bool before = totals == ": 5 400" && pages == kPagesBefore;
        bool after = totals == ": 2 100" && pages == kPagesAfter;
        EXPECT_TRUE(before || after) << at << " " << r.status << "\n" << totals << "\n" << pages;
        r = Q({"-cm", "ud"}, workers);
        EXPECT_EQ(r.status, 0) << at << r.out << r.err;
        EXPECT_EQ(Names(t / "db"), names) << at;
    }
}
