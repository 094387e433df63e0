// Messages from the language files, and the pages a CGI run answers with.
#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "e2e/database_runs.h"
#include "e2e/web_request.h"
#include "foundation/text_helpers.h"

namespace {

// Runs the program in a fresh ProgramFolder for each scenario and checks the text it answers with.
// Two tests work at the console and edit the messages file between runs; the others make web
// requests, most of them by setting HTTP_USER_AGENT. A console error is expected to end with
// status 1, while an error in a web request is a page sent with status 0. What one run leaves in
// the folder is there for the next, so the order of steps within a test matters.
const std::map<std::string, std::string> kCurl = {{"HTTP_USER_AGENT", "curl"}};

std::string MessagesFile(const ProgramFolder& folder) { return folder / "QuorvelInfo/Languages/English-Messages-v46"; }

}  // namespace

TEST(CgiAnswerE2E, EditedMessageFileTakesEffectAndStaysAsItIs) {
    ProgramFolder folder;
    ASSERT_EQ(folder.Run({"-v", "0"}).status, 0);
    // The entry goes after the file's own text. {PARAM1} stands for the rejected option, so
    // -nosuchopt has to give "Zq -nosuchopt".
    std::string edited = ReadFile(MessagesFile(folder)) + "ERROR_UNKNOWN_CONFIG_COMMAND \"Zq {PARAM1}\"\n";
    ASSERT_TRUE(WriteFile(MessagesFile(folder), edited));
    RunResult r = folder.Run({"-nosuchopt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Contains(r.out, "Zq -nosuchopt")) << r.out;
    // A run may read the edited file but not write its own text over it.
    EXPECT_EQ(ReadFile(MessagesFile(folder)), edited);
}

TEST(CgiAnswerE2E, MissingMessagesFallBackToBuiltInEnglish) {
    ProgramFolder folder;
    ASSERT_EQ(folder.Run({"-v", "0"}).status, 0);
    // With one message left in the file, the error text below has to come from the program, which
    // must not fill the file up again either.
    const std::string only = "BANNER_MESSAGE \"Quorvel {VERSION}\"\n";
    ASSERT_TRUE(WriteFile(MessagesFile(folder), only));
    RunResult r = folder.Run({"-nosuchopt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Contains(r.out, "Unknown configuration command \"-nosuchopt\" in \"command line\".")) << r.out;
    EXPECT_EQ(ReadFile(MessagesFile(folder)), only);
}

TEST(CgiAnswerE2E, ErrorsAreCompletePlainPages) {
    const char* agents[] = {"curl", "Mozilla/5.0 (X11; Linux x86_64)",
                            "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT)"};
    // Matching from the first character also shows that nothing is printed ahead of the CGI
    // header, where it would spoil the response.
    const std::string start = std::string(CgiHeader()) + "<html>\n<head><title>Quorvel Error</title></head>\n";
    for (const char* agent : agents) {
        ProgramFolder folder;
        RunResult r = folder.Run({"view", "nosuch"}, {{"HTTP_USER_AGENT", agent}});
        EXPECT_EQ(r.status, 0) << agent;
        EXPECT_TRUE(StartsWith(r.out, start)) << agent << "\n" << r.out;
        EXPECT_TRUE(Contains(r.out, "does not exist")) << r.out;
        EXPECT_TRUE(Contains(r.out, "If you have corrected the problem and/or would like to try again,")) << r.out;
        EXPECT_TRUE(Contains(r.out, "</html>")) << r.out;
        // x-mixed-replace is the content type of server push; an error is a single page for
        // whichever browser asks.
        EXPECT_FALSE(Contains(r.out, "x-mixed-replace")) << agent;
    }
}

TEST(CgiAnswerE2E, RequestTextInMessagesIsEscaped) {
    ProgramFolder folder;
    RunResult r = folder.Run({"view", "<script>"}, kCurl);
    EXPECT_TRUE(Contains(r.out, "&lt;script&gt;")) << r.out;
    EXPECT_FALSE(Contains(r.out, "<script>"));

    // The & shows the order of escaping: if it were replaced after the quotes, &quot; would come
    // out as &amp;quot;.
    r = folder.Run({"view", "a&b\"c'd"}, kCurl);
    EXPECT_TRUE(Contains(r.out, "Configs/a&amp;b&quot;c&#39;d does not exist")) << r.out;
}

TEST(CgiAnswerE2E, RequestTextIsNeverMarkup) {
    ProgramFolder folder;
    // Message texts mark their placeholders with braces, as in {VERSION}. Braces in a request have
    // to come out as typed, not as the value of the option they name.
    RunResult r = folder.Run({"view", "{config_password}"}, kCurl);
    EXPECT_TRUE(Contains(r.out, "Configs/{config_password}")) << r.out;

    MakePasswordFile(folder);
    r = folder.Run({"{config_password}"}, kCurl);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(Contains(r.out, "Unknown configuration command \"{config_password}\" in \"CGI command line\"."))
        << r.out;
    r = folder.Run({"[x"}, kCurl);
    EXPECT_TRUE(Contains(r.out, "Unknown configuration command \"[x\" in \"CGI command line\".")) << r.out;
}

TEST(CgiAnswerE2E, UnreadablePasswordFileStopsTheRequest) {
    ProgramFolder folder;
    // A directory at the file's path exists but cannot be read as a file, and this holds for root
    // too, whom file permissions would not stop.
    std::filesystem::create_directories(folder / "QuorvelInfo/QuorvelPassword");
    RunResult r = folder.Run({"sb+bytes"}, kCurl);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(MatchesRegex(r.out, "Unable to read file [^\n<]*QuorvelInfo/QuorvelPassword")) << r.out;
}

// A database of the sample log with pages that are markup, and the
// configuration site1 reading it.
TEST(CgiAnswerE2E, WebRunsGetPagesNeverConsoleOutput) {
    ProgramFolder t;
    MakePasswordFile(t);
    const std::string sample = std::string(QUORVEL_SOURCE_DIR) + "/data/sample/";
    std::string log = ReadFile(sample + "access.log");
    ASSERT_FALSE(log.empty());
    // Puts markup into the data itself, so a page that printed a database item unescaped would
    // fail the <script>alert(1) check below.
    log += Line("198.51.100.7", "03/Nov/2026:10:00:00", "/<script>alert(1)</script>", 100);
    log += Line("198.51.100.7", "03/Nov/2026:10:00:01", "/x/<script>alert(1)</script>.html", 100);
    ASSERT_TRUE(WriteFile(t / "a.log", log));
    const std::vector<std::string> c = {"-rfcf", sample + "sample.cfg", "-lp", t / "a.log", "-dd", t / "db/"};
    // The shared options go in front, so {"-cm", "cd"} runs as -rfcf, -lp and -dd with their
    // values, then -cm cd.
    auto console = [&](std::vector<std::string> more) {
        more.insert(more.begin(), c.begin(), c.end());
        return t.Run(more);
    };
    ASSERT_EQ(console({"-cm", "cd"}).status, 0);
    std::filesystem::create_directories(t / "QuorvelInfo/Configs");
    RunResult r = console({"-wtcf", t / "QuorvelInfo/Configs/site1"});
    ASSERT_EQ(r.status, 0) << r.out;
    // The same configuration with the console queries stored in it.
    r = console({"-ps", "true", "page", "-ghbn", "allroots", "-pv", "true", "-wtcf", t / "QuorvelInfo/Configs/site2"});
    ASSERT_EQ(r.status, 0) << r.out;
    // Proves that the stored query has something to print, without which its absence from the web
    // page below would mean nothing.
    ASSERT_TRUE(Contains(r.out, "Subpages of")) << "the console run lists them";

    // The option is the long name the refusal must give. In the last query both v and ghbn are
    // refused options, and the first one, verbose, is named.
    struct Case {
        const char* query;
        const char* option;
    } cases[] = {
        {"rfcf+site1+ps+true+page", "print_subitems"},
        {"rfcf+site1+ghbn+allroots", "get_hits_by_number"},
        {"rfcf+site1+gh+allroots", "get_hits"},
        {"rfcf+site1+v+7+ghbn+allroots", "verbose"},
    };
    for (const Case& q : cases) {
        r = RunWeb(t, q.query);
        EXPECT_EQ(r.status, 0) << q.query;
        EXPECT_TRUE(StartsWith(r.out, CgiHeader())) << q.query << "\n" << r.out;
        EXPECT_TRUE(Contains(r.out, "</html>")) << q.query;
        EXPECT_TRUE(Contains(r.out, std::string("Attempt to change a protected option (") + q.option + ")"))
            << q.query << "\n" << r.out;
        EXPECT_FALSE(Contains(r.out, "<script>alert(1)")) << q.query;
        EXPECT_FALSE(Contains(r.out, t.path())) << q.query << "\n" << r.out;
        // Looks for a placeholder such as {PARAM1} left unfilled.
        EXPECT_FALSE(MatchesRegex(r.out, "\\{[A-Za-z0-9_]+\\}")) << q.query << "\n" << r.out;
    }

    // Here the queries come from the stored configuration, not from the request, so there is no
    // refusal; their console output just has to stay out of the page.
    r = RunWeb(t, "rfcf+site2");
    EXPECT_EQ(r.status, 0);
    for (const char* text : {"Subpages of", "[1, 1", "Quorvel version", "\n: "})
        EXPECT_FALSE(Contains(r.out, text)) << text << "\n" << r.out;
}
