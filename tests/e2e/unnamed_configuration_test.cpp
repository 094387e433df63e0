// A stored configuration that names neither itself nor its database folder:
// the console, CGI runs and the built-in server all keep its database in the
// folder of its file's name, and a database the console left in the folder
// such configurations once shared is never passed over without a word.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "e2e/database_runs.h"
#include "e2e/served_program.h"
#include "e2e/web_request.h"

namespace {

namespace fs = std::filesystem;

// Three lines of 100, 120 and 80 bytes that the sample configuration keeps.
const std::string kLog = Line("1.2.3.4", "05/Mar/2001:13:04:59", "/a/b.html", "100") +
                         Line("x.example.com", "05/Mar/2001:13:05:00", "/a/c/x.html", "120") +
                         Line("1.2.3.4", "04/Mar/2001:10:00:00", "/d.html", "80");

// Folder T after a first run, served from T/www/, with the configuration
// `site`: the sample one reading T/a.log, without config_name or
// database_directory.
class UnnamedConfigurationE2E : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(t.Run({"-v", "0"}).status, 0);
        ServeFromWww(t, "/qv/");
        ASSERT_TRUE(WriteFile(t / "a.log", kLog));
        fs::create_directories(t / "QuorvelInfo/Configs");
        std::string sample = ReadFile(std::string(QUORVEL_SOURCE_DIR) + "/data/sample/sample.cfg");
        ASSERT_FALSE(sample.empty());
        ASSERT_TRUE(WriteFile(t / "QuorvelInfo/Configs/site", sample + "\nlp \"" + (t / "a.log") + "\"\n"));
    }

    std::string Databases() const { return t / "QuorvelInfo/Databases/"; }

    // The pages table of a CGI view of the configuration.
    RunResult CgiView() const { return Cgi(t, "GET", "rfcf+site+cm+vs+asv+1", "127.0.0.1"); }

    ProgramFolder t;
};

// The total row of a table page.
std::string TotalRow(const std::string& page) {
    size_t at = page.find(">Total<");
    if (at == std::string::npos) return "";
    return page.substr(at, page.find("</tr>", at) - at);
}

}  // namespace

TEST_F(UnnamedConfigurationE2E, ConsoleAndWebShareTheFolderOfTheFilesName) {
    RunResult built = t.Run({"-rfcf", "site", "-cm", "cd"});
    ASSERT_EQ(built.status, 0) << built.out << built.err;
    EXPECT_TRUE(fs::exists(Databases() + "site/config"));
    EXPECT_EQ(DatabaseTotals(t, "site"), ": 3 300");

    RunResult cgi = CgiView();
    EXPECT_EQ(cgi.status, 0) << cgi.err;
    EXPECT_TRUE(Contains(TotalRow(cgi.out), "<b>3</b>")) << cgi.out;

    ServedProgram server(t, {"-wsp", std::to_string(FreeLoopbackPort()), "-sh", "127.0.0.1"});
    ASSERT_NE(server.port(), 0) << server.output();
    for (const char* query : {"rfcf+site+cm+vs+asv+1", "view+site"}) {
        std::string answer = Exchange(server.port(), std::string("GET /?") + query + " HTTP/1.0\r\nHost: 127.0.0.1:" +
                                                         std::to_string(server.port()) + "\r\n\r\n");
        EXPECT_TRUE(StartsWith(answer, "HTTP/1.0 200 OK\n")) << query << "\n" << answer.substr(0, 500);
        EXPECT_TRUE(Contains(answer, "Configuration: <b>site</b>")) << query << "\n" << answer;
        EXPECT_FALSE(Contains(answer, "Unable to create directory")) << query << "\n" << answer;
        if (Contains(query, "asv")) {
            EXPECT_TRUE(Contains(TotalRow(answer), "<b>3</b>")) << answer;
        }
    }
    // An update from the web counts in the same database.
    ASSERT_TRUE(WriteFile(t / "a.log", kLog + Line("5.6.7.8", "06/Mar/2001:10:00:00", "/e.html", "50")));
    Cgi(t, "POST", "rfcf+site", "127.0.0.1", "password_checksum=0");
    RunResult update = Cgi(t, "POST", "rfcf+site+cm+ud", "127.0.0.1", "password_checksum=" + StoredPasswordProof(t));
    EXPECT_EQ(update.status, 0) << update.err;
    EXPECT_EQ(DatabaseTotals(t, "site"), ": 4 350") << update.out;
    // Nothing went anywhere else.
    EXPECT_EQ(Names(Databases()).count("cmdlineconfig/"), 0u);
}

// A database the console built where such configurations used to go: every
// run but a create names that folder and the configuration's own, and
// starts no empty database; moved over, it is the configuration's again.
TEST_F(UnnamedConfigurationE2E, ADatabaseInTheOldSharedFolderIsNamedNotPassedOver) {
    const std::string shared = Databases() + "cmdlineconfig/";
    // The messages name the folders as the program does, from its own folder.
    const std::string sharedShown = "QuorvelInfo/Databases/cmdlineconfig/", ownShown = "QuorvelInfo/Databases/site/";
    RunResult old = t.Run({"-rfcf", "site", "-dd", shared, "-cm", "cd"});
    ASSERT_EQ(old.status, 0) << old.out << old.err;
    const auto before = Snapshot(shared);

    const std::string own = Databases() + "site/";
    auto expectNamed = [&](const std::string& shown, const std::string& road) {
        EXPECT_TRUE(Contains(shown, "keeps its database in " + ownShown + ", which holds no database yet"))
            << road << "\n" << shown;
        EXPECT_TRUE(Contains(shown, sharedShown + " holds the database")) << road << "\n" << shown;
        EXPECT_FALSE(fs::exists(own)) << road;
        EXPECT_EQ(Snapshot(shared), before) << road;
    };
    for (const char* mode : {"ud", "vs", "ed"}) {
        RunResult r = t.Run({"-rfcf", "site", "-cm", mode});
        EXPECT_EQ(r.status, 1) << mode;
        expectNamed(r.out + r.err, mode);
    }
    RunResult query = t.Run({"-rfcf", "site", "-ghbn", "allroots"});
    EXPECT_EQ(query.status, 1);
    expectNamed(query.out + query.err, "-ghbn");
    RunResult web = CgiView();
    EXPECT_EQ(web.status, 0) << web.err;
    expectNamed(web.out, "web");

    // A configuration that names itself never kept its database there.
    ASSERT_TRUE(WriteFile(t / "QuorvelInfo/Configs/named", ReadFile(t / "QuorvelInfo/Configs/site") + "cn named\n"));
    RunResult named = t.Run({"-rfcf", "named", "-cm", "ud"});
    EXPECT_EQ(named.status, 0) << named.out << named.err;
    EXPECT_EQ(DatabaseTotals(t, "named"), ": 3 300");

    fs::rename(shared, own);
    EXPECT_EQ(DatabaseTotals(t, "site"), ": 3 300");
    EXPECT_TRUE(Contains(TotalRow(CgiView().out), "<b>3</b>"));
}

// A create builds the configuration's own database and leaves the old one be.
TEST_F(UnnamedConfigurationE2E, ACreateBesideTheOldSharedFolderBuildsItsOwn) {
    const std::string shared = Databases() + "cmdlineconfig/";
    ASSERT_EQ(t.Run({"-rfcf", "site", "-dd", shared, "-cm", "cd"}).status, 0);
    const auto before = Snapshot(shared);
    RunResult r = t.Run({"-rfcf", "site", "-cm", "cd"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(DatabaseTotals(t, "site"), ": 3 300");
    EXPECT_EQ(Snapshot(shared), before);
}

// A configuration that the web road cannot name (a bookmark's file without a
// name line) says which option is missing, never "Unable to create directory"
// with nothing after it.
TEST_F(UnnamedConfigurationE2E, NoFolderAtAllNamesTheMissingOption) {
    fs::create_directories(t / "QuorvelInfo/Bookmarks");
    ASSERT_TRUE(fs::copy_file(t / "QuorvelInfo/Configs/site", t / "QuorvelInfo/Bookmarks/mark"));
    RunResult r = Cgi(t, "GET", "rfcf+QuorvelInfo/Bookmarks/mark+cm+vs", "127.0.0.1");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(Contains(r.out, "Unable to create directory")) << r.out;
    EXPECT_TRUE(Contains(r.out, "has no database directory")) << r.out;
    EXPECT_TRUE(Contains(r.out, "database_directory")) << r.out;
    EXPECT_FALSE(fs::exists(Databases())) << r.out;
}
