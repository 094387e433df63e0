// The log filter table: rows with their buttons, the final filter's row, the
// editor of the eighteen parts and the escaping of the filter's texts.
#include "admin/filter_editor.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "config/field_descriptions.h"
#include "admin/page_text_pair.h"
#include "initialised_pair.h"
#include "log/filter.h"
#include "log/log_setup.h"
#include "reports/page_descriptor.h"

namespace {

// ApacheExtended fields, filters kept in the configuration's list, and the
// page written into a text.
struct FilterPair : PageTextPair<> {
    PageDescriptor page{gs, cs};
    FilterPair() {
        cs.read_from_config_file = "/t";
        cs.show_docs_links_in_stats = false;
        cs.log_file_format = "ApacheExtended";
        // The format has to be chosen before this call. The fields it brings in, such as page and
        // referrer, are the ones the operand menus offer in the tests below.
        ApplyLogFileFormat_E(gs, cs);
    }
    // The filters made by Add are owned here through the raw pointers in the list. The list is
    // emptied after the deletes because the base class, and cs with it, is destroyed later and
    // must not find dangling pointers there.
    ~FilterPair() {
        for (Filter* f : *cs.filters) delete f;
        cs.filters->clear();
    }
    // Texts fill the filter from index 0. A short list leaves the rest as the constructor made
    // them, and entries past kFilterTextCount are dropped. The list holds pointers, so the
    // returned reference stays valid when further filters are added.
    Filter& Add(std::vector<const char*> texts) {
        Filter* f = new Filter(gs, cs);
        for (size_t i = 0; i < texts.size() && i < kFilterTextCount; i++) f->texts[i] = texts[i];
        cs.filters->push_back(f);
        return *f;
    }
    // The whole table as the configuration page draws it.
    std::string Table() {
        BeginFilterAnnotationSection_E(gs, cs);
        int count = static_cast<int>(cs.filters->size());
        for (int i = 0; i < count; i++)
            AddFilterAnnotation_E(gs, cs, page, "lf", i + 1, *(*cs.filters)[static_cast<size_t>(i)]);
        // The final row is drawn from a filter that is never put in the list, under the number
        // after the last stored one. With two filters it is row 3, and with none it is row 1.
        Filter last(gs, cs);
        AddFilterAnnotation_E(gs, cs, page, "lf", count + 1, last);
        EndFilterAnnotationSection_E(gs, cs);
        return Take();
    }
};

const char kFinal[] = "accept this log entry (default final filter)";

}  // namespace

TEST(FilterTable, RowsButtonsAndTheFinalFilter) {
    struct Case {
        int filters;
        std::vector<std::string> present, absent;
    } cases[] = {
        {0,
         {"name=addfilter1>", kFinal, "<b>Add</b>:"},
         {"delfilter", "type=image", "<b>Number</b>", "<font size=+2>", "<b>Delete</b>:", "Filter Information</b>:"}},
        {2,
         {"name=addfilter1>", "name=delfilter1>", "name=addfilter2>", "name=delfilter2>", "name=addfilter3>",
          "name=expandfilter1>", "name=expandfilter2>", "<b>Number</b>", "<font size=+2><b>3</b></font>", kFinal,
          "<b>Delete</b>:", "Filter Information</b>:"},
         {"delfilter3", "expandfilter3", "collapsefilter"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filters);
        FilterPair p;
        // Index 0 is the form of the sentence and index 6 the action, so this filter simply
        // rejects.
        for (int i = 0; i < c.filters; i++) p.Add({"do_b", "", "", "", "", "", "reject"});
        std::string table = p.Table();
        ASSERT_FALSE(p.gs.errorFlag) << p.Reported();
        for (const std::string& s : c.present) EXPECT_TRUE(Contains(table, s)) << s << "\n" << table;
        for (const std::string& s : c.absent) EXPECT_FALSE(Contains(table, s)) << s << "\n" << table;
        // Every row offers Add, the final one included, so two filters give three buttons. Expand
        // belongs to stored filters only and is counted without the extra one.
        EXPECT_EQ(CountOf(table, "<input type=submit value=Add name=addfilter"), static_cast<size_t>(c.filters + 1));
        EXPECT_EQ(CountOf(table, "src=\"right.gif\" width=6 height=11 value=\"Expand\" name=expandfilter"),
                  static_cast<size_t>(c.filters));
    }
}

TEST(FilterTable, CollapsedFilterShowsItsSentenceEscaped) {
    FilterPair p;
    Filter& f = p.Add({"if_a_then_b_else_c", "page", "", "equals", "value", "<b>x\"", "reject", "", "", "", "accept"});
    p.Add({"do_b", "", "", "", "", "", "accept"});
    AddFilterAnnotation_E(p.gs, p.cs, p.page, "lf", 1, f);
    ASSERT_FALSE(p.gs.errorFlag) << p.Reported();
    std::string row = p.Take();
    // The row has bold tags of its own, so the pattern includes the "x" to match only the filter's
    // text.
    EXPECT_FALSE(Contains(row, "<b>x"));
    EXPECT_TRUE(Contains(row, "&lt;b&gt;x&quot;")) << row;
    EXPECT_FALSE(Contains(row, "_01_of_18"));
}

TEST(FilterTable, ExpandedFilterPostsAllEighteenParts) {
    FilterPair p;
    p.Add({"do_b"});
    p.Add({"do_b"});
    p.Add({"do_b"});
    // The text at index i is posted as part i + 2: index 2 becomes part 04, index 5 part 07, and
    // "expanded" at index 14 part 16. Part 01 is not taken from the texts.
    Filter& f =
        p.Add({"IF_A_THEN_B_ELSE_C", "PAGE", "\"><script>alert(1)</script>", "contains", "value", "a+b &lt; #\\ c",
               "replace_all", "x", "y", "Referrer", "goto_filter_number", "2", "", "", "expanded"});
    AddFilterAnnotation_E(p.gs, p.cs, p.page, "lf", 4, f);
    // The editor's menus and hidden parts are all in this one row, so the checks below can count
    // over the whole text.
    ASSERT_FALSE(p.gs.errorFlag) << p.Reported();
    std::string row = p.Take();
    for (int k = 1; k <= 18; k++) {
        char name[64];
        snprintf(name, sizeof name, "name=lf-4_%02d_of_18", k);
        EXPECT_TRUE(Contains(row, name)) << name;
    }
    EXPECT_TRUE(Contains(row, "src=\"down.gif\" width=11 height=6 value=\"Collapse\" name=collapsefilter4>"));
    EXPECT_TRUE(Contains(row, "<input type=hidden name=lf-4_01_of_18 value=extended>\n"));
    // Fifteen texts were given, the last being the state in part 16. Parts 17 and 18 have no text
    // and must still be posted, empty, so that the count of eighteen holds.
    EXPECT_TRUE(Contains(row,
                    "<input type=hidden name=lf-4_16_of_18 value=\"expanded\">\n"
                    "<input type=hidden name=lf-4_17_of_18 value=\"\">\n"
                    "<input type=hidden name=lf-4_18_of_18 value=\"\">\n</table>\n"));
    EXPECT_FALSE(Contains(row, "<script>"));
    EXPECT_TRUE(Contains(row, "name=lf-4_04_of_18 value=\"&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;\">"));
    // The text already holds the characters "&lt;". Its ampersand is escaped again to "&amp;lt;",
    // so the browser shows what was typed and not a "<". The plus, "#" and backslash pass
    // unchanged.
    EXPECT_TRUE(Contains(row, "name=lf-4_07_of_18 value=\"a+b &amp;lt; #\\ c\">"));
    EXPECT_TRUE(Contains(row, "name=lf-4_09_of_18 value=\"x\">"));
    EXPECT_TRUE(Contains(row, "name=lf-4_10_of_18 value=\"y\">\n for:&nbsp;<select name=lf-4_11_of_18>\n"));

    // Names match in any case; a log field named as the operand kind is chosen.
    EXPECT_TRUE(Contains(row, "  <option selected> If A is true, then do B; otherwise do C\n"));
    // The left operand's menu begins with an empty choice. It must be unmarked here, because PAGE
    // found its field further down the list.
    EXPECT_TRUE(Contains(row, "<select name=lf-4_03_of_18>\n  <option>\n")) << row;
    EXPECT_TRUE(Contains(row, "  <option value=\"page\" selected> page\n"));
    EXPECT_TRUE(Contains(row, "  <option selected> contains\n"));
    EXPECT_TRUE(Contains(row, "  <option selected> value\n"));
    EXPECT_TRUE(Contains(row, "  <option selected> replace all\n"));
    EXPECT_TRUE(Contains(row, "  <option value=\"referrer\" selected> referrer\n"));
    EXPECT_TRUE(Contains(row, "  <option selected> goto filter number\n"));
    // Branch C's field is empty: its empty first choice is marked.
    EXPECT_TRUE(Contains(row, "<select name=lf-4_15_of_18>\n  <option selected>\n"));
    // The eight are the form, the left operand, the operator, the right kind, B's action, B's
    // field, C's action and C's empty field. A ninth would mean two marks in one menu.
    EXPECT_EQ(CountOf(row, " selected"), 8u);
}

TEST(FilterTable, TextsThatNameNothingSelectNothing) {
    FilterPair p;
    // Four texts name nothing: the form, the left operand, B's action and B's field. The state at
    // index 14 is still needed, as a collapsed row would have no menus to look at.
    Filter& f = p.Add({"sometimes", "nowhere", "", "", "", "", "dance", "", "", "nofield", "", "", "", "", "expanded"});
    AddFilterAnnotation_E(p.gs, p.cs, p.page, "lf", 1, f);
    ASSERT_FALSE(p.gs.errorFlag) << p.Reported();
    std::string row = p.Take();
    // Only the empty choices of the empty texts: operator, right kind, C's field.
    EXPECT_EQ(CountOf(row, " selected"), 3u) << row;
    EXPECT_TRUE(Contains(row, "<select name=lf-1_05_of_18>\n  <option selected>\n"));
    EXPECT_TRUE(Contains(row, "<select name=lf-1_06_of_18>\n  <option selected>\n"));
    // For an unknown name even the empty choice stays unmarked, which tells it apart from a text
    // that is really empty, as in parts 05 and 06 above.
    EXPECT_TRUE(Contains(row, "<select name=lf-1_03_of_18>\n  <option>\n"));
    EXPECT_TRUE(Contains(row, "<select name=lf-1_11_of_18>\n  <option>\n"));
}
