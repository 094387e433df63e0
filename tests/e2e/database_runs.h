// Shared set-up of the end-to-end database runs: combined log lines, the
// configuration of a database in the run's folder, and reading back what
// the program answers about it.
#ifndef QUORVEL_TESTS_E2E_DATABASE_RUNS_H
#define QUORVEL_TESTS_E2E_DATABASE_RUNS_H

#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/run_binary.h"
#include "test_support.h"

// A combined-format line, status 200.
inline std::string Line(const std::string& host, const std::string& when, const std::string& page,
                        const std::string& size) {
    return host + " - - [" + when + " +0000] \"GET " + page + " HTTP/1.0\" 200 " + size + " \"-\" \"Mozilla/4.0\"\n";
}

inline std::string Line(const std::string& host, const std::string& when, const std::string& page, long size) {
    return Line(host, when, page, std::to_string(size));
}

// The log time of a moment seconds ago (UTC, the runs' zone).
inline std::string SecondsAgo(long seconds) {
    return LogTimeText(time(nullptr) - seconds);
}

// Every path under a folder (folders end in "/"), hidden names included.
inline std::set<std::string> Names(const std::string& folder) {
    namespace fs = std::filesystem;
    std::set<std::string> names;
    std::string base = folder.back() == '/' ? folder : folder + "/";
    for (const auto& entry : fs::recursive_directory_iterator(base)) {
        std::string name = entry.path().string().substr(base.size());
        names.insert(entry.is_directory() ? name + "/" : name);
    }
    return names;
}

// Every path under a folder with its bytes (folders hold "").
inline std::map<std::string, std::string> Snapshot(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const std::string& name : Names(folder))
        files[name] = name.back() == '/' ? std::string() : ReadFile(folder + "/" + name);
    return files;
}

// The test-only variable that sets how many workers a database run uses
// (1: everything on the calling thread).
const char* const kDatabaseWorkers = "QUORVEL_TEST_DATABASE_WORKERS";

// The environment of a run with the given number of database workers ("":
// the variable unset, so the machine's cores).
inline std::map<std::string, std::string> WorkersEnv(const std::string& workers) {
    if (workers.empty()) return {};
    return {{kDatabaseWorkers, workers}};
}

// The paths under two folders whose bytes differ or that only one of them
// holds, those for which leave_out is true aside.
inline std::vector<std::string> DifferingPaths(const std::string& a, const std::string& b,
                                               const std::function<bool(const std::string&)>& leave_out) {
    const std::set<std::string> inA = Names(a), inB = Names(b);
    std::set<std::string> names = inA;
    names.insert(inB.begin(), inB.end());
    std::vector<std::string> differing;
    for (const std::string& name : names) {
        if (leave_out(name)) continue;
        bool same = inA.count(name) && inB.count(name) &&
                    (name.back() == '/' || ReadFile(a + "/" + name) == ReadFile(b + "/" + name));
        if (!same) differing.push_back(name);
    }
    return differing;
}

// A run folder T with T/c.cfg: the ApacheExtended default configuration
// reading T/a.log into the database T/db/.
class DatabaseRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string config = CombinedDefaultConfig();
        ASSERT_FALSE(config.empty());
        config += "\nlff ApacheExtended\nlp \"" + t / "a.log" + "\"\ndd \"" + t / "db/" + "\"\n";
        ASSERT_TRUE(WriteFile(t / "c.cfg", config));
    }

    RunResult Q(std::vector<std::string> args, const std::map<std::string, std::string>& env = {}) {
        args.insert(args.begin(), {"-rfcf", t / "c.cfg"});
        return t.Run(args, env);
    }

    // The last ": hits bytes" line of a hit query (-gh or -ghbn and its page).
    std::string HitCount(const std::vector<std::string>& query) {
        RunResult r = Q(query);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        size_t at = r.out.rfind("\n: ");
        return at == std::string::npos ? r.out + r.err : r.out.substr(at + 1, r.out.find('\n', at + 1) - at - 1);
    }

    // The totals of the whole database.
    std::string Totals() { return HitCount({"-ghbn", "allroots"}); }

    // The -ps listing of pages, without the run's own line ends after it.
    std::string Pages() {
        RunResult r = Q({"-ps", "true", "page"});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        size_t at = r.out.find("The subpages hierarchy:");
        std::string text = at == std::string::npos ? r.out : r.out.substr(at);
        while (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }

    void Restore(const std::string& from) {
        std::filesystem::remove_all(t / "db");
        std::filesystem::copy(from, t / "db", std::filesystem::copy_options::recursive);
    }

    static std::string Shown(const RunResult& r) { return r.out + r.err; }

    ProgramFolder t;
};

#endif
