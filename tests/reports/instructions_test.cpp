// The instructions box over the small hit database of the table tests
// (fields page, date_time, host).
#include "reports/instructions.h"

#include <string>

#include <gtest/gtest.h>

#include "chrome_pair.h"
#include "reports/page_descriptor.h"
#include "reports/views.h"

namespace {

const char* const kHostText = "This table shows the domains, subdomains, and hosts that visited your site.";
// The cases below recognise an unknown view by comparing pointers, so they have to use this
// constant and not a second copy of its text.
const char* const kUnknown = "Error: unknown view; no instructions available\n";

// Writes the box for one active view and returns it as text. The page and the output stream come
// from the base fixture, and Take is called after the error check so that a failure is reported
// first.
struct InstructionsDb : ChromeDb {
    std::string Box(const sstring& view) {
        cs.active_statistics_view = view;
        GenerateHTMLInstructions_E(gs, cs, page);
        EXPECT_FALSE(gs.errorFlag) << db.f.p.ErrorText();
        return Take();
    }
    // Table views are asked for by the label the program itself gives them, so the tests do not
    // repeat those labels.
    sstring TableLabel(long field) { return TableViewLabel_E(gs, cs, field); }
};

}  // namespace

TEST(InstructionsBox, TextOfTheActiveView) {
    InstructionsDb d;
    // The last three cases show that a number or a name that is not in the list of views gives the
    // error text inside an ordinary box, without raising the error flag.
    struct Case {
        sstring view;
        const char* text;
    } cases[] = {
        {d.TableLabel(kHitHost), kHostText},
        // No text of its own: the default, naming the field.
        {d.TableLabel(kHitDate), "This table lists the items of the date_time field within"},
        {"graphs of traffic over time", "These graphs show the traffic within the current field limits over time."},
        {"calendar", "Click a year, a month, a week or a day of the calendar"},
        {"overview", "The overview shows the totals within the current field limits"},
        {"99", kUnknown},
        {"0", kUnknown},
        {"top pages", kUnknown},
    };
    for (const Case& c : cases) {
        std::string box = d.Box(c.view);
        SCOPED_TRACE(std::string(c.view.c_str()) + ": " + box);
        // The box has two layers: an outer small font part, and a bordered table that opens a
        // small font again for its text.
        EXPECT_TRUE(StartsWith(box, "<font size=-1>\n"));
        EXPECT_TRUE(Has(box, "</font>\n<table border=1 width=100% cellspacing=0><tr><td bgcolor=#ffffd0>\n"
                             "<font size=-1>\n"));
        EXPECT_TRUE(Has(box, c.text));
        EXPECT_TRUE(EndsWith(box, "</font>\n</td></tr></table>\n"));
        // Every known view links to its full instructions; an unknown one has none to show.
        EXPECT_EQ(Has(box, "+sfi+t\">More...</a>"), c.text != kUnknown);
    }
}

TEST(InstructionsBox, MoreLinkStaysOnTheView) {
    InstructionsDb d;
    // The active view decides where the link leads. Views are counted from 0 inside the program
    // and from 1 in a request, hence 3 for the host table.
    std::string box = d.Box(d.TableLabel(kHitHost));
    // View 2 (the host table) is 3 in a request.
    EXPECT_TRUE(Has(box, "+spbn+1,1,1+3++sfi+t\">More...</a>")) << box;
}

TEST(InstructionsBox, FullInstructionsAddTheGeneralNotes) {
    InstructionsDb d;
    // This option asks for the full text, so there is nothing more to link to and the More link
    // must be gone.
    d.Apply("sfi true");
    std::string table = d.Box(d.TableLabel(kHitPage));
    EXPECT_FALSE(Has(table, "More..."));
    // A table view has five paragraph marks against two for the calendar. The notes about tables
    // and the Show toolbar belong to tables; the closing note belongs to both.
    EXPECT_EQ(Occurrences(table, "<p>\n"), 1u + 4u) << table;
    EXPECT_TRUE(Has(table, "Each statistics page shows the log data within its field limits"));
    EXPECT_TRUE(Has(table, "The Show toolbar chooses"));
    EXPECT_TRUE(Has(table, "For more about the statistics pages"));
    std::string calendar = d.Box("calendar");
    EXPECT_EQ(Occurrences(calendar, "<p>\n"), 1u + 1u) << calendar;
    EXPECT_FALSE(Has(calendar, "The Show toolbar chooses"));
    EXPECT_TRUE(Has(calendar, "For more about the statistics pages"));
}

TEST(InstructionsBox, OffLeavesOnlyTheControl) {
    InstructionsDb d;
    // With instructions off, the outer font part is still written, but the yellow table is not.
    d.Apply("si false");
    std::string box = d.Box("calendar");
    EXPECT_TRUE(StartsWith(box, "<font size=-1>\n")) << box;
    EXPECT_TRUE(EndsWith(box, "</font>\n")) << box;
    EXPECT_FALSE(Has(box, "<table"));
}

TEST(InstructionsBox, WithoutHitCountsNoPositionIsATable) {
    InstructionsDb d;
    // Without hit counts the field tables leave the list of views, so a position in it must not be
    // read as a field number.
    d.Apply("ch false");
    // The list starts with the date graph: position 0 is not the page table.
    std::string box = d.Box("graphs of traffic over time");
    EXPECT_TRUE(Has(box, "These graphs show the traffic")) << box;
    EXPECT_FALSE(Has(box, "This table shows the pages")) << box;
    // A position past the end of the shorter list still gives the error text.
    EXPECT_TRUE(Has(d.Box("99"), kUnknown));
}
