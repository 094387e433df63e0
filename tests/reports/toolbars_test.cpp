// The Show/Sort, table and flatten toolbars over the small hit database of
// the table tests.
#include "reports/toolbars.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chrome_pair.h"
#include "reports/page_descriptor.h"

namespace {

// Checks three toolbars by generating each over captured output and searching it for links and
// plain entries. The helpers run one generator each, expect no error and return the text it wrote,
// while the tests prepare the page by changing options, the active view, the sort order and the
// database's flags between calls. A link carries an option and its new value joined by plus signs,
// so a match such as sci+t tells what following it would ask for.
struct ToolbarDb : ChromeDb {
    std::string TableToolBar(long rows, long remainder) {
        // Stands in for a table just written. The generator uses these counts once, so they are
        // set again before each call.
        gs.tableCountsKept = true;
        gs.tableRowsWritten = rows;
        gs.tableRemainderItems = remainder;
        GenerateTableToolBar_E(gs, cs, page);
        EXPECT_FALSE(gs.errorFlag) << db.f.p.ErrorText();
        return Take();
    }
    std::string ShowSort() {
        GenerateToolBar2_E(gs, cs, page);
        EXPECT_FALSE(gs.errorFlag) << db.f.p.ErrorText();
        return Take();
    }
    std::string Flatten() {
        GenerateToolBar_E(gs, cs, page);
        EXPECT_FALSE(gs.errorFlag) << db.f.p.ErrorText();
        return Take();
    }
};

// The cell of an entry that is shown but not linked.
std::string Plain(const char* text) {
    // The line breaks are part of the match: a linked entry has its anchor right after the first
    // one, so it cannot be taken for a plain entry.
    return std::string("<td width=7% align=center bgcolor=#e0e0e0>\n") + text + "\n</td>\n";
}

}  // namespace

TEST(TableToolBar, RowCountsAsked) {
    // With 20 rows shown and 2 left, more doubles to 40 without stopping at the 22 there are,
    // fewer halves to 10, and all asks for 20 + 2. From 0 rows doubling would get nowhere, so more
    // asks for 1. With nothing left over, more and all lose their links; with one row or none,
    // fewer does.
    struct Case {
        long rows, remainder;
        std::vector<const char*> linked;  // extra option texts
        std::vector<const char*> plain;   // entries without a link
    } cases[] = {
        {4, 0, {"mhtr+2\">show fewer rows"}, {"show more rows", "show all rows"}},
        {20, 2, {"mhtr+40\">show more rows", "mhtr+10\">show fewer rows", "mhtr+22\">show all rows"}, {}},
        {20, 35, {"mhtr+40\">", "mhtr+10\">", "mhtr+55\">"}, {}},
        {0, 4, {"mhtr+1\">show more rows", "mhtr+4\">show all rows"}, {"show fewer rows"}},
        {1, 0, {}, {"show more rows", "show fewer rows", "show all rows"}},
        {1, 1, {"mhtr+2\">show more rows", "mhtr+2\">show all rows"}, {"show fewer rows"}},
    };
    for (const Case& c : cases) {
        ToolbarDb d;
        std::string bar = d.TableToolBar(c.rows, c.remainder);
        SCOPED_TRACE(std::to_string(c.rows) + "+" + std::to_string(c.remainder) + ": " + bar);
        EXPECT_TRUE(StartsWith(bar, "<table border=1 cellspacing=0 width=100%><tr>\n"));
        EXPECT_TRUE(EndsWith(bar, "</tr></table>\n"));
        // Counting the anchors makes the linked list complete, so an extra link fails the case
        // too.
        EXPECT_EQ(Occurrences(bar, "<a href="), c.linked.size());
        for (const char* link : c.linked) EXPECT_TRUE(Has(bar, link)) << link;
        for (const char* text : c.plain) EXPECT_TRUE(Has(bar, Plain(text))) << text;
        // Half of one row rounds down to 0, which must not turn into a link.
        EXPECT_FALSE(Has(bar, "mhtr+0"));
    }
}

TEST(TableToolBar, NothingWithoutCountsOfflineOrWhenOff) {
    ToolbarDb d;
    EXPECT_EQ(d.TableToolBar(0, 0), "");
    EXPECT_EQ(d.TableToolBar(-3, -1), "");
    // Uses up the counts. The direct call that follows bypasses the helper, which would set them
    // anew, and so has to write nothing.
    d.TableToolBar(4, 0);
    // The counts belong to the table just written.
    GenerateTableToolBar_E(d.gs, d.cs, d.page);
    EXPECT_EQ(d.Take(), "");
    d.gs.online = false;
    EXPECT_EQ(d.TableToolBar(4, 0), "");
    // Back online, so that the missing bar below can be due to the stt option alone.
    d.gs.online = true;
    d.Apply("stt false");
    EXPECT_EQ(d.TableToolBar(4, 0), "");
}

TEST(ShowSortToolBar, TableViewTogglesAndSorts) {
    ToolbarDb d;
    std::string bar = d.ShowSort();
    // The first cell spans two rows, the Show row and the Sort row.
    EXPECT_TRUE(StartsWith(bar, "<table border=1 cellspacing=0 width=100%><tr>\n"
                                "<td bgcolor=#e0e0e0 rowspan=2 valign=bottom width=1%>"))
        << bar;
    EXPECT_TRUE(Has(bar, "<td align=right width=7% bgcolor=#e0e0e0><b>Show:</b></td>\n")) << bar;
    // Four toggles per measure, then xref.
    EXPECT_EQ(Occurrences(bar, "<td width=7% align=center bgcolor="), 3u * 4u + 1u) << bar;
    // A toggle's link asks for the opposite of the present state, and bold marks what is on: sneit
    // is on and its link says f, while sbpit is off and its link says t.
    EXPECT_TRUE(Has(bar, "+sneit+f\"><b>#</b></a>")) << bar;   // on by default
    EXPECT_TRUE(Has(bar, "+sbpit+t\">kb %</a>")) << bar;       // off by default
    EXPECT_TRUE(Has(bar, "+sci+t\">xref</a>")) << bar;
    EXPECT_FALSE(Has(bar, "(not available)"));
    EXPECT_TRUE(Has(bar, "<b>Sort by:</b>"));
    // Each sort entry spans four columns to sit under the four toggles of its measure.
    EXPECT_TRUE(Has(bar, "<td colspan=4 width=7% align=center bgcolor=")) << bar;
    // The current sort is bold and not linked; the others are links.
    EXPECT_TRUE(Has(bar, "\n<b>hits (log entries)</b></td>\n")) << bar;
    EXPECT_TRUE(Has(bar, "+sb+bandwidth\">bandwidth (bytes transferred)</a>")) << bar;
    EXPECT_TRUE(Has(bar, "+sb+visitors\">visitors (unique hosts)</a>")) << bar;
    EXPECT_TRUE(EndsWith(bar, "</tr></table>\n"));
}

TEST(ShowSortToolBar, MeasuresNotCounted) {
    ToolbarDb d;
    d.Apply("cb false");
    // Visitors need fully qualified hosts. The flag is changed after the options because TableDb's
    // Apply sets it to true.
    d.db.info().allHostsAreFullyQualified = false;
    std::string bar = d.ShowSort();
    const std::string grey = "e0e0e0";
    // One such cell each for bandwidth and visitors; only the four toggles of hits and xref
    // remain. Their sort entries stay visible, but without a link.
    EXPECT_EQ(Occurrences(bar, ">(not available)</td>\n"), 2u) << bar;
    EXPECT_TRUE(Has(bar, "<td align=center colspan=1 bgcolor=")) << bar;
    EXPECT_TRUE(Has(bar, ">bandwidth (bytes transferred)</td>\n")) << bar;
    EXPECT_TRUE(Has(bar, ">visitors (unique hosts)</td>\n")) << bar;
    EXPECT_FALSE(Has(bar, "sb+bandwidth"));
    EXPECT_FALSE(Has(bar, "sbit+"));
    EXPECT_EQ(Occurrences(bar, "<td width=7% align=center bgcolor="), 4u + 1u) << bar;
}

TEST(ShowSortToolBar, DateGraphViewOffersGraphsAndNarrowSorts) {
    ToolbarDb d;
    d.cs.active_statistics_view = "graphs of traffic over time";
    std::string bar = d.ShowSort();
    // This view has two toggles per measure instead of four, so the sort entries below span two
    // columns and the table's own toggles are gone.
    EXPECT_EQ(Occurrences(bar, "<td width=14% align=center bgcolor="), 3u * 2u) << bar;
    EXPECT_TRUE(Has(bar, "+secg+f\"><b># cumulative</b></a>")) << bar;
    EXPECT_TRUE(Has(bar, "+svbg+t\">vis bars</a>")) << bar;
    EXPECT_EQ(Occurrences(bar, "<td colspan=2 width=7%"), 3u) << bar;
    EXPECT_FALSE(Has(bar, "sneit"));
    d.gs.online = false;
    EXPECT_EQ(d.ShowSort(), "");
}

TEST(ShowSortToolBar, ChronOnlyDisplayOffersOnlyTimeSorts) {
    ToolbarDb d;
    d.cs.active_statistics_view = "top hours of the day (computed)";
    // A sort order this view does not offer. The bar then marks chron as the current one, although
    // sort_by still says entries.
    d.cs.sort_by = "entries";
    std::string bar = d.ShowSort();
    // Shown but neither linked nor current; the visitors' missing cell spans two.
    EXPECT_TRUE(Has(bar, ">\nhits (log entries)</td>\n")) << bar;
    EXPECT_TRUE(Has(bar, ">\nbandwidth (bytes transferred)</td>\n")) << bar;
    EXPECT_FALSE(Has(bar, "+sb+entries"));
    EXPECT_FALSE(Has(bar, "+sb+bandwidth"));
    EXPECT_TRUE(Has(bar, "\n<b>chron</b></td>\n")) << bar;
    EXPECT_TRUE(Has(bar, "+sb+reverse-chronological\">rev chron</a>")) << bar;
    d.cs.sort_by = "reverse-chronological";
    bar = d.ShowSort();
    EXPECT_TRUE(Has(bar, "+sb+chronological\">chron</a>")) << bar;
    EXPECT_TRUE(Has(bar, "\n<b>rev chron</b></td>\n")) << bar;
    d.db.info().allHostsAreFullyQualified = false;
    // Chronological order is chosen again so that the missing visitors are the only change from
    // the first bar.
    d.cs.sort_by = "chronological";
    EXPECT_TRUE(Has(d.ShowSort(), "<td align=center colspan=2 bgcolor="));
}

TEST(FlattenToolBar, ToggleAndBookmarkOnlyWithTheProof) {
    ToolbarDb d;
    std::string bar = d.Flatten();
    EXPECT_TRUE(Has(bar, "<td width=20% align=center bgcolor=#e0e0e0>\n<a href=")) << bar;
    EXPECT_TRUE(Has(bar, "+fph+t\">flatten</a></td>\n")) << bar;
    EXPECT_TRUE(Has(bar, Plain("bookmark"))) << bar;
    EXPECT_FALSE(Has(bar, "gb+t"));
    EXPECT_FALSE(Has(bar, "<form"));

    // The same entry now shows the other state: bold, renamed, and with a link that turns
    // flattening off.
    d.cs.flatten_page_hierarchy = true;
    EXPECT_TRUE(Has(d.Flatten(), "+fph+f\"><b>unflatten</b></a>"));

    // A web page that carries the proof: the bookmark is a POST with it.
    ScopedProof proof("P1");
    // The form needs web mode as well as the proof.
    d.gs.webMode = true;
    bar = d.Flatten();
    EXPECT_TRUE(Has(bar, "<form action=\"quorvel?rfcf+%22/tmp/t.cfg%22+spbn+")) << bar;
    EXPECT_TRUE(Has(bar, "+gb+t\" method=POST>\n<input name=password_checksum type=hidden value=\"P1\">\n"
                         "<input type=submit value=\"bookmark\">\n</form>\n</td>\n"))
        << bar;
    // The bookmark must not also be offered as a plain link, which would send the request without
    // the proof field.
    EXPECT_FALSE(Has(bar, "<a href=\"quorvel?rfcf+%22/tmp/t.cfg%22+spbn+1,1,1+1++gb+t\""));

    // The same request without the proof.
    ScopedProof none("");
    // Web mode is still on, so the loss of the form comes from the proof alone.
    bar = d.Flatten();
    EXPECT_TRUE(Has(bar, Plain("bookmark"))) << bar;
    EXPECT_FALSE(Has(bar, "<form"));
}
