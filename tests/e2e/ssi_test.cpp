// Server-side-include runs of the real program as CGI GETs: the lines they
// append to the hit log a stored configuration names, and the logs they refuse.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "e2e/database_runs.h"
#include "e2e/served_program.h"
#include "e2e/web_request.h"
#include "foundation/html_escape.h"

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

    // site1 reads the hit log at path into T/db/.
    void StoreReader(const std::string& path) {
        ASSERT_TRUE(WriteFile(t / "QuorvelInfo/Configs/site1",
                              CombinedDefaultConfig() + "\nconfig_name \"site1\"\nlff ApacheExtended\nlp \"" + path +
                                  "\"\ndd \"" + (t / "db/") + "\"\n"));
    }

    ProgramFolder t;
};

// The page's query word: encoded twice, as the request's words and then the
// option's value are each percent-decoded once.
std::string PageWord(const std::string& page) {
    return PercentEncode(PercentEncode(sstring(page.c_str())), false).c_str();
}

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
        "\"GET /index\\.html HTTP/1\\.0\" 200 1 \"unknown\" \"A %22q%22 %5Cz%09T\"";
    ASSERT_EQ(SplitLines(text).size(), 2u) << text;
    for (const std::string& each : SplitLines(text))
        EXPECT_TRUE(MatchesRegex(each, (std::string("^") + line + "$").c_str())) << each;
    EXPECT_EQ(text.back(), '\n');

    StoreReader(t / "logs/ssi.log");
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

// A page that holds the rest of a forged line, logged through CGI and through
// the built-in server, is read back by a database build as two hits of that
// whole page, one byte each.
TEST_F(SsiE2E, AForgedPageIsReadBackAsOnePage) {
    const std::string page = "/z\\\" 200 987654321 \\\"http://evil.example/\\\" \\\"EvilAgent";
    Store("ssi1", t / "logs/ssi.log");
    const std::string query = "rfcf+ssi1+ssim+t+wlefp+" + PageWord(page);
    RunResult r = Get(query);
    EXPECT_EQ(r.out, "Content-type: text/html\n\nLogged");

    ServedProgram server(t, {"-wsp", std::to_string(FreeLoopbackPort()), "-sh", "127.0.0.1"});
    ASSERT_NE(server.port(), 0) << server.output();
    std::string answer = Exchange(server.port(), "GET /?" + query + " HTTP/1.0\r\nHost: 127.0.0.1:" +
                                                     std::to_string(server.port()) +
                                                     "\r\nUser-Agent: Evil\" \"Agent\r\n\r\n");
    EXPECT_EQ(answer.compare(0, 16, "HTTP/1.0 200 OK\n"), 0) << answer;
    EXPECT_TRUE(Contains(answer, "\nContent-type: text/html\n\nLogged")) << answer;

    const std::string text = ReadFile(t / "logs/ssi.log");
    ASSERT_EQ(SplitLines(text).size(), 2u) << text;
    StoreReader(t / "logs/ssi.log");
    RunResult built = t.Run({"-rfcf", "site1", "-cm", "cd"});
    ASSERT_EQ(built.status, 0) << built.out << built.err;
    EXPECT_EQ(DatabaseTotals(t, "site1"), ": 2 2");
    RunResult pages = t.Run({"-rfcf", "site1", "-ps", "true", "page"});
    EXPECT_EQ(pages.status, 0) << pages.err;
    // The database keeps the page in its own tidied form (lower case, no colon).
    EXPECT_TRUE(Contains(pages.out, " \\\"evilagent\" (2)\n")) << pages.out << text;
    // Every page listed is a part of that one page.
    const std::string start = "  \"/z\\\" 200 987654321 \\\"http";
    for (const std::string& line : SplitLines(pages.out)) {
        if (line.compare(0, 3, "  \"") == 0) {
            EXPECT_EQ(line.compare(0, start.size(), start), 0) << line;
        }
    }
}
