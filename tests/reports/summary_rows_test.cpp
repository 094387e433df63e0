// Remainder, total and corrupt-items rows: their texts, shortening, escaping
// and number cells.
#include "reports/summary_rows.h"

#include <string>

#include <gtest/gtest.h>

#include "foundation/language_module.h"
#include "foundation/text_helpers.h"
#include "table_fixture.h"

namespace {

// Checks the rows GenerateHTMLCutoffsRow_E writes for grouped items and for totals, by writing one
// row into the captured page text and cutting the interesting cell out of it. Remainder serves the
// label and icon tests: it writes a group row, returns the label text and leaves the icon's source
// in a member, which holds the result of the latest call. NumberCells calls the generator itself,
// because its cases need their own values, totals and total-row flag.
struct Rows : TableDb {
    // The label cell's text of a remainder row of field (after its icon).
    std::string Remainder(long field, long count, const char* first, const char* last) {
        SortedInfo values, totals;
        values.visitors = 0;
        PageDescriptor page(gs, cs);
        GenerateHTMLCutoffsRow_E(gs, cs, page, field, count, first, last, values, totals, false);
        EXPECT_FALSE(gs.errorFlag) << db.f.p.ErrorText();
        // Take also clears the captured text, so a second call on the same Rows sees its own row
        // alone.
        std::string row = Take();
        const std::string open = "<td valign=bottom bgcolor=#f0f0f0>";
        size_t from = row.find(open);
        // Without the expected cell the whole row is returned, so the failing comparison in the
        // caller prints what was written instead.
        if (from == std::string::npos) return row;
        from += open.size();
        std::string cell = row.substr(from, row.find("</td>", from) - from);
        // The icon's image tag comes first.
        icon.clear();
        // The searched text is six characters long, hence the offsets of 6 below. With it found at
        // 32, the value starts at 38; for blank.gif the closing quote is at 47, and 47 - 32 - 6
        // gives the 9 characters of the name.
        size_t src = cell.find(" src=\"");
        size_t end = cell.find('>');
        if (StartsWith(cell, "<img ") && src != std::string::npos && end != std::string::npos) {
            icon = cell.substr(src + 6, cell.find('"', src + 6) - src - 6);
            cell.erase(0, end + 1);
        }
        return cell;
    }
    std::string icon;
};

}  // namespace

TEST(SummaryRows, RemainderTexts) {
    // For dates, last is written before first. With mtil 20 the 25 characters of the two dates
    // become 20: three dots leave 17, of which 8 come from the start and 9 from the end. The row
    // of angle brackets is cut in the same 8 and 9, counted before escaping.
    struct Case {
        const char* options;
        long field;
        long count;
        const char* first;
        const char* last;
        const char* text;
    } cases[] = {
        {"", kHitPage, 3, "/a.html", "/c.html", "3 other items"},
        // Dates read from the earlier to the later; a single day names its weekday.
        {"", kHitDate, 2, "05/Mar/2001 __:__:__", "04/Mar/2001 __:__:__", "04/Mar/2001 - 05/Mar/2001"},
        {"gw true", kHitDate, 1, "05/Mar/2001 __:__:__", "05/Mar/2001 __:__:__", "05/Mar/2001 (Monday)"},
        {"gw false", kHitDate, 1, "05/Mar/2001 __:__:__", "05/Mar/2001 __:__:__", "05/Mar/2001"},
        {"mtil 20", kHitDate, 2, "05/Mar/2001 __:__:__", "04/Mar/2001 __:__:__", "04/Mar/2.../Mar/2001"},
        // Log text shows as text; the shortening counts the text, not its escapes.
        {"", kHitDate, 1, "<i>x", "<i>x", "&lt;i&gt;x"},
        {"mtil 20", kHitDate, 2, "<<<<<<<<<<", ">>>>>>>>>>",
         "&gt;&gt;&gt;&gt;&gt;&gt;&gt;&gt;...&lt;&lt;&lt;&lt;&lt;&lt;&lt;&lt;&lt;"},
        // Lengths below the dots keep only the dots.
        {"mtil 1", kHitPage, 3, "/a.html", "/c.html", "..."},
    };
    for (const Case& c : cases) {
        // A new Rows for each case, since Apply with no text reads no options and would leave an
        // earlier mtil in force.
        Rows r;
        r.Apply(c.options);
        ASSERT_FALSE(r.gs.errorFlag) << c.options;
        EXPECT_EQ(r.Remainder(c.field, c.count, c.first, c.last), c.text) << c.options << " " << c.first;
    }
}

// A group of one item shows that item's icon, a larger one a blank.
TEST(SummaryRows, RemainderIcons) {
    Rows r;
    // Gives the page field its own file and directory icons. Of the single items below, the one
    // ending in a slash gets the directory icon.
    r.cs.log_fields[kHitPage]->Set("page", "page", "use_field_number", 1, 0, "/?", true, true, "file.gif",
                                   "dir.gif", "", "");
    struct Case {
        long count;
        const char* first;
        const char* icon;
    } cases[] = {{3, "/a.html", "blank.gif"}, {1, "/a/", "dir.gif"}, {1, "/a.html", "file.gif"}};
    for (const Case& c : cases) {
        // The returned label is of no interest here; the call is made for the icon it stores.
        r.Remainder(kHitPage, c.count, c.first, c.first);
        EXPECT_EQ(r.icon, c.icon) << c.count << " " << c.first;
    }
}

TEST(SummaryRows, LongLabelKeepsItsEnds) {
    Rows r;
    std::string label;
    // The repeating alphabet makes a cut that is off by one character visible.
    for (int i = 0; i < 80; i++) label += static_cast<char>('a' + i % 26);
    SetLanguageModuleLocalVariable_E(r.gs, r.cs, "CUTOFF_REMAINDER_ROW_LABEL", label.c_str());
    // With no mtil given, 80 characters come out as 60: the first 28, three dots and the last 29,
    // so the odd character again goes to the end.
    EXPECT_EQ(r.Remainder(kHitPage, 5, "/a", "/b"), label.substr(0, 28) + "..." + label.substr(51));
}

TEST(SummaryRows, NumberCells) {
    // In a total row the numbers come from totals, as the case with zero values and 8, 4096 and 3
    // shows. A group row prints values and divides them by totals: 3 of 12 is 25.00%, 30 of 40 is
    // 75.00%, 0 of 6 is 0.00%. The cells text is a fragment of the row, so it may start in the
    // middle of a cell.
    struct Case {
        const char* name;
        SortedInfo values, totals;
        bool totalRow;
        const char* cells;
    } cases[] = {
        // The totals with nothing counted: no share to show, visitors 100% of themselves.
        {"empty total", {0, 0, 0, nullptr}, {0, 0, 0, nullptr}, true,
         "<td bgcolor=c1c1ff align=right><b>0</b></td><td bgcolor=c1c1ff align=right><b>-</b></td>"
         "<td bgcolor=c1ffc1 align=right><b>0</b></td><td bgcolor=c1ffc1 align=right><b>-</b></td>"
         "<td bgcolor=ffc1c1 align=right><b></b></td><td bgcolor=ffc1c1 align=right><b>100.00%</b></td></tr>\n"},
        {"total", {0, 0, 0, nullptr}, {8, 4096, 3, nullptr}, true,
         "<b>8</b></td><td bgcolor=c1c1ff align=right><b>100.00%</b></td>"
         "<td bgcolor=c1ffc1 align=right><b>4096</b></td><td bgcolor=c1ffc1 align=right><b>100.00%</b></td>"
         "<td bgcolor=ffc1c1 align=right><b>3</b></td>"},
        // Between item rows a group has no totals to divide by.
        {"between rows", {3, 30, 0, nullptr}, {0, 0, -1, nullptr}, false,
         "<td bgcolor=efefff align=right>3</td><td bgcolor=efefff align=right>-</td>"
         "<td bgcolor=efffef align=right>30</td><td bgcolor=efffef align=right>-</td>"
         "<td bgcolor=ffefef align=right>0</td><td bgcolor=ffefef align=right>-</td></tr>\n"},
        {"last group", {3, 30, 0, nullptr}, {12, 40, 6, nullptr}, false,
         ">3</td><td bgcolor=efefff align=right>25.00%</td><td bgcolor=efffef align=right>30</td>"
         "<td bgcolor=efffef align=right>75.00%</td><td bgcolor=ffefef align=right>0</td>"
         "<td bgcolor=ffefef align=right>0.00%</td></tr>\n"},
    };
    for (const Case& c : cases) {
        Rows r;
        // The expected cells hold a number and a percentage for three measures, so the columns
        // must be switched on before the row is written.
        r.Apply("sbpit true suh true svpit true");
        PageDescriptor page(r.gs, r.cs);
        GenerateHTMLCutoffsRow_E(r.gs, r.cs, page, kHitPage, c.totalRow ? 0 : 2, c.totalRow ? "" : "/a",
                                 c.totalRow ? "" : "/b", c.values, c.totals, c.totalRow);
        ASSERT_FALSE(r.gs.errorFlag) << c.name << r.db.f.p.ErrorText();
        std::string row = r.Take();
        EXPECT_NE(row.find(c.cells), std::string::npos) << c.name << "\n" << row;
        // Compared with totalRow so that both directions are tested: a total row must have this
        // cell, a group row must not.
        EXPECT_EQ(row.find("<td valign=bottom bgcolor=#e0e0e0><img border=0 width=14 height=12 src=\"blank.gif\">"
                           "<b>Total</b></td>") != std::string::npos,
                  c.totalRow)
            << c.name << "\n" << row;
    }
}
