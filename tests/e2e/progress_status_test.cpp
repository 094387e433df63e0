// The progress line of a console build, status requests outside the
// built-in server, and the status link of the administrative screen.
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/admin_site.h"
#include "e2e/database_runs.h"
#include "e2e/web_request.h"

namespace {

// The last line with anything but blanks in it.
std::string LastNonEmptyLine(const std::string& text) {
    std::vector<std::string> lines = SplitLines(text);
    // Walks backwards, so blank lines at the end of the output are skipped; text with nothing but
    // blanks gives an empty string.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (it->find_first_not_of(" \t") != std::string::npos) return *it;
    return "";
}

}  // namespace

class ProgressE2E : public DatabaseRunTest {};

TEST_F(ProgressE2E, ConsoleBuildEndsWithAFullBar) {
    std::string log;
    // Thirty entries, each from its own address, with times rising by one second from 3600 to 3571
    // seconds ago.
    for (int i = 0; i < 30; i++) log += Line("10.0.0." + std::to_string(i), SecondsAgo(3600 - i), "/a.html", 100);
    ASSERT_TRUE(WriteFile(t / "a.log", log));
    RunResult r = Q({"-cm", "cd"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::string last = LastNonEmptyLine(r.out);
    EXPECT_TRUE(Contains(last, "[####################]100% ")) << last;
    EXPECT_TRUE(Contains(last, "lns E")) << last;
    // 30 entries of 100 bytes each make the 3000.
    EXPECT_EQ(Totals(), ": 30 3000") << "the progress line changes no answer";
}

TEST(StatusRequestE2E, CgiRunCannotShowStatus) {
    ProgramFolder folder;
    folder.Run({"-v", "0"});
    ServeFromWww(folder, "/qv/");
    RunResult r = RunWeb(folder, "scs+__id_0123456789abcdef0123456789abcdef");
    // The refusal is still a complete CGI answer, with exit status 0 and the usual header, so the
    // web server can pass the page on.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(StartsWith(r.out, CgiHeader())) << r.out;
    EXPECT_TRUE(Contains(r.out, "<title>Quorvel Error</title>")) << r.out;
    EXPECT_TRUE(Contains(r.out, "The status of a configuration can only be shown while Quorvel runs as its own web "
                                "server")) << r.out;
}

namespace {

// T served on a loopback port with the password chosen, and the
// configuration `site` over T/logs/access.log with its database built, made
// resident by a statistics request.
class StatusLinkE2E : public AdminSite {
protected:
    // The order matters: the password is chosen on the running server, then the configuration is
    // written, then a separate console run builds its database, and only then does the server get
    // the request that loads it.
    void SetUp() override {
        AdminSite::SetUp();
        ChoosePassword();
        // The newline before "cn" keeps it off the last line of the default configuration, should
        // that end without one.
        ASSERT_TRUE(WriteFile(t / "QuorvelInfo/Configs/site", CombinedDefaultConfig() + "\ncn site\nlff ApacheExtended\nlp \"" +
                                                                  Log() + "\"\ndd \"" + (t / "db/") + "\"\n"));
        RunResult built = t.Run({"-rfcf", "site", "-cm", "cd"});
        ASSERT_EQ(built.status, 0) << built.out << built.err;
        ASSERT_TRUE(Contains(Get("/?rfcf+site+cm+vs"), "<html")) << "the statistics page";
    }
    // A request that reaches the server through a proxy: not this machine's own.
    std::string ForwardedGet(const std::string& target) {
        return Exchange(server->port(), "GET " + target + " HTTP/1.0\r\nHost: " + Self() +
                                            "\r\nX-Forwarded-For: 192.0.2.7\r\n\r\n");
    }
};

// The links of a page whose query shows a configuration's status.
std::vector<std::string> StatusLinks(const std::string& page) {
    std::vector<std::string> links;
    // The group captures the whole href value, and [^"]* keeps the match inside one attribute.
    std::regex link("href=\"([^\"]*\\?scs\\+[^\"]*)\"");
    // Links are kept in page order and repeats are not dropped, so a size of 1 means that the page
    // has exactly one such link.
    for (auto it = std::sregex_iterator(page.begin(), page.end(), link); it != std::sregex_iterator(); ++it)
        links.push_back((*it)[1]);
    return links;
}

}  // namespace

TEST_F(StatusLinkE2E, AdministrativeScreenLeadsToTheConfigurationPage) {
    std::string admin = Get("/?i+admin+ip+adminpage+sapi+t");
    std::vector<std::string> links = StatusLinks(admin);
    ASSERT_EQ(links.size(), 1u) << admin;
    EXPECT_TRUE(EndsWith(links[0].c_str(), "?scs+%22site%22+iso+admin")) << links[0];

    // The link is relative, so a slash in front makes it a request target.
    std::string page = Get("/" + links[0]);
    EXPECT_TRUE(Contains(page, "<title>Quorvel 1.0; Configuration page for site</title>")) << page;
    EXPECT_TRUE(Contains(page, "overview_act_button.gif")) << "the overview is selected\n" << page;
    EXPECT_TRUE(Contains(page, "Configs/site\">")) << "the page edits the configuration's file\n" << page;
    // The request comes from this machine, so the page's forms are expected to carry proofs; the
    // next test expects the opposite for a forwarded one.
    EXPECT_FALSE(Proofs(page).empty());
    EXPECT_TRUE(Contains(Get("/?admin"), "name=create")) << "the server answers on";
}

TEST_F(StatusLinkE2E, AnotherMachineGetsNoConfigurationPageWithoutThePassword) {
    std::string page = ForwardedGet("/quorvel?scs+%22site%22+iso+admin");
    EXPECT_FALSE(Contains(page, "Configuration page for")) << page;
    EXPECT_FALSE(Contains(page, Log())) << "nothing of the configuration";
    // The page may contain proof fields, but they must be empty. With no such field the loop
    // checks nothing and the test goes on.
    for (const std::string& proof : Proofs(page)) EXPECT_EQ(proof, "");
    EXPECT_TRUE(Contains(page, "type=password name=password")) << "it asks for the password\n" << page;
}

TEST_F(StatusLinkE2E, UnknownConfigurationIsNamedInAnErrorPage) {
    // The name decodes to no<such>name. The error page has to show it escaped, as checked below,
    // or the browser would take <such> for a tag.
    std::string page = Get("/?scs+no%3Csuch%3Ename");
    // Even the error page is sent with status 200, and the status line is expected to end in a
    // bare line feed.
    EXPECT_TRUE(StartsWith(page.c_str(), "HTTP/1.0 200 OK\n")) << page;
    EXPECT_TRUE(Contains(page, "<title>Quorvel Error</title>")) << page;
    EXPECT_TRUE(Contains(page, "no&lt;such&gt;name")) << page;
    EXPECT_FALSE(Contains(page, "no<such>name")) << page;
    EXPECT_FALSE(Contains(page, "Internal error")) << page;
    // A further request shows that the failed one did not bring the server down.
    EXPECT_TRUE(Contains(Get("/?admin"), "name=create")) << "the server answers on";
}
