// The setup interviews over real HTTP as a browser drives them: the first
// password leading into Quick Start, Quick Start from the log's path to its
// statistics, interview pages that change nothing without the administrative
// proof, and a statistics password that a reposted page never waives.
#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/admin_site.h"
#include "foundation/html_escape.h"

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;
using Attributes = std::map<std::string, std::string>;

const char* kFirstDigest = "33e1b232a4e6fa0028a6670753749a17";  // "s3cret"
const char* kNewDigest = "8b915c1dccf93863e166fd34e7146848";    // "n3wpw"

// The text of an attribute value as the browser reads it.
std::string Unescaped(const std::string& text) {
    static const std::pair<const char*, char> entities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}, {"&#34;", '"'}};
    std::string out;
    for (size_t at = 0; at < text.size();) {
        bool replaced = false;
        for (const auto& entity : entities) {
            size_t length = std::char_traits<char>::length(entity.first);
            if (text.compare(at, length, entity.first) == 0) {
                out += entity.second;
                at += length;
                replaced = true;
                break;
            }
        }
        if (!replaced) out += text[at++];
    }
    return out;
}

// The attributes of every <input> of a page, in page order; values may be
// double-quoted or bare.
std::vector<Attributes> Inputs(const std::string& page) {
    std::vector<Attributes> inputs;
    static const std::regex tag("<input\\s+([^>]*)>", std::regex::icase);
    static const std::regex attribute("([A-Za-z_]+)=(\"([^\"]*)\"|[^\\s>\"]*)");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), tag); it != std::sregex_iterator(); ++it) {
        Attributes attributes;
        std::string inside = (*it)[1];
        for (auto a = std::sregex_iterator(inside.begin(), inside.end(), attribute); a != std::sregex_iterator(); ++a) {
            std::string value = (*a)[3].matched ? (*a)[3].str() : (*a)[2].str();
            attributes[(*a)[1]] = Unescaped(value);
        }
        inputs.push_back(attributes);
    }
    return inputs;
}

// The hidden fields of a page's form, in page order.
Fields HiddenFields(const std::string& page) {
    Fields hidden;
    for (Attributes& input : Inputs(page))
        if (input["type"] == "hidden" && !input["name"].empty()) hidden.emplace_back(input["name"], input["value"]);
    return hidden;
}

// The first hidden field of that name, or "(absent)".
std::string Hidden(const std::string& page, const std::string& name) {
    for (const auto& field : HiddenFields(page))
        if (field.first == name) return field.second;
    return "(absent)";
}

// Whether the page has an input of that name and type.
bool HasInput(const std::string& page, const std::string& name, const std::string& type) {
    for (Attributes& input : Inputs(page))
        if (input["name"] == name && input["type"] == type) return true;
    return false;
}

std::string InputValue(const std::string& page, const std::string& name) {
    for (Attributes& input : Inputs(page))
        if (input["name"] == name) return input["value"];
    return "(absent)";
}

std::string FormBody(const Fields& fields) {
    std::string body;
    for (const auto& field : fields)
        body += (body.empty() ? "" : "&") + field.first + "=" + PercentEncode(field.second.c_str()).c_str();
    return body;
}

// A page with its fields posted: its hidden fields, then the named ones.
std::string Posted(const std::string& page, const Fields& named) {
    Fields fields = HiddenFields(page);
    fields.insert(fields.end(), named.begin(), named.end());
    return FormBody(fields);
}

std::string NameList(const std::string& folder) {
    std::string list;
    for (const std::string& name : Names(folder)) list += name + " ";
    return list;
}

bool IsStatistics(const std::string& page, const std::string& config) {
    return Contains(page, "This page shows hits") && Contains(page, "Configuration: <b>" + config + "</b>");
}

// One whole HTML document.
void ExpectCompletePage(const std::string& answer) {
    EXPECT_EQ(Count(answer, "<html"), 1u) << answer;
    EXPECT_TRUE(Contains(answer, "</html>")) << answer;
}

// The statistics page lists the item with that many hits.
bool ListsWithHits(const std::string& page, const std::string& item, int hits) {
    std::string quoted = std::regex_replace(item, std::regex("[.]"), "\\.");
    return std::regex_search(page, std::regex(">" + quoted + "</a></td>\\s*<td[^>]*>" + std::to_string(hits) + "</td>"));
}

// Folder T served on loopback with T/a.log: 13 combined lines of 1 March 2026.
class InterviewSite : public AdminSite {
protected:
    void SetUp() override {
        AdminSite::SetUp();
        if (HasFatalFailure()) return;
        std::string log;
        int second = 0;
        for (const auto& page : std::vector<std::pair<std::string, int>>{
                 {"/alpha.html", 5}, {"/beta.html", 4}, {"/gamma.html", 3}, {"/<b>x.html", 1}})
            for (int i = 0; i < page.second; i++, second++)
                log += Line("192.0.2.1", "01/Mar/2026:10:00:" + std::string(second < 10 ? "0" : "") +
                                             std::to_string(second), page.first, 100);
        ASSERT_TRUE(WriteFile(t / "a.log", log));
    }

    // A path a page names, relative ones taken from T.
    std::string InFolder(const std::string& path) const { return path.empty() || path[0] == '/' ? path : t / path; }

    std::string Configs() const { return t / "QuorvelInfo/Configs"; }

    // The first visit, the first password with Quick Start, the log's path
    // and the proposed name changed to site1 with Save.
    void QuickStart() {
        auto start = std::chrono::steady_clock::now();
        firstVisit = Get("/");
        firstVisitSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        logPage = Post("/", "i=choosepassword&ip=choosepassword&password1=s3cret&password2=s3cret&quickstart=Quick+Start");
        ASSERT_TRUE(Contains(logPage, "Where is the log data?")) << logPage;
        proof = Hidden(logPage, "password_checksum");
        namePage = Post("/", Posted(logPage, {{"lp", t / "a.log"}, {"next", "Next"}}));
        ASSERT_TRUE(Contains(namePage, "Please name this configuration")) << namePage;
        saved = Post("/", Posted(namePage, {{"cn", "site1"}, {"save", "Save"}}));
        ASSERT_TRUE(std::filesystem::exists(Configs() + "/site1")) << saved;
    }

    std::string firstVisit, logPage, namePage, saved, proof;
    double firstVisitSeconds = 0;
};

TEST_F(InterviewSite, QuickStartFromFirstPasswordToStatistics) {
    ASSERT_NO_FATAL_FAILURE(QuickStart());

    EXPECT_LT(firstVisitSeconds, 5.0);
    EXPECT_EQ(firstVisit.compare(0, 15, "HTTP/1.0 200 OK"), 0) << firstVisit;
    EXPECT_EQ(Count(firstVisit, "<html"), 1u) << "one page, drawn once:\n" << firstVisit;
    EXPECT_TRUE(Contains(firstVisit, "Please choose a Quorvel password")) << firstVisit;
    EXPECT_TRUE(HasInput(firstVisit, "password1", "password")) << firstVisit;
    EXPECT_TRUE(HasInput(firstVisit, "password2", "password")) << firstVisit;
    EXPECT_TRUE(HasInput(firstVisit, "quickstart", "submit")) << firstVisit;

    // The chosen password, and the log-source page of Quick Start carrying the proof.
    EXPECT_EQ(ReadFile(PasswordFile()), kFirstDigest);
    EXPECT_EQ(Hidden(logPage, "i"), "quickstart") << logPage;
    EXPECT_EQ(Hidden(logPage, "ip"), "lp");
    EXPECT_EQ(Hidden(logPage, "bfip"), "lp");
    EXPECT_EQ(Hidden(logPage, "lst"), "File");
    EXPECT_TRUE(MatchesRegex(proof, "^[0-9a-f]{32}$")) << proof;
    EXPECT_NE(proof, kFirstDigest);
    const std::string temp = InFolder(Hidden(logPage, "rfcf"));
    ASSERT_TRUE(std::filesystem::is_regular_file(temp)) << temp;
    EXPECT_EQ(std::filesystem::canonical(temp).string().rfind(
                  std::filesystem::canonical(t / "QuorvelInfo/TempConfigs").string() + "/", 0),
              0u)
        << temp;
    EXPECT_EQ(FileMode(temp), 0600u);
    EXPECT_TRUE(HasInput(logPage, "lp", "text")) << logPage;
    EXPECT_TRUE(HasInput(logPage, "browsefor_lp", "submit"));
    EXPECT_TRUE(Contains(logPage, "<input type=submit name=next value=Next>"));
    EXPECT_FALSE(Contains(logPage, "name=back")) << "the first page has no way back";

    // The format is recognised and its page passed over.
    EXPECT_FALSE(Contains(namePage, "What is the format of your log data?"));
    EXPECT_EQ(InputValue(namePage, "cn"), "a.log") << namePage;
    EXPECT_TRUE(HasInput(namePage, "back", "submit")) << namePage;
    EXPECT_TRUE(Contains(namePage, "<input type=submit name=save value=Save>"));

    // Save writes the configuration, builds its database and shows its statistics.
    const std::string config = Configs() + "/site1";
    EXPECT_EQ(FileMode(config), 0600u);
    EXPECT_TRUE(std::regex_search(ReadFile(config), std::regex("\nlog_file_format \"?ApacheExtended\"? *\n")))
        << ReadFile(config);
    EXPECT_TRUE(std::filesystem::exists(t / "QuorvelInfo/Databases/site1/config"));
    EXPECT_TRUE(IsStatistics(saved, "site1")) << saved;

    std::string pages = Get("/?rfcf+site1+cm+vs+asv+1");
    EXPECT_TRUE(ListsWithHits(pages, "/alpha.html", 5)) << pages;
    EXPECT_TRUE(ListsWithHits(pages, "/beta.html", 4));
    EXPECT_TRUE(ListsWithHits(pages, "/gamma.html", 3));
    EXPECT_FALSE(Contains(pages, "<b>x.html")) << "a log item never reaches a page as markup";
}

TEST_F(InterviewSite, NothingChangesWithoutTheProof) {
    ASSERT_NO_FATAL_FAILURE(QuickStart());
    const std::string defaults = t / "QuorvelInfo/QuorvelDefaultConfig";
    auto kept = [&] {
        return std::make_tuple(Snapshot(Configs()), ReadFile(PasswordFile()), ReadFile(defaults));
    };
    const auto before = kept();

    struct Refused {
        std::string body, message;
    } refused[] = {
        // The engine's closing save of the name page.
        {FormBody({{"rfcf", Hidden(namePage, "rfcf")}, {"i", Hidden(namePage, "i")}, {"ip", Hidden(namePage, "ip")}}),
         "You must enter a password to save this configuration"},
        {"i=deleteconfig&ip=verifydelete&iso=site1&next=Next", "The password entered was incorrect"},
        {"i=preferences&ip=prefsoptions&recompute=1&password1=n3wpw&password2=n3wpw",
         "The password entered was incorrect"},
        {"i=preferences&ip=prefsoptions&next=Next", "The password entered was incorrect"},
    };
    for (const Refused& r : refused) {
        std::string answer = Post("/", r.body);
        EXPECT_EQ(answer.compare(0, 15, "HTTP/1.0 200 OK"), 0) << r.body << "\n" << answer;
        ExpectCompletePage(answer);
        EXPECT_TRUE(Contains(answer, r.message)) << r.body << "\n" << answer;
        EXPECT_TRUE(kept() == before) << r.body << "\n" << NameList(Configs());
    }

    // With the proof: a copy goes, and only that file.
    const std::string site1 = ReadFile(Configs() + "/site1");
    ASSERT_TRUE(WriteFile(Configs() + "/site2", site1));
    std::string answer = Post("/", "i=deleteconfig&ip=verifydelete&iso=site2&next=Next&password_checksum=" + proof);
    EXPECT_TRUE(Contains(answer, "The configuration has been deleted")) << answer;
    EXPECT_TRUE(Snapshot(Configs()) == std::get<0>(before)) << NameList(Configs());

    answer = Post("/", "i=preferences&ip=prefsoptions&recompute=1&password1=n3wpw&password2=n3wpw&password_checksum=" +
                           proof);
    ExpectCompletePage(answer);
    EXPECT_EQ(ReadFile(PasswordFile()), kNewDigest) << answer;
    EXPECT_EQ(FileMode(PasswordFile()), 0600u);

    // The old proof no longer deletes; the one of the new password does.
    ASSERT_TRUE(WriteFile(Configs() + "/site3", site1));
    answer = Post("/", "i=deleteconfig&ip=verifydelete&iso=site3&next=Next&password_checksum=" + proof);
    EXPECT_TRUE(std::filesystem::exists(Configs() + "/site3")) << answer;
    const std::string newProof = MenuProof(Get("/?admin"));
    EXPECT_NE(newProof, proof);
    answer = Post("/", "i=deleteconfig&ip=verifydelete&iso=site3&next=Next&password_checksum=" + newProof);
    EXPECT_TRUE(Contains(answer, "The configuration has been deleted")) << answer;
    EXPECT_FALSE(std::filesystem::exists(Configs() + "/site3"));

    // A name leading out of the folder names nothing there.
    answer = Post("/", "i=deleteconfig&ip=verifydelete&iso=../QuorvelPassword&next=Next&password_checksum=" + newProof);
    EXPECT_TRUE(Contains(answer, "does not exist")) << answer;
    EXPECT_FALSE(Contains(answer, "The configuration has been deleted"));
    EXPECT_EQ(ReadFile(PasswordFile()), kNewDigest);
    EXPECT_TRUE(Snapshot(Configs()) == std::get<0>(before)) << NameList(Configs());
}

TEST_F(InterviewSite, StatisticsPasswordPageCannotBeBypassed) {
    ASSERT_NO_FATAL_FAILURE(QuickStart());
    server.reset();
    std::filesystem::create_directories(t / "www");
    ASSERT_NO_FATAL_FAILURE(ServeFromWww(t, "/qv/"));
    const std::string config = Configs() + "/site1";
    ASSERT_TRUE(WriteFile(config, ReadFile(config) + "\nconfig_view_statistics_password \"Vpw9\"\n"));
    const char* client = "192.0.2.7";

    RunResult asked = Cgi(t, "GET", "view+site1", client);
    EXPECT_EQ(asked.status, 0) << asked.err;
    EXPECT_TRUE(Contains(asked.out, "This configuration requires a password")) << asked.out;
    EXPECT_FALSE(IsStatistics(asked.out, "site1"));
    const std::string path = Hidden(asked.out, "rfcf");
    ASSERT_FALSE(path.empty() || path == "(absent)") << asked.out;

    // Its file read back with the interview emptied is asked for again.
    RunResult again = Cgi(t, "GET", "rfcf+%22" + path + "%22+i+%22%22+ip+%22%22+cm+vs", client);
    EXPECT_TRUE(Contains(again.out, "This configuration requires a password")) << again.out;
    EXPECT_FALSE(IsStatistics(again.out, "site1"));
    EXPECT_FALSE(Contains(again.out, "/alpha.html"));

    RunResult wrong = Cgi(t, "POST", "", client, Posted(asked.out, {{"entered_config_password", "nope"}}));
    EXPECT_FALSE(IsStatistics(wrong.out, "site1")) << wrong.out;
    EXPECT_FALSE(Contains(wrong.out, "/alpha.html"));

    RunResult shown = Cgi(t, "POST", "", client, Posted(asked.out, {{"entered_config_password", "Vpw9"}}));
    EXPECT_EQ(shown.status, 0);
    EXPECT_TRUE(IsStatistics(shown.out, "site1")) << shown.out;
}

}  // namespace
