// The statistics table: row limit and cut-offs with their remainder rows,
// number cells, bars, the heading, and the counts kept for the toolbar.
#include "reports/stats_table.h"

#include <string>

#include <gtest/gtest.h>

#include "foundation/language_module.h"
#include "reports/field_limit.h"
#include "table_fixture.h"

namespace {

// The search resumes one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa".
size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
}

// Where each part first shows in text, in order; npos when one is missing.
bool InOrder(const std::string& text, std::initializer_list<std::string> parts) {
    // The position stays at the start of a match, not past its end. Two equal parts in a row would
    // therefore both match the same text, so repeated parts prove something only with a different
    // part between them.
    size_t at = 0;
    for (const std::string& part : parts) {
        at = text.find(part, at);
        if (at == std::string::npos) return false;
    }
    return true;
}

// Neither marker contains the other, so item rows and remainder rows can be counted apart on the
// same page.
const char* kItemRow = "<td bgcolor=#f0f0f0>\n";
const char* kRemainderRow = "<td valign=bottom bgcolor=#f0f0f0>";

// Add keeps totals and maxima in step with the rows, and Write hands all three to the table. A
// test that pushes into rows directly has to set the totals it needs itself.
struct Table : TableDb {
    SortedRows rows;
    SortedInfo totals, maxima;

    // n pages with n, n-1, ... 1 hits and 10 bytes per hit.
    void Pages(long n) {
        // The hits add up to n(n+1)/2: Pages(4) adds 4, 3, 2 and 1 for a total of 10, which the
        // cut-off test looks for.
        for (long i = 0; i < n; i++) {
            std::string name = "/p" + std::to_string(i) + ".html";
            Add(name.c_str(), static_cast<double>(n - i), 10.0 * static_cast<double>(n - i));
        }
    }
    void Add(const char* page, double hits, double bytes) {
        rows.push_back(Row(page, hits, bytes));
        totals.hits += hits;
        totals.bytes += bytes;
        if (hits > maxima.hits) maxima.hits = hits;
        if (bytes > maxima.bytes) maxima.bytes = bytes;
    }
    // Take returns just the output since the last call, so Write can be called again on the same
    // rows after an option changes. An error is reported but does not stop the test.
    std::string Write(long corrupt = 0) {
        PageDescriptor page(gs, cs);
        GenerateHTMLTable_E(gs, cs, rows, page, kHitPage, maxima, totals, corrupt, 0);
        EXPECT_FALSE(gs.errorFlag) << db.f.p.ErrorText();
        return Take();
    }
};

}  // namespace

// A remainder row appears only when at least two items would go into it. The default limit is 20,
// so 21 items are all written, while 22 give 20 rows and "2 other items"; a limit of 1 likewise
// still shows both of 2 items.
TEST(StatsTable, RowLimitGathersTheRestIntoOneRemainderRow) {
    struct Case {
        long items;
        const char* options;
        long rows;
        const char* remainder;  // nullptr: none
    } cases[] = {
        {21, "", 21, nullptr},  // the last item needs no remainder row of its own
        {22, "", 20, "2 other items"},
        {10, "mhtr 3", 3, "7 other items"},
        {2, "mhtr 1", 2, nullptr},
    };
    for (const Case& c : cases) {
        Table t;
        t.Apply(c.options);
        t.Pages(c.items);
        std::string page = t.Write();
        EXPECT_EQ(Count(page, kItemRow), static_cast<size_t>(c.rows)) << c.items;
        EXPECT_TRUE(t.gs.tableCountsKept);
        // The remainder row is not counted among the rows written; its items are kept in their own
        // count.
        EXPECT_EQ(t.gs.tableRowsWritten, c.rows) << c.items;
        if (c.remainder) {
            EXPECT_TRUE(InOrder(page, {kItemRow, kRemainderRow, c.remainder, "<b>Total</b>"})) << page;
            EXPECT_EQ(t.gs.tableRemainderItems, c.items - c.rows);
        } else {
            EXPECT_EQ(Count(page, kRemainderRow), 0u) << c.items;
            EXPECT_EQ(t.gs.tableRemainderItems, 0);
        }
        EXPECT_TRUE(InOrder(page, {"<center>\n<table border=1 cellspacing=0>\n", "</table><p>\n</center>\n"}));
    }
}

// Hits whole, bytes in compact units, percentages of the totals.
TEST(StatsTable, NumberCellsAndTotalRow) {
    Table t;
    t.Add("/a.html", 4, 40);
    t.Add("/b.html", 3, 30);
    // 20000 bytes are 19.53 units of 1024 and show as 19k, so compact numbers are cut, not
    // rounded.
    t.Add("/c.html", 2, 20000);
    t.Add("/d.html", 1, 10);
    std::string page = t.Write();
    // The cell colours tell the columns apart: efefff for hits and their percentage, efffef for
    // bytes. With 10 hits in all, the first row's 4 make 40.00%.
    EXPECT_TRUE(InOrder(page, {"<td bgcolor=efefff align=right>4</td>", "<td bgcolor=efefff align=right>40.00%</td>",
                               "<td bgcolor=efffef align=right>40</td>", ">3</td>", ">30.00%</td>", ">19k</td>",
                               ">1</td>", "<b>Total</b>", "<td bgcolor=c1c1ff align=right><b>10</b></td>",
                               "<b>100.00%</b>"}))
        << page;
    EXPECT_EQ(t.gs.tableRowsWritten, 4);
    EXPECT_EQ(t.gs.tableRemainderItems, 0);
}

// Cut items make a remainder row in their own place; such a row between item
// rows has no totals to divide by.
TEST(StatsTable, CutoffsMakeRemainderRowsInPlace) {
    Table t;
    t.Apply("hc 5");
    t.Add("/a.html", 9, 900);
    t.Add("/b.html", 3, 800);
    // An item with no hits is not cut: it gets its own row even with a cut-off of 5, and so splits
    // the cut items into two groups.
    t.Add("/c.html", 0, 700);
    t.Add("/d.html", 2, 600);
    t.Add("/e.html", 1, 500);
    std::string page = t.Write();
    EXPECT_EQ(Count(page, kItemRow), 2u);
    // /b.html alone forms the first remainder row, with 3 hits and a dash for the percentage.
    // /d.html and /e.html form the last one: 2 + 1 = 3 hits of 15, or 20.00%.
    EXPECT_TRUE(InOrder(page, {">9</td>", "1 other items", ">3</td>", ">-</td>", ">0</td>", "2 other items",
                               ">3</td>", ">20.00%</td>", "<b>Total</b>"}))
        << page;
    EXPECT_EQ(t.gs.tableRowsWritten, 2);
    // Only the remainder row at the end is kept in the count, so this is 2 and not the 3 items cut
    // in all.
    EXPECT_EQ(t.gs.tableRemainderItems, 2);

    // Every item below the cut-off: no item row at all, one remainder row.
    Table all;
    all.Apply("hc 100");
    all.Pages(4);
    page = all.Write();
    EXPECT_EQ(Count(page, kItemRow), 0u);
    EXPECT_TRUE(InOrder(page, {"4 other items", ">10</td>", ">100.00%</td>", "<b>Total</b>"})) << page;
    EXPECT_EQ(all.gs.tableRowsWritten, 0);
    EXPECT_EQ(all.gs.tableRemainderItems, 4);
}

TEST(StatsTable, ZeroTotalsGiveDashes) {
    Table t;
    t.Add("/a.html", 0, 0);
    std::string page = t.Write();
    // Bytes are zero as well but have no percentage column here, so there is one dash in the item
    // row and one in the total row.
    EXPECT_EQ(Count(page, "align=right>-</td>"), 1u) << page;
    EXPECT_EQ(Count(page, "align=right><b>-</b></td>"), 1u) << page;
}

TEST(StatsTable, BarsFollowTheLongestAndStayVisible) {
    Table t;
    // The largest count takes the full width of 200, so 50 hits give 100. No hits would give a
    // width of 0, which is raised to 1 to keep the bar visible.
    t.Add("/a.html", 100, 0);
    t.Add("/b.html", 50, 0);
    t.Add("/c.html", 0, 0);
    std::string page = t.Write();
    EXPECT_TRUE(InOrder(page, {"<table height=10 width=200 ", "<td bgcolor=6464ff width=200 height=10 colspan=200 "
                                                             "rowspan=10><spacer type=block width=200 height=10>",
                               "width=100 ", "width=1 "}))
        << page;

    // The same smallest bar, 1 by 10, is written as 3 by 12 here: one more on each side, to go
    // with border=1.
    t.gs.browserIsMSIE = true;
    GenerateBar_E(t.gs, t.cs, 0, t.cs.html_table_bar_color);
    EXPECT_EQ(t.Take(),
              "\n<table height=12 width=3 border=1 cellspacing=0 cellpadding=0>\n<tr>\n"
              "<td bgcolor=6464ff width=3 height=12 colspan=3 rowspan=12><spacer type=block width=3 height=12>"
              "</td>\n</tr></table>\n");
}

TEST(StatsTable, HeadingSpansTheBarRows) {
    Table none;
    // Even without a bar column the heading cells must span one row, not zero.
    none.Apply("sebit false");
    none.Add("/a.html", 1, 1);
    std::string page = none.Write();
    // The pie legend column, the title and the three number columns.
    EXPECT_EQ(Count(page, "rowspan=1"), 5u) << page;
    EXPECT_TRUE(InOrder(page, {kItemRow, "</td><td>\n</td>\n</tr>\n"})) << page;

    Table two;
    // A second bar column puts its heading in a table row of its own, so the title beside them has
    // to span two rows.
    two.Apply("sbbit true");
    two.Add("/a.html", 1, 1);
    page = two.Write();
    EXPECT_TRUE(InOrder(page, {"<td bgcolor=#e0e0e0 rowspan=2><b>", "<td bgcolor=c1c1ff><b>\n# bar\n</b></td></tr>",
                               "<tr><td bgcolor=c1ffc1><b>\nkb bar\n</b></td></tr>"}))
        << page;
}

TEST(StatsTable, LongHeadingIsCut) {
    Table t;
    std::string heading(70, 'h');
    // Index 56 is the last character kept: 57 characters and the three dots make 60. The x there
    // shows a cut that is one off in either direction.
    heading.replace(56, 1, "x");
    SetLanguageModuleLocalVariable_E(t.gs, t.cs, "FIELD_DESCRIPTION_page", heading.c_str());
    t.Add("/a.html", 1, 1);
    std::string page = t.Write();
    EXPECT_NE(page.find("<b>" + heading.substr(0, 57) + "...</b>"), std::string::npos) << page;

    // A limit below the "..." itself keeps only the dots.
    t.Apply("mtil 1");
    page = t.Write();
    EXPECT_NE(page.find("<td bgcolor=#e0e0e0 rowspan=1><b>...</b>"), std::string::npos) << page;
}

TEST(StatsTable, CorruptItemsRowStandsAboveTotal) {
    Table t;
    t.Add("/a.html", 1, 1);
    std::string page = t.Write(2);
    EXPECT_TRUE(InOrder(page, {kItemRow,
                               "<tr><td></td><td>\n<img border=0 width=14 height=12 src=\"blank.gif\">"
                               "Corrupt items</td><td>2</td></tr>\n<tr>",
                               "<b>Total</b>"}))
        << page;
    // The rows are the same as before, so the count of zero alone must drop the row.
    EXPECT_EQ(Count(t.Write(0), "Corrupt items"), 0u);
}

namespace {

// The acceptance log (hosts 1.2.3.4 twice, x.example.com) and a chain of
// single-child directories below /x/.
struct CountedTable : Table {
    // The added page is the only one below /x/, and its host is not in the log, so a limit to that
    // host leaves a single chain of directories with hits.
    CountedTable() {
        db.CountAcceptanceLog();
        db.Count("/x/y/z/q.html", "06/Mar/2001 10:00:00", "y.example.com", 50);
    }
    PageDescriptor Page(std::initializer_list<std::pair<long, const char*>> limits) {
        PageDescriptor page(gs, cs);
        for (const auto& limit : limits)
            page.SetFieldLimit(limit.first, new FieldLimit(gs, cs, static_cast<unsigned long>(limit.first),
                                                           db.Num(limit.first, limit.second)));
        return page;
    }
    // Also works for a page made without a page limit, which reads as the root item "/".
    std::string PageItem(const PageDescriptor& page) {
        return db.f.Item(kHitPage, page.GetFieldLimit(kHitPage)->GetSingleLimitItemNum_E());
    }
};

}  // namespace

TEST(StatsTable, VisitorsCountDistinctHostsWithHits) {
    CountedTable t;
    struct Case {
        std::initializer_list<std::pair<long, const char*>> limits;
        long hosts;
    } cases[] = {
        {{}, 3},
        {{{kHitPage, "/a/"}}, 2},
        {{{kHitPage, "/d.html"}}, 1},
        {{{kHitPage, "/a/"}, {kHitHost, "x.example.com"}}, 1},
        {{{kHitPage, "/x/"}, {kHitHost, "1.2.3.4"}}, 0},
    };
    for (const Case& c : cases) {
        PageDescriptor page = t.Page(c.limits);
        EXPECT_EQ(GetUniqueHosts_E(t.gs, t.cs, page), c.hosts);
        ASSERT_FALSE(t.gs.errorFlag) << t.db.f.p.ErrorText();
    }
    PageDescriptor root = t.Page({});
    // Below the root page: /a/, /d.html and /x/; two levels down /a/b.html,
    // /a/c/, /d.html and /x/y/.
    EXPECT_EQ(NumSubitemsWithHitsLevel_E(t.gs, t.cs, root, kHitPage, 1, 0), 3);
    // A leaf above the level asked for still counts, which is why /d.html is among the four.
    EXPECT_EQ(NumSubitemsWithHitsLevel_E(t.gs, t.cs, root, kHitPage, 2, 0), 4);
    EXPECT_EQ(NumLeavesWithHits_E(t.gs, t.cs, root, kHitPage), 4);

    // The table counts each row's visitors and the page's for the percentages.
    t.Apply("suh true svpit true");
    // Pushed past Add, so the totals stay as set below: 4 hits for the whole page, though these
    // two rows hold only 3.
    t.rows.push_back(t.Row("/a/", 2, 220));
    t.rows.push_back(t.Row("/d.html", 1, 80));
    t.totals.hits = 4;
    std::string page = t.Write();
    // Visitors are divided by the page's three hosts: 2 of 3 is 66.67% and 1 of 3 is 33.33%. The
    // third host, y.example.com, visited neither row, so the total comes from the page.
    EXPECT_TRUE(InOrder(page, {"<td bgcolor=ffefef align=right>2</td><td bgcolor=ffefef align=right>66.67%</td>",
                               "<td bgcolor=ffefef align=right>1</td><td bgcolor=ffefef align=right>33.33%</td>",
                               "<td bgcolor=ffc1c1 align=right><b>3</b></td>"}))
        << page;
}

// Only children with hits under the page's limits are looked at. /a/ has two and stays, but
// limited to x.example.com it has just /a/c/, and the descent goes on to the leaf x.html.
TEST(StatsTable, OptimizeFollowsSingleChildren) {
    CountedTable t;
    struct Case {
        std::initializer_list<std::pair<long, const char*>> limits;
        bool fromRoot;
        const char* page;
    } cases[] = {
        {{{kHitPage, "/x/"}}, false, "/x/y/z/q.html"},
        {{{kHitPage, "/a/"}}, false, "/a/"},
        {{{kHitPage, "/a/"}, {kHitHost, "x.example.com"}}, false, "/a/c/x.html"},
        {{{kHitHost, "y.example.com"}}, false, "/"},  // the root stays without the flag
        {{{kHitHost, "y.example.com"}}, true, "/x/y/z/q.html"},
    };
    for (const Case& c : cases) {
        PageDescriptor page = t.Page(c.limits);
        Optimize_E(t.gs, t.cs, page, kHitPage, c.fromRoot);
        ASSERT_FALSE(t.gs.errorFlag) << t.db.f.p.ErrorText();
        EXPECT_EQ(t.PageItem(page), c.page);
    }
}

// A row of one hit lists that hit's item of every field.
TEST(StatsTable, FullInfoOnSingleHits) {
    CountedTable t;
    t.Apply("sfiosh true");
    // The contrast to the next row: two hits have no single item per field to list, so all three
    // breaks must come from /d.html.
    t.rows.push_back(t.Row("/a/", 2, 220));
    t.rows.push_back(t.Row("/d.html", 1, 80));
    std::string page = t.Write();
    EXPECT_EQ(Count(page, "<br>"), 3u) << page;
}
