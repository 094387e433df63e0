// Runs whose writes fail: a full disk and a file-size limit end a run with
// the program's own message, leave the database that was there answering
// as before, and leave none of the run's files behind.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/database_runs.h"
#include "e2e/run_binary.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// The log lines: the first 30,000 build a database of some 80 MB with the
// sample configuration; all of them make one of some 250 MB.
const long kBuildLines = 30000, kUpdateLines = 70000;

// The names under a folder that a run leaves only by mistake: staged and
// temporary files and cache files.
std::vector<std::string> RunLeftovers(const std::string& folder) {
    std::vector<std::string> found;
    if (!fs::exists(folder)) return found;
    for (const std::string& name : Names(folder)) {
        std::string base = name.substr(name.rfind('/', name.size() - 2) + 1);
        if (base.rfind(".qv", 0) == 0 || name.find("_cache_") != std::string::npos) found.push_back(name);
    }
    return found;
}

// Every file under a folder with its bytes, but for the record of the last
// operation, which each run rewrites before it starts.
std::map<std::string, std::string> Contents(const std::string& folder) {
    std::map<std::string, std::string> files = Snapshot(folder);
    files.erase("lastoperation");
    return files;
}

// The names whose bytes differ between two listings, or that one lacks.
std::vector<std::string> Changed(const std::map<std::string, std::string>& before,
                                 const std::map<std::string, std::string>& after) {
    std::vector<std::string> changed;
    for (const auto& file : before) {
        auto now = after.find(file.first);
        if (now == after.end() || now->second != file.second) changed.push_back(file.first);
    }
    for (const auto& file : after)
        if (!before.count(file.first)) changed.push_back(file.first);
    return changed;
}

// A run folder T with a realistic log T/all.log and its first lines T/a.log,
// and T/c.cfg: the sample configuration reading T/a.log into a database.
class DiskFailureE2E : public ::testing::Test {
protected:
    void SetUp() override {
        std::string all = t / "all.log";
        std::string make = std::string("sh '") + QUORVEL_SOURCE_DIR + "/bench/make_log' '" + all + "' " +
                           std::to_string(kBuildLines + kUpdateLines);
        ASSERT_EQ(system(make.c_str()), 0);
        std::ifstream in(all);
        std::string line, first;
        for (long n = 0; n < kBuildLines && std::getline(in, line); n++) first += line + "\n";
        ASSERT_TRUE(WriteFile(t / "a.log", first));
    }

    void Configure(const std::string& database, const std::string& extra = "") {
        std::string config = ReadFile(std::string(QUORVEL_SOURCE_DIR) + "/data/sample/sample.cfg");
        ASSERT_FALSE(config.empty());
        config += "\nlp \"" + t / "a.log" + "\"\ndd \"" + database + "/\"\n" + extra;
        ASSERT_TRUE(WriteFile(t / "c.cfg", config));
    }

    RunResult Q(std::vector<std::string> args) {
        args.insert(args.begin(), {"-rfcf", t / "c.cfg"});
        return t.Run(args);
    }

    // What the database answers: its totals and the first level of pages.
    std::string Answers() {
        RunResult totals = Q({"-ghbn", "allroots"});
        RunResult pages = Q({"-ps", "true", "page"});
        EXPECT_EQ(totals.status, 0) << totals.out << totals.err;
        EXPECT_EQ(pages.status, 0) << pages.out << pages.err;
        return totals.out + pages.out;
    }

    ProgramFolder t;
};

// ---- A full disk: a small file system of its own

class DiskFullE2E : public DiskFailureE2E {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "only root can mount a file system";
        DiskFailureE2E::SetUp();
        if (HasFatalFailure()) return;
        disk = t / "disk";
        fs::create_directory(disk);
        std::string image = t / "disk.img";
        std::string make = "truncate -s 200M '" + image + "' && mkfs.ext4 -q -F '" + image + "' >/dev/null 2>&1";
        ASSERT_EQ(system(make.c_str()), 0) << "mkfs.ext4 failed";
        std::string mount = "mount -o loop '" + image + "' '" + disk + "' 2>/dev/null";
        if (system(mount.c_str()) != 0) GTEST_SKIP() << "no loop device to mount an image on";
        mounted = true;
    }

    void TearDown() override {
        if (!mounted) return;
        std::string unmount = "umount '" + disk + "' || umount -l '" + disk + "'";
        EXPECT_EQ(system(unmount.c_str()), 0);
    }

    std::uint64_t FreeBytes() {
        struct statvfs st;
        EXPECT_EQ(statvfs(disk.c_str(), &st), 0);
        return static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
    }

    std::string disk;
    bool mounted = false;
};

TEST_F(DiskFullE2E, AFailedRunGivesTheRoomBackAndLeavesTheDatabaseAsItWas) {
    struct Case {
        const char* name;
        bool built;  // a database of the first lines is there before the run
        std::vector<std::string> run;
    };
    const std::vector<Case> cases = {
        {"update", true, {"-lp", t / "all.log", "-cm", "ud"}},
        {"create over the database", true, {"-lp", t / "all.log", "-cm", "cd"}},
        {"create into an empty folder", false, {"-lp", t / "all.log", "-cm", "cd"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string database = disk + "/db";
        fs::remove_all(database);
        fs::create_directory(database);
        Configure(database);
        std::string answers;
        std::map<std::string, std::string> before;
        if (c.built) {
            RunResult build = Q({"-cm", "cd"});
            ASSERT_EQ(build.status, 0) << build.out << build.err;
            answers = Answers();
            before = Contents(database);
        }
        const std::uint64_t freeBefore = FreeBytes();
        RunResult r = Q(c.run);
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_NE(r.out.find("\nUnable to write"), std::string::npos) << r.out << r.err;
        EXPECT_NE(r.out.find("the disk may be full."), std::string::npos) << r.out << r.err;
        const std::uint64_t freeAfter = FreeBytes();
        EXPECT_LE(freeBefore - std::min(freeBefore, freeAfter), 1u << 20) << freeBefore << " free before, " << freeAfter
                                                                       << " after";
        EXPECT_EQ(RunLeftovers(database), std::vector<std::string>());
        // Nothing changed; a database that was never made leaves nothing.
        EXPECT_EQ(Changed(before, Contents(database)), std::vector<std::string>());
        if (c.built) {
            EXPECT_EQ(Answers(), answers);
        }
    }
}

// ---- A file-size limit

// Runs the program in T with the arguments under a file-size limit of
// limitBytes, with SIGXFSZ as a fresh process has it; its output and errors
// go to one text.
RunResult RunWithFileSizeLimit(const ProgramFolder& t, const std::vector<std::string>& args, rlim_t limitBytes) {
    ProgramCommand command(args, {});
    std::string output = t / "limited.out";
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0 || chdir(t.path().c_str()) != 0) _exit(127);
        dup2(fd, 1);
        dup2(fd, 2);
        int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        struct rlimit limit = {limitBytes, limitBytes};
        signal(SIGXFSZ, SIG_DFL);
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
        execve("./quorvel", command.argv.data(), command.envp.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    RunResult result;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = ReadFile(output);
    fs::remove(output);
    return result;
}

TEST_F(DiskFailureE2E, AFileSizeLimitEndsTheRunWithAMessageAndTheDatabaseAsItWas) {
    // Twenty segments per group: the build's segment files stay near 3 MB,
    // the update's grow past the limit.
    const std::string database = t / "db";
    Configure(database, "nds 20\n");
    RunResult build = Q({"-cm", "cd"});
    ASSERT_EQ(build.status, 0) << build.out << build.err;
    const std::string answers = Answers();
    const std::map<std::string, std::string> before = Contents(database);

    RunResult r = RunWithFileSizeLimit(t, {"-rfcf", t / "c.cfg", "-lp", t / "all.log", "-cm", "ud"}, 9500 * 1024);
    EXPECT_EQ(r.status, 1) << r.out;
    // The message names the file, and stands on a line of its own after
    // the progress line of the log read.
    size_t at = r.out.find("Unable to write all ");
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_EQ(r.out[at - 1], '\n') << r.out;
    EXPECT_NE(r.out.find(" to file " + database + "/", at), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("size limit", at), std::string::npos) << r.out;
    EXPECT_EQ(RunLeftovers(database), std::vector<std::string>());
    EXPECT_EQ(Changed(before, Contents(database)), std::vector<std::string>());
    EXPECT_EQ(Answers(), answers);
}

}  // namespace
