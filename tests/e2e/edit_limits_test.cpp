// The field-limit editor as a browser gets it from CGI runs of the program:
// the tree, applying a limit, refused numbers and the statistics password.
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "e2e/stats_site.h"
#include "e2e/web_request.h"
#include "foundation/text_helpers.h"

namespace {

std::string PagesLog() {
    std::string log;
    const char* pages[] = {"/alpha.html", "/beta.html", "/beta.html", "/gamma.html", "/<b>x.html"};
    int second = 0;
    for (const char* page : pages)
        log += "10.0.0.1 - - [10/Dec/2026:10:00:0" + std::to_string(second++) + " +0000] \"GET " + page +
               " HTTP/1.0\" 200 100 \"-\" \"qtest/1\"\n";
    return log;
}

const StatsSite& Site() {
    static StatsSite* site = new StatsSite(PagesLog());
    return *site;
}

const std::string kEdit = "rfcf+t+cm+vs+asv+1+el+page";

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
    std::string topRow = r.out.substr(r.out.rfind("<tr>", top), top - r.out.rfind("<tr>", top));
    EXPECT_FALSE(Contains(topRow, "fieldlimit"));
    ExpectInOrder(r.out, {"(no limit)", "/alpha.html", "/beta.html", "/gamma.html"});
    EXPECT_FALSE(Contains(r.out, "<b>x"));
    EXPECT_TRUE(Contains(r.out, "x.html")) << r.out;

    std::smatch m;
    std::regex beta("name=singlelimit_(\\d+) value=\\d+>\n</td>\n<td>(&nbsp;&nbsp;&nbsp;&nbsp;\n)+<img[^>]*> "
                    "/beta.html\n</td><td>&nbsp;&nbsp;<font size=-1 color=#a0a0a0>\\(2 ");
    ASSERT_TRUE(std::regex_search(r.out, m, beta)) << r.out;
    std::string number = m[1];
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex("name=rfcf value=\"([^\"]+)\""))) << r.out;
    std::string file = m[1];

    std::string body = "rfcf=" + file + "&singlelimit_" + number + "=" + number + "&applylimit=Apply";
    RunResult applied = Cgi(Site().folder, "POST", "", "127.0.0.1", body);
    EXPECT_EQ(applied.status, 0);
    size_t bar = applied.out.find("This page shows hits");
    ASSERT_NE(bar, std::string::npos) << applied.out;
    EXPECT_TRUE(Contains(applied.out.substr(bar, applied.out.find("</td>", bar) - bar), " on /beta.html"))
        << applied.out;
}

TEST(EditLimitsE2E, OutOfRangeNumbersAndUnknownFields) {
    RunResult r = Site().Web(kEdit);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex("name=rfcf value=\"([^\"]+)\""))) << r.out;
    std::string file = m[1];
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
    StatsSite site(PagesLog(), "\nconfig_view_statistics_password Vpw");
    RunResult r = Cgi(site.folder, "GET", "rfcf+t+el+page", "192.0.2.7");
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(Contains(r.out, "alpha.html")) << r.out;
    EXPECT_FALSE(Contains(r.out, "singlelimit_"));
    EXPECT_TRUE(Contains(r.out, "password")) << r.out;
}

}  // namespace
