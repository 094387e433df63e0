// Requests refused before they read or change anything: CGI requests that
// name another host, request text that would set where links and images
// lead, names that hold a NUL byte, and posts that carry no form.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/admin_site.h"
#include "e2e/database_runs.h"
#include "e2e/web_request.h"

namespace {

const char kForbidden[] = "Status: 403 Forbidden\r\n";
const char kStatisticsTitle[] = "<title>Statistics</title>";

// A CGI request from address with the Host header host (none when null) and
// further variables.
RunResult CgiFrom(const ProgramFolder& folder, const std::string& method, const std::string& query,
                  const std::string& address, const char* host, const std::string& body = "",
                  std::map<std::string, std::string> more = {}) {
    std::map<std::string, std::string> env = {{"HTTP_USER_AGENT", "qtest/1"},
                                              {"GATEWAY_INTERFACE", "CGI/1.1"},
                                              {"REQUEST_METHOD", method},
                                              {"REMOTE_ADDR", address},
                                              {"QUERY_STRING", query}};
    if (host) env["HTTP_HOST"] = host;
    if (!body.empty()) env["CONTENT_LENGTH"] = std::to_string(body.size());
    for (const auto& [name, value] : more) env[name] = value;
    return folder.Run(query.empty() ? std::vector<std::string>{} : std::vector<std::string>{query}, env, body);
}

bool Refused(const RunResult& r) { return r.out.compare(0, strlen(kForbidden), kForbidden) == 0; }

// Folder T after its first console run, with the password file, site1 over a
// small combined log with its database, and the given lines added to the
// default configuration.
void MakeSite(const ProgramFolder& t, const std::string& defaults = "") {
    ASSERT_EQ(t.Run({"-v", "0"}).status, 0);
    ServeFromWww(t, "/qv/");
    std::string file = t / "QuorvelInfo/QuorvelDefaultConfig";
    ASSERT_TRUE(WriteFile(file, ReadFile(file) + defaults));
    std::filesystem::create_directories(t / "QuorvelInfo/Configs");
    ASSERT_TRUE(WriteFile(t / "a.log", Line("192.0.2.1", "01/Mar/2026:10:00:00", "/a.html", 100)));
    ASSERT_TRUE(WriteFile(t / "QuorvelInfo/Configs/site1", CombinedDefaultConfig() +
                                                               "\nconfig_name \"site1\"\nlff ApacheExtended\nlp \"" +
                                                               (t / "a.log") + "\"\ndd \"" + (t / "db/") + "\"\n"));
    ASSERT_EQ(t.Run({"-rfcf", "site1", "-cm", "cd"}).status, 0);
}

}  // namespace

// A page of another site can point a name of its own at this machine; the
// browser then sends that name as the Host, and the request is refused
// before the first password, a log scan or an update could happen.
TEST(RequestChecksE2E, CgiRefusesAForeignHostBeforeAnythingElse) {
    const std::string choose = "i=choosepassword&password1=pw&password2=pw";
    ProgramFolder fresh;
    RunResult r = CgiFrom(fresh, "POST", "", "127.0.0.1", "attacker.example:80", choose,
                          {{"HTTP_ORIGIN", "http://attacker.example"}});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(Refused(r)) << r.out;
    EXPECT_TRUE(Contains(r.out, "This request names the host \"attacker.example:80\", which is not this server"))
        << r.out;
    EXPECT_FALSE(std::filesystem::exists(fresh / "QuorvelInfo/QuorvelPassword"));
    r = CgiFrom(fresh, "POST", "", "127.0.0.1", "localhost:80", choose, {{"HTTP_ORIGIN", "http://localhost"}});
    EXPECT_FALSE(Refused(r)) << r.out;
    EXPECT_TRUE(std::filesystem::exists(fresh / "QuorvelInfo/QuorvelPassword")) << "this machine may choose it";

    // A trusted client under a foreign name is refused too: no proof, no update.
    ProgramFolder t;
    MakeSite(t, "trusted_hosts 192.0.2.7\n");
    std::string built = DatabaseTotals(t, "site1");
    ASSERT_TRUE(WriteFile(t / "a.log", ReadFile(t / "a.log") + Line("192.0.2.2", "01/Mar/2026:11:00:00", "/b", 50)));
    for (const char* query : {"mainmenu", "rfcf+site1+cm+ud", "rfcf+site1+i+configpage+ip+configpage"}) {
        r = CgiFrom(t, "GET", query, "192.0.2.7", "attacker.example");
        EXPECT_TRUE(Refused(r)) << query << "\n" << r.out;
        EXPECT_FALSE(Contains(r.out, "password_checksum")) << query;
        EXPECT_FALSE(Contains(r.out, t / "a.log")) << query;
    }
    EXPECT_EQ(DatabaseTotals(t, "site1"), built);
    r = CgiFrom(t, "GET", "mainmenu", "192.0.2.7", "127.0.0.1");
    EXPECT_TRUE(Contains(r.out, "password_checksum")) << "the exemption holds under a name of this server\n" << r.out;
}

// The names a CGI request may use: the configured host name and server URL
// host, loopback names and addresses, and trusted hosts, in any case and at
// any port; only as the default configuration stores them.
TEST(RequestChecksE2E, CgiAnswersTheHostsThatNameIt) {
    ProgramFolder t;
    MakeSite(t, "server_hostname Stats.Example.com\nquorvel_server_url \"http://img.example.org:8080/qv/\"\n"
                "trusted_hosts \"192.0.2.7 198.51.100.\"\n");
    struct Case {
        const char* host;
        bool answered;
    } cases[] = {
        {"stats.example.COM:443", true}, {"img.example.org", true},    {"localhost:8080", true},
        {"127.0.0.2", true},             {"[::1]:8080", true},          {"198.51.100.9:80", true},
        {"192.0.2.7", true},             {nullptr, true},               {"attacker.example", false},
        {"stats.example.com.attacker.example", false},                 {"192.0.2.77", false},
        {"127.0.0.1.attacker.example", false},                         {"", false},
    };
    for (const Case& c : cases) {
        RunResult r = CgiFrom(t, "GET", "view+site1", "203.0.113.5", c.host);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(Refused(r), !c.answered) << (c.host ? c.host : "(none)") << "\n" << r.out.substr(0, 300);
        EXPECT_EQ(Contains(r.out, kStatisticsTitle), c.answered) << (c.host ? c.host : "(none)");
    }
    // The request cannot name itself a host.
    RunResult r = CgiFrom(t, "GET", "rfcf+site1+cm+vs+sh+attacker.example", "203.0.113.5", "attacker.example");
    EXPECT_TRUE(Refused(r)) << r.out;
}

// Options that say where links, pages and images lead are protected like
// the ones that name files.
TEST(RequestChecksE2E, RequestsCannotSetWhereLinksAndImagesLead) {
    ProgramFolder t;
    MakeSite(t);
    for (const char* option : {"ssu", "quorvel_server_url", "sh", "-server_hostname", "sr", "server_root"}) {
        std::string query = std::string("rfcf+site1+cm+vs+") + option + "+javascript:alert(1)";
        RunResult r = CgiFrom(t, "GET", query, "127.0.0.1", "127.0.0.1");
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(MatchesRegex(r.out, "Attempt to change a protected option \\([a-z_]+\\) from the CGI command line"))
            << query << "\n" << r.out;
        EXPECT_FALSE(Contains(r.out, "javascript:alert(1)/")) << query;
    }
}

// "a%00b" as a name must never be "a": refused, and named as it came.
TEST(RequestChecksE2E, CgiRefusesNamesThatHoldANulByte) {
    ProgramFolder t;
    MakeSite(t);
    std::filesystem::copy_file(t / "QuorvelInfo/Configs/site1", t / "QuorvelInfo/Configs/a");
    std::map<std::string, std::string> before = Snapshot(t / "QuorvelInfo/Configs");
    const std::string proof = [&] {
        CgiFrom(t, "POST", "", "127.0.0.1", "127.0.0.1", "password_checksum=0");
        return StoredPasswordProof(t);
    }();
    struct Case {
        const char* method;
        std::string query, body;
        const char* shown;
    } cases[] = {
        {"GET", "view+a%00b", "", "a%00b"},
        {"GET", "rfcf+a%00b+cm+vs", "", "a%00b"},
        {"GET", "rfcf+a%2500b+cm+vs", "", "a%00b"},
        {"POST", "", "i=configpage&ip=configpage&write=Save&cn=a%00b&password_checksum=" + proof, "cn=a%00b"},
        {"POST", "", "wtcf=a%00b&password_checksum=" + proof, "wtcf=a%00b"},
    };
    for (const Case& c : cases) {
        RunResult r = CgiFrom(t, c.method, c.query, "127.0.0.1", "127.0.0.1", c.body);
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(Contains(r.out, std::string("\"") + c.shown + "\" was refused: it holds a NUL byte"))
            << c.query << c.body << "\n" << r.out;
        EXPECT_FALSE(Contains(r.out, kStatisticsTitle)) << "nothing named a is read: " << c.query << c.body;
    }
    EXPECT_EQ(Snapshot(t / "QuorvelInfo/Configs"), before) << "nothing named a is written";

    // The same requests with plain names do read and write.
    EXPECT_TRUE(Contains(CgiFrom(t, "GET", "view+a", "127.0.0.1", "127.0.0.1").out, kStatisticsTitle));
    for (const std::string& body : {"i=configpage&ip=configpage&write=Save&cn=a2&password_checksum=" + proof,
                                    "wtcf=a3&password_checksum=" + proof})
        CgiFrom(t, "POST", "", "127.0.0.1", "127.0.0.1", body);
    EXPECT_TRUE(std::filesystem::exists(t / "QuorvelInfo/Configs/a2"));
    EXPECT_TRUE(std::filesystem::exists(t / "QuorvelInfo/Configs/a3"));
}

// A post that is not form data gets an error page, not a run without a form.
TEST(RequestChecksE2E, CgiPostWithoutAFormIsAnError) {
    ProgramFolder t;
    MakeSite(t);
    for (const std::string& body : {std::string(), std::string("just some text")}) {
        RunResult r = CgiFrom(t, "POST", "view+site1", "127.0.0.1", "127.0.0.1", body);
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(Contains(r.out, "Incorrect format of HTTP POST arguments")) << body << "\n" << r.out;
        EXPECT_FALSE(Contains(r.out, kStatisticsTitle)) << body;
    }
}
