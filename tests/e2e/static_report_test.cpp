// Static HTML reports written by the real program: the tree of page files and
// its top file, links that stay inside the tree, the folder the report owns,
// and web requests that may not write one.
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/stats_site.h"
#include "e2e/web_request.h"
#include "foundation/html_escape.h"
#include "foundation/text_helpers.h"

namespace {

namespace fs = std::filesystem;

const StatsSite& Site() {
    static StatsSite site(TwoHostsLog());
    return site;
}

RunResult Report(const StatsSite& site, const std::string& root, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"-rfcf", "t", "-ghtd", root};
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), {"-cm", "ghf"});
    return site.folder.Run(args);
}

// The folder of the unlimited pages of the site's twelve fields, for a view.
std::string TopPage(long view) {
    std::string path;
    for (int i = 0; i < 12; i++) path += "1/";
    return path + std::to_string(view) + "/index.html";
}

// Every page file below the root, relative to it (the top file left out).
std::set<std::string> PageFiles(const std::string& root) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        std::string relative = fs::relative(entry.path(), root).string();
        if (entry.is_regular_file() && relative != "index.html" && EndsWith(relative, "/index.html"))
            files.insert(relative);
    }
    return files;
}

// The links of the report's pages (href values and the top file's refresh
// URL) that are neither off-site, nor a relative path to a file inside the
// report; an empty link leads nowhere. A fragment is left out.
std::vector<std::string> StrayLinks(const std::string& root) {
    const std::regex link("(?:href|URL)=(?:\"([^\"]*)\"|([^\\s>\"]*))");
    std::string top = fs::canonical(root).string() + "/";
    std::vector<std::string> stray;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".html") continue;
        std::string text = ReadFile(entry.path().string());
        for (std::sregex_iterator it(text.begin(), text.end(), link), end; it != end; ++it) {
            std::string target = (*it)[1].matched ? (*it)[1].str() : (*it)[2].str();
            if (IsAllowedOffsiteURL(target.c_str()) || StartsWith(target, "#")) continue;
            target = target.substr(0, target.find('#'));
            fs::path file = entry.path().parent_path() / target;
            std::error_code ec;
            std::string real = fs::canonical(file, ec).string();
            if (target.empty() || ec || !StartsWith(real, top) || !fs::is_regular_file(file))
                stray.push_back(entry.path().string() + ": " + target);
        }
    }
    return stray;
}

}  // namespace

TEST(StaticReportE2E, WritesTheTopPagesAndATopFileThatForwardsToTheFirst) {
    std::string root = Site().folder / "r";
    RunResult r = Report(Site(), root);
    ASSERT_EQ(r.status, 0) << r.out << r.err;

    std::vector<std::string> lines;
    for (const std::string& line : SplitLines(r.out))
        if (!line.empty()) lines.push_back(line);
    ASSERT_EQ(lines.size(), 16u) << r.out;
    EXPECT_EQ(lines[0], "Quorvel 1.0 - web server log analyser");
    EXPECT_EQ(lines[1], "Generating page: (no limit) (view: overview)");
    EXPECT_EQ(lines[15], "Generating page: (no limit) (view: top pages and directories)");

    // Twelve fields at their roots, views 0-14: twelve tables, the date graph,
    // the calendar and the overview.
    std::set<std::string> expected;
    for (long view = 0; view <= 14; view++) expected.insert(TopPage(view));
    EXPECT_EQ(PageFiles(root), expected);
    EXPECT_EQ(FolderNames(root), (std::set<std::string>{".quorvel-report", "1", "index.html", "picts"}));
    for (const std::string& page : expected) {
        std::string text = ReadFile(root + "/" + page);
        EXPECT_TRUE(StartsWith(text, "<html>")) << page << ": " << text.substr(0, 100);
    }
    // Each top page offers every view, and takes its pictures from the report's
    // own folder; its pies lie beside it.
    const std::string up = "../../../../../../../../../../../../../";
    std::string first = ReadFile(root + "/" + TopPage(0));
    for (long view = 0; view <= 14; view++) EXPECT_TRUE(Contains(first, "href=" + up + TopPage(view) + ">")) << view;
    EXPECT_GT(Occurrences(first, " src=\"" + up + "picts/"), 0u);
    size_t pies = 0;
    for (const char* pie : {"hpc.gif", "bpc.gif"}) {
        if (!Contains(first, std::string(" src=\"") + pie + "\"")) continue;
        pies++;
        EXPECT_TRUE(fs::is_regular_file(fs::path(root + "/" + TopPage(0)).parent_path() / pie)) << pie;
    }
    EXPECT_EQ(Occurrences(first, " src=\""), Occurrences(first, " src=\"" + up + "picts/") + pies);

    std::string top = ReadFile(root + "/index.html");
    EXPECT_TRUE(Contains(top, "<meta http-equiv=\"Refresh\" content=\"0; URL=" + TopPage(0) + "\">\n")) << top;
    EXPECT_TRUE(Contains(top, "This is an offline Quorvel statistics report for configuration <b>t</b>.\n")) << top;
    EXPECT_TRUE(Contains(top, "<a href=\"" + TopPage(0) + "\">View the statistics</a>")) << top;
}

TEST(StaticReportE2E, EveryLinkLeadsToAFileOfTheReport) {
    for (const char* depth : {"0", "1"}) {
        SCOPED_TRACE(depth);
        std::string root = Site().folder / (std::string("links") + depth);
        RunResult r = Report(Site(), root, {"-ghcd", depth});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(StrayLinks(root), std::vector<std::string>{});
        EXPECT_TRUE(FilesHolding(root, "quorvel?").empty());
        // A report has no page of fuller instructions to lead to.
        EXPECT_EQ(FilesHolding(root, "More...</a>"), std::vector<std::string>{});
        // One click deeper reaches pages below the top ones.
        size_t pages = PageFiles(root).size();
        EXPECT_EQ(pages > 15, std::string(depth) == "1") << pages;
    }

    // One click below the calendar, every week with data is a page of its own.
    std::string root = Site().folder / "links1";
    const std::string calendar = root + "/" + TopPage(13);
    std::string text = ReadFile(calendar);
    const std::regex week("<a href=([^>]+)><font size=-1>week</font></a>");
    std::set<std::string> weeks;
    for (std::sregex_iterator it(text.begin(), text.end(), week), end; it != end; ++it) {
        EXPECT_TRUE(fs::is_regular_file(fs::path(calendar).parent_path() / (*it)[1].str())) << (*it)[1];
        weeks.insert((*it)[1].str());
    }
    // The weeks of 10 and 20 March and of 5 and 25 April.
    EXPECT_EQ(weeks.size(), 4u) << text;
}

// The date/time and referrer tables narrow their pages (to 2024 and to the one
// referring site). A file carries no options, so an option link to the page
// it shows, such as "flatten", is left out there too, and queues no page.
TEST(StaticReportE2E, ANarrowedTablePageHasNoOptionLinkToItself) {
    std::string root = Site().folder / "narrowed";
    RunResult r = Report(Site(), root, {"-ghcd", "1"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    for (long view : {0, 1, 3}) {
        std::string text = ReadFile(root + "/" + TopPage(view));
        ASSERT_TRUE(Contains(text, "<table border=1 cellspacing=0>")) << view << text;
        EXPECT_FALSE(Contains(text, ">flatten</a>")) << view << text;
    }
}

TEST(StaticReportE2E, VerboseRunsNameEachPageItsDepthHitsAndFile) {
    std::string root = Site().folder / "verbose";
    RunResult r = Report(Site(), root, {"-v", "2"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::string overview = "Generating page: (no limit) (view: overview)\n  Click depth: 0\n  Hits: 7\n"
                           "  Writing HTML to file " +
                           fs::canonical(root).string() + "/" + TopPage(14) + "\n";
    EXPECT_TRUE(Contains(r.out, overview)) << r.out;
    EXPECT_EQ(Occurrences(r.out, "  Click depth: 0\n"), 15u);
}

TEST(StaticReportE2E, OwnsItsFolderAndWritesNothingElsewhere) {
    const StatsSite& site = Site();
    std::string root = site.folder / "own";
    ASSERT_EQ(Report(site, root).status, 0);
    // Run again over its own report: every page is written anew.
    std::string page = root + "/" + TopPage(14);
    std::string before = ReadFile(page);
    WriteFile(page, "stale");
    RunResult again = Report(site, root);
    EXPECT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_EQ(ReadFile(page), before);

    // A folder holding a file of its own is refused before anything is written.
    std::string used = site.folder / "used";
    fs::create_directory(used);
    WriteFile(used + "/notes.html", "<p>mine</p>");
    RunResult refused = Report(site, used);
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(Contains(refused.out + refused.err, used)) << refused.out << refused.err;
    EXPECT_EQ(FolderNames(used), std::set<std::string>{"notes.html"});
    EXPECT_EQ(ReadFile(used + "/notes.html"), "<p>mine</p>");

    // A link inside the report leads nowhere.
    std::string outside = site.folder / "outside";
    fs::create_directory(outside);
    fs::remove_all(root + "/1");
    fs::create_directory_symlink(outside, root + "/1");
    RunResult linked = Report(site, root);
    EXPECT_EQ(linked.status, 1);
    EXPECT_TRUE(Contains(linked.out + linked.err, fs::canonical(root).string() + "/1 ")) << linked.out << linked.err;
    EXPECT_TRUE(FolderNames(outside).empty());

    std::string missing = site.folder / "no/such";
    RunResult noParent = Report(site, missing);
    EXPECT_EQ(noParent.status, 1);
    EXPECT_TRUE(Contains(noParent.out + noParent.err, "Unable to create directory " + missing))
        << noParent.out << noParent.err;
    EXPECT_FALSE(fs::exists(site.folder / "no"));
}

TEST(StaticReportE2E, DefaultFolderIsNamedForTheConfigurationOnly) {
    StatsSite site(TwoHostsLog());
    RunResult r = site.folder.Run({"-rfcf", "t", "-cn", "../x<y&z", "-cm", "ghf"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::string root = site.folder / "QuorvelInfo/Offline/x<y&z";
    EXPECT_EQ(PageFiles(root).size(), 15u);
    EXPECT_TRUE(Contains(ReadFile(root + "/index.html"), "configuration <b>../x&lt;y&amp;z</b>."));
}

TEST(StaticReportE2E, WebRequestsWithoutTheProofWriteNothing) {
    StatsSite site(TwoHostsLog());
    std::string report = site.folder / "webreport";
    std::string query = "rfcf+t+cm+ghf";
    struct Case {
        const char* name;
        std::map<std::string, std::string> env;
        std::string input;
    } cases[] = {
        {"GET", {{"HTTP_USER_AGENT", "x"}, {"REQUEST_METHOD", "GET"}}, ""},
        {"loopback GET", {{"HTTP_USER_AGENT", "x"}, {"REQUEST_METHOD", "GET"}, {"REMOTE_ADDR", "127.0.0.1"}}, ""},
        {"POST", {{"HTTP_USER_AGENT", "x"}, {"REQUEST_METHOD", "POST"}, {"CONTENT_LENGTH", "7"}}, "cm=ghf&"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<std::string, std::string> env = c.env;
        env["QUERY_STRING"] = query;
        RunResult r = site.folder.Run({query}, env, c.input);
        EXPECT_EQ(r.status, 0) << r.err;
        // None of them gave a password: each is asked for it.
        EXPECT_TRUE(Contains(r.out, "<input type=password name=password>")) << r.out;
        EXPECT_FALSE(fs::exists(site.folder / "QuorvelInfo/Offline"));
    }
    // The folder is never the request's to choose.
    RunResult named = RunWeb(site.folder, query + "+ghtd+" + report);
    EXPECT_FALSE(fs::exists(report)) << named.out;
}
