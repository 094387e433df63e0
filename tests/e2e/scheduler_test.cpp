// The "-scheduler" run of the real program: what is due is built, a failed
// run shows once on standard error and sets the exit status, and a
// configuration name is used whole, whatever it holds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/database_runs.h"

namespace fs = std::filesystem;

namespace {

// Three requests of 100, 120 and 80 bytes, hence the totals ": 3 300" in the tests below.
const std::string kThreeLines = Line("1.2.3.4", "05/Mar/2001:13:04:59", "/a/b.html", "100") +
                                Line("x.example.com", "05/Mar/2001:13:05:00", "/a/c/x.html", "120") +
                                Line("1.2.3.4", "04/Mar/2001:10:00:00", "/d.html", "80");

// Restarts one character after each match, so overlapping matches count as well.
size_t Occurrences(const std::string& text, const std::string& piece) {
    size_t count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) count++;
    return count;
}

// Finds the last character that is not a newline, then the newline before it. For "a\nbc\n\n"
// these are positions 3 and 1, so two characters from position 2 give "bc". A text of newlines
// alone gives an empty string.
std::string LastNonEmptyLine(const std::string& text) {
    size_t end = text.find_last_not_of('\n');
    if (end == std::string::npos) return "";
    size_t start = text.rfind('\n', end);
    return text.substr(start == std::string::npos ? 0 : start + 1,
                       end - (start == std::string::npos ? 0 : start + 1) + 1);
}

// Folder T after a first console run: Configs/site1 reads T/a.log into T/db1/.
class SchedulerE2E : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(t.Run({"-v", "1"}).status, 0);
        ASSERT_TRUE(WriteFile(t / "a.log", kThreeLines));
        fs::create_directories(t / "QuorvelInfo/Configs");
        AddConfiguration("site1", "db1");
    }

    // The ASSERT macros return from the function they stand in, so this helper must return void,
    // and a failure leaves the helper rather than the test that calls it.
    void AddConfiguration(const std::string& name, const std::string& database) {
        std::string config = CombinedDefaultConfig();
        ASSERT_FALSE(config.empty());
        // The slash binds tighter than the plus, so each path is joined to the folder before the
        // texts are put together.
        config += "\nlff ApacheExtended\nlp \"" + t / "a.log" + "\"\ndd \"" + t / database + "/\"\n";
        ASSERT_TRUE(WriteFile(t / ("QuorvelInfo/Configs/" + name), config));
    }

    void Schedule(const std::string& lines) { ASSERT_TRUE(WriteFile(ScheduleFile(), lines)); }
    std::string ScheduleFile() const { return t / "QuorvelInfo/schedule"; }

    // The totals of a configuration's database, named as the console names it.
    std::string Totals(const std::string& name) {
        // Asks the program itself through a separate console run, so the check covers what was
        // really stored. The totals are the last line it prints.
        RunResult r = t.Run({"-rfcf", name, "-ghbn", "allroots"});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        return LastNonEmptyLine(r.out);
    }

    ProgramFolder t;
};

TEST_F(SchedulerE2E, RunsWhatIsDueAndLeavesTheScheduleAsItWas) {
    // Five stars match any moment, so the item is due whenever the test runs.
    const std::string schedule = "scheduled \"site1\" \"update_database\" * * * * * \"\"\n";
    Schedule(schedule);
    RunResult r = t.Run({"-scheduler"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(Contains(r.out, "Running scheduled action update_database for configuration site1\n")) << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Totals("site1"), ": 3 300");
    EXPECT_TRUE(fs::exists(t / "db1/lastoperation"));
    EXPECT_EQ(ReadFile(ScheduleFile()), schedule);

    // An item of another month: nothing is announced or built.
    time_t now = time(nullptr);
    struct tm utc {};
    gmtime_r(&now, &utc);
    AddConfiguration("site2", "db2");
    // tm_mon counts from 0, so this is the month half a year away: March (2) gives 9, September
    // (8) gives 3. A month that ends during the test cannot make the item due. UTC is used because
    // the program runs with TZ set to UTC.
    Schedule("scheduled \"site2\" \"create_database\" " + std::to_string((utc.tm_mon + 6) % 12 + 1) +
             " * * * * \"\"\n");
    r = t.Run({"-scheduler"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    // The configuration is valid, so only the month can have kept its database from being built.
    EXPECT_FALSE(fs::exists(t / "db2"));
}

TEST_F(SchedulerE2E, AWebRequestNeverChecksTheSchedule) {
    // The item is due, and the same argument on the console would run it; the variables of a web
    // request make the difference.
    Schedule("scheduled \"site1\" \"create_database\" * * * * * \"\"\n");
    // A web server hands a query without "=" over as the argument.
    RunResult r = t.Run({"-scheduler"}, {{"HTTP_USER_AGENT", "x"},
                                         {"REMOTE_ADDR", "192.0.2.9"},
                                         {"REQUEST_METHOD", "GET"},
                                         {"QUERY_STRING", "-scheduler"}});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(Contains(r.out, "Content-type: text/html")) << r.out;
    EXPECT_FALSE(Contains(r.out, "Running scheduled")) << r.out;
    EXPECT_FALSE(fs::exists(t / "db1"));
}

TEST_F(SchedulerE2E, AFailedRunIsReportedOnceAndTheLaterOnesStillRun) {
    // The database exists before the new line is logged, so the scheduled update has exactly one
    // request to add.
    ASSERT_EQ(t.Run({"-rfcf", "site1", "-cm", "cd"}).status, 0);
    ASSERT_TRUE(WriteFile(t / "a.log", kThreeLines + Line("5.6.7.8", SecondsAgo(60), "/f.html", 50)));
    // The failing item stands first, so the totals of site1 prove that the run went on after it.
    Schedule(
        "scheduled \"nosuch\" \"update_database\" * * * * * \"\"\n"
        "scheduled \"site1\" \"update_database\" * * * * * \"\"\n");
    RunResult r = t.Run({"-scheduler"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    // Counting over both streams catches a message printed once on each; the next check then says
    // which stream has it.
    EXPECT_EQ(Occurrences(r.out + r.err, "Configuration file QuorvelInfo/Configs/nosuch does not exist"), 1u)
        << r.out << r.err;
    EXPECT_TRUE(Contains(r.err, "Configuration file QuorvelInfo/Configs/nosuch does not exist")) << r.err;
    EXPECT_TRUE(Contains(r.out, "configuration nosuch\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, "configuration site1\n")) << r.out;
    EXPECT_EQ(LastNonEmptyLine(r.out), "1 of 2 scheduled runs failed.") << r.out;
    // The three requests already stored plus the new one of 50 bytes: 300 + 50 = 350.
    EXPECT_EQ(Totals("site1"), ": 4 350");
}

TEST_F(SchedulerE2E, MeetingTheDatabaseLockIsAFailedRun) {
    ASSERT_EQ(t.Run({"-rfcf", "site1", "-cm", "cd"}).status, 0);
    AddConfiguration("site2", "db2");
    Schedule(
        "scheduled \"site1\" \"update_database\" * * * * * \"\"\n"
        "scheduled \"site2\" \"create_database\" * * * * * \"\"\n");
    // The lock is taken on the database folder itself. It belongs to this open descriptor, so the
    // program, opening the folder anew, meets it as a lock held by someone else.
    int held = open((t / "db1").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    RunResult r = t.Run({"-scheduler"});
    // Held for the whole run and released only afterwards, so the outcome does not depend on
    // timing.
    close(held);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(Occurrences(r.err, "is being changed by another process"), 1u) << r.err;
    EXPECT_EQ(LastNonEmptyLine(r.out), "1 of 2 scheduled runs failed.") << r.out;
    // The second item has its own database and is built although the first one met the lock.
    EXPECT_EQ(Totals("site2"), ": 3 300");
}

TEST_F(SchedulerE2E, AConfigurationNameIsUsedWhole) {
    ASSERT_TRUE(WriteFile(t / "a.log", kThreeLines + Line("5.6.7.8", SecondsAgo(60), "/f.html", 50)));
    // The name holds a space and a plus. Cut at either, it would become "my" or "my site", which
    // no configuration here is called, and the run would fail.
    AddConfiguration("my site+x", "db3");
    Schedule("scheduled \"my site+x\" \"create_database\" * * * * * \"\"\n");
    RunResult r = t.Run({"-scheduler"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(Contains(r.out, "for configuration my site+x\n")) << r.out;
    // The console splits its words at "+", so the name goes encoded there.
    EXPECT_EQ(Totals("my%20site%2Bx"), ": 4 350");
    // The schedule does not name site1, so its database must not appear.
    EXPECT_FALSE(fs::exists(t / "db1"));
}

}  // namespace
