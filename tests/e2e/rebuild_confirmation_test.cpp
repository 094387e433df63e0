// Rebuilding a database from the web: the configuration page's rebuild
// button over an existing database asks first, and only the confirmation's
// Next button, posted with the administrative proof, erases the database and
// builds it again in that same run. Under another web server (CGI) and on
// the built-in server.
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/database_runs.h"
#include "e2e/served_program.h"
#include "e2e/web_request.h"
#include "foundation/html_escape.h"
#include "foundation/text_helpers.h"

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

const char* const kConfirmationTitle = "Are you sure you want to destroy all data in the database?";

// The hidden fields of a page's forms, in page order.
Fields HiddenFields(const std::string& page) {
    Fields fields;
    std::regex hidden("<input type=hidden name=([^ >]+) value=\"([^\"]*)\">");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), hidden); it != std::sregex_iterator(); ++it)
        fields.emplace_back((*it)[1], (*it)[2]);
    return fields;
}

std::string Field(const std::string& page, const std::string& name) {
    for (const auto& field : HiddenFields(page))
        if (field.first == name) return field.second;
    return "(absent)";
}

// A page's hidden fields posted with the named ones.
std::string Posted(const std::string& page, const Fields& named) {
    Fields fields = HiddenFields(page);
    fields.insert(fields.end(), named.begin(), named.end());
    std::string body;
    for (const auto& field : fields)
        body += (body.empty() ? "" : "&") + field.first + "=" + PercentEncode(field.second.c_str()).c_str();
    return body;
}

// The proof a page's forms carry, whichever way round its attributes are.
std::string ProofOn(const std::string& page) {
    std::smatch found;
    std::regex field("name=password_checksum[^>]*value=\"([0-9a-f]{32})\"");
    return std::regex_search(page, found, field) ? found[1].str() : std::string();
}

ino_t Inode(const std::string& path) {
    struct stat s;
    return stat(path.c_str(), &s) == 0 ? s.st_ino : 0;
}

// Folder T with the configuration `site` made as `make run` makes the
// sample one, its database T/db/ built from the console, and the password
// "pw". The database then holds a file of its own kind that no build
// writes, which only an erase removes, and a last-operation line of ours.
class RebuildConfirmationE2E : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(t.Run({"-v", "0"}).status, 0);
        std::filesystem::create_directories(t / "QuorvelInfo/Configs");
        std::string sample = ReadFile(std::string(QUORVEL_SOURCE_DIR) + "/data/sample/sample.cfg");
        ASSERT_FALSE(sample.empty());
        ASSERT_TRUE(WriteFile(Config(), sample + "\ncn site\nlp \"" + QUORVEL_SOURCE_DIR +
                                            "/data/sample/access.log\"\ndd \"" + (t / "db/") + "\"\n"));
        ASSERT_TRUE(WriteFile(t / "QuorvelInfo/QuorvelPassword", "8fe4c11451281c094a6578e6ddbf5eed"));
        ASSERT_EQ(t.Run({"-rfcf", "site", "-cm", "cd"}).status, 0);
        ServeFromWww(t, "/qv/");
        built = Totals();
        ASSERT_TRUE(Contains(built, ": 30 ")) << built;
        ASSERT_TRUE(WriteFile(Db() + "all_gone", "a field the database no longer has"));
        ASSERT_TRUE(WriteFile(Db() + "lastoperation", "before"));
    }

    std::string Config() const { return t / "QuorvelInfo/Configs/site"; }
    std::string Db() const { return t / "db/"; }

    std::string Totals() { return DatabaseTotals(t, "site"); }

    // The keyed proof of the stored password; a request with a wrong proof
    // makes the key first.
    std::string Proof() {
        Cgi(t, "POST", "rfcf+site", "127.0.0.1", "password_checksum=0");
        return StoredPasswordProof(t);
    }

    // The configuration page's rebuild button, as its form posts it.
    static std::string RebuildForm(const std::string& proof) {
        return "rfcf=site&i=configpage&ip=configpage&rebuilddb=Rebuild+Database+From+Log+Source" +
               (proof.empty() ? std::string() : "&password_checksum=" + proof);
    }

    // The database was erased and built again: the file no build writes is
    // gone, "config" and "lastoperation" are new, the totals are the same.
    void ExpectRebuilt(ino_t oldConfig, const std::string& answer) {
        EXPECT_FALSE(std::filesystem::exists(Db() + "all_gone")) << answer;
        EXPECT_NE(Inode(Db() + "config"), oldConfig);
        EXPECT_TRUE(Contains(ReadFile(Db() + "lastoperation"), "log entries were accepted"))
            << ReadFile(Db() + "lastoperation");
        EXPECT_EQ(Totals(), built);
    }

    ProgramFolder t;
    std::string built;
};

}  // namespace

TEST_F(RebuildConfirmationE2E, AsksFirstThenNextErasesAndBuildsInThatRun) {
    const std::string proof = Proof();
    const auto before = Snapshot(Db());
    const ino_t config = Inode(Db() + "config");

    RunResult asked = Cgi(t, "POST", "", "127.0.0.1", RebuildForm(proof));
    EXPECT_EQ(asked.status, 0) << asked.err;
    EXPECT_EQ(asked.out.rfind(CgiHeader(), 0), 0u) << asked.out;
    EXPECT_TRUE(Contains(asked.out, std::string("<title>") + kConfirmationTitle)) << asked.out;
    EXPECT_TRUE(Contains(asked.out, "<b>" + Db() + "</b>")) << "names the database:\n" << asked.out;
    EXPECT_TRUE(Contains(asked.out, "<input type=submit name=next value=Next>")) << asked.out;
    EXPECT_FALSE(Contains(asked.out, "name=back")) << "the first page of the interview";
    // It comes back through the stored configuration, in create mode.
    EXPECT_TRUE(EndsWith(Field(asked.out, "rfcf"), "QuorvelInfo/Configs/site")) << Field(asked.out, "rfcf");
    EXPECT_EQ(Field(asked.out, "cm"), "create_database");
    EXPECT_EQ(Field(asked.out, "password_checksum"), proof);
    EXPECT_EQ(Snapshot(Db()), before) << "asking changes nothing";

    RunResult next = Cgi(t, "POST", "", "127.0.0.1", Posted(asked.out, {{"next", "Next"}}));
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_TRUE(Contains(next.out, "Configuration page for site")) << next.out;
    ExpectRebuilt(config, next.out);
}

// A GET, or a POST without the proof, erases nothing at either step; nor
// does the confirmation's Back.
TEST_F(RebuildConfirmationE2E, NothingButAProvenNextErases) {
    const std::string proof = Proof();
    const std::string digest = ReadFile(t / "QuorvelInfo/QuorvelPassword");
    const auto before = Snapshot(Db());
    const std::string asked = Cgi(t, "POST", "", "127.0.0.1", RebuildForm(proof)).out;
    ASSERT_TRUE(Contains(asked, kConfirmationTitle)) << asked;
    // Asked for without the proof, the confirmation is the password page.
    const std::string unproven =
        Cgi(t, "GET", "rfcf+site+i+verifydbdelete+ip+verifydbdelete+cm+create_database", "127.0.0.1").out;
    ASSERT_FALSE(Contains(unproven, kConfirmationTitle)) << unproven;
    ASSERT_TRUE(Contains(unproven, "<input type=password name=password>")) << unproven;
    // The confirmation's form as a request without the proof would post it.
    const std::string shown =
        std::regex_replace(asked, std::regex("(name=password_checksum value=\")[0-9a-f]{32}"), "$1");
    ASSERT_EQ(Field(shown, "password_checksum"), "");

    const char* const refused = "The password entered was incorrect";
    // A request that offered no password is asked for it.
    const char* const asks = "<input type=password name=password>";
    struct Case {
        const char* what;
        const char* method;
        std::string body;
        const char* answer;  // what the answer says
    } cases[] = {
        {"rebuild without the proof", "POST", RebuildForm(""), asks},
        {"rebuild with the digest for a proof", "POST", RebuildForm(digest), refused},
        {"rebuild as a GET", "GET", RebuildForm(proof), asks},
        {"Next without the proof", "POST", Posted(shown, {{"next", "Next"}}), "without entering a correct password"},
        {"Next as a GET", "GET", Posted(asked, {{"next", "Next"}}), "without entering a correct password"},
        {"Back", "POST", Posted(asked, {{"back", "Back"}}), kConfirmationTitle},
    };
    for (const Case& c : cases) {
        RunResult r = Cgi(t, c.method, "", "127.0.0.1", c.body);
        EXPECT_EQ(r.status, 0) << c.what << "\n" << r.err;
        EXPECT_EQ(r.out.rfind(CgiHeader(), 0), 0u) << c.what << "\n" << r.out;
        EXPECT_TRUE(Contains(r.out, c.answer)) << c.what << "\n" << r.out;
        EXPECT_EQ(Snapshot(Db()), before) << c.what << "\n" << r.out;
    }
}

TEST_F(RebuildConfirmationE2E, WithoutPromptingTheRebuildRunsAtOnce) {
    ASSERT_TRUE(WriteFile(Config(), ReadFile(Config()) + "prompt_before_erasing_database false\n"));
    const ino_t config = Inode(Db() + "config");
    RunResult r = Cgi(t, "POST", "", "127.0.0.1", RebuildForm(Proof()));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(Contains(r.out, kConfirmationTitle)) << r.out;
    ExpectRebuilt(config, r.out);
}

TEST_F(RebuildConfirmationE2E, TheBuiltInServerAsksTheSameWay) {
    ServedProgram server(t, {"-wsp", std::to_string(FreeLoopbackPort()), "-sh", "127.0.0.1"});
    ASSERT_NE(server.port(), 0) << server.output();
    const std::string self = "127.0.0.1:" + std::to_string(server.port());
    auto get = [&](const std::string& target) {
        return Exchange(server.port(), "GET " + target + " HTTP/1.0\r\nHost: " + self + "\r\n\r\n");
    };
    auto post = [&](const std::string& body) {
        return Exchange(server.port(), "POST / HTTP/1.0\r\nHost: " + self + "\r\nOrigin: http://" + self +
                                           "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                                           std::to_string(body.size()) + "\r\n\r\n" + body);
    };
    // This machine's pages carry the proof.
    const std::string proof = ProofOn(get("/?rfcf+site+i+configpage+ip+configpage"));
    ASSERT_EQ(proof.size(), 32u) << proof;
    const auto before = Snapshot(Db());
    const ino_t config = Inode(Db() + "config");

    std::string asked = post(RebuildForm(proof));
    ASSERT_TRUE(Contains(asked, kConfirmationTitle)) << asked;
    EXPECT_EQ(Snapshot(Db()), before);
    std::string query = "/?rfcf+site+i+verifydbdelete+ip+verifydbdelete+cm+create_database+password_checksum+" + proof;
    get(query);
    EXPECT_EQ(Snapshot(Db()), before) << "a GET erases nothing";

    std::string answer = post(Posted(asked, {{"next", "Next"}}));
    EXPECT_TRUE(Contains(answer, "Configuration page for site")) << answer;
    ExpectRebuilt(config, answer);
}
