// The console of a run: the information folder a console run cannot use, and
// the console output that a web run must keep out of its answer.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Every folder from the root down to path lets others pass.
bool OthersCanEnter(fs::path path) {
    for (; !path.empty(); path = path.parent_path()) {
        struct stat st;
        if (stat(path.c_str(), &st) != 0 || !(st.st_mode & S_IXOTH)) return false;
        if (path == path.root_path()) break;
    }
    return true;
}

std::string SampleLog() { return ReadFile(std::string(QUORVEL_SOURCE_DIR) + "/data/sample/access.log"); }

}  // namespace

// The program copied into a folder of root's (0755) and run as nobody, who
// can neither make QuorvelInfo there nor write one that root made.
TEST(ConsoleChecksE2E, InformationFolderTheUserCannotWriteIsNamed) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can run the program as another user";
    const passwd* nobody = getpwnam("nobody");
    if (!nobody) GTEST_SKIP() << "no user nobody";
    ProgramFolder t;
    ASSERT_EQ(chmod(t.path().c_str(), 0755), 0);
    if (!OthersCanEnter(t.path())) GTEST_SKIP() << "a folder above " << t.path() << " is closed to others";
    ASSERT_TRUE(WriteFile(t / "access.log", SampleLog()));
    const std::string info = fs::canonical(t.path()).string() + "/QuorvelInfo/";
    auto runAsNobody = [&](const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {}) {
        return t.RunAs(nobody->pw_uid, nobody->pw_gid, args, env);
    };

    const std::vector<std::string> runs[] = {
        {"-cm", "vs", "-rfcf", "x"},
        {"-lp", t / "access.log", "-lff", "ApacheExtended", "-cm", "cd", "-cn", "t"},
    };
    for (bool made : {false, true}) {
        if (made) {
            ASSERT_TRUE(fs::create_directory(t / "QuorvelInfo"));
            ASSERT_EQ(chmod((t / "QuorvelInfo").c_str(), 0755), 0);
        }
        for (const auto& args : runs) {
            RunResult r = runAsNobody(args);
            EXPECT_EQ(r.status, 1) << args[1] << " made " << made << "\n" << r.out << r.err;
            EXPECT_TRUE(Contains(r.out, "cannot create or write its information directory " + info))
                << args[1] << " made " << made << "\n" << r.out;
            EXPECT_TRUE(Contains(r.out, "(nobody)")) << r.out;
            for (const char* before : {"does not exist", "no database fields"})
                EXPECT_FALSE(Contains(r.out, before)) << r.out;
        }
        EXPECT_FALSE(fs::exists(t / "QuorvelInfo/Configs")) << "nothing was written";

        // Help needs no information folder.
        RunResult help = runAsNobody({"-ho", "lp"});
        EXPECT_EQ(help.status, 0) << help.out << help.err;
        EXPECT_TRUE(Contains(help.out, "Shortcut: lp")) << help.out;
    }

    // A folder named on the command line is the one used.
    TempDir own;
    ASSERT_EQ(chown(own.path().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    RunResult named = runAsNobody({"-sid", own.path() + "/", "-cm", "vs", "-rfcf", "x"});
    EXPECT_EQ(named.status, 1);
    EXPECT_TRUE(Contains(named.out, "Configuration file " + own.path() + "/Configs/x does not exist")) << named.out;

    // A browser asks for the folder with its page instead.
    fs::remove(t / "QuorvelInfo");
    std::map<std::string, std::string> env = kCgiGet;
    env["QUERY_STRING"] = "rfcf+x+cm+vs";
    RunResult web = runAsNobody({"rfcf+x+cm+vs"}, env);
    EXPECT_EQ(web.status, 0);
    EXPECT_TRUE(StartsWith(web.out, CgiHeader())) << web.out;
    EXPECT_TRUE(Contains(web.out, "<title>Please create the QuorvelInfo Directory/Folder</title>")) << web.out;
}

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
