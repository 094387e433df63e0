// The administrative password of CGI runs: choosing the first one, and the
// keyed proof that changes need.
#include <chrono>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/database_runs.h"
#include "e2e/page_forms.h"
#include "e2e/served_program.h"
#include "e2e/web_request.h"
#include "server/password_proof.h"

namespace {

std::string PasswordFile(const ProgramFolder& folder) { return folder / "QuorvelInfo/QuorvelPassword"; }

// The digest of the password "pw".
const char* const kPwDigest = "8fe4c11451281c094a6578e6ddbf5eed";

// The wrong passwords counted against the address by CGI runs.
size_t WrongPasswordsCounted(const ProgramFolder& folder, const std::string& address) {
    for (const std::string& line : SplitLines(ReadFile(folder / "QuorvelInfo/PasswordAttempts"))) {
        std::istringstream in(line);
        std::vector<std::string> words{std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
        if (!words.empty() && words[0] == address) return words.size() - 2;
    }
    return 0;
}

// A page that asks for the administrative password, and says nothing of a wrong one.
void ExpectAsked(const std::string& page, const std::string& what) {
    EXPECT_TRUE(HasInput(page, "password", "password")) << what << "\n" << page;
    EXPECT_EQ(Hidden(page, "check_password"), "t") << what;
    EXPECT_FALSE(Contains(page, "The password entered was incorrect")) << what << "\n" << page;
}

// The built-in server of the folder on a free loopback port.
std::unique_ptr<ServedProgram> Serve(const ProgramFolder& folder) {
    auto served = std::make_unique<ServedProgram>(
        folder, std::vector<std::string>{"-wsp", std::to_string(FreeLoopbackPort()), "-sh", "127.0.0.1"});
    EXPECT_NE(served->port(), 0) << served->output();
    return served;
}

// A request to the server; extra header lines end in CRLF; a body makes it a POST.
std::string Ask(int port, const std::string& target, const std::string& body = "", const std::string& extra = "") {
    std::string request = (body.empty() ? "GET " : "POST ") + target + " HTTP/1.0\r\nHost: 127.0.0.1:" +
                          std::to_string(port) + "\r\n" + extra;
    if (!body.empty()) request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return Exchange(port, request + "\r\n" + body);
}

// The proof a page's forms carry, or "" when it carries none.
std::string ProofOnPage(const std::string& page) {
    std::smatch found;
    std::regex field("name=\"?password_checksum\"? type=\"?hidden\"? value=\"?([0-9a-f]{32})");
    if (std::regex_search(page, found, field)) return found[1];
    return "";
}

std::string OverviewValue(const std::string& page, const std::string& label) {
    std::smatch found;
    std::regex row(label + ":</b></font></td>\n<td><font size=-1>([^<]*)</font>");
    return std::regex_search(page, found, row) ? std::string(found[1]) : "(no row)";
}

}  // namespace

TEST(PasswordE2E, FirstPasswordOnlyFromThisMachine) {
    const std::string body = "i=choosepassword&password1=pw&password2=pw";
    ProgramFolder folder;
    RunResult r = Cgi(folder, "POST", "", "192.0.2.7", body);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(Contains(r.out, "can only be chosen in a browser on the machine where Quorvel runs")) << r.out;
    EXPECT_FALSE(std::filesystem::exists(PasswordFile(folder)));

    r = Cgi(folder, "POST", "", "127.0.0.1", "i=choosepassword&password1=pw&password2=px");
    EXPECT_TRUE(Contains(r.out, "The two passwords entered do not match")) << r.out;
    EXPECT_FALSE(std::filesystem::exists(PasswordFile(folder)));

    r = Cgi(folder, "GET", "", "127.0.0.1");
    EXPECT_TRUE(Contains(r.out, "name=password1")) << r.out;
    EXPECT_FALSE(std::filesystem::exists(PasswordFile(folder)));

    r = Cgi(folder, "POST", "", "127.0.0.1", body);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(ReadFile(PasswordFile(folder)), "8fe4c11451281c094a6578e6ddbf5eed");
    EXPECT_EQ(FileMode(PasswordFile(folder)), 0600u);
}

// Configuration site1 of the information folder, built by the console from
// a log that then grows by one line.
class ProofE2E : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(t.Run({"-v", "0"}).status, 0);
        MakePasswordFile(t);
        std::filesystem::create_directories(t / "QuorvelInfo/Configs");
        ASSERT_TRUE(WriteFile(t / "QuorvelInfo/Configs/site1", CombinedDefaultConfig() +
                                                                   "\nconfig_name \"site1\"\nlff ApacheExtended\nlp \"" +
                                                                   (t / "a.log") + "\"\ndd \"" + (t / "db/") + "\"\n"));
        ASSERT_TRUE(WriteFile(t / "a.log", Line("192.0.2.1", "01/Mar/2026:10:00:00", "/a.html", 100)));
        ASSERT_EQ(t.Run({"-rfcf", "site1", "-cm", "cd"}).status, 0);
        ServeFromWww(t, "/qv/");
        built = Totals();
        ASSERT_TRUE(WriteFile(t / "a.log", ReadFile(t / "a.log") +
                                               Line("192.0.2.2", "01/Mar/2026:11:00:00", "/b.html", 50)));
    }

    std::string Totals() { return DatabaseTotals(t, "site1"); }

    // The keyed proof of the stored digest; a request with a wrong proof makes the key first.
    std::string Proof() {
        Cgi(t, "POST", "rfcf+site1", "192.0.2.7", "password_checksum=0");
        std::string key = ReadFile(t / "QuorvelInfo/QuorvelProofKey");
        EXPECT_EQ(key.size(), kProofKeyLength);
        EXPECT_EQ(FileMode(t / "QuorvelInfo/QuorvelProofKey"), 0600u);
        return StoredPasswordProof(t);
    }

    ProgramFolder t;
    std::string built;
};

TEST_F(ProofE2E, OnlyAPostCarryingTheProofUpdates) {
    const std::string proof = Proof();
    const std::string digest = ReadFile(t / "QuorvelInfo/QuorvelPassword");
    struct Case {
        const char* method;
        std::string query, body;
    } refused[] = {
        {"GET", "rfcf+site1+cm+ud", ""},
        {"GET", "rfcf+site1+cm+ud", "password_checksum=" + proof},
        {"GET", "rfcf+site1+cm+ud+password_checksum+" + proof, ""},
        {"POST", "rfcf+site1+cm+ud", "password_checksum=" + digest},
    };
    for (const Case& c : refused) {
        RunResult r = Cgi(t, c.method, c.query, "127.0.0.1", c.body);
        EXPECT_EQ(r.status, 0) << c.method << " " << c.query;
        EXPECT_FALSE(Contains(r.out, proof)) << "a page never shows the proof to a request without it";
        EXPECT_EQ(Totals(), built) << c.method << " " << c.query << " " << c.body << "\n" << r.out;
    }
    // A proof that proves nothing is told so.
    RunResult r = Cgi(t, "POST", "rfcf+site1+cm+ud", "127.0.0.1", "password_checksum=" + digest);
    EXPECT_TRUE(Contains(r.out, "The password entered was incorrect")) << r.out;

    r = Cgi(t, "POST", "rfcf+site1+cm+ud", "127.0.0.1", "password_checksum=" + proof);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(Totals(), built) << r.out;
    EXPECT_EQ(proof, Proof()) << "the key is made once";
}

// An update asked for without the administrative password, by a client the
// password is asked of: the answer asks for it, counting nothing, and its
// form goes on with the update once the password is right. A wrong one is
// told so and counted.
TEST_F(ProofE2E, AnUpdateWithoutAPasswordAsksForIt) {
    ASSERT_TRUE(WriteFile(PasswordFile(t), kPwDigest));
    const std::string update = "rfcf+site1+cm+ud";
    RunResult get = Cgi(t, "GET", update, "192.0.2.7");
    RunResult post = Cgi(t, "POST", update, "192.0.2.7", "password_checksum=");
    for (const RunResult* r : {&get, &post}) {
        EXPECT_EQ(r->status, 0) << r->err;
        ExpectAsked(r->out, r == &get ? "GET" : "POST");
    }
    auto served = Serve(t);
    ExpectAsked(Ask(served->port(), "/?" + update, "", "X-Forwarded-For: 192.0.2.7\r\n"), "through a proxy");
    EXPECT_EQ(Totals(), built);
    EXPECT_EQ(WrongPasswordsCounted(t, "192.0.2.7"), 0u);

    RunResult r = Cgi(t, "POST", "", "192.0.2.7", Posted(get.out, {{"password", "px"}, {"next", "Next"}}));
    EXPECT_TRUE(Contains(r.out, "The password entered was incorrect")) << r.out;
    EXPECT_EQ(Totals(), built);
    EXPECT_EQ(WrongPasswordsCounted(t, "192.0.2.7"), 1u);

    r = Cgi(t, "POST", "", "192.0.2.7", Posted(get.out, {{"password", "pw"}, {"next", "Next"}}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Contains(r.out, "Configuration: site1</font>")) << r.out;
    EXPECT_NE(Totals(), built) << r.out;
    EXPECT_EQ(WrongPasswordsCounted(t, "192.0.2.7"), 1u);
}

// With a password of its own, the configuration asks first for the
// administrative one, which opens it too: the update follows that one page.
TEST_F(ProofE2E, TheAdministrativePasswordIsAskedForBeforeTheConfigurationsOwn) {
    ASSERT_TRUE(WriteFile(PasswordFile(t), kPwDigest));
    ASSERT_TRUE(WriteFile(t / "QuorvelInfo/Configs/site1",
                          ReadFile(t / "QuorvelInfo/Configs/site1") + "\nconfig_password \"cpw\"\n"));
    RunResult asked = Cgi(t, "GET", "rfcf+site1+cm+ud", "192.0.2.7");
    ExpectAsked(asked.out, "administrative");
    EXPECT_FALSE(HasInput(asked.out, "entered_config_password", "password")) << asked.out;
    RunResult r = Cgi(t, "POST", "", "192.0.2.7", Posted(asked.out, {{"password", "pw"}, {"next", "Next"}}));
    EXPECT_TRUE(Contains(r.out, "Configuration: site1</font>")) << r.out;
    EXPECT_NE(Totals(), built) << r.out;
}

TEST(PasswordE2E, TheServerTakesTheFirstPasswordFromThisMachineByPostOnly) {
    ProgramFolder folder;
    ASSERT_EQ(folder.Run({"-v", "0"}).status, 0);
    auto served = Serve(folder);
    int port = served->port();

    EXPECT_TRUE(Contains(Ask(port, "/?i+choosepassword+password1+pw+password2+pw"), "HTTP/1.0 200 OK"));
    EXPECT_FALSE(std::filesystem::exists(PasswordFile(folder))) << "a GET stores nothing";
    std::string answer = Ask(port, "/", "i=choosepassword&password1=pw&password2=px");
    EXPECT_TRUE(Contains(answer, "The two passwords entered do not match")) << answer;
    EXPECT_FALSE(std::filesystem::exists(PasswordFile(folder)));
    // A proxy on this machine would make every client look local.
    answer = Ask(port, "/", "i=choosepassword&password1=pw&password2=pw", "X-Forwarded-For: 192.0.2.7\r\n");
    EXPECT_FALSE(std::filesystem::exists(PasswordFile(folder))) << answer;

    answer = Ask(port, "/", "i=choosepassword&password1=pw&password2=pw");
    EXPECT_TRUE(Contains(answer, "HTTP/1.0 200 OK")) << answer;
    EXPECT_EQ(ReadFile(PasswordFile(folder)), "8fe4c11451281c094a6578e6ddbf5eed");
    EXPECT_EQ(FileMode(PasswordFile(folder)), 0600u);
}

TEST_F(ProofE2E, TheServerGivesTheProofToThisMachineButChangesOnlyWithIt) {
    const std::string proof = Proof();
    const std::string digest = ReadFile(t / "QuorvelInfo/QuorvelPassword");
    auto served = Serve(t);
    int port = served->port();

    EXPECT_EQ(ProofOnPage(Ask(port, "/")), proof);
    EXPECT_EQ(ProofOnPage(Ask(port, "/", "", "X-Forwarded-For: 192.0.2.7\r\n")), "");
    EXPECT_EQ(ProofOnPage(Ask(port, "/", "", "Origin: http://evil.example\r\n")), "");

    std::string answer = Ask(port, "/?rfcf+site1+cm+ud");
    EXPECT_TRUE(Contains(answer, "The password entered was incorrect")) << answer;
    EXPECT_EQ(Totals(), built);
    answer = Ask(port, "/?rfcf+site1+cm+ud", "password_checksum=" + digest);
    EXPECT_TRUE(Contains(answer, "The password entered was incorrect")) << answer;
    EXPECT_EQ(Totals(), built);
    answer = Ask(port, "/?rfcf+site1+cm+ud", "password_checksum=" + proof);
    EXPECT_TRUE(Contains(answer, "HTTP/1.0 200 OK")) << answer;
    EXPECT_NE(Totals(), built) << answer;
}

TEST_F(ProofE2E, ALoopbackClientSkipsTheStatisticsPassword) {
    ASSERT_TRUE(WriteFile(t / "QuorvelInfo/Configs/site1",
                          ReadFile(t / "QuorvelInfo/Configs/site1") + "\nrequire_password true\n"));
    auto served = Serve(t);
    std::string answer = Ask(served->port(), "/?view+site1");
    EXPECT_TRUE(Contains(answer, "HTTP/1.0 200 OK")) << answer;
    EXPECT_FALSE(std::regex_search(answer, std::regex("name=\"?(entered_config_)?password\"?[ >]"))) << answer;
    EXPECT_TRUE(Contains(answer, "Configuration: <b>site1</b>")) << answer;
    // Through a proxy the same client is asked.
    answer = Ask(served->port(), "/?view+site1", "", "X-Forwarded-For: 192.0.2.7\r\n");
    EXPECT_TRUE(std::regex_search(answer, std::regex("name=\"?(entered_config_)?password\"?[ >]"))) << answer;
    EXPECT_FALSE(Contains(answer, "Configuration: <b>site1</b>")) << answer;
}

TEST_F(ProofE2E, AResidentConfigurationFollowsItsDatabaseAndItsFile) {
    auto served = Serve(t);
    int port = served->port();
    const std::string overview = "/?rfcf+site1+cm+vs+asv+overview";
    EXPECT_EQ(OverviewValue(Ask(port, overview), "Total page views"), "1");

    // The console adds the grown log while the server keeps the record.
    ASSERT_EQ(t.Run({"-rfcf", "site1", "-cm", "ud"}).status, 0);
    EXPECT_EQ(OverviewValue(Ask(port, overview), "Total page views"), "2");

    // An edit within the same second is seen too.
    std::string config = ReadFile(t / "QuorvelInfo/Configs/site1");
    ASSERT_TRUE(WriteFile(t / "QuorvelInfo/Configs/site1", config + "\npage_header \"<p>EDITED</p>\"\n"));
    EXPECT_TRUE(Contains(Ask(port, overview), "<p>EDITED</p>"));
}

// Password guessing through CGI: after five wrong statistics passwords from
// one address, sent at the same moment, its sixth, right one is refused with
// a page that says how long and a Retry-After header, while another address
// gets in at once.
TEST_F(ProofE2E, FiveWrongPasswordsRefuseTheAddressForAMinute) {
    ASSERT_TRUE(WriteFile(t / "QuorvelInfo/Configs/site1", ReadFile(t / "QuorvelInfo/Configs/site1") +
                                                               "\nconfig_view_statistics_password \"spw\"\n"));
    const auto started = std::chrono::steady_clock::now();
    std::vector<RunResult> wrong(5);
    std::vector<std::thread> runs;
    for (size_t i = 0; i < wrong.size(); i++)
        runs.emplace_back([&, i] { wrong[i] = Cgi(t, "POST", "view+site1", "192.0.2.7", "entered_config_password=no"); });
    for (std::thread& run : runs) run.join();
    for (const RunResult& r : wrong)
        EXPECT_TRUE(Contains(r.out, "The statistics password entered was incorrect")) << r.out;
    RunResult r = Cgi(t, "POST", "view+site1", "192.0.2.7", "entered_config_password=spw");
    EXPECT_EQ(r.status, 0) << r.err;
    // The minute runs from the fifth wrong password, so the wait left is at
    // most a minute and at least a minute less what these runs took (slow
    // under the sanitizers).
    const long took =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count() + 1;
    std::smatch wait;
    ASSERT_TRUE(std::regex_search(r.out, wait, std::regex("^Status: 429 Too Many Requests\r\nRetry-After: (\\d+)\r\n")))
        << r.out;
    EXPECT_LE(std::stol(wait[1]), 60);
    EXPECT_GE(std::stol(wait[1]), 60 - took) << r.out;
    EXPECT_TRUE(Contains(r.out, "Too many wrong passwords")) << r.out;
    EXPECT_FALSE(Contains(r.out, "Configuration: <b>site1</b>")) << r.out;

    r = Cgi(t, "POST", "view+site1", "192.0.2.8", "entered_config_password=spw");
    EXPECT_TRUE(Contains(r.out, "Configuration: <b>site1</b>")) << r.out;
    EXPECT_EQ(FileMode(t / "QuorvelInfo/PasswordAttempts"), 0600u);
}

// A bookmark of a configuration with passwords: made by a post with the
// proof, it keeps them (no temporary file does), and its link opens the page
// behind the statistics password.
TEST_F(ProofE2E, ABookmarkKeepsThePasswordsAndItsLinkOpensThePage) {
    ASSERT_TRUE(WriteFile(t / "QuorvelInfo/Configs/site1", ReadFile(t / "QuorvelInfo/Configs/site1") +
                                                               "\nconfig_password \"conf1\"\ncvsp \"view2\"\n"));
    const std::string proof = Proof();
    RunResult r = Cgi(t, "POST", "rfcf+site1+cm+vs+gb+t", "192.0.2.7",
                      "password_checksum=" + proof + "&entered_config_password=view2");
    ASSERT_EQ(r.status, 0) << r.out;
    std::smatch link;
    ASSERT_TRUE(std::regex_search(r.out, link, std::regex("<a href=\"[^\"?]*\\?(rfcf\\+%22[^\"]*Bookmarks/site1-0%22\\+cm\\+vs)\"")))
        << r.out.substr(0, 3000);
    const std::string bookmark = t / "QuorvelInfo/Bookmarks/site1-0";
    EXPECT_EQ(FileMode(bookmark), 0600u);
    for (const char* secret : {"conf1", "view2"}) {
        EXPECT_TRUE(Contains(ReadFile(bookmark), secret)) << secret;
        EXPECT_TRUE(FilesHolding(t / "QuorvelInfo/TempConfigs", secret).empty()) << secret;
    }

    const std::string query = link[1];
    r = Cgi(t, "GET", query, "192.0.2.7");
    EXPECT_TRUE(Contains(r.out, "name=entered_config_password")) << r.out.substr(0, 3000);
    EXPECT_FALSE(Contains(r.out, "Configuration: <b>site1</b>"));
    r = Cgi(t, "POST", query, "192.0.2.7", "entered_config_password=view2");
    EXPECT_TRUE(Contains(r.out, "Configuration: <b>site1</b>")) << r.out.substr(0, 3000);
}
