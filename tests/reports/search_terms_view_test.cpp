// The search terms view: words of the referrers below a page, weighted by
// their hits on that page, in byte order, within the row limit.
#include "reports/search_terms_view.h"

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "reports/field_limit.h"
#include "reports/page_descriptor.h"
#include "table_fixture.h"

namespace {

// Checks how the words of search queries in referrers are counted and written as a table. SearchDb
// sets up a hit database with a referrer field, Hits fills it, and Rows takes the written output
// and keeps the lines that start a table row. The first test follows the whole path from hits
// through a page descriptor to the table; the second hands finished counts straight to
// WriteSearchTermsTable_E. Taking the output empties it, so a Rows call sees only what was written
// since the one before.
const long kReferrer = kTableReferrer;

struct SearchDb : TableDb {
    SearchDb() : TableDb("1,2,3,4", HitFieldsWithReferrer()) {
        // Tells the view which database field holds the URLs it takes words from.
        gs.specialDatabaseFieldNumbers[kSpecialDbURL] = kReferrer;
        Apply("nds 3");
    }
    void Hits(int n, const char* host, const char* referrer) {
        // The hits differ in nothing, so n is the weight of the referrer's words for that host.
        for (int i = 0; i < n; i++) db.CountValues({"/a.html", "05/Mar/2001 13:04:59", host, referrer}, 100);
    }
    // The lines of the written table that are its rows (the bars left out).
    std::vector<std::string> Rows() {
        std::vector<std::string> rows;
        std::istringstream lines(Take());
        // Only the line that opens a row is kept, which is why the expected rows stop after the
        // count cell.
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("<tr><td>", 0) == 0) rows.push_back(line);
        return rows;
    }
};

}  // namespace

TEST(SearchTermsView, CountsWordsOfTheReferrersBelowThePage) {
    SearchDb d;
    d.Hits(3, "1.2.3.4", "http://www.google.com/?q=noodle+recipes&x=1");
    d.Hits(2, "1.2.3.4", "http://www.google.com/?q=noodle%20soup");
    d.Hits(2, "5.6.7.8", "http://www.google.com/?q=noodle%20soup");
    // Neither a referrer without a query nor an unknown service counts.
    d.Hits(5, "1.2.3.4", "http://www.example.com/start.html");
    d.Hits(5, "1.2.3.4", "http://www.example.com/?q=pasta");

    PageDescriptor page(d.gs, d.cs);
    GenerateSearchTermsTable_E(d.gs, d.cs, page);
    ASSERT_FALSE(d.gs.errorFlag) << d.db.TakeError();
    // Read without taking, so that Rows below still finds the table.
    std::string all = d.out.str();
    EXPECT_EQ(all.rfind("<center><table border=1>\n", 0), 0u) << all;
    const std::string end = "</td></tr>\n</table></center><p>\n";
    EXPECT_EQ(all.substr(all.size() - end.size()), end);
    // noodle has 3 + 2 + 2 = 7 hits, recipes 3 and soup 2 + 2 = 4, 14 in all. Both + and %20 part
    // words, and the x=1 parameter adds none.
    std::vector<std::string> expected = {
        "<tr><td><b>Search Term</b></td><td colspan=2><b>Occurances</b></td></tr>",
        "<tr><td>noodle</td><td>7</td>",
        "<tr><td>recipes</td><td>3</td>",
        "<tr><td>soup</td><td>4</td>",
        "<tr><td></td><td colspan=2><b>14 total occurances</b></td></tr>",
    };
    EXPECT_EQ(d.Rows(), expected);

    // Limited to one host, each referrer weighs only that host's hits.
    page.SetFieldLimit(kHitHost, new FieldLimit(d.gs, d.cs, kHitHost, d.db.Num(kHitHost, "5.6.7.8")));
    GenerateSearchTermsTable_E(d.gs, d.cs, page);
    ASSERT_FALSE(d.gs.errorFlag) << d.db.TakeError();
    // Only the 2 soup hits of this host remain; recipes loses its row instead of showing 0.
    expected = {
        "<tr><td><b>Search Term</b></td><td colspan=2><b>Occurances</b></td></tr>",
        "<tr><td>noodle</td><td>2</td>",
        "<tr><td>soup</td><td>2</td>",
        "<tr><td></td><td colspan=2><b>4 total occurances</b></td></tr>",
    };
    EXPECT_EQ(d.Rows(), expected);
}

TEST(SearchTermsView, RowLimitOtherTermsAndEscaping) {
    SearchDb d;
    d.Apply("mhtr 2");
    SearchWordCounts counts = {{sstring("a<b"), 2}, {sstring("c&d"), 3}, {sstring("e"), 1}, {sstring("f"), 4},
                               {sstring("g"), 5}};
    WriteSearchTermsTable_E(d.gs, d.cs, counts);
    ASSERT_FALSE(d.gs.errorFlag) << d.db.TakeError();
    // The first two terms fill the limit although g has the most hits. The rest, 1 + 4 + 5, make
    // the 10 of the other terms, and the total still covers all 15.
    std::vector<std::string> expected = {
        "<tr><td><b>Search Term</b></td><td colspan=2><b>Occurances</b></td></tr>",
        "<tr><td>a&lt;b</td><td>2</td>",
        "<tr><td>c&amp;d</td><td>3</td>",
        "<tr><td>3 other terms</td><td colspan=2>10</td></tr>",
        "<tr><td></td><td colspan=2><b>15 total occurances</b></td></tr>",
    };
    EXPECT_EQ(d.Rows(), expected);

    // One other term is singular; no words give a lone total of 0.
    d.Apply("mhtr 1");
    WriteSearchTermsTable_E(d.gs, d.cs, {{sstring("x"), 1}, {sstring("y"), 1}});
    // Row 0 is the heading and row 1 is x, so the remainder stands at 2.
    EXPECT_EQ(d.Rows()[2], "<tr><td>1 other term</td><td colspan=2>1</td></tr>");
    WriteSearchTermsTable_E(d.gs, d.cs, {});
    expected = {"<tr><td><b>Search Term</b></td><td colspan=2><b>Occurances</b></td></tr>",
                "<tr><td></td><td colspan=2><b>0 total occurances</b></td></tr>"};
    EXPECT_EQ(d.Rows(), expected);
    EXPECT_FALSE(d.gs.errorFlag);
}
