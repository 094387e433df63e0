// The database runs with several workers: a build, an update and an expiry
// leave the same bytes whatever the number of workers, and a write that fails
// in a worker stops the run as it does on one thread, committing nothing. A
// build of a fixed log writes the bytes kept here, on either road of the
// system calls (foundation/platform).
#include <utime.h>

#include <ctime>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/database_runs.h"
#include "e2e/run_binary.h"
#include "log/seen_data.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

const long kDay = 24 * 60 * 60;

// Lines of each half of the log that is built with any number of workers. A
// sanitized program runs several times slower: a fifth of them still spills
// cache files and keeps the workers busy.
const long kHalfLog = kSanitizedBuild ? 2000 : 10000;

// Small write buffers, so that a log of some thousands of lines already
// spills cache files and merges them into segments while it is read.
const std::vector<std::string> kSmallBuffers = {"-dwbs", "2M", "-sdwbs", "200k", "-ddwbs", "1M"};

// A deterministic combined log of n lines spread evenly from `from` to `to`
// (UTC): host names and numbers, users, pages in folders with queries,
// upper case and colons, images, statuses 200, 304, 404 and 500, search,
// site and outside referrers, and a mix of browsers and systems, so that
// the default filters reject some lines and change others.
std::string MadeUpLog(unsigned long seed, long n, time_t from, time_t to) {
    static const char* const kAgents[] = {
        "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)",
        "Mozilla/4.0 (compatible; MSIE 5.5; Windows 98)",
        "Mozilla/4.7 [en] (X11; U; Linux 2.4.2 i686)",
        "Mozilla/5.0 (Macintosh; U; PPC Mac OS X; en-us) AppleWebKit/85.7 Safari/85.5",
        "Opera/6.0 (Windows NT 5.0; U) [en]",
        "Mozilla/5.0 (X11; U; SunOS sun4u; en-US; rv:1.0.1) Gecko/20020920",
        "Googlebot/2.1 (+http://www.googlebot.com/bot.html)",
        "Wget/1.8.2",
    };
    static const char* const kTlds[] = {"com", "net", "org", "de", "fr", "jp", "co.uk"};
    static const char* const kWords[] = {"log", "analysis", "web", "server", "report", "traffic", "price", "guide"};
    unsigned long state = seed;
    auto rnd = [&state](unsigned long range) {
        state = state * 6364136223846793005UL + 1442695040888963407UL;
        return (state >> 33) % range;
    };
    std::string log;
    for (long i = 0; i < n; i++) {
        std::string host = rnd(10) < 6 ? "10." + std::to_string(rnd(4) + 1) + "." + std::to_string(rnd(30)) + "." +
                                             std::to_string(rnd(8) + 1)
                                       : (rnd(20) ? "host" : "HOST") + std::to_string(rnd(300)) + ".isp" +
                                             std::to_string(rnd(25)) + "." + kTlds[rnd(7)];
        std::string user = rnd(30) ? "-" : "user" + std::to_string(rnd(12));
        std::string page;
        unsigned long kind = rnd(100);
        if (kind < 15)
            page = "/img/pic" + std::to_string(rnd(80)) + (rnd(3) ? ".gif" : ".jpg");
        else if (kind < 20)
            page = "/Docs/Page" + std::to_string(rnd(30)) + ".HTML";
        else if (kind < 23)
            page = "/wiki/Talk:Item" + std::to_string(rnd(20));
        else if (kind < 26)
            page = "/";
        else
            page = "/dir" + std::to_string(rnd(12)) + "/sub" + std::to_string(rnd(5)) + "/page" +
                   std::to_string(rnd(60)) + ".html" + (rnd(8) ? "" : "?id=" + std::to_string(rnd(100)));
        unsigned long s = rnd(100);
        int status = s < 8 ? 404 : s < 14 ? 304 : s < 15 ? 500 : 200;
        std::string size = status == 304 ? "0" : std::to_string(rnd(60000) + 100);
        std::string referrer;
        unsigned long r = rnd(10);
        if (r < 4)
            referrer = "-";
        else if (r < 6)
            referrer = "http://www.site.example/dir" + std::to_string(rnd(12)) + "/";
        else if (r < 8)
            referrer = std::string(rnd(2) ? "http://www.google.com/search?q=" : "http://search.yahoo.com/bin/search?p=") +
                       kWords[rnd(8)] + "+" + kWords[rnd(8)];
        else
            referrer = "http://links" + std::to_string(rnd(40)) + ".example.org/list.html";
        time_t when = from + static_cast<time_t>((to - from) * static_cast<double>(i) / n);
        log += host + " - " + user + " [" + LogTimeText(when) + " +0000] \"" + (rnd(20) ? "GET " : "HEAD ") + page +
               " HTTP/1.1\" " + std::to_string(status) + " " + size + " \"" + referrer + "\" \"" + kAgents[rnd(8)] +
               "\"\n";
    }
    return log;
}

std::string Listed(const std::vector<std::string>& paths) {
    std::string text;
    for (size_t k = 0; k < paths.size() && k < 30; k++) text += "\n  " + paths[k];
    if (paths.size() > 30) text += "\n  ... " + std::to_string(paths.size() - 30) + " more";
    return std::to_string(paths.size()) + " paths differ:" + text;
}

bool IsLastOperation(const std::string& name) { return name == "lastoperation"; }

// The MD5 digest of a database folder: every path in order with its bytes,
// but "lastoperation", which holds the run's own time.
std::string DatabaseDigest(const std::string& folder) {
    std::string all;
    for (const auto& file : Snapshot(folder)) {
        if (IsLastOperation(file.first)) continue;
        all += file.first + '\n' + std::to_string(file.second.size()) + '\n' + file.second;
    }
    return GetMD5Digest(all.data(), all.size()).c_str();
}

// A staged file a failed run leaves for the next run to clear: not part of
// the database that loads.
bool IsStaged(const std::string& name) {
    size_t slash = name.find_last_of('/', name.size() - 2);
    return name.compare(slash == std::string::npos ? 0 : slash + 1, 9, ".qvstage-") == 0;
}

class DatabaseParallelE2E : public DatabaseRunTest {
protected:
    // Today's midnight (UTC): the logs lie whole days before it, so that the
    // expiry's midnight cutoff falls in a gap between them on any day.
    const time_t today = time(nullptr) / kDay * kDay;

    RunResult Run(std::vector<std::string> args, const std::string& workers) {
        args.insert(args.end(), kSmallBuffers.begin(), kSmallBuffers.end());
        args.insert(args.end(), {"-v", "0"});
        return Q(args, WorkersEnv(workers));
    }
};

}  // namespace

TEST_F(DatabaseParallelE2E, BuildUpdateAndExpiryWriteTheSameBytesWithAnyNumberOfWorkers) {
    ASSERT_TRUE(WriteFile(t / "a.log", MadeUpLog(1, kHalfLog, today - 14 * kDay, today - 10 * kDay) +
                                           MadeUpLog(2, kHalfLog, today - 5 * kDay, today - 3 * kDay)));
    ASSERT_TRUE(WriteFile(t / "new.log", MadeUpLog(3, kHalfLog / 5, today - 2 * kDay, today - kDay)));
    struct Stage {
        const char* what;
        std::vector<std::string> args;
    } stages[] = {
        {"build", {"-cm", "cd"}},
        {"update", {"-lp", t / "new.log", "-cm", "ud"}},
        {"expiry", {"-cm", "ed", "-edd", "7"}},
    };
    const std::vector<std::string> workerCounts = {"1", "4", ""};
    std::vector<std::string> totals;
    for (const Stage& stage : stages) {
        // Every count starts from the one-worker result of the stage before,
        // in a folder of its own, and the counts run side by side.
        std::vector<std::string> dirs;
        for (size_t k = 0; k < workerCounts.size(); k++) {
            dirs.push_back(t / ("db" + std::to_string(k)));
            fs::remove_all(dirs[k]);
            if (fs::exists(t / "db")) fs::copy(t / "db", dirs[k], fs::copy_options::recursive);
        }
        std::vector<std::future<RunResult>> runs;
        for (size_t k = 0; k < workerCounts.size(); k++) {
            std::vector<std::string> args = stage.args;
            args.insert(args.end(), {"-dd", dirs[k] + "/"});
            runs.push_back(
                std::async(std::launch::async, [this, args, &workerCounts, k] { return Run(args, workerCounts[k]); }));
        }
        for (size_t k = 0; k < workerCounts.size(); k++) {
            SCOPED_TRACE(std::string(stage.what) + " with workers=" +
                         (workerCounts[k].empty() ? "unset" : workerCounts[k]));
            RunResult r = runs[k].get();
            ASSERT_EQ(r.status, 0) << Shown(r);
            if (k == 0) continue;
            std::vector<std::string> differing = DifferingPaths(dirs[0], dirs[k], IsLastOperation);
            EXPECT_TRUE(differing.empty()) << Listed(differing);
            fs::remove_all(dirs[k]);
        }
        fs::remove_all(t / "db");
        fs::rename(dirs[0], t / "db");
        totals.push_back(Totals());
    }
    // Each stage changed the counts: the comparisons above were of real work.
    ASSERT_EQ(totals.size(), 3u);
    EXPECT_NE(totals[0], totals[1]);
    EXPECT_NE(totals[1], totals[2]);
    EXPECT_NE(totals[2], ": 0 0");
}

// A write that fails in the middle of a run (a cache file's name taken by a
// folder, or a file that may grow no larger, as on a full disk) stops it
// with the same message on one thread and on four, and the database stays
// as it was.
TEST_F(DatabaseParallelE2E, AFailedWriteStopsTheRunAlikeAndCommitsNothing) {
    ASSERT_TRUE(WriteFile(t / "a.log", MadeUpLog(4, 10000, today - 9 * kDay, today - 6 * kDay)));
    ASSERT_TRUE(WriteFile(t / "new.log", MadeUpLog(5, 10000, today - 5 * kDay, today - 2 * kDay)));
    ASSERT_EQ(Run({"-cm", "cd"}, "1").status, 0);
    const std::string totals = Totals();
    fs::rename(t / "db", t / "before");

    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string blockedCacheFile;  // made a folder before the run
        unsigned long fileSizeLimit;   // 0: none
    } cases[] = {
        {"update, cache file name taken", {"-lp", t / "new.log", "-cm", "ud"}, "hits_by_page/.qvstage-db42_cache_0", 0},
        {"update, file size limit", {"-lp", t / "new.log", "-cm", "ud"}, "", 128 * 1024},
        {"build, file size limit", {"-lp", t / "new.log", "-cm", "cd"}, "", 128 * 1024},
    };
    for (const Case& c : cases) {
        std::string firstMessage;
        for (const char* workers : {"1", "4"}) {
            SCOPED_TRACE(std::string(c.what) + " with workers=" + workers);
            Restore(t / "before");
            if (!c.blockedCacheFile.empty()) fs::create_directory(t / "db/" + c.blockedCacheFile);
            RunResult r;
            {
                std::unique_ptr<ScopedFileSizeLimit> limit;
                if (c.fileSizeLimit) limit.reset(new ScopedFileSizeLimit(c.fileSizeLimit));
                r = Run(c.args, workers);
            }
            // An exit of its own: no worker left running or waited for.
            EXPECT_EQ(r.status, 1) << Shown(r);
            // The message alone: a slow run shows a progress line before it.
            std::string shown = Shown(r);
            size_t at = shown.find("Unable to write");
            ASSERT_NE(at, std::string::npos) << shown;
            std::string message = shown.substr(at, shown.find('\n', at) - at);
            if (firstMessage.empty())
                firstMessage = message;
            else
                EXPECT_EQ(message, firstMessage);
            std::vector<std::string> differing = DifferingPaths(t / "before", t / "db", IsStaged);
            EXPECT_TRUE(differing.empty()) << Listed(differing);
            EXPECT_EQ(Totals(), totals);
        }
    }
}

// The bytes of a database are its format: a build of one fixed log writes
// the same files on the Linux road and on the plain POSIX one of a portable
// build (QUORVEL_PORTABLE, which the sanitizer build takes), and the same as
// every build before. A digest that changes is a changed format.
TEST_F(DatabaseParallelE2E, AFixedLogBuildsTheKeptBytesOnEitherRoad) {
    const char* const kDigest = "63a466c0ba842fd357e014eef3d0fe29";
    // Days of 2003, so that nothing depends on the day the test runs; the
    // log's own time goes into the database's "config".
    const time_t from = 1041379200;
    ASSERT_TRUE(WriteFile(t / "a.log", MadeUpLog(6, 6000, from, from + 20 * kDay)));
    struct utimbuf stamp = {from + 21 * kDay, from + 21 * kDay};
    ASSERT_EQ(utime((t / "a.log").c_str(), &stamp), 0);
    // With the small buffers of Run the build writes some two hundred cache
    // files and merges them on the way.
    RunResult r = Run({"-cm", "cd"}, "");
    ASSERT_EQ(r.status, 0) << Shown(r);
    EXPECT_EQ(DatabaseDigest(t / "db"), kDigest);
}
