// The individual hits view: one row per combination of finest items, in time order.
#include "reports/individual_hits_view.h"

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "table_fixture.h"

namespace {

// Runs the view over the small table database and hands back the text it wrote. The host field is
// registered as a special field in the constructor, before hits are counted or a page is made.
struct HitsDb : TableDb {
    HitsDb() { gs.specialDatabaseFieldNumbers[kSpecialDbHost] = kHitHost; }
    std::string Hits(const PageDescriptor& page) {
        GenerateAllHitsIndividuallyTable_E(gs, cs, page);
        EXPECT_FALSE(gs.errorFlag) << db.f.p.ErrorText();
        return Take();
    }
};

std::string SecondText(int second) {
    // Seconds from 60 on carry into the minutes: 75 gives 10:01:15. The text takes 20 characters
    // and its end mark, so 32 bytes are enough for seconds below 6000.
    char text[32];
    std::snprintf(text, sizeof text, "01/Jan/2024 10:%02d:%02d", second / 60, second % 60);
    return text;
}

}  // namespace

TEST(IndividualHitsView, ShowsTheFirstRowsInTimeOrderAndTheRestAsOtherHits) {
    struct Case {
        const char* options;
        int firstShown;
    };
    // Both runs allow 20 rows. In time order those are seconds 0 to 19; in reverse order they are
    // the latest ones, 49 down to 30.
    for (const Case& c : {Case{"mhtr 20", 0}, Case{"mhtr 20 sb reverse-chronological", 30}}) {
        HitsDb t;
        t.Apply(c.options);
        // Counted out of order, so the order shown is the view's own.
        for (int i = 0; i < 50; i++) {
            // 7 and 50 have no common factor, so the 50 steps give each second from 0 to 49
            // exactly once, in the order 0, 7, 14 and so on to 49, then 6, 13.
            int second = (i * 7) % 50;
            t.db.Count("/a.html", SecondText(second).c_str(), "alpha.example.com", 10);
        }
        std::string page = t.Hits(PageDescriptor(t.gs, t.cs));
        // Zero means that no row has been found yet. A time never stands at position 0, since the
        // markup of the table comes before it.
        size_t previous = 0;
        for (int second = 0; second < 50; second++) {
            bool shown = second >= c.firstShown && second < c.firstShown + 20;
            size_t at = page.find(SecondText(second));
            EXPECT_EQ(at != std::string::npos, shown) << c.options << " " << second;
            if (!shown || at == std::string::npos) continue;
            // The loop goes through the seconds upwards in both runs. Positions must therefore
            // rise in time order and fall in reverse order, where the first row found has nothing
            // to be compared with.
            if (c.firstShown == 0)
                EXPECT_GT(at, previous) << second;
            else
                EXPECT_TRUE(previous == 0 || at < previous) << second;
            previous = at;
        }
        // The 50 hits less the 20 shown leave 30 for the remainder row, while the bold total still
        // counts all 50.
        EXPECT_NE(page.find("Other hits</td>\n<td bgcolor=efefff align=right>30</td>"), std::string::npos) << page;
        EXPECT_NE(page.find("align=right><b>50</b></td>"), std::string::npos) << page;
        EXPECT_EQ(t.gs.tableRowsWritten, 20);
        EXPECT_EQ(t.gs.tableRemainderItems, 30);
    }
}

TEST(IndividualHitsView, EqualHitsShareARowAndLabelsAreEscaped) {
    HitsDb t;
    // The two hits agree in page, time and host, so they fall on one row with a count of 2.
    t.db.Count("/a.html", "01/Jan/2024 10:00:00", "x&y'z.example.com", 10);
    t.db.Count("/a.html", "01/Jan/2024 10:00:00", "x&y'z.example.com", 10);
    std::string page = t.Hits(PageDescriptor(t.gs, t.cs));
    EXPECT_EQ(Occurrences(page, "x&amp;y&#39;z.example.com<br>"), 1u) << page;
    EXPECT_EQ(page.find("x&y'z"), std::string::npos);
    EXPECT_NE(page.find("align=right>2</td>"), std::string::npos) << page;
    // All hits fit in the table, so no remainder row may appear.
    EXPECT_EQ(page.find("Other hits"), std::string::npos);
}

TEST(IndividualHitsView, WithoutADateTimeFieldShowsTheNotice) {
    HitsDb t;
    t.db.Count("/a.html", "01/Jan/2024 10:00:00", "alpha.example.com", 10);
    // -1 marks the special field as absent; without a time there is no order to list hits in, and
    // the notice takes the place of the table.
    t.gs.specialDatabaseFieldNumbers[kSpecialDbDateTime] = -1;
    std::string page = t.Hits(PageDescriptor(t.gs, t.cs));
    EXPECT_NE(page.find("Hits cannot be listed individually"), std::string::npos) << page;
    EXPECT_EQ(page.find("<table"), std::string::npos);
}

// The items that held the last rows' hits are asked first, yet every
// second's rows come in tree order and none is lost: hosts and pages first
// seen in one order hold hits together later.
TEST(IndividualHitsView, RowsKeepTreeOrderWhateverHeldTheLastHits) {
    HitsDb t;
    // These three hits fix the order in which the items are first seen: pages a, b, c with hosts
    // alpha, beta, gamma.
    t.db.Count("/a.html", SecondText(0).c_str(), "alpha.example.com", 10);
    t.db.Count("/b.html", SecondText(1).c_str(), "beta.example.com", 10);
    t.db.Count("/c.html", SecondText(2).c_str(), "gamma.example.org", 10);
    // Six hits share second 3 and are counted against that first order, gamma before alpha and
    // /c.html before /a.html. The expected rows return to the first order and have no /b.html at
    // this time.
    for (const char* host : {"gamma.example.org", "beta.example.com", "alpha.example.com"})
        for (const char* page : {"/c.html", "/a.html"}) t.db.Count(page, SecondText(3).c_str(), host, 10);
    std::string page = t.Hits(PageDescriptor(t.gs, t.cs));
    // Each row's labels, in the order shown.
    std::vector<std::string> rows;
    // A row is taken from its opening tag to the end of its first cell, which holds the labels.
    for (size_t at = page.find("<tr>\n<td"); at != std::string::npos; at = page.find("<tr>\n<td", at + 1)) {
        std::string row = page.substr(at, page.find("</td>", at) - at);
        std::string labels;
        // A label is the text between the last > before a break and the break itself, so
        // >/a.html<br> adds "/a.html " to the row.
        for (size_t b = row.find("<br>"); b != std::string::npos; b = row.find("<br>", b + 1))
            labels += row.substr(row.rfind('>', b - 1) + 1, b - row.rfind('>', b - 1) - 1) + " ";
        // Rows whose first cell has no break give no labels and are left out of the comparison.
        if (!labels.empty()) rows.push_back(labels);
    }
    const std::string third = SecondText(3);
    const std::vector<std::string> expected = {
        "/a.html " + SecondText(0) + " alpha.example.com ",
        "/b.html " + SecondText(1) + " beta.example.com ",
        "/c.html " + SecondText(2) + " gamma.example.org ",
        "/a.html " + third + " alpha.example.com ",
        "/a.html " + third + " beta.example.com ",
        "/a.html " + third + " gamma.example.org ",
        "/c.html " + third + " alpha.example.com ",
        "/c.html " + third + " beta.example.com ",
        "/c.html " + third + " gamma.example.org "};
    EXPECT_EQ(rows, expected) << page;
}
