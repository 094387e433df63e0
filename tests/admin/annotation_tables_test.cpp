// The category tables of the configuration pages: which options they draw,
// the tables their rows go into, and the names of multi-part fields.
#include "admin/annotation_tables.h"

#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "config/config_types.h"
#include "admin/page_text_pair.h"
#include "initialised_pair.h"
#include "reports/page_descriptor.h"

namespace {

// A pair whose page goes into a text, with the editors shown and no help links.
using TablePair = OptionEditorPair;

// The three part names stand between two empty cells, which keeps them over the middle columns of
// a five-cell row. The tests compare this text byte for byte, line feed included, so a change to
// the header markup has to be made here as well.
const char* const kColorHeader =
    "<tr><td></td><td align=left><b>Red</b></td><td align=left><b>Green</b></td>"
    "<td align=left><b>Blue</b></td><td></td></tr>\n";
// Differs from the colour header in the three names alone, so a count of one header never takes in
// the other.
const char* const kPointHeader =
    "<tr><td></td><td align=left><b>X</b></td><td align=left><b>Y</b></td>"
    "<td align=left><b>Z</b></td><td></td></tr>\n";

}  // namespace

// The width of the part number follows the total, not the part: 3 of 12 gives "03", 3 of 6 gives
// "3", and 6 of 18 gives "06". An instance of 0 leaves out the dash and the number, so ldv gives
// "ldv_2_of_3" and not "ldv-0_2_of_3".
TEST(AnnotationFieldName, PartsArePaddedWhenThereAreTenOrMore) {
    struct Case {
        const char* shortcut;
        long instance;
        int k, m;
        const char* expected;
    } cases[] = {
        {"lfi", 2, 3, 12, "lfi-2_03_of_12"}, {"dfi", 2, 3, 6, "dfi-2_3_of_6"},   {"lf", 4, 6, 18, "lf-4_06_of_18"},
        {"pcsc", 3, 1, 3, "pcsc-3_1_of_3"},  {"ldv", 0, 2, 3, "ldv_2_of_3"},     {"lf", 12, 18, 18, "lf-12_18_of_18"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(AnnotationFieldName(c.shortcut, c.instance, c.k, c.m).c_str()), c.expected);
}

TEST(SetCurrentSubtableType, OpensClosesAndSharesTables) {
    // Each row is one step: the type in force, the type asked for, the text the step adds, and the
    // type in force afterwards. The last is not always the one asked for: a plain row asked for
    // inside a colour table leaves SubtableColor in place, so the next colour row needs no second
    // header.
    struct Case {
        SubtableType from, to;
        std::string written;
        SubtableType after;
    } cases[] = {
        {SubtableNone, SubtableNone, "", SubtableNone},
        {SubtableNone, SubtableFourColumn, "<table border=0>\n", SubtableFourColumn},
        {SubtableNone, SubtableColor, std::string("<table border=0>\n") + kColorHeader, SubtableColor},
        {SubtableNone, SubtablePoint, std::string("<table border=0>\n") + kPointHeader, SubtablePoint},
        // Plain rows go on inside a colour or point table.
        {SubtableColor, SubtableFourColumn, "", SubtableColor},
        {SubtablePoint, SubtableFourColumn, "", SubtablePoint},
        // Into a colour or point section of an open four-column table: a header row only.
        {SubtableFourColumn, SubtableColor, kColorHeader, SubtableColor},
        {SubtableColor, SubtablePoint, kPointHeader, SubtablePoint},
        {SubtablePoint, SubtableColor, kColorHeader, SubtableColor},
        {SubtableFourColumn, SubtableNone, "</table>\n", SubtableNone},
        {SubtableColor, SubtableNone, "</table>\n", SubtableNone},
        // The field and filter tables are their editors' own.
        {SubtableColor, SubtableFilters, "</table>\n", SubtableFilters},
        {SubtableLogFields, SubtableFourColumn, "<table border=0>\n", SubtableFourColumn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        // A new pair for each row keeps the page text and the state of one step out of the next.
        TablePair p;
        // The starting type is set directly, without opening a table, so the captured text holds
        // only what the step itself writes.
        p.gs.currentSubtableType = c.from;
        SetCurrentSubtableType_E(p.gs, p.cs, c.to);
        EXPECT_FALSE(p.gs.errorFlag) << p.Reported();
        // The field and filter editors write their own heads and tails
        // around what this machine opens and closes.
        std::string written = p.Take();
        // On the way into an editor's own table the expected text must come first, since the old
        // table has to be closed before the editor's head begins. On the way out it must come
        // last, after the editor's tail. In the second check the size comparison stands before the
        // subtraction, which would wrap round for a text that is too short. Steps between the
        // other types must match exactly.
        if (c.to == SubtableFilters || c.to == SubtableLogFields || c.to == SubtableDatabaseFields)
            EXPECT_EQ(written.rfind(c.written, 0), 0u) << written;
        else if (c.from == SubtableFilters || c.from == SubtableLogFields || c.from == SubtableDatabaseFields)
            EXPECT_TRUE(written.size() >= c.written.size() &&
                        written.compare(written.size() - c.written.size(), c.written.size(), c.written) == 0)
                << written;
        else
            EXPECT_EQ(written, c.written);
        EXPECT_EQ(p.gs.currentSubtableType, c.after);
    }
}

// The close writes the end tag but leaves the type at SubtablePoint, so the test itself sets
// SubtableNone for the second half. With that type no table is open, and nothing may be written.
TEST(CloseCurrentSubtable, ClosesButKeepsTheType) {
    TablePair p;
    p.gs.currentSubtableType = SubtablePoint;
    CloseCurrentSubtable_E(p.gs, p.cs);
    EXPECT_EQ(p.Take(), "</table>\n");
    EXPECT_EQ(p.gs.currentSubtableType, SubtablePoint);
    p.gs.currentSubtableType = SubtableNone;
    CloseCurrentSubtable_E(p.gs, p.cs);
    EXPECT_EQ(p.Take(), "");
}

TEST(GenerateAnnotation, ColoursPlainRowsAndPointShareOneTable) {
    TablePair p;
    PageDescriptor page(p.gs, p.cs);
    p.gs.currentSubtableType = SubtableNone;
    // The order matters: a colour, a plain row, a second colour, then a point. The first opens the
    // table with the colour header, the plain row leaves the colour type in force, the second
    // colour therefore adds no header, and the point adds its own header inside the same table.
    for (const char* shortcut : {"dlgbc", "dlgw", "dlgtc", "ldv"}) {
        GenerateAnnotation_E(p.gs, p.cs, page, p.Option(shortcut));
        ASSERT_FALSE(p.gs.errorFlag) << shortcut << p.Reported();
    }
    // Drawing an option leaves its table open for the next one, so the end tag counted below comes
    // from this call.
    CloseCurrentSubtable_E(p.gs, p.cs);
    std::string page_text = p.Take();
    // The opening tag is counted without its closing bracket, so a table with other attributes
    // would be counted too.
    EXPECT_EQ(CountOf(page_text, "<table"), 1u) << page_text;
    EXPECT_EQ(CountOf(page_text, "</table>"), 1u) << page_text;
    EXPECT_EQ(CountOf(page_text, kColorHeader), 1u) << page_text;
    EXPECT_EQ(CountOf(page_text, kPointHeader), 1u) << page_text;
    // The bracket right after the number pins the whole value: without it 4 would also match 40.
    EXPECT_TRUE(Contains(page_text, "name=dlgbc_1_of_3 type=text size=3 value=255>")) << page_text;
    EXPECT_TRUE(Contains(page_text, "name=dlgw type=text")) << page_text;
    EXPECT_TRUE(Contains(page_text, "name=ldv_3_of_3 type=text size=3 value=4>")) << page_text;
    // The point header comes after the plain row and the second colour.
    EXPECT_LT(page_text.find("name=dlgtc_1_of_3"), page_text.find(kPointHeader));
}

TEST(GenerateAnnotation, PieSlicesUpToTheSliceCountOnly) {
    TablePair p;
    PageDescriptor page(p.gs, p.cs);
    ConfigCommand& slice = p.Option("pcsc");
    // Takes its type, category, name and shortcut from the real slice option, but has values of
    // its own. The first, 3, is the slice number and becomes the instance in the field name; the
    // other three are the colour parts. So part 1 of 3 shows 10 and part 3 of 3 shows 30.
    ConfigCommand option(true, false, slice.Type(), slice.Category(), nullptr, slice.Name(), slice.Shortcut(),
                         {new ConfigLong(3, 1, 99), new ConfigLong(10, 0, 255), new ConfigLong(20, 0, 255),
                          new ConfigLong(30, 0, 255)});
    // The slice number equals the limit here, which must still be drawn.
    p.cs.max_pie_chart_slices = 3;
    p.gs.currentSubtableType = SubtableNone;
    GenerateAnnotation_E(p.gs, p.cs, page, option);
    std::string shown = p.Take();
    EXPECT_TRUE(Contains(shown, "Pie chart slice 3 color")) << shown;
    EXPECT_TRUE(Contains(shown, "<input name=pcsc-3_1_of_3 type=text size=3 value=10>")) << shown;
    EXPECT_TRUE(Contains(shown, "<input name=pcsc-3_3_of_3 type=text size=3 value=30>")) << shown;
    // Index 1 is the first colour part, since index 0 holds the slice number. Drawing the option
    // has to leave it marked as used.
    EXPECT_TRUE(option.Variables()[1]->used);

    // Slice 3 is now past the limit of 2: it is left out silently, with no field and no error.
    p.cs.max_pie_chart_slices = 2;
    GenerateAnnotation_E(p.gs, p.cs, page, option);
    EXPECT_FALSE(Contains(p.Take(), "pcsc-3"));
    EXPECT_FALSE(p.gs.errorFlag) << p.Reported();
}

TEST(GenerateAnnotation, AnOptionNoEditorHandlesGetsTheInternalErrorLine) {
    TablePair p;
    PageDescriptor page(p.gs, p.cs);
    // Built by hand with type 0 and two plain numbers, a form that none of the editors takes.
    ConfigCommand option(true, false, 0, 5, nullptr, "two_numbers", "tn", {new ConfigLong(1, 0, 9),
                                                                          new ConfigLong(2, 0, 9)});
    GenerateAnnotation_E(p.gs, p.cs, page, option);
    std::string shown = p.Take();
    // The failure is a line in the page and not a raised error, so the caller can go on with the
    // options that follow.
    EXPECT_FALSE(p.gs.errorFlag);
    EXPECT_EQ(shown.rfind("<b>Internal error.", 0), 0u) << shown;
    EXPECT_TRUE(Contains(shown, "Please report this problem")) << shown;
    // The nine characters are the two tags of four each and the line feed.
    EXPECT_EQ(shown.substr(shown.size() - 9), "</b><br>\n");
}

TEST(GenerateCategoryAnnotationTable, CutOffsOfUncountedTotalsAreLeftOut) {
    struct Case {
        bool hits, bandwidth;
    } cases[] = {{true, true}, {false, true}, {true, false}};
    for (const Case& c : cases) {
        TablePair p;
        PageDescriptor page(p.gs, p.cs);
        p.cs.count_hits = c.hits;
        p.cs.count_bandwidth = c.bandwidth;
        // The categories are looked up through an option of each, so the test does not depend on
        // their numbers.
        ConfigCategory sizes = p.Option("mhtr").Category();
        ConfigCategory obsolete = p.Option("mbtr").Category();
        GenerateCategoryAnnotationTable_E(p.gs, p.cs, page, sizes, false);
        GenerateCategoryAnnotationTable_E(p.gs, p.cs, page, obsolete, false);
        ASSERT_FALSE(p.gs.errorFlag) << p.Reported();
        std::string shown = p.Take();
        // The blank after the name ends the match, so a longer shortcut with the same beginning
        // does not count. Each pair of fields must follow its own setting: with hits off, mhtr and
        // hc go while mbtr and bc stay.
        EXPECT_EQ(Contains(shown, "name=mhtr "), c.hits);
        EXPECT_EQ(Contains(shown, "name=hc "), c.hits);
        EXPECT_EQ(Contains(shown, "name=mbtr "), c.bandwidth);
        EXPECT_EQ(Contains(shown, "name=bc "), c.bandwidth);
        // Leaving rows out must not leave a table open or close one twice.
        EXPECT_EQ(CountOf(shown, "<table"), CountOf(shown, "</table>"));
    }
}

// With the format "Other" the fields tbaq and ed are drawn; with a named format such as
// ApacheExtended they are left out of the same category.
TEST(GenerateCategoryAnnotationTable, NamedLogFormatHidesTheRestOfItsCategory) {
    for (const char* format : {"Other", "ApacheExtended"}) {
        TablePair p;
        PageDescriptor page(p.gs, p.cs);
        p.cs.log_file_format = format;
        GenerateCategoryAnnotationTable_E(p.gs, p.cs, page, p.Option("lff").Category(), false);
        ASSERT_FALSE(p.gs.errorFlag) << p.Reported();
        std::string shown = p.Take();
        bool other = std::string(format) == "Other";
        EXPECT_EQ(Contains(shown, "name=tbaq "), other) << format;
        EXPECT_EQ(Contains(shown, "name=ed "), other) << format;
    }
}

TEST(GenerateCategoryAnnotationTable, FormFilesAndTheGroupMatrixAreNeverDrawn) {
    TablePair p;
    PageDescriptor page(p.gs, p.cs);
    for (const char* shortcut : {"rfcf", "wtcf", "crg"}) {
        GenerateCategoryAnnotationTable_E(p.gs, p.cs, page, p.Option(shortcut).Category(), false);
        ASSERT_FALSE(p.gs.errorFlag) << shortcut << p.Reported();
        std::string shown = p.Take();
        // Both forms of a field name are looked for: the plain one, ended by a blank, and the one
        // with an instance number after a dash.
        EXPECT_FALSE(Contains(shown, std::string("name=") + shortcut + " ")) << shortcut;
        EXPECT_FALSE(Contains(shown, std::string("name=") + shortcut + "-")) << shortcut;
    }
    // The pie slice template has no values: drawn, it would be an unhandled option.
    GenerateCategoryAnnotationTable_E(p.gs, p.cs, page, p.Option("pcsc").Category(), false);
    EXPECT_FALSE(Contains(p.Take(), "Internal error"));
}

TEST(GenerateCategoryAnnotationTable, FrameNamesTheCategoryAndItsButton) {
    struct Case {
        const char* interview;
        const char* button;
    } cases[] = {{"", "value=\"Recompute Page With These Options\""}, {"configpage", "value=\"Save These Options\""}};
    for (const Case& c : cases) {
        TablePair p;
        PageDescriptor page(p.gs, p.cs);
        p.cs.interview = c.interview;
        // The last argument asks for the frame, with its title and button; the other tests pass
        // false and get the bare rows.
        GenerateCategoryAnnotationTable_E(p.gs, p.cs, page, p.Option("dwbs").Category(), true);
        ASSERT_FALSE(p.gs.errorFlag) << p.Reported();
        std::string shown = p.Take();
        EXPECT_EQ(shown.rfind("<center><table bgcolor=#c0c0c0 border=1>\n<tr><td><b>Database Options</b></td></tr>\n"
                              "<tr><td>\n<table border=0>\n",
                              0),
                  0u)
            << shown;
        // The button's caption is the one part that depends on the interview setting: empty gives
        // the recompute button, "configpage" the save button.
        std::string tail = std::string("</table>\n</td></tr></table></center>\n<center><input name=recompute "
                                       "type=submit\n") +
                           c.button + "></center><br>\n<hr>\n";
        // Stops the test when the page is shorter than the tail, because the subtraction below
        // would wrap round and substr would throw.
        ASSERT_GE(shown.size(), tail.size());
        EXPECT_EQ(shown.substr(shown.size() - tail.size()), tail);
    }
}
