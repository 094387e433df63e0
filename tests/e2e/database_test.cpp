// Building, updating and querying a database with the real program: the
// directory it leaves, file modes, updates, runs killed at any moment, the
// writers' lock and damaged files.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/database_runs.h"
#include "e2e/run_binary.h"
#include "e2e/web_request.h"

namespace {

namespace fs = std::filesystem;

// Three hits of 300 bytes in all, the ": 3 300" that tests expect after a create. The newest entry
// is the second line, not the last one, so the latest time in the info file is 13:05:00 of 05/Mar.
// Two pages lie under "/a/", with 100 + 120 = 220 bytes.
const std::string kThreeLines = Line("1.2.3.4", "05/Mar/2001:13:04:59", "/a/b.html", "100") +
                                Line("x.example.com", "05/Mar/2001:13:05:00", "/a/c/x.html", "120") +
                                Line("1.2.3.4", "04/Mar/2001:10:00:00", "/d.html", "80");

// Gives a run folder with a log but no database: a test makes the database itself, with -cm cd or
// through CreateAndUpdate, before it queries one.
class DatabaseE2E : public DatabaseRunTest {
protected:
    // The base class has to run first, since it writes the c.cfg that makes the program read the
    // a.log added here.
    void SetUp() override {
        DatabaseRunTest::SetUp();
        ASSERT_TRUE(WriteFile(t / "a.log", kThreeLines));
    }

    // Appends the two lines of a minute ago and updates: 5 hits, 400 bytes.
    void CreateAndUpdate() {
        // The create has to come before the log grows, so that the second run finds a database
        // already holding the first three lines.
        ASSERT_EQ(Q({"-cm", "cd"}).status, 0);
        std::string recent = SecondsAgo(60);
        // The three old lines stay in front of the new ones, so the update has to tell which it
        // has counted. Counting them twice would give 3 + 5 = 8 hits and 300 + 400 = 700 bytes
        // instead of 5 and 400.
        ASSERT_TRUE(WriteFile(t / "a.log", kThreeLines + Line("1.2.3.4", recent, "/a/b.html", "60") +
                                               Line("5.6.7.8", recent, "/f.html", "40")));
        ASSERT_EQ(Q({"-cm", "ud"}).status, 0);
        ASSERT_EQ(Totals(), ": 5 400");
    }

    // Starts Q with the arguments and the number of database workers, kills
    // it with SIGKILL after ms milliseconds; true when it was still running then.
    bool RunAndKill(std::vector<std::string> args, const std::string& workers, long ms) {
        // The arguments are taken by value because argv below points into these very strings,
        // which must stay alive and writable until execve.
        args.insert(args.begin(), {"./quorvel", "-rfcf", t / "c.cfg"});
        pid_t pid = fork();
        if (pid == 0) {
            int devnull = open("/dev/null", O_RDWR);
            dup2(devnull, 0);
            dup2(devnull, 1);
            dup2(devnull, 2);
            // The child moves into the run folder because the program is started by the relative
            // name ./quorvel. It leaves through _exit, so that a failed start never runs the test
            // process's own exit handlers or flushes its buffers a second time.
            if (chdir(t.path().c_str()) != 0) _exit(127);
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(&a[0]);
            argv.push_back(nullptr);
            std::string path = "PATH=/usr/bin:/bin", tz = "TZ=UTC", count = std::string(kDatabaseWorkers) + "=" + workers;
            // The program gets this short environment instead of the test's own. With workers
            // empty, the null in the third place ends the list early and the variable stays unset.
            char* envp[] = {&path[0], &tz[0], workers.empty() ? nullptr : &count[0], nullptr};
            execve("./quorvel", argv.data(), envp);
            _exit(127);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        // With WNOHANG, waitpid returns 0 while the child still runs and its pid once it has
        // ended, so the answer is taken before the signal is sent.
        bool running = waitpid(pid, nullptr, WNOHANG) == 0;
        kill(pid, SIGKILL);
        // Waits until the killed process is really gone, so that what the caller reads next can no
        // longer be changed by it and no zombie stays behind.
        waitpid(pid, nullptr, 0);
        return running;
    }

};

// The runs killed at any moment, with the database work on the calling
// thread and on four workers. The second samples fewer moments, as the
// first already walks the whole run closely.
struct KillRuns {
    // Used both as the value of the environment variable and as the suffix of the test name, so it
    // must be made of letters or digits.
    const char* workers;
    long fileOperationSpread;  // kill points spread over the run
    // Counted backwards from the last operation of the run, one kill each: 16 gives the last
    // sixteen operations.
    long commitMoments;        // and the last file operations, at the commit
};

// Test names and listings show the workers only.
void PrintTo(const KillRuns& runs, std::ostream* out) { *out << "workers=" << runs.workers; }

// Each TEST_P of this suite runs once for one worker and once for four, on a fresh folder each
// time.
class DatabaseKillE2E : public DatabaseE2E, public ::testing::WithParamInterface<KillRuns> {};

INSTANTIATE_TEST_SUITE_P(Workers, DatabaseKillE2E,
                         ::testing::Values(KillRuns{"1", 12, 16}, KillRuns{"4", 5, 8}),
                         [](const ::testing::TestParamInfo<KillRuns>& info) { return std::string(info.param.workers); });

// The numbers in brackets are item numbers, given in the order of the log: "/" is 1, then each new
// page comes before its new parent folder, so "/a/b.html" is 2 and "/a/" 3, "/a/c/x.html" 4 and
// "/a/c/" 5, "/d.html" 6. Changing the order of kThreeLines changes them.
const char* const kPages =
    "The subpages hierarchy:\n\n"
    "Subpages of \"/\" (1):\n  \"/a/\" (3)\n  \"/d.html\" (6)\n\n"
    "Subpages of \"/a/\" (3):\n  \"/a/b.html\" (2)\n  \"/a/c/\" (5)\n\n"
    "Subpages of \"/a/c/\" (5):\n  \"/a/c/x.html\" (4)\n\n";

// Builds the names in the form Names returns, folders with a final "/", so that the two sets
// compare directly. They are 4 single files, 2 for each of 12 fields, and 7 folders of 100
// segments: 4 + 24 + 7 + 700 = 735.
std::set<std::string> ExpectedLayout() {
    std::set<std::string> names = {"config", "info", "lastoperation", "checksums"};
    for (const char* field : {"page", "date_time", "host", "referrer", "browser type", "browser version",
                              "browser OS", "domain description", "user", "search terms", "day of week",
                              "hour of day"}) {
        names.insert(std::string("all_") + field + "s");
        names.insert(std::string("sub") + field + "s");
    }
    for (int g = 0; g <= 6; g++) {
        // Group 0 has no number in its folder name; groups 1 to 6 carry theirs.
        std::string folder = g == 0 ? "hits_by_page/" : "hits_by_page_grp_" + std::to_string(g) + "/";
        names.insert(folder);
        for (int s = 0; s < 100; s++) names.insert(folder + "db" + std::to_string(s));
    }
    return names;
}

}  // namespace

TEST_F(DatabaseE2E, CreateLeavesTheLayoutAndAnswersQueries) {
    RunResult r = Q({"-cm", "cd"});
    ASSERT_EQ(r.status, 0) << Shown(r);
    // Equality checks both directions: a file the create failed to write shows up, and so does a
    // working file it left behind, since Names lists hidden names too.
    EXPECT_EQ(Names(t / "db"), ExpectedLayout());

    r = Q({"-ghbn", "allroots"});
    EXPECT_EQ(r.status, 0) << Shown(r);
    EXPECT_EQ(Totals(), ": 3 300");
    EXPECT_EQ(ReadFile(t / "db/info"),
              "all_hosts_are_fully_qualified true\nlatest_entry_time \"05/Mar/2001 13:05:00\"\n");

    r = Q({"-ps", "true", "page"});
    EXPECT_EQ(r.status, 0) << Shown(r);
    size_t at = r.out.find("The subpages hierarchy:");
    ASSERT_NE(at, std::string::npos) << r.out;
    // Only as many characters as kPages has are compared, because the run prints line ends of its
    // own after the listing.
    EXPECT_EQ(r.out.substr(at, strlen(kPages)), kPages);

    // The latest entry time is the log's own clock, whatever the zone.
    fs::remove_all(t / "db");
    // Berlin is an hour ahead of UTC in March, so converting the time to the local zone would
    // store 14:05:00 or 12:05:00 instead of 13:05:00.
    ASSERT_EQ(Q({"-cm", "cd"}, {{"TZ", "Europe/Berlin"}}).status, 0);
    EXPECT_EQ(ReadFile(t / "db/info"),
              "all_hosts_are_fully_qualified true\nlatest_entry_time \"05/Mar/2001 13:05:00\"\n");
}

TEST_F(DatabaseE2E, NamedHitQueriesReadTheStoredItemsAndChangeNothing) {
    ASSERT_EQ(Q({"-cm", "cd"}).status, 0);
    std::map<std::string, std::string> before = Snapshot(t / "db");
    // The expected counts follow from kThreeLines. Item 2 is "/a/b.html", so asking by number and
    // by name gives the same 1 hit and 100 bytes, while a folder sums what lies at any depth below
    // it: "/a/" includes "/a/c/x.html" and "/" includes all three lines.
    const std::vector<std::pair<std::vector<std::string>, const char*>> queries = {
        {{"-ghbn", "2"}, ": 1 100"},
        {{"-gh", "/a/b.html"}, ": 1 100"},
        {{"-gh", "singlelimit:page:/a/b.html"}, ": 1 100"},
        {{"-gh", "singlelimit:page:/a/"}, ": 2 220"},
        {{"-gh", "singlelimit:page:/"}, ": 3 300"},
        {{"-gh", "/d.html,root,1.2.3.4"}, ": 1 80"},
    };
    for (const auto& query : queries) EXPECT_EQ(HitCount(query.first), query.second) << query.first[1];

    RunResult r = Q({"-gh", "singlelimit:page:/nothere.html"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(Shown(r).find("Unknown page field item /nothere.html in page descriptor"), std::string::npos)
        << Shown(r);
    // A query reads: it numbers no item and changes no file.
    EXPECT_EQ(Snapshot(t / "db"), before);
}

TEST_F(DatabaseE2E, ConsoleRunsMakeNoImageFoldersAndRecordTheirOperationOnOneLine) {
    ASSERT_EQ(Q({"-cm", "cd"}).status, 0);
    // This update reads an unchanged log, so the total below stays at three hits, and
    // lastoperation is checked after a create and an update have both run.
    ASSERT_EQ(Q({"-cm", "ud"}).status, 0);
    ASSERT_EQ(Totals(), ": 3 300");
    EXPECT_FALSE(fs::exists(t / "QuorvelInfo/QuorvelRoot/TempImages"));
    EXPECT_EQ(ReadFile(t / "db/lastoperation").find('\n'), std::string::npos);
    EXPECT_NE(ReadFile(t / "db/lastoperation").find("Reading log from file " + t / "a.log" + ". into the database"),
              std::string::npos)
        << ReadFile(t / "db/lastoperation");
}

TEST_F(DatabaseE2E, ModesFollowThePermissionOptionsUnderAnyMask) {
    // The three masks take away nothing, all group and other bits, and every write bit. A program
    // relying on the mask alone would leave 0600 files under the second and read-only ones under
    // the third.
    for (mode_t mask : {mode_t(0), mode_t(077), mode_t(0222)}) {
        fs::remove_all(t / "db");
        mode_t old = umask(mask);
        RunResult r = Q({"-cm", "cd"});
        // The mask belongs to the whole test process and is inherited by the program, so it is put
        // back before the first ASSERT can leave the function.
        umask(old);
        ASSERT_EQ(r.status, 0) << Shown(r);
        struct stat st;
        ASSERT_EQ(stat((t / "db").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0755u);
        for (const std::string& name : Names(t / "db")) {
            ASSERT_EQ(lstat((t / "db/" + name).c_str(), &st), 0);
            // The config file alone is readable by its owner only; folders get 0755 and the
            // remaining files 0644.
            mode_t want = name.back() == '/' ? 0755 : (name == "config" ? 0600 : 0644);
            EXPECT_EQ(st.st_mode & 07777, want) << name << " under mask " << mask;
        }
    }
    // The first word of each line in the stored config has to be one of these options, so a newly
    // stored option must be added here as well.
    std::set<std::string> allowed = {"dwbs", "sle", "lmt", "ch", "cb", "nds", "ldsb", "lfi", "crg", "dfi"};
    for (const std::string& line : SplitLines(ReadFile(t / "db/config")))
        EXPECT_TRUE(allowed.count(line.substr(0, line.find(' ')))) << line;
}

TEST_F(DatabaseE2E, UpdatesCountOnlyNewData) {
    CreateAndUpdate();
    auto names = Names(t / "db");
    // The log still holds the same five lines, so a repeated update has nothing to add to the
    // total or to the folder.
    RunResult r = Q({"-cm", "ud"});
    EXPECT_EQ(r.status, 0) << Shown(r);
    EXPECT_EQ(Totals(), ": 5 400");
    EXPECT_EQ(Names(t / "db"), names);
}

// The test-only hook kills the program at its n-th file write, rename or
// delete: at every such moment of an update the database loads as before
// or as after it, and the next update completes it.
TEST_P(DatabaseKillE2E, UpdateKilledAtAnyFileOperation) {
    const auto workers = WorkersEnv(GetParam().workers);
    CreateAndUpdate();
    // The two lines add 2 hits and 7 + 3 = 10 bytes to the 5 and 400 present, hence 7 and 410
    // below.
    ASSERT_TRUE(WriteFile(t / "r.log", Line("9.9.9.9", SecondsAgo(30), "/a/c/x.html", "7") +
                                           Line("9.9.9.9", SecondsAgo(30), "/g.html", "3")));
    // The copy is the common starting point: each trial restores it, so no kill builds on what an
    // earlier one left.
    fs::copy(t / "db", t / "before", fs::copy_options::recursive);
    ASSERT_EQ(Q({"-lp", t / "r.log", "-cm", "ud"}, workers).status, 0);
    const std::string after = Totals();
    ASSERT_EQ(after, ": 7 410");
    const auto names = Names(t / "db");

    // Restores the database and runs the update with the hook set to operation n. Status -1 marks
    // a run ended by the hook; a run with fewer than n operations finishes normally and gives
    // false. Either way the database is left as that run left it, for the caller to inspect.
    auto killedAt = [&](long n) {
        Restore(t / "before");
        auto env = workers;
        env["QUORVEL_TEST_KILL_AT_FILE_OPERATION"] = std::to_string(n);
        RunResult r = Q({"-lp", t / "r.log", "-cm", "ud"}, env);
        return r.status == -1;
    };
    // The operations of one update: double, then halve, to the first n the run outlives.
    long low = 1, high = 1;
    // Keeps low at a point where the run was killed and high at the next to try. With 37
    // operations, 32 still kills and 64 does not, leaving 37 between them. The limit stops the
    // doubling if the hook kills at every n.
    while (killedAt(high)) {
        low = high;
        high *= 2;
        ASSERT_LT(high, 1 << 20);
    }
    // Halves the gap while low still kills and high does not: from 32 and 64 it goes through 48,
    // 40, 36, 38 and 37, and ends with low at 37, the number of operations.
    while (high - low > 1) {
        long mid = (low + high) / 2;
        (killedAt(mid) ? low : high) = mid;
    }
    const long operations = low;
    ASSERT_GT(operations, 10);

    std::set<long> moments = {1, 2, 3};
    // The added 1 keeps the step above zero when there are fewer operations than the spread. With
    // 100 operations and a spread of 12 the step is 9, giving 1, 10, 19 and so on to 100; the set
    // drops moments chosen twice.
    for (long n = 1; n <= operations; n += operations / GetParam().fileOperationSpread + 1) moments.insert(n);
    for (long k = 0; k < GetParam().commitMoments && k < operations; k++) moments.insert(operations - k);
    for (long n : moments) {
        ASSERT_TRUE(killedAt(n)) << n;
        // The total is read before the next update runs, as that update would hide a half-done
        // state. Afterwards it must be the same whether the kill fell before the commit or after
        // it, so r.log is never counted twice.
        std::string seen = Totals();
        EXPECT_TRUE(seen == ": 5 400" || seen == after) << "killed at " << n << ": " << seen;
        RunResult r = Q({"-lp", t / "r.log", "-cm", "ud"}, workers);
        EXPECT_EQ(r.status, 0) << "killed at " << n << ": " << Shown(r);
        EXPECT_EQ(Totals(), after) << "killed at " << n;
        EXPECT_EQ(Names(t / "db"), names) << "killed at " << n;
    }
}

// A create replaces the old database only at its commit: killed before it,
// the old database stays whole; after it, the old files are gone and
// files of other names stay.
TEST_F(DatabaseE2E, CreateErasesTheOldDatabaseOnlyAtItsCommit) {
    CreateAndUpdate();
    // The two folders and the "all_" file have names shaped like the database's own but stand
    // outside its present layout, so the create has to remove them; notes.txt does not and has to
    // survive.
    fs::create_directories(t / "db/hits_by_path");
    WriteFile(t / "db/hits_by_path/db3", "old");
    fs::create_directories(t / "db/hits_by_page_grp_9");
    WriteFile(t / "db/hits_by_page_grp_9/db0", "old");
    WriteFile(t / "db/all_old fields", "old");
    WriteFile(t / "db/notes.txt", "mine");
    // On the calling thread and on four workers, which write the segments side by side.
    for (const char* workers : {"1", "4"}) {
        // The layout has 700 segment files, so even operation 300 comes before all of them are
        // written. Nothing is restored between the kills, so each create also has to cope with the
        // leftovers of the one before.
        for (long n : {1L, 50L, 300L}) {
            RunResult r = Q({"-cm", "cd"}, {{"QUORVEL_TEST_KILL_AT_FILE_OPERATION", std::to_string(n)},
                                            {kDatabaseWorkers, workers}});
            ASSERT_EQ(r.status, -1) << n << " with workers=" << workers;
            EXPECT_EQ(Totals(), ": 5 400") << n << " with workers=" << workers;
        }
    }
    ASSERT_EQ(Q({"-cm", "cd"}).status, 0);
    EXPECT_EQ(Totals(), ": 5 400");  // the same log, counted afresh
    std::set<std::string> layout = ExpectedLayout();
    layout.insert("notes.txt");
    EXPECT_EQ(Names(t / "db"), layout);
}

TEST_P(DatabaseKillE2E, UpdateKilledAtAnyMomentOfABigLog) {
    const std::string workers = GetParam().workers;
    CreateAndUpdate();
    // Big enough that every kill below lands while the update still runs,
    // small enough that the three full updates after them stay quick. A
    // sanitized program takes as long for a quarter of it.
    std::string make = std::string("sh '") + QUORVEL_SOURCE_DIR + "/bench/make_log' '" + t / "big.log" + "' " +
                       (kSanitizedBuild ? "5000" : "20000");
    ASSERT_EQ(system(make.c_str()), 0);
    fs::copy(t / "db", t / "before", fs::copy_options::recursive);
    const auto names = Names(t / "db");
    const std::vector<std::string> update = {"-lp", t / "big.log", "-sdwbs", "100k", "-ddwbs", "1M", "-cm", "ud"};
    std::string total;
    // The log's own total is not known in advance, so the first completed update sets it and the
    // later ones must match. What was seen after the kill is kept until then and compared last.
    for (long ms : {300L, 1000L, 3000L}) {
        Restore(t / "before");
        RunAndKill(update, workers, ms);
        std::string seen = Totals();
        RunResult r = Q(update, WorkersEnv(workers));
        ASSERT_EQ(r.status, 0) << "killed after " << ms << " ms: " << Shown(r);
        std::string now = Totals();
        EXPECT_NE(now, ": 5 400");
        if (total.empty()) total = now;
        EXPECT_EQ(now, total);
        EXPECT_TRUE(seen == ": 5 400" || seen == total) << "killed after " << ms << " ms: " << seen;
        EXPECT_EQ(Names(t / "db"), names) << "killed after " << ms << " ms";
    }
}

TEST_F(DatabaseE2E, ASecondWriterWaitsThenGivesUpWhileReadersGoOn) {
    CreateAndUpdate();
    int held = open((t / "db").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(held, 0);
    // The lock is taken on the database folder itself. It belongs to this open descriptor, so a
    // program that opens the folder anew has to wait for it until close.
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Totals(), ": 5 400");
    auto readerTook = std::chrono::steady_clock::now() - start;
    EXPECT_LT(readerTook, std::chrono::seconds(5));

    auto before = Snapshot(t / "db");
    start = std::chrono::steady_clock::now();
    RunResult r = Q({"-cm", "ud"});
    auto writerTook = std::chrono::steady_clock::now() - start;
    close(held);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(Shown(r).find("is being changed by another process"), std::string::npos) << Shown(r);
    // The lower bounds on time show that the writer waited for the lock instead of failing at
    // once, as the reader's upper bound shows that it did not wait.
    EXPECT_GE(writerTook, std::chrono::seconds(9));
    EXPECT_EQ(Snapshot(t / "db"), before);
}

TEST_F(DatabaseE2E, DamagedFilesAreRefusedWithoutACrash) {
    ASSERT_EQ(Q({"-cm", "cd"}).status, 0);
    fs::copy(t / "db", t / "good", fs::copy_options::recursive);
    struct Case {
        const char* what;
        std::function<void()> damage;
        // Text that has to appear exactly once in the output. The info and commit list cases give
        // only the start of the message, up to the file's name.
        std::string message;
        // A read that needs the damaged file: a field's items are read on
        // its first use.
        std::vector<std::string> read = {"-ghbn", "allroots"};
    } cases[] = {
        {"segment header",
         [&] {
             // Only the first byte changes and the length stays, so the damage has to be found
             // from the content. This segment is one that the all-roots query reads.
             std::string bytes = ReadFile(t / "db/hits_by_page/db66");
             bytes[0] = 99;
             WriteFile(t / "db/hits_by_page/db66", bytes);
         },
         "Database file " + t / "db/hits_by_page/db66" + " is damaged"},
        {"items file", [&] { fs::resize_file(t / "db/all_pages", 10); },
         "Database file " + t / "db/all_pages" + " is damaged", {"-ps", "true", "page"}},
        {"subitems file", [&] { fs::resize_file(t / "db/subpages", 10); },
         "Database file " + t / "db/subpages" + " is damaged", {"-ps", "true", "page"}},
        {"config line",
         [&] {
             // The added line names a command that would create the file "ran"; the check after
             // the loop shows that it was never run.
             WriteFile(t / "db/config",
                       ReadFile(t / "db/config") + "log_command \"touch " + t / "ran" + "\"\n");
         },
         "Database file " + t / "db/config" + " is damaged"},
        {"info line", [&] { WriteFile(t / "db/info", "log_command x\n"); }, "Database file " + t / "db/info"},
        {"commit list", [&] { WriteFile(t / "db/.qvcommit", "R\t../x\ty\n"); }, "Database file " + t / "db/.qvcommit"},
    };
    // The update counts one new line, so that it needs every kind of file,
    // the all-roots segment included.
    ASSERT_TRUE(WriteFile(t / "new.log", Line("9.9.9.9", "06/Mar/2001:10:00:00", "/n.html", "10")));
    for (const Case& c : cases) {
        Restore(t / "good");
        c.damage();
        // Here "-ghbn" only stands for the case's own read, which may be a -ps listing. The update
        // then meets the same damage, since nothing is restored between the two.
        for (const char* mode : {"-ghbn", "-cm"}) {
            RunResult r = mode == std::string("-cm") ? Q({"-lp", t / "new.log", "-cm", "ud"}) : Q(c.read);
            EXPECT_EQ(r.status, 1) << c.what << " " << mode << ": " << Shown(r);
            EXPECT_NE(Shown(r).find(c.message), std::string::npos) << c.what << " " << mode << ": " << Shown(r);
            // One message, and no second one about the same file.
            EXPECT_EQ(Shown(r).find(c.message, Shown(r).find(c.message) + 1), std::string::npos) << Shown(r);
            EXPECT_EQ(Shown(r).find("Unable to read"), std::string::npos) << c.what << " " << mode << ": " << Shown(r);
        }
    }
    EXPECT_FALSE(fs::exists(t / "ran"));
}

TEST_F(DatabaseE2E, SizesAreSixtyFourBitAndCountsWhole) {
    // 5000000000 is above 2^32 = 4294967296, so a 32-bit sum would wrap to 705032704, about 672M.
    // Divided by 2^30 it is 4.66, shown without its fraction as 4G.
    ASSERT_TRUE(WriteFile(t / "a.log", Line("1.2.3.4", "05/Mar/2001:13:04:59", "/a/b.html", "5000000000")));
    ASSERT_EQ(Q({"-cm", "cd"}).status, 0);
    EXPECT_EQ(Totals(), ": 1 4G");
}

TEST_F(DatabaseE2E, ACommitListNamingAnythingElseIsNeverCarriedOut) {
    ASSERT_EQ(Q({"-cm", "cd"}).status, 0);
    TempDir outside;
    WriteFile(outside / "victim", "victim");
    WriteFile(outside / "target", "target");
    // The link lies inside the database folder but leads out of it, so the paths in the list below
    // look local and contain no "..", yet would reach the files of the other folder.
    fs::create_symlink(outside.path(), t / "db/evil");
    WriteFile(t / "db/.qvstage-y", "ATTACKER");
    WriteFile(t / "db/.qvcommit", "quorvel-commit 1\nR\t.qvstage-y\tevil/target\nD\tevil/victim\nend\n");
    // Taken separately because a snapshot of the database does not descend into linked folders and
    // would not show a change to these files.
    const auto before = Snapshot(outside.path());
    for (std::vector<std::string> args : {std::vector<std::string>{"-ghbn", "allroots"}, {"-cm", "ud"}}) {
        RunResult r = Q(args);
        EXPECT_EQ(r.status, 1) << args[1] << Shown(r);
        EXPECT_NE(Shown(r).find(t / "db/.qvcommit is damaged"), std::string::npos) << Shown(r);
        EXPECT_EQ(Snapshot(outside.path()), before) << args[1];
    }
    // A create replaces the whole database and so drops the list unused.
    RunResult r = Q({"-cm", "cd"});
    EXPECT_EQ(r.status, 0) << Shown(r);
    EXPECT_EQ(Snapshot(outside.path()), before);
    EXPECT_FALSE(fs::exists(t / "db/.qvcommit"));
    EXPECT_EQ(Totals(), ": 3 300");
}

TEST_F(DatabaseE2E, ALinkedSegmentFolderStopsEveryRunBeforeItWrites) {
    ASSERT_EQ(Q({"-cm", "cd"}).status, 0);
    TempDir outside;
    WriteFile(outside / "db0", "decoy 0");
    WriteFile(outside / "db66", "decoy 66");
    // The real folder is moved aside, not deleted, and the link takes its name. The decoys are
    // named like segments, so a run that followed the link would read or overwrite them.
    fs::rename(t / "db/hits_by_page", t / "hits_by_page.real");
    fs::create_symlink(outside.path(), t / "db/hits_by_page");
    const auto before = Snapshot(outside.path());
    const auto database = Snapshot(t / "db");
    // A create is refused here too, although it would replace the whole database. Both folders are
    // compared after each run, so the refusal has to come before the first write, staged files
    // included.
    for (const char* mode : {"ud", "cd"}) {
        RunResult r = Q({"-cm", mode});
        EXPECT_EQ(r.status, 1) << mode << Shown(r);
        EXPECT_NE(Shown(r).find(t / "db/hits_by_page is a symbolic link"), std::string::npos) << Shown(r);
        EXPECT_EQ(Snapshot(outside.path()), before) << mode;
        EXPECT_EQ(Snapshot(t / "db"), database) << mode;
    }
}
