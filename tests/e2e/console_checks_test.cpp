// The console of a run: the console output that a web run must keep out of
// its answer.
#include <filesystem>

#include <gtest/gtest.h>

#include "e2e/served_program.h"
#include "e2e/web_request.h"

namespace fs = std::filesystem;

namespace {

const std::map<std::string, std::string> kCgiGet = {{"HTTP_USER_AGENT", "qtest/1"},
                                                     {"GATEWAY_INTERFACE", "CGI/1.1"},
                                                     {"REQUEST_METHOD", "GET"},
                                                     {"REMOTE_ADDR", "127.0.0.1"}};

std::string SampleLog() { return ReadFile(std::string(QUORVEL_SOURCE_DIR) + "/data/sample/access.log"); }

}  // namespace

// A configuration saved with verbose 3 traces its work on the console; a web
// answer never carries that trace or the paths it names.
TEST(ConsoleChecksE2E, StoredVerbosityNeverReachesAWebAnswer) {
    ProgramFolder t;
    ASSERT_EQ(t.Run({"-v", "0"}).status, 0);
    ASSERT_TRUE(WriteFile(t / "QuorvelInfo/QuorvelPassword", "8fe4c11451281c094a6578e6ddbf5eed"));
    ServeFromWww(t, "/qv/");
    ASSERT_TRUE(WriteFile(t / "access.log", SampleLog()));
    fs::create_directories(t / "QuorvelInfo/Configs");
    const std::string sample = ReadFile(std::string(QUORVEL_SOURCE_DIR) + "/data/sample/sample.cfg");
    ASSERT_TRUE(WriteFile(t / "QuorvelInfo/Configs/sitev", sample + "\ncn sitev\nlp \"" + (t / "access.log") +
                                                                "\"\ndd \"" + (t / "db/") + "\"\nverbose 3\n"));
    ASSERT_EQ(t.Run({"-rfcf", "sitev", "-cm", "cd"}).status, 0);
    const std::string trace = "Connecting to database in " + (t / "db/");

    RunResult console = t.Run({"-rfcf", "sitev", "-cm", "vs"});
    EXPECT_EQ(console.status, 0) << console.out << console.err;
    EXPECT_TRUE(Contains(console.out, trace)) << console.out;

    const std::string query = "rfcf+sitev+cm+vs+asv+1";
    std::map<std::string, std::string> env = kCgiGet;
    env["QUERY_STRING"] = query;
    RunResult web = t.Run({query}, env);
    EXPECT_EQ(web.status, 0) << web.err;
    EXPECT_TRUE(StartsWith(web.out, CgiHeader())) << web.out.substr(0, 500);
    EXPECT_TRUE(Contains(web.out, "Configuration: <b>sitev</b>")) << web.out;
    EXPECT_TRUE(Contains(web.out, "</html>\n")) << web.out;
    for (const std::string& text : {std::string("Connecting to database"), std::string("Reading database"), std::string("Reading subitems"), t.path()})
        EXPECT_FALSE(Contains(web.out, text)) << text << "\n" << web.out.substr(0, 500);
    // The trace of a web run is kept in the information folder instead.
    EXPECT_TRUE(Contains(ReadFile(t / "QuorvelInfo/Output/Output-sitev"), trace));

    ServedProgram server(t, {"-wsp", std::to_string(FreeLoopbackPort()), "-sh", "127.0.0.1"});
    ASSERT_NE(server.port(), 0) << server.output();
    std::string answer = Exchange(server.port(), "GET /?" + query + " HTTP/1.0\r\nHost: 127.0.0.1:" +
                                                     std::to_string(server.port()) + "\r\n\r\n");
    EXPECT_TRUE(StartsWith(answer, "HTTP/1.0 200 OK\n")) << answer.substr(0, 500);
    EXPECT_TRUE(Contains(answer, "Configuration: <b>sitev</b>")) << answer;
    for (const std::string& text : {std::string("Connecting to database"), std::string("Reading database"), std::string("Reading subitems"), t.path()})
        EXPECT_FALSE(Contains(answer, text)) << text << "\n" << answer.substr(0, 500);
}
