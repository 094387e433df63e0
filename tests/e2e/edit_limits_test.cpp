// The field-limit editor as a browser gets it from CGI runs of the program:
// the tree, applying a limit, refused numbers and the statistics password.
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "e2e/stats_site.h"
#include "e2e/web_request.h"
#include "foundation/text_helpers.h"

namespace {

// Five requests one second apart. /beta.html comes twice so that its row can be told by a count of
// 2, and the last page has a tag in its name to show how the editor prints markup. The second is a
// single digit put after a written 0, so the list can hold at most ten pages before the times
// become malformed.
std::string PagesLog() {
    std::string log;
    const char* pages[] = {"/alpha.html", "/beta.html", "/beta.html", "/gamma.html", "/<b>x.html"};
    int second = 0;
    for (const char* page : pages)
        log += "10.0.0.1 - - [10/Dec/2026:10:00:0" + std::to_string(second++) + " +0000] \"GET " + page +
               " HTTP/1.0\" 200 100 \"-\" \"qtest/1\"\n";
    return log;
}

// Built on the first call and kept until the process ends, so the tests that call it share one
// folder and whatever earlier runs left in it.
const StatsSite& Site() {
    static StatsSite site(PagesLog());
    return site;
}

const std::string kEdit = "rfcf+t+cm+vs+asv+1+el+page";

// A refused request still ends with status 0, as the browser has to get a page. The closing tag
// shows that the page was not cut short, and the missing singlelimit_ that no editor rows came
// with the error.
void ExpectCompleteErrorPage(const RunResult& r, const std::string& text) {
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(Contains(r.out, "</html>")) << r.out;
    EXPECT_FALSE(Contains(r.out, "singlelimit_"));
    EXPECT_TRUE(Contains(r.out, text)) << r.out;
}

TEST(EditLimitsE2E, ShowsTreeAndAppliesCheckedItem) {
    RunResult r = Site().Web(kEdit);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Contains(r.out, "Edit limits for the page field")) << r.out;
    // The top row: no control, always open.
    size_t top = r.out.find("(no limit)");
    ASSERT_NE(top, std::string::npos) << r.out;
    // Cuts from the last row start before the label up to the label itself. The text fieldlimit is
    // part of both expandfieldlimit and collapsefieldlimit, so one search rules out either arrow.
    std::string topRow = r.out.substr(r.out.rfind("<tr>", top), top - r.out.rfind("<tr>", top));
    EXPECT_FALSE(Contains(topRow, "fieldlimit"));
    // /beta.html has the most hits yet stands second, so the rows do not go by traffic.
    ExpectInOrder(r.out, {"(no limit)", "/alpha.html", "/beta.html", "/gamma.html"});
    EXPECT_FALSE(Contains(r.out, "<b>x"));
    EXPECT_TRUE(Contains(r.out, "x.html")) << r.out;

    std::smatch m;
    // Group 1 is the item's number, which the request below sends back. The count of 2 comes from
    // the two /beta.html lines of the log.
    std::regex beta("name=singlelimit_(\\d+) value=\\d+>\n</td>\n<td>(&nbsp;&nbsp;&nbsp;&nbsp;\n)+<img[^>]*> "
                    "/beta.html\n</td><td>&nbsp;&nbsp;<font size=-1 color=#a0a0a0>\\(2 ");
    ASSERT_TRUE(std::regex_search(r.out, m, beta)) << r.out;
    std::string number = m[1];
    // This search overwrites m, so the item's number had to be copied out first.
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex("name=rfcf value=\"([^\"]+)\""))) << r.out;
    std::string file = m[1];

    // The checkbox carries its number in both name and value: item 3 would be sent as
    // singlelimit_3=3.
    std::string body = "rfcf=" + file + "&singlelimit_" + number + "=" + number + "&applylimit=Apply";
    RunResult applied = Cgi(Site().folder, "POST", "", "127.0.0.1", body);
    EXPECT_EQ(applied.status, 0);
    size_t bar = applied.out.find("This page shows hits");
    ASSERT_NE(bar, std::string::npos) << applied.out;
    // The search stops at the end of the bar's cell, because /beta.html elsewhere on the page
    // would prove nothing about the limit.
    EXPECT_TRUE(Contains(applied.out.substr(bar, applied.out.find("</td>", bar) - bar), " on /beta.html"))
        << applied.out;
}

TEST(EditLimitsE2E, OutOfRangeNumbersAndUnknownFields) {
    RunResult r = Site().Web(kEdit);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex("name=rfcf value=\"([^\"]+)\""))) << r.out;
    std::string file = m[1];
    // The .x and .y pair is what a browser sends for a click on an image button. An unknown row
    // number here is passed over and the editor comes back with no row opened, while an unknown
    // number for a limit, further down, gives an error page.
    RunResult ignored = Cgi(Site().folder, "POST", "", "127.0.0.1",
                            "rfcf=" + file + "&expandfieldlimit99999999.x=1&expandfieldlimit99999999.y=1");
    EXPECT_EQ(ignored.status, 0);
    EXPECT_TRUE(Contains(ignored.out, "Edit limits for the page field")) << ignored.out;
    EXPECT_FALSE(Contains(ignored.out, "collapsefieldlimit"));

    ExpectCompleteErrorPage(
        Cgi(Site().folder, "POST", "", "127.0.0.1", "rfcf=" + file + "&singlelimit_99999999=99999999"),
        "Bad limit for the page field");
    ExpectCompleteErrorPage(Site().Web("rfcf+t+cm+vs+asv+1+el+nosuch"), "no database field named nosuch");
}

TEST(EditLimitsE2E, StatisticsPasswordComesFirst) {
    // A site of its own, since the password line would otherwise apply to the tests that share
    // Site().
    StatsSite site(PagesLog(), "\nconfig_view_statistics_password Vpw");
    RunResult r = Cgi(site.folder, "GET", "rfcf+t+el+page", "192.0.2.7");
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(Contains(r.out, "alpha.html")) << r.out;
    EXPECT_FALSE(Contains(r.out, "singlelimit_"));
    EXPECT_TRUE(Contains(r.out, "This configuration requires a password")) << r.out;
}

}  // namespace

namespace {

// /d/one.html and /d/two.html below /d/, and /top.html.
const StatsSite& TreeSite() {
    // /d/two.html is logged before /d/one.html, so finding them the other way round later shows
    // sorting by text and not log order.
    static StatsSite site(
        "10.0.0.1 - - [10/Dec/2026:10:00:00 +0000] \"GET /d/two.html HTTP/1.0\" 200 100 \"-\" \"qtest/1\"\n"
        "10.0.0.1 - - [10/Dec/2026:10:00:01 +0000] \"GET /d/one.html HTTP/1.0\" 200 100 \"-\" \"qtest/1\"\n"
        "10.0.0.1 - - [10/Dec/2026:10:00:02 +0000] \"GET /top.html HTTP/1.0\" 200 100 \"-\" \"qtest/1\"\n");
    return site;
}

TEST(EditLimitsE2E, OpeningAndClosingARow) {
    RunResult r = TreeSite().Web(kEdit);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex("name=expandfieldlimit(\\d+) border=0 width=14 height=12 "
                                                       "src=\"[^\"]*right14.gif\">\n /d/\n"))) << r.out;
    std::string number = m[1];
    // A closed row's subitems are left out of the page altogether, not just hidden.
    EXPECT_FALSE(Contains(r.out, "one.html"));
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex("name=rfcf value=\"([^\"]+)\"")));
    RunResult open = Cgi(TreeSite().folder, "POST", "", "127.0.0.1",
                         "rfcf=" + std::string(m[1]) + "&expandfieldlimit" + number + ".x=3");
    EXPECT_TRUE(Contains(open.out, "name=collapsefieldlimit" + number)) << open.out;
    EXPECT_TRUE(Contains(open.out, "down14.gif"));
    // The subitems one level deeper, sorted by text.
    ExpectInOrder(open.out, {"/d/\n", "&nbsp;&nbsp;&nbsp;&nbsp;\n&nbsp;&nbsp;&nbsp;&nbsp;\n<img", "/d/one.html",
                             "/d/two.html"});
    ASSERT_TRUE(std::regex_search(open.out, m, std::regex("name=rfcf value=\"([^\"]+)\"")));
    // Which rows are open is kept between runs in the file the page names: the opened row's number
    // is found there. The closing request therefore takes the file name from the opened page, not
    // from the first one.
    EXPECT_TRUE(Contains(ReadFile(TreeSite().folder / std::string(m[1])), number + ",;")) << m[1];
    RunResult closed = Cgi(TreeSite().folder, "POST", "", "127.0.0.1",
                           "rfcf=" + std::string(m[1]) + "&collapsefieldlimit" + number + ".x=3");
    EXPECT_TRUE(Contains(closed.out, "name=expandfieldlimit" + number)) << closed.out;
    EXPECT_FALSE(Contains(closed.out, "one.html"));
}

}  // namespace
