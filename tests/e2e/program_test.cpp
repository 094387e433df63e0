// The program as a whole: start-up, exit status and the temporary clean-up.
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "e2e/run_binary.h"

namespace fs = std::filesystem;

// True for empty text as well; a space, a tab or a carriage return makes it false.
static bool OnlyBlankLines(const std::string& text) {
    return text.find_first_not_of("\n") == std::string::npos;
}

TEST(ProgramE2E, SchedulerChecksAndEndsQuietly) {
    ProgramFolder folder;
    RunResult r = folder.Run({"-scheduler"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(OnlyBlankLines(r.out)) << r.out;
    EXPECT_EQ(r.err, "");
}

TEST(ProgramE2E, SchedulerRemovesDayOldTemporaryEntriesWithoutFollowingLinks) {
    ProgramFolder folder;
    // The target of the link made below. It lies outside the program's folder, so the clean-up has
    // no business in it.
    TempDir outside;
    ASSERT_TRUE(WriteFile(outside / "keep.txt", "precious"));
    std::string temp = folder / "QuorvelInfo/TempConfigs";
    fs::create_directories(temp);
    long now = static_cast<long>(time(nullptr));
    std::string current = std::to_string(now);
    // Four names to judge by: a time long past, a name that is no number, the present second, and
    // an hour in the future. Only the present one may stay. Each folder holds a subfolder with a
    // file, so removing it has to work recursively.
    for (const std::string& name : {std::string("1000"), std::string("abc"), current, std::to_string(now + 3600)}) {
        fs::create_directories(temp + "/" + name + "/host");
        ASSERT_TRUE(WriteFile(temp + "/" + name + "/host/x.cfg", "x"));
    }
    // The link's name is an old time too, so the clean-up must remove it, but only the link
    // itself: following it would delete keep.txt.
    fs::create_directory_symlink(outside.path(), temp + "/999");

    RunResult r = folder.Run({"-scheduler"});
    EXPECT_EQ(r.status, 0) << r.err;

    // Comparing the whole set shows both that the current folder stays and that the link is gone.
    EXPECT_EQ(FolderNames(temp), std::set<std::string>({current}));
    EXPECT_EQ(ReadFile(outside / "keep.txt"), "precious");
}

TEST(ProgramE2E, WebRunsEndByThemselvesWithStatusZero) {
    // Each case sets one variable and passes no arguments; the first variable is set but empty.
    const std::map<std::string, std::string> cases[] = {
        {{"HTTP_USER_AGENT", ""}},
        {{"GATEWAY_INTERFACE", "CGI/1.1"}},
        {{"REQUEST_METHOD", "GET"}},
    };
    for (const auto& env : cases) {
        // A fresh folder for each case, so that none starts with files left by the one before.
        ProgramFolder folder;
        RunResult r = folder.Run({}, env);
        EXPECT_EQ(r.status, 0) << env.begin()->first << "\n" << r.out << r.err;
    }
}

TEST(ProgramE2E, CommandLineRunOnSampleLogSucceeds) {
    ProgramFolder folder;
    const std::string sample = std::string(QUORVEL_SOURCE_DIR) + "/data/sample/";
    RunResult r = folder.Run({"-rfcf", sample + "sample.cfg", "-lp", sample + "access.log", "-cm", "cd"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // The sample log's 30 lines, all counted once.
    r = folder.Run({"-rfcf", sample + "sample.cfg", "-ghbn", "allroots"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // The colon and the blanks around the number keep 130 or 300 from matching.
    EXPECT_NE(r.out.find(": 30 "), std::string::npos) << r.out;
}

// The sample log's agents are today's browsers and a crawler: the browser
// and system tables name them, not the browsers of the 1990s.
TEST(ProgramE2E, SampleLogNamesTodaysBrowsersAndSystems) {
    ProgramFolder folder;
    const std::string sample = std::string(QUORVEL_SOURCE_DIR) + "/data/sample/";
    const std::vector<std::string> config = {"-rfcf", sample + "sample.cfg", "-lp", sample + "access.log"};
    // Runs the program with the shared configuration arguments followed by the given ones. Every
    // call uses the same folder, so the later queries find what the first run, with "-cm cd", has
    // built.
    auto run = [&](std::vector<std::string> more) {
        std::vector<std::string> args = config;
        args.insert(args.end(), more.begin(), more.end());
        return folder.Run(args);
    };
    RunResult r = run({"-cm", "cd"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    r = run({"-ps", "true", "browser type"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The quotes are part of the match, so a name counts only as a complete value and not as a
    // piece of a longer agent string.
    for (const char* name : {"\"Chrome\"", "\"Firefox\"", "\"Safari\"", "\"ExampleBot\""})
        EXPECT_NE(r.out.find(name), std::string::npos) << name << "\n" << r.out;
    EXPECT_EQ(r.out.find("Netscape"), std::string::npos) << r.out;
    r = run({"-ps", "true", "browser OS"});
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char* name : {"\"Windows 10/11\"", "\"macOS\"", "\"Linux\""})
        EXPECT_NE(r.out.find(name), std::string::npos) << name << "\n" << r.out;
    // "Win64" is a token inside the agent strings of Windows browsers; it must not turn up as a
    // system of its own.
    EXPECT_EQ(r.out.find("Win64"), std::string::npos) << r.out;
    r = run({"-ps", "true", "browser version"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"119.0\""), std::string::npos) << r.out;
}
