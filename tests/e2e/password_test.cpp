// The administrative password of CGI runs: choosing the first one, and the
// keyed proof that changes need.
#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "e2e/database_runs.h"
#include "e2e/web_request.h"
#include "server/password_proof.h"

namespace {

// A CGI request from REMOTE_ADDR: a POST carries body on its standard input.
RunResult Cgi(const ProgramFolder& folder, const std::string& method, const std::string& query,
              const std::string& address, const std::string& body = "") {
    std::map<std::string, std::string> env = {{"HTTP_USER_AGENT", "qtest/1"},
                                              {"GATEWAY_INTERFACE", "CGI/1.1"},
                                              {"REQUEST_METHOD", method},
                                              {"REMOTE_ADDR", address},
                                              {"QUERY_STRING", query}};
    if (!body.empty()) env["CONTENT_LENGTH"] = std::to_string(body.size());
    return folder.Run(query.empty() ? std::vector<std::string>{} : std::vector<std::string>{query}, env, body);
}

std::string PasswordFile(const ProgramFolder& folder) { return folder / "QuorvelInfo/QuorvelPassword"; }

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
        ASSERT_TRUE(WriteFile(t / "QuorvelInfo/Configs/site1", CombinedDefaultConfig() + "\nlff ApacheExtended\nlp \"" +
                                                                   (t / "a.log") + "\"\ndd \"" + (t / "db/") + "\"\n"));
        ASSERT_TRUE(WriteFile(t / "a.log", Line("192.0.2.1", "01/Mar/2026:10:00:00", "/a.html", 100)));
        ASSERT_EQ(t.Run({"-rfcf", "site1", "-cm", "cd"}).status, 0);
        built = Totals();
        ASSERT_TRUE(WriteFile(t / "a.log", ReadFile(t / "a.log") +
                                               Line("192.0.2.2", "01/Mar/2026:11:00:00", "/b.html", 50)));
    }

    std::string Totals() {
        RunResult r = t.Run({"-rfcf", "site1", "-ghbn", "allroots"});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        size_t at = r.out.rfind("\n: ");
        return at == std::string::npos ? r.out : r.out.substr(at + 1, r.out.find('\n', at + 1) - at - 1);
    }

    // The keyed proof of the stored digest; a request with a wrong proof makes the key first.
    std::string Proof() {
        Cgi(t, "POST", "rfcf+site1", "192.0.2.7", "password_checksum=0");
        std::string key = ReadFile(t / "QuorvelInfo/QuorvelProofKey");
        EXPECT_EQ(key.size(), kProofKeyLength);
        EXPECT_EQ(FileMode(t / "QuorvelInfo/QuorvelProofKey"), 0600u);
        const std::string digest = ReadFile(t / "QuorvelInfo/QuorvelPassword");
        return HmacMD5Hex(reinterpret_cast<const unsigned char*>(key.data()), key.size(), digest.data(), digest.size())
            .c_str();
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
    RunResult r = Cgi(t, "GET", "rfcf+site1+cm+ud", "127.0.0.1");
    EXPECT_TRUE(Contains(r.out, "The password entered was incorrect")) << r.out;

    r = Cgi(t, "POST", "rfcf+site1+cm+ud", "127.0.0.1", "password_checksum=" + proof);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(Totals(), built) << r.out;
    EXPECT_EQ(proof, Proof()) << "the key is made once";
}
