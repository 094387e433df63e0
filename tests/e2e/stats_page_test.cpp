// Statistics pages as a browser gets them from a CGI run of the real program:
// the page's parts, its table, views, links, escaping and the limits on what a
// request may ask for.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/database_runs.h"
#include "e2e/stats_site.h"
#include "e2e/web_request.h"
#include "foundation/text_helpers.h"

namespace {

// One combined-format line: status 200, the referrer unless given.
std::string LogLine(const std::string& page, int second, const std::string& size = "100",
                    const std::string& referrer = "http://www.example.com/start.html") {
    // The counter spreads lines over three days and seven hosts. A count of 65 gives day 12 (65 %
    // 3 = 2), time 10:01:05 and a host number ending in 3 (65 % 7 + 1). Minutes wrap after 3600,
    // so larger counts reuse clock times.
    char time[64];
    snprintf(time, sizeof time, "[1%d/Dec/2026:10:%02d:%02d +0000]", second % 3, second / 60 % 60, second % 60);
    return "10.0.0." + std::to_string(second % 7 + 1) + " - - " + time + " \"GET " + page + " HTTP/1.0\" 200 " +
           size + " \"" + referrer + "\" \"qtest/1\"\n";
}

// Queries built on this prefix go on with a leading plus sign, because plus separates the words of
// a query. It reads the configuration t, so a site must have one of that name.
const std::string kP = "rfcf+t+cm+vs";

// /a.html 4 hits, /b.html 3, /c.html 2 and a script page 1.
std::string BaseLog() {
    // The counter runs on through the loops, so the ten lines carry seconds 0 to 9. Ten hits in
    // total make the percentages easy to check: four hits are 40.00%.
    std::string log;
    int second = 0;
    for (int i = 0; i < 4; i++) log += LogLine("/a.html", second++);
    for (int i = 0; i < 3; i++) log += LogLine("/b.html", second++);
    for (int i = 0; i < 2; i++) log += LogLine("/c.html", second++);
    log += LogLine("/<script>alert(1)</script>&", second++, "100", "javascript:alert(1)");
    return log;
}

// The site is built on the first call and then shared, so temporary files of earlier requests stay
// in its folder. A test that counts files or needs another log builds a StatsSite of its own.
const StatsSite& Base() {
    static StatsSite site(BaseLog());
    return site;
}

// The table row (from "<tr>" to "</tr>") whose text holds the label as a link text.
std::string RowOf(const std::string& page, const std::string& labelText) {
    // The closing angle bracket and the end tag pin the whole label, so a longer path that merely
    // ends in it does not match. The label must be given as the page writes it, with its escapes.
    size_t at = page.find(">" + labelText + "</a>");
    if (at == std::string::npos) return "";
    // The search goes backwards from the label to the start of its row, then forwards to the row's
    // end. The closing tag itself is left out of the result.
    size_t start = page.rfind("<tr>", at);
    size_t end = page.find("</tr>", at);
    return page.substr(start, end - start);
}

// The exact opening tag tells the statistics table from the layout tables, which a page without
// statistics may also have.
bool HasTable(const std::string& page) { return Contains(page, "<table border=1 cellspacing=0>\n"); }

std::string TotalRow(const std::string& page) {
    // The text starts at the first "Total" on the page and stops before the end of that row, so
    // two pages can be compared by their totals alone.
    size_t at = page.find("Total");
    if (at == std::string::npos) return "";
    return page.substr(at, page.find("</tr>", at) - at);
}

TEST(StatsPageE2E, DefaultTablePageHasEveryPartInOrder) {
    RunResult r = Base().Web(kP + "+asv+1");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(StartsWith(r.out, std::string(CgiHeader()) + "<html>\n<head>\n<title>")) << r.out.substr(0, 200);
    // The parts are the limit bar, the view menu with its chosen entry, the table, the limits
    // panel, the flatten toolbar and the link to the administration page.
    ExpectInOrder(r.out, {"<tr><td align=center bgcolor=#e0e0e0>This page shows hits \n for all the log data</td></tr>",
                          "<option selected > top pages and directories", "<table border=1 cellspacing=0>\n",
                          "Field Limits", "flatten", "quorvel?admin", "</html>"});
}

TEST(StatsPageE2E, TableRowsCountsAndTotal) {
    RunResult r = Base().Web(kP + "+asv+1");
    ASSERT_EQ(r.status, 0);
    // Rows come with the most hits first: 4, 3, 2 and 1, then the total.
    ExpectInOrder(r.out, {">/a.html</a>", ">/b.html</a>", ">/c.html</a>", "script_&amp;</a>", "Total"});
    std::string a = RowOf(r.out, "/a.html");
    // The angle bracket before the digit makes it the whole cell text, so 14 or a digit inside a
    // link would not pass.
    EXPECT_TRUE(Contains(a, ">4</td>")) << a;
    EXPECT_TRUE(Contains(a, ">40.00%</td>")) << a;
    EXPECT_TRUE(Contains(RowOf(r.out, "/b.html"), ">3</td>"));
    EXPECT_TRUE(Contains(RowOf(r.out, "/c.html"), ">2</td>"));
    std::string total = TotalRow(r.out);
    EXPECT_TRUE(Contains(total, "<b>10</b>")) << total;
    EXPECT_TRUE(Contains(total, "<b>100.00%</b>")) << total;
    EXPECT_FALSE(Contains(r.out, "other items"));
    // Four rows and no remainder: only fewer rows are offered.
    EXPECT_TRUE(Contains(r.out, "mhtr+2\">show fewer rows</a>")) << r.out;
    EXPECT_FALSE(Contains(r.out, ">show more rows</a>"));
    EXPECT_FALSE(Contains(r.out, ">show all rows</a>"));
}

TEST(StatsPageE2E, ViewsByNumberAndLabel) {
    RunResult r = Base().Web(kP + "+asv+3");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(Contains(r.out, "<option selected > top domains, subdomains, and hosts")) << r.out;

    // This query stands alone, without the common prefix, and opens the calendar, which has
    // neither the limit bar nor the limits panel.
    r = Base().Web("view+t");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(Contains(r.out, "<option selected > calendar")) << r.out;
    EXPECT_FALSE(Contains(r.out, "This page shows hits"));
    EXPECT_FALSE(Contains(r.out, "Field Limits"));

    // One number lies above the range, one below it, and one value is no number. In each case the
    // program still exits with 0 and puts the error on a page that has no chosen view.
    for (const char* view : {"99", "0", "abc"}) {
        r = Base().Web(kP + "+asv+" + view);
        EXPECT_EQ(r.status, 0) << view;
        EXPECT_FALSE(Contains(r.out, "<option selected")) << view;
        EXPECT_FALSE(HasTable(r.out)) << view;
        EXPECT_TRUE(Contains(r.out, "Error: unknown view; no instructions available")) << view << r.out;
    }
}

TEST(StatsPageE2E, RowLinkReentersThroughPrivateTemporaryConfiguration) {
    RunResult r = Base().Web(kP + "+asv+1");
    std::string row = RowOf(r.out, "/a.html");
    std::smatch m;
    // The groups are the whole query, the configuration file between encoded quotes, the list of
    // field limits and the view number. The link must match in full for the query to be sent again
    // as it stands.
    ASSERT_TRUE(std::regex_search(row, m, std::regex("href=\"quorvel\\?(rfcf\\+%22([^\"%]+)%22\\+spbn\\+([^+\"]+)\\+(\\d+))\"")))
        << row;
    std::string query = m[1], file = m[2], view = m[4];
    EXPECT_EQ(view, "2");
    // Named from the program's folder.
    EXPECT_TRUE(StartsWith(file, "QuorvelInfo/TempConfigs/")) << file;
    // The link names the file relative to the program's folder, so the folder is put in front
    // before the test opens it.
    file = Base().folder / file;
    // The mask keeps the nine permission bits. 0600 lets the owner read and write and gives group
    // and others nothing.
    EXPECT_EQ(FileMode(file) & 0777, 0600u);
    std::string saved = ReadFile(file);
    EXPECT_FALSE(saved.empty());
    EXPECT_FALSE(Contains(saved, "Zpw"));
    // The saved configuration must not carry the content of the password file, since a page link
    // leads to it.
    EXPECT_FALSE(Contains(saved, ReadFile(Base().folder / "QuorvelInfo/QuorvelPassword")));

    // Following the link shows that the saved file and the limits in the query work together: the
    // page is now limited to /a.html and shows the second view.
    RunResult next = Base().Web(query);
    EXPECT_EQ(next.status, 0);
    EXPECT_TRUE(Contains(next.out, "<option selected > top years, months, and days")) << next.out;
    size_t bar = next.out.find("This page shows hits");
    ASSERT_NE(bar, std::string::npos);
    // The text is cut to the bar's own cell, so a mention of /a.html elsewhere on the page cannot
    // satisfy the check.
    EXPECT_TRUE(Contains(next.out.substr(bar, next.out.find("</td>", bar) - bar), " on /a.html")) << next.out;
}

// A view writes the one temporary configuration that its links and form name.
TEST(StatsPageE2E, AViewWritesOneTemporaryConfiguration) {
    // A fresh site is needed here, because the shared one collects a temporary configuration from
    // other tests' requests and the count would not be one.
    StatsSite site(BaseLog());
    RunResult r = site.Web(kP + "+asv+1");
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> files;
    // The files lie in subfolders, so the walk is recursive and the folders themselves are not
    // counted.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(site.folder / "QuorvelInfo/TempConfigs"))
        if (entry.is_regular_file()) files.push_back(entry.path().string());
    ASSERT_EQ(files.size(), 1u);
    std::smatch m;
    std::string row = RowOf(r.out, "/a.html");
    ASSERT_TRUE(std::regex_search(row, m, std::regex("rfcf\\+%22([^\"%]+)%22"))) << row;
    EXPECT_EQ(site.folder / m[1].str(), files[0]);
    // The form holds the path without the encoded quotes that the link has, so it needs a pattern
    // of its own. Both must lead to the one file found on disk.
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex("<input type=hidden name=rfcf value=\"([^\"]+)\">"))) << r.out;
    EXPECT_EQ(site.folder / m[1].str(), files[0]);
}

// A configuration written by hand without a name line goes by its file's
// name: its links and view menu re-enter through a temporary file of that name.
TEST(StatsPageE2E, ConfigurationWithoutNameLineKeepsWorkingLinks) {
    StatsSite site(BaseLog());
    std::string config = ReadFile(site.folder / "QuorvelInfo/Configs/t");
    size_t line = config.find("\nconfig_name t\n");
    ASSERT_NE(line, std::string::npos);
    // The text found is 15 characters long, with a newline at both ends. Erasing 14 leaves the
    // last newline, so the lines before and after stay separate.
    config.erase(line, 14);
    // The copy is saved as nn while the original t remains, so a page that shows nn can have taken
    // it only from the file's name.
    ASSERT_TRUE(WriteFile(site.folder / "QuorvelInfo/Configs/nn", config));

    RunResult r = site.Web("rfcf+nn+cm+vs+asv+1");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(HasTable(r.out)) << r.out;
    // The file's name serves as the configuration's name.
    EXPECT_TRUE(Contains(r.out, "Configuration: <b>nn</b>")) << r.out;
    std::smatch m;
    std::string row = RowOf(r.out, "/a.html");
    ASSERT_TRUE(std::regex_search(row, m, std::regex("href=\"quorvel\\?(rfcf\\+%22([^\"%]+)%22[^\"]*)\""))) << row;
    EXPECT_TRUE(StartsWith(m[2].str(), "QuorvelInfo/TempConfigs/")) << m[2];
    EXPECT_TRUE(EndsWith(m[2].str(), "/nn")) << m[2];
    // The query is used before the next search overwrites the match results.
    RunResult next = site.Web(m[1]);
    EXPECT_EQ(next.status, 0);
    EXPECT_TRUE(Contains(next.out, "<option selected > top years, months, and days")) << next.out;
    // A page that asks for a password would mean that the temporary configuration was not
    // accepted.
    EXPECT_FALSE(Contains(next.out, "password")) << next.out;

    ASSERT_TRUE(std::regex_search(r.out, m, std::regex("<input type=hidden name=rfcf value=\"([^\"]+)\">"))) << r.out;
    // The form sends the view by its label, not its number, with commas as %2C and spaces as plus
    // signs, and names the same temporary configuration as the links.
    RunResult posted = Cgi(site.folder, "POST", "", "127.0.0.1",
                           "asv=top+domains%2C+subdomains%2C+and+hosts&changeview=Change+View&rfcf=" + m[1].str());
    EXPECT_EQ(posted.status, 0);
    EXPECT_TRUE(Contains(posted.out, "<option selected > top domains, subdomains, and hosts")) << posted.out;
    EXPECT_FALSE(Contains(posted.out, "password")) << posted.out;
}

TEST(StatsPageE2E, LogTextIsShownOnlyAsText) {
    RunResult r = Base().Web(kP + "+asv+1");
    // The log reader keeps no markup brackets in items; what items keep is escaped.
    EXPECT_TRUE(Contains(r.out, ">/_script_alert(1)_/script_&amp;</a>")) << r.out;
    EXPECT_FALSE(Contains(r.out, "<script"));

    // View 4 lists the referrers. The script address must appear as text but not as a link target,
    // quoted or unquoted, while the ordinary web address still gets its link.
    r = Base().Web(kP + "+asv+4");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(Contains(r.out, "javascript:alert(1)")) << r.out;
    EXPECT_FALSE(Contains(r.out, "href=\"javascript:"));
    EXPECT_FALSE(Contains(r.out, "href=javascript:"));
    EXPECT_TRUE(Contains(r.out, "<a href=\"http://www.example.com/start.html\" target=\"quorvel_go\">")) << r.out;

    r = Base().Web(kP + "+asv+1", {{"REMOTE_HOST", "h\"><b>x"}});
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(Contains(r.out, "<b>x"));
    // The visitor's host name becomes part of a path. The quote and the three angle brackets each
    // turn into an underscore, which gives h___b_x.
    EXPECT_TRUE(Contains(r.out, "/h___b_x/")) << r.out;
}

TEST(StatsPageE2E, SiteNameIsEscapedInTitle) {
    // The extra text begins with a newline because it is appended to the configuration as a line
    // of its own.
    StatsSite site(BaseLog(), "\nsite_name \"<i>S\"");
    RunResult r = site.Web(kP + "+asv+1");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(Contains(r.out, "<title>&lt;i&gt;S: ")) << r.out.substr(0, 300);
}

// Each refused request answers a whole error page and shows no table.
void ExpectErrorPage(const RunResult& r, const std::string& text) {
    // A refusal is a normal answer to the browser: it shows in the page's text, not in the exit
    // status.
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(Contains(r.out, "</html>")) << r.out;
    EXPECT_FALSE(HasTable(r.out));
    EXPECT_TRUE(Contains(r.out, text)) << r.out;
}

TEST(StatsPageE2E, RequestLimitsAreRefusedWithAPage) {
    // The list holds one limit for each of the twelve fields, separated by commas, and the view
    // number follows after a plus sign. Here the page field gets a number far beyond the items of
    // the log.
    ExpectErrorPage(Base().Web(kP + "+asv+1+spbn+999999,1,1,1,1,1,1,1,1,1,1,1+1"), "Bad limit for the page field");
    // The loop builds 1001 alternatives for the one field, joined by semicolons. The number 2
    // repeats, so it is their count that is tested.
    std::string many = "2";
    for (int i = 0; i < 1000; i++) many += ";2";
    ExpectErrorPage(Base().Web(kP + "+asv+1+spbn+" + many + ",1,1,1,1,1,1,1,1,1,1,1+1"),
                    "Bad limit for the page field");
    ExpectErrorPage(Base().Web(kP + "+spbn+allroots+99"), "There is no view number 99");
    // View 0 still answers a complete page without a table, but no message text is expected of it.
    RunResult zero = Base().Web(kP + "+spbn+allroots+0");
    EXPECT_EQ(zero.status, 0);
    EXPECT_TRUE(Contains(zero.out, "</html>"));
    EXPECT_FALSE(HasTable(zero.out));
}

TEST(StatsPageE2E, GetNeverWritesABookmark) {
    RunResult r = Base().Web(kP + "+asv+1+gb+t");
    EXPECT_EQ(r.status, 0);
    // The shared site's bookmark folder must be empty, so no test that uses this site may store a
    // bookmark in it.
    EXPECT_TRUE(FolderNames(Base().folder / "QuorvelInfo/Bookmarks").empty());
    ExpectErrorPage(r, "The password entered was incorrect");

    // Without the administrative proof the toolbar's bookmark is plain text.
    r = Base().Web(kP + "+asv+1");
    // The word stays on the page, but it must not be the text of a link.
    EXPECT_TRUE(Contains(r.out, "bookmark"));
    EXPECT_FALSE(Contains(r.out, ">bookmark</a>"));
}

TEST(StatsPageE2E, RemainderRowsAndToolbarRowCounts) {
    // Page n gets n hits, so the 22 pages have distinct counts and a fixed order. Twenty rows fit,
    // from p22 down to p3, and p2 and p1 go into the remainder.
    std::string log;
    int second = 0;
    for (int page = 1; page <= 22; page++)
        for (int hit = 0; hit < page; hit++) log += LogLine("/p" + std::to_string(page) + ".html", second++);
    StatsSite site(log);
    RunResult r = site.Web(kP + "+asv+1");
    ASSERT_EQ(r.status, 0);
    // Each data row has one cell that opens with this text and a newline, so counting it counts
    // the rows.
    EXPECT_EQ(Occurrences(r.out, "<td bgcolor=#f0f0f0>\n"), 20u) << r.out;
    ExpectInOrder(r.out, {">/p3.html</a>", "2 other items", "Total"});
    EXPECT_FALSE(Contains(r.out, ">/p2.html</a>"));
    // The toolbar offers twice the 20 rows, half of them, and the full 22.
    for (const char* rows : {"mhtr+40", "mhtr+10", "mhtr+22"}) EXPECT_TRUE(Contains(r.out, rows)) << rows;

    // No page of the base log reaches 100 hits, the highest being 4, so the table has no row of
    // its own and its four items fall into the remainder. The links then offer 1 and 4 rows, not
    // the 0 that halving or doubling nothing would give.
    r = Base().Web(kP + "+asv+1+hc+100");
    EXPECT_TRUE(Contains(r.out, "4 other items")) << r.out;
    // The closing quote keeps a larger number that starts with 1, such as 10, from matching.
    EXPECT_TRUE(Contains(r.out, "mhtr+1\""));
    EXPECT_TRUE(Contains(r.out, "mhtr+4\""));
    EXPECT_FALSE(Contains(r.out, "mhtr+0"));

    // A length limit of one shortens the labels, which then show as dots but remain links.
    r = Base().Web(kP + "+asv+1+mtil+1");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(Contains(r.out, ">...</a>")) << r.out;
}

// However many rows a request asks for, a table shows at most 10,000 and
// sums the rest in its remainder row.
TEST(StatsPageE2E, ARequestGetsAtMostTenThousandRows) {
    std::string log;
    // Each page gets one hit, so 10050 items less the 10000 rows leave 50 for the remainder,
    // although the request asks for 300000.
    for (int page = 0; page < 10050; page++) log += LogLine("/p" + std::to_string(page) + ".html", page);
    StatsSite site(log);
    RunResult r = site.Web(kP + "+asv+1+mhtr+300000");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Occurrences(r.out, "<td bgcolor=#f0f0f0>\n"), 10000u);
    // On failure the last 3000 characters are printed, since the remainder row comes near the end
    // of a very long page.
    EXPECT_TRUE(Contains(r.out, "50 other items")) << r.out.substr(r.out.size() - 3000);
}

TEST(StatsPageE2E, FlattenedTableKeepsPagesWithoutBytes) {
    // The size "-" stands for a request without a byte count. The page has a hit but adds no
    // bytes, and flattening must neither drop it nor change the total.
    StatsSite site(BaseLog() + LogLine("/z.html", 30, "-"));
    RunResult flat = site.Web(kP + "+asv+1+fph+t");
    RunResult plain = site.Web(kP + "+asv+1");
    ASSERT_EQ(flat.status, 0);
    EXPECT_TRUE(Contains(flat.out, ">/z.html</a>")) << flat.out;
    // Two missing total rows would be equal too, so the row is first shown to exist.
    EXPECT_FALSE(TotalRow(plain.out).empty());
    EXPECT_EQ(TotalRow(flat.out), TotalRow(plain.out));
}

// The page limited to the directory in the page field, under the view.
std::string DirectoryPage(const std::string& directory, const std::string& view = "1") {
    // The directory is placed between the encoded quotes as given: /a/b/ yields
    // singlelimit:page:/a/b/ for the page field.
    return kP + "+asv+" + view + "+spbn+none+1+sp+%22singlelimit:page:" + directory + "%22+page";
}

// The description of a field's limit in the Field Limits panel.
std::string LimitsRow(const std::string& page, const std::string& field) {
    size_t panel = page.find("<b>Field Limits:</b>");
    if (panel == std::string::npos) return "";
    // The search starts at the panel, because the field's name may also stand earlier on the page.
    // An unknown field leaves the position at npos, the next search then fails as well, and the
    // result is empty.
    size_t at = page.find("<b>" + field + ":</b>", panel);
    at = page.find("<font color=#ff0000>", at);
    if (at == std::string::npos) return "";
    at += strlen("<font color=#ff0000>");
    return page.substr(at, page.find("</font></td>", at) - at);
}

// The page from its table on, with its temporary configuration names made steady.
std::string FromTheTable(const std::string& page) {
    size_t at = page.find("<table border=1 cellspacing=0>\n");
    // A page without a table gives an empty text, and two such texts are equal. Tests that compare
    // results therefore also check the parts of the page.
    return at == std::string::npos ? "" : Steady(page.substr(at));
}

// A table narrows its page through directories of a single child, and the
// parts written after it (table toolbar, Field Limits, flatten toolbar, and
// their links) show the page it narrowed to.
TEST(StatsPageE2E, ATableNarrowsThePageThatThePartsAfterItShow) {
    // The directory /a/ has the single child /a/b/, which holds two files. Narrowing from above
    // passes through /a/ and stops at /a/b/, where there is a choice to show.
    std::string chain;
    int second = 0;
    for (int i = 0; i < 3; i++) chain += LogLine("/a/b/c.html", second++);
    for (int i = 0; i < 2; i++) chain += LogLine("/a/b/d.html", second++);
    StatsSite site(chain);
    // Asking for /a/b/ directly gives the page that the two wider requests below must match from
    // the table on.
    RunResult ab = site.Web(DirectoryPage("/a/b/"));
    ASSERT_EQ(ab.status, 0) << ab.err;
    EXPECT_EQ(LimitsRow(ab.out, "page"), " on /a/b/") << ab.out;
    // The directory above, and the top of the pages, each have one child.
    for (const std::string& query : {DirectoryPage("/a/"), kP + "+asv+1"}) {
        RunResult r = site.Web(query);
        ASSERT_EQ(r.status, 0) << r.err;
        ExpectInOrder(r.out, {">/a/b/c.html</a>", ">/a/b/d.html</a>", "Total", "show fewer rows", "Field Limits:",
                              "flatten"});
        EXPECT_EQ(LimitsRow(r.out, "page"), " on /a/b/") << query;
        EXPECT_TRUE(FromTheTable(r.out) == FromTheTable(ab.out)) << query << "\n" << r.out;
    }

    // A level of two children stops the narrowing: /a/ stays.
    StatsSite branching(chain + LogLine("/a/e.html", second++));
    RunResult r = branching.Web(DirectoryPage("/a/"));
    ASSERT_EQ(r.status, 0) << r.err;
    ExpectInOrder(r.out, {">/a/b/</a>", ">/a/e.html</a>", "Total", "Field Limits:"});
    EXPECT_EQ(LimitsRow(r.out, "page"), " on /a/") << r.out;
    // This counter-check shows that the comparison can tell pages apart: with a second child under
    // /a/, the two requests must differ.
    EXPECT_FALSE(FromTheTable(r.out) == FromTheTable(branching.Web(DirectoryPage("/a/b/")).out));
}

// The all-views page writes each view on a copy of its own: a field one view
// narrowed is no limit of the views after it (the browser fields, which share
// no cross-reference group with the page field, would show only the limits
// notice), and the page's Field Limits show the page as asked.
TEST(StatsPageE2E, EachViewOfTheAllViewsPageNarrowsItsOwnCopy) {
    std::string chain;
    int second = 0;
    for (int i = 0; i < 3; i++) chain += LogLine("/a/b/c.html", second++);
    for (int i = 0; i < 2; i++) chain += LogLine("/a/b/d.html", second++);
    StatsSite site(chain, "\ndavv false");
    // The view goes by its label, with spaces written as %20 so that the label stays one word of
    // the query.
    RunResult r = site.Web(kP + "+asv+all%20views%20(computed)");
    ASSERT_EQ(r.status, 0) << r.err;
    // The page view comes first and narrows to /a/b/. The browser view after it must still list
    // its item, which it could not do under a limit left over from the page field.
    ExpectInOrder(r.out, {"<h2>top pages and directories</h2>", ">/a/b/c.html</a>", "<h2>top web browser types</h2>",
                          ">qtest</a>", "<h2>overview</h2>", "Field Limits:"});
    EXPECT_FALSE(Contains(r.out, "The data on this page is not available")) << r.out;
    // The panel must not say " on /a/b/", which is what the table of the first view narrowed to.
    EXPECT_EQ(LimitsRow(r.out, "page"), "(no limit)") << r.out;
    EXPECT_EQ(LimitsRow(r.out, "date/time"), "(no limit)") << r.out;
}

}  // namespace

TEST(StatsPageE2E, SearchTermsViewCountsReferrerWords) {
    // Page, date/time, host and referrer only: without a search terms field the view is offered.
    std::string base = CombinedDefaultConfig();
    // After the loop, end lies just past the thirteenth newline. Cutting at end - 1 keeps thirteen
    // lines without the last newline, since the text appended to the configuration brings its own.
    size_t end = 0;
    for (int line = 0; line < 13; line++) end = base.find('\n', end) + 1;
    std::string log;
    int second = 0;
    for (int i = 0; i < 3; i++)
        log += LogLine("/a.html", second++, "100", "http://www.google.com/?q=noodle+recipes&x=1");
    for (int i = 0; i < 4; i++) log += LogLine("/a.html", second++, "100", "http://www.google.com/?q=noodle%20soup");
    // The referrer field keeps its whole urls (always include leaves), where the words are.
    base = base.substr(0, end - 1);
    size_t referrer = base.find("dfi 4 referrer extended2 1 3 f f");
    ASSERT_NE(referrer, std::string::npos);
    // Both texts are 32 characters long and differ in the last letter alone, so the rest of the
    // configuration keeps its place.
    base.replace(referrer, 32, "dfi 4 referrer extended2 1 3 f t");
    StatsSite site(log, "\ncrg 1,2,3,4 cb t", base);
    RunResult r = site.Web(kP + "+asv+top%20search%20terms%20(computed)");
    ASSERT_EQ(r.status, 0) << r.err;
    // Three searches for noodle recipes and four for noodle soup give 7, 3 and 4, which add up to
    // 14. The plus sign and %20 both part words, and the parameter after the ampersand adds none.
    ExpectInOrder(r.out, {"<tr><td><b>Search Term</b></td><td colspan=2><b>Occurances</b></td></tr>",
                          "<tr><td>noodle</td><td>7</td>", "<tr><td>recipes</td><td>3</td>",
                          "<tr><td>soup</td><td>4</td>", "<b>14 total occurances</b>", "</html>"});
}

namespace {

// The rows of a session table as "host|start|end|duration", in page order.
std::vector<std::string> SessionRows(const std::string& page) {
    // The pattern is compiled once and follows the cells exactly, line breaks included, so a
    // change in the row's markup yields no rows instead of wrong ones. A remainder row with the
    // same cells matches too.
    static const std::regex row(
        "<tr><td bgcolor=#f0f0f0>\n([^<]*)</td>\n<td align=right bgcolor=#f0f0f0>([^<]*)</td>\n"
        "<td align=right bgcolor=#f0f0f0>([^<]*)</td>\n<td bgcolor=#f0f0f0>([^<]*)</td>");
    std::vector<std::string> rows;
    for (std::sregex_iterator it(page.begin(), page.end(), row), end; it != end; ++it)
        rows.push_back((*it)[1].str() + "|" + (*it)[2].str() + "|" + (*it)[3].str() + "|" + (*it)[4].str());
    return rows;
}

// The value cell after a summary label of the session view.
std::string SummaryValue(const std::string& page, const std::string& label) {
    size_t at = page.find("<b>" + label + "</b></td>\n<td bgcolor=#f0f0f0>");
    if (at == std::string::npos) return "";
    // Twenty is the length of the cell's opening tag, so the text begins right after it.
    at = page.find("<td bgcolor=#f0f0f0>", at) + 20;
    return page.substr(at, page.find("</td>", at) - at);
}

const std::string kSessionView = kP + "+asv+session%20statistics%20(computed)";

}  // namespace

TEST(StatsPageE2E, SessionViewRebuildsVisitsOnTheLogsClock) {
    StatsSite site(TwoHostsLog());
    // Rows of one host follow each other in time; hosts have no fixed order.
    const std::vector<std::string> expected = {
        "alpha.example.com|10/Mar/2024 10:00:00|10/Mar/2024 10:30:00|00:30:00",
        "alpha.example.com|10/Mar/2024 12:00:00|10/Mar/2024 12:00:00|00:00:00",
        "alpha.example.com|05/Apr/2024 09:00:00|05/Apr/2024 09:00:00|00:00:00",
        "beta.example.net|20/Mar/2024 15:00:00|20/Mar/2024 16:00:00|01:00:00",
        "beta.example.net|25/Apr/2024 08:00:00|25/Apr/2024 08:00:00|00:00:00"};
    // Expected and actual rows are both sorted before they are compared, because the hosts may
    // come in either order.
    std::vector<std::string> sorted = expected;
    std::sort(sorted.begin(), sorted.end());
    // The times must read as in the log whatever the zone of the machine. A conversion to local
    // time would move the Berlin run by an hour or two.
    for (const char* zone : {"UTC", "Europe/Berlin"}) {
        RunResult r = site.Web(kSessionView, {{"TZ", zone}});
        ASSERT_EQ(r.status, 0) << zone << r.err;
        std::vector<std::string> rows = SessionRows(r.out);
        std::sort(rows.begin(), rows.end());
        EXPECT_EQ(rows, sorted) << zone;
        EXPECT_EQ(SummaryValue(r.out, "Total unique hosts:"), "2") << zone;
        EXPECT_EQ(SummaryValue(r.out, "Total sessions:"), "5") << zone;
    }

    RunResult cut = site.Web(kSessionView + "+mhtr+2");
    ASSERT_EQ(cut.status, 0) << cut.err;
    // Two sessions fit the limit, and the row for the other sessions has the same cells, so three
    // rows are counted.
    EXPECT_EQ(SessionRows(cut.out).size(), 3u);
    EXPECT_TRUE(Contains(cut.out, "<tr><td bgcolor=#f0f0f0>\nOther sessions</td>")) << cut.out;
}

TEST(StatsPageE2E, IndividualHitsOldestOrNewestFirstWithTheRestCounted) {
    std::string log;
    // The page number equals the second of its hit, so the order of the numbers shown is the order
    // in time.
    for (int second = 0; second < 50; second++) {
        char when[32];
        snprintf(when, sizeof when, "10/Mar/2024:10:%02d:%02d", second / 60, second % 60);
        log += Line("alpha.example.com", when, "/p" + std::to_string(second) + ".html", 100);
    }
    // The limit of 20 rows comes from the configuration here, not from the query. It leaves 30 of
    // the 50 hits for the remainder row.
    StatsSite site(log, "\nmhtr 20");
    const std::string view = kP + "+asv+all%20hits%20individually%20(computed)";
    struct Order {
        std::string extra;
        int first, last;
    };
    // Oldest first shows pages 0 to 19. Newest first starts at 49 and, after twenty rows, ends at
    // 30.
    for (const Order& order : {Order{"", 0, 19}, Order{"+sb+reverse-chronological", 49, 30}}) {
        RunResult r = site.Web(view + order.extra);
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<int> shown;
        static const std::regex page(">/p([0-9]+)\\.html<br>");
        for (std::sregex_iterator it(r.out.begin(), r.out.end(), page), end; it != end; ++it)
            shown.push_back(std::stoi((*it)[1].str()));
        ASSERT_EQ(shown.size(), 20u) << order.extra;
        EXPECT_EQ(shown.front(), order.first) << order.extra;
        EXPECT_EQ(shown.back(), order.last) << order.extra;
        EXPECT_TRUE(Contains(r.out, "Other hits</td>\n<td bgcolor=efefff align=right>30</td>")) << r.out;
        EXPECT_TRUE(Contains(r.out, "<b>Total</b></td>\n<td bgcolor=c1c1ff align=right><b>50</b></td>")) << r.out;
    }
}

TEST(StatsPageE2E, OddHostNamesAreEscapedInVisitRows) {
    StatsSite site(Line("x&y'z.example.com", "10/Mar/2024:10:00:00", "/a.html", 100));
    // The session view and the view of single hits both print the host name, so the escaping is
    // checked in each: the ampersand becomes &amp; and the apostrophe &#39;.
    for (const std::string& view : {kSessionView, kP + "+asv+all%20hits%20individually%20(computed)"}) {
        RunResult r = site.Web(view);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(Contains(r.out, "x&amp;y&#39;z.example.com")) << view;
        EXPECT_FALSE(Contains(r.out, "x&y'z")) << view;
    }
}
