// The progress line of a console build, and status requests outside the
// built-in server.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/database_runs.h"
#include "e2e/web_request.h"

namespace {

// The last line with anything but blanks in it.
std::string LastNonEmptyLine(const std::string& text) {
    std::vector<std::string> lines = SplitLines(text);
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (it->find_first_not_of(" \t") != std::string::npos) return *it;
    return "";
}

}  // namespace

class ProgressE2E : public DatabaseRunTest {};

TEST_F(ProgressE2E, ConsoleBuildEndsWithAFullBar) {
    std::string log;
    for (int i = 0; i < 30; i++) log += Line("10.0.0." + std::to_string(i), SecondsAgo(3600 - i), "/a.html", 100);
    ASSERT_TRUE(WriteFile(t / "a.log", log));
    RunResult r = Q({"-cm", "cd"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::string last = LastNonEmptyLine(r.out);
    EXPECT_TRUE(Contains(last, "[####################]100% ")) << last;
    EXPECT_TRUE(Contains(last, "lns E")) << last;
    EXPECT_EQ(Totals(), ": 30 3000") << "the progress line changes no answer";
}

TEST(StatusRequestE2E, CgiRunCannotShowStatus) {
    ProgramFolder folder;
    folder.Run({"-v", "0"});
    ServeFromWww(folder, "/qv/");
    RunResult r = RunWeb(folder, "scs+__id_0123456789abcdef0123456789abcdef");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(StartsWith(r.out, CgiHeader())) << r.out;
    EXPECT_TRUE(Contains(r.out, "<title>Quorvel Error</title>")) << r.out;
    EXPECT_TRUE(Contains(r.out, "The status of a configuration can only be shown while Quorvel runs as its own web "
                                "server")) << r.out;
}
