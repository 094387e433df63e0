// Server-side-include runs of the real program as CGI GETs: the lines they
// append to the hit log a stored configuration names, and the logs they refuse.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "e2e/database_runs.h"
#include "e2e/web_request.h"

namespace {

// T after a first run, with the password pw, T/logs/ and configurations in QuorvelInfo/Configs.
class SsiE2E : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(t.Run({"-v", "1"}).status, 0);
        std::filesystem::create_directories(t / "QuorvelInfo/Configs");
        ASSERT_TRUE(WriteFile(t / "QuorvelInfo/QuorvelPassword", "8fe4c11451281c094a6578e6ddbf5eed"));
        std::filesystem::create_directories(t / "logs");
    }

    void Store(const std::string& name, const std::string& logPath) {
        ASSERT_TRUE(WriteFile(t / ("QuorvelInfo/Configs/" + name), "log_to_write_pathname \"" + logPath + "\"\n"));
    }

    RunResult Get(const std::string& query) {
        return RunWeb(t, query, {{"HTTP_USER_AGENT", "A \"q\" \\z\tT"}, {"REMOTE_ADDR", "192.0.2.7"}});
    }

    ProgramFolder t;
};

}  // namespace

TEST_F(SsiE2E, TwoIncludesAppendTwoLinesThatBuildADatabase) {
    Store("ssi1", t / "logs/ssi.log");
    for (int i = 0; i < 2; i++) {
        ScopedUmask open(0);
        RunResult r = Get("rfcf+ssi1+ssim+t+wlefp+/index.html");
        EXPECT_EQ(r.status, 0) << r.err;
        // Exactly the answer: the run's console text never follows it.
        EXPECT_EQ(r.out, "Content-type: text/html\n\nLogged");
    }
    EXPECT_EQ(FileMode(t / "logs/ssi.log"), 0644u);
    const std::string text = ReadFile(t / "logs/ssi.log");
    const char* line =
        "192\\.0\\.2\\.7 - - \\[[0-3][0-9]/[A-Z][a-z][a-z]/20[0-9][0-9]:[0-2][0-9]:[0-5][0-9]:[0-5][0-9] \\+0000\\] "
        "\"GET /index\\.html HTTP/1\\.0\" 200 1 \"unknown\" \"A \\\\\"q\\\\\" \\\\\\\\z\\\\x09T\"";
    ASSERT_EQ(SplitLines(text).size(), 2u) << text;
    for (const std::string& each : SplitLines(text))
        EXPECT_TRUE(MatchesRegex(each, (std::string("^") + line + "$").c_str())) << each;
    EXPECT_EQ(text.back(), '\n');

    ASSERT_TRUE(WriteFile(t / "QuorvelInfo/Configs/site1",
                          CombinedDefaultConfig() + "\nconfig_name \"site1\"\nlff ApacheExtended\nlp \"" +
                              (t / "logs/ssi.log") + "\"\ndd \"" + (t / "db/") + "\"\n"));
    ASSERT_EQ(t.Run({"-rfcf", "site1", "-cm", "cd"}).status, 0);
    RunResult totals = t.Run({"-rfcf", "site1", "-ghbn", "allroots"});
    EXPECT_EQ(totals.status, 0) << totals.err;
    size_t at = totals.out.rfind("\n: ");
    ASSERT_NE(at, std::string::npos) << totals.out;
    EXPECT_EQ(totals.out.substr(at + 1, totals.out.find('\n', at + 1) - at - 1), ": 2 2");
}

TEST_F(SsiE2E, ARequestCannotNameTheLog) {
    RunResult r = Get("ssim+t+ltwp+" + (t / "x.log") + "+wlefp+/a");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(Contains(r.out,
                         "Attempt to change a protected option (log_to_write_pathname) from the CGI command "
                         "line, in CGI command line"))
        << r.out;
    EXPECT_FALSE(std::filesystem::exists(t / "x.log"));
}

TEST_F(SsiE2E, RefusesLinksFoldersFifosTheInformationFolderAndNoPath) {
    ASSERT_TRUE(WriteFile(t / "target", "kept\n"));
    std::filesystem::create_symlink(t / "target", t / "logs/link");
    std::filesystem::create_directories(t / "logs/folder");
    ASSERT_EQ(mkfifo((t / "logs/fifo").c_str(), 0644), 0);
    std::filesystem::create_directory_symlink(t / "QuorvelInfo", t / "logs/info");
    const std::string refused[] = {
        t / "logs/link",
        t / "logs/folder",
        t / "logs/fifo",
        t / "QuorvelInfo/x.log",
        t / "logs/../QuorvelInfo/y.log",
        t / "logs/info/z.log",
        "",
    };
    for (const std::string& path : refused) {
        Store("ssi2", path);
        RunResult r = Get("rfcf+ssi2+ssim+t+wlefp+/a");
        EXPECT_EQ(r.status, 0) << path;
        EXPECT_TRUE(Contains(r.out, "Refusing to write the hit log " + path + ":")) << path << "\n" << r.out;
        EXPECT_FALSE(Contains(r.out, "Logged")) << path;
    }
    EXPECT_EQ(ReadFile(t / "target"), "kept\n");
    for (const char* name : {"x.log", "y.log", "z.log"})
        EXPECT_FALSE(std::filesystem::exists(t / (std::string("QuorvelInfo/") + name))) << name;
    EXPECT_TRUE(FolderNames(t / "logs/folder").empty());
}
