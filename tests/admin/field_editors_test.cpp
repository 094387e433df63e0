// The log field and database field tables: rows, buttons, the field editor,
// the names of the posted parts and the cross-reference matrix.
#include "admin/field_editors.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "admin/page_text_pair.h"
#include "config/setup_pair.h"
#include "database/database_setup.h"
#include "foundation/database_info.h"
#include "log/log_setup.h"
#include "reports/page_descriptor.h"

namespace {

// A pair set up from option text, writing its page into a text.
struct FieldPair : PageTextPair<SetupPair> {
    // The base class is built before this member, so gs and cs already exist when the descriptor
    // takes them.
    PageDescriptor page{gs, cs};
    FieldPair() {
        cs.read_from_config_file = "/t";
        cs.show_docs_links_in_stats = false;
    }
    // An ASSERT in a helper leaves only the helper. After a failed set-up the failure is recorded,
    // but the calling test still runs on. The option text must be applied first, because both
    // PostConfig steps work on the configuration it fills.
    void SetUp(const std::string& text) {
        Apply(text);
        ASSERT_FALSE(gs.errorFlag) << Reported();
        PostConfigSetupDatabase_E(gs, cs);
        PostConfigSetupLog_E(gs, cs);
        ASSERT_FALSE(gs.errorFlag) << Reported();
    }
    // Returns the configuration's own field, not a copy, so a test that changes displayState or
    // name changes what the next row draws. Null when no field has the name, which is why callers
    // assert on it before use.
    LogFieldInfo* Field(const char* name) {
        for (long i = 0; i < cs.log_field_count; i++)
            if (cs.log_fields[i]->name == name) return cs.log_fields[i];
        return nullptr;
    }
    // Rows are numbered from 1, so the field at index 0 gives 1 and 0 is left free to mean that no
    // field has the name.
    long Number(const char* name) {
        for (long i = 0; i < cs.log_field_count; i++)
            if (cs.log_fields[i]->name == name) return i + 1;
        return 0;
    }
};

}  // namespace

TEST(LogFieldTable, EditingOnlyUnderTheFormatOther) {
    // The flag doubles as the expected result: comparing Contains(...) with other demands each
    // control under Other and demands its absence under ApacheExtended, so one body covers both
    // directions.
    for (bool other : {true, false}) {
        SCOPED_TRACE(other ? "Other" : "ApacheExtended");
        FieldPair p;
        p.SetUp(other ? SixFieldsText() : "log_file_format ApacheExtended\n");
        BeginLogFieldAnnotationSection_E(p.gs, p.cs);
        ASSERT_FALSE(p.gs.errorFlag) << p.Reported();
        std::string head = p.Take();
        EXPECT_TRUE(Contains(head, "<table width=100% cellpadding=3 border=1>\n<tr>"));
        EXPECT_TRUE(Contains(head, "<b>Number</b>"));
        EXPECT_EQ(Contains(head, "name=expandalllogfields value=\"Expand All\""), other);
        EXPECT_EQ(Contains(head, "name=collapsealllogfields"), other);

        LogFieldInfo* host = p.Field("host");
        ASSERT_NE(host, nullptr);
        long n = p.Number("host");
        std::string number = std::to_string(n);
        // The number passed here ends up in the button names, as in addlogfield3 for row 3, and in
        // the names of the editor's parts. It is an argument of its own and is not worked out from
        // the field.
        AddLogFieldAnnotation_E(p.gs, p.cs, p.page, "lfi", n, host);
        std::string row = p.Take();
        EXPECT_EQ(Contains(row, "<input type=submit value=Add name=addlogfield" + number + ">\n"), other);
        EXPECT_EQ(Contains(row, "<input type=submit value=Delete name=dellogfield" + number + ">\n"), other);
        EXPECT_EQ(Contains(row, "src=\"right.gif\" width=6 height=11 value=\"Expand\" name=expandlogfield" + number + ">\n"),
                  other)
            << row;
        EXPECT_TRUE(Contains(row, "<font size=+1><b>" + number + "</b></font>"));
        EXPECT_TRUE(Contains(row, "<font size=+1><b> host field</b></font>\n"));
        // A collapsed row must not hold even the first of the twelve editor parts. The loop below
        // looks for all of them once the field is expanded.
        EXPECT_FALSE(Contains(row, "_01_of_12"));

        // An expanded field shows its editor under any format.
        host->displayState = "expanded";
        AddLogFieldAnnotation_E(p.gs, p.cs, p.page, "lfi", n, host);
        row = p.Take();
        // The state alone decides whether the editor is drawn, while the format decides whether
        // there is a button to close it. Under ApacheExtended the twelve parts are therefore
        // present without a Collapse button.
        EXPECT_EQ(Contains(row, "src=\"down.gif\" width=11 height=6 value=\"Collapse\" name=collapselogfield" + number),
                  other);
        for (int k = 1; k <= 12; k++) {
            char name[64];
            // The part number is padded to two digits, so part 1 of row 2 is lfi-2_01_of_12. The
            // blank at the end of the pattern makes sure the name stops there and another
            // attribute follows.
            snprintf(name, sizeof name, "name=lfi-%ld_%02d_of_12 ", n, k);
            EXPECT_TRUE(Contains(row, name)) << name;
        }
        // The "host field" heading belongs to the collapsed row; the editor takes its place.
        EXPECT_FALSE(Contains(row, "field</b></font>"));

        EndLogFieldAnnotationSection_E(p.gs, p.cs);
        ASSERT_FALSE(p.gs.errorFlag) << p.Reported();
        std::string tail = p.Take();
        EXPECT_EQ(Contains(tail, "<b>Add</b>:"), other);
        EXPECT_EQ(Contains(tail, "<b>Delete</b>:"), other);
        EXPECT_EQ(Contains(tail, "cannot be edited here"), !other);
    }
}

TEST(LogFieldTable, EditorValuesTypeAndPosition) {
    FieldPair p;
    p.SetUp(SixFieldsText());
    LogFieldInfo* agent = p.Field("agent");
    ASSERT_NE(agent, nullptr);
    agent->displayState = "expanded";
    // The quote and bracket would close the value attribute and open a script element if the name
    // were written raw. The row must hold it only in its escaped form.
    agent->name = "\"><script>alert(1)</script>";
    // Of these characters only the ampersand may change, to &amp;. The blank, "#" and backslash
    // must arrive as they are, since this is HTML escaping and not URL encoding; the "+" in the
    // icon name below checks the same.
    agent->dividers = "& #\\";
    agent->leafIcon = "a b+c.gif";
    agent->index = 4;
    agent->subindex = 7;
    agent->leftToRight = false;
    agent->leadingDivider = true;
    // Row number 2 is chosen freely here and need not be the agent field's real place. It only has
    // to match the lfi-2 names expected below.
    AddLogFieldAnnotation_E(p.gs, p.cs, p.page, "lfi", 2, agent);
    ASSERT_FALSE(p.gs.errorFlag) << p.Reported();
    std::string row = p.Take();
    EXPECT_FALSE(Contains(row, "<script>"));
    EXPECT_TRUE(Contains(row, "name=lfi-2_01_of_12 size=10 value=\"&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;\">"))
        << row;
    EXPECT_TRUE(Contains(row, "<select name=lfi-2_02_of_12 value=\"2\">\n"));
    // One mark for the type menu and one for the position menu. The count also catches a second
    // choice marked in either of them.
    EXPECT_EQ(CountOf(row, " selected"), 2u);
    EXPECT_TRUE(Contains(row, "  <option selected> Agent\n"));
    EXPECT_TRUE(Contains(row, "  <option selected> Index/subindex\n"));
    EXPECT_TRUE(Contains(row,
                    "name=lfi-2_04_of_12 size=3 value=\"4\">\n / <input type=text name=lfi-2_05_of_12 size=3 "
                    "value=\"7\">"));
    EXPECT_TRUE(Contains(row, "name=lfi-2_06_of_12 size=3 value=\"&amp; #\\\">"));
    // A browser sends nothing for an unticked checkbox. The hidden part of the same name therefore
    // supplies "f", and a ticked box adds its "t" after it. Part 7 is leftToRight, false here, so
    // its box has no "checked"; part 8 is leadingDivider and has it.
    EXPECT_TRUE(Contains(row,
                    "<input type=hidden name=lfi-2_07_of_12 value=f><input type=checkbox name=lfi-2_07_of_12 "
                    "value=t >\n"));
    EXPECT_TRUE(Contains(row, "<input type=checkbox name=lfi-2_08_of_12 value=t checked>\n"));
    EXPECT_TRUE(Contains(row, "name=lfi-2_09_of_12 size=10 value=\"a b+c.gif\">"));
    // Part 11 carries the display state through the form, so a posted row can still say that it
    // was expanded.
    EXPECT_TRUE(Contains(row,
                    "<input type=hidden name=lfi-2_11_of_12 value=\"expanded\">\n"
                    "<input type=hidden name=lfi-2_12_of_12 value=\"\">\n</tr>\n</table>\n"));

    // A type or position that names nothing selects nothing.
    agent->typeName = "nonsense";
    agent->typeCode = 0;
    agent->positionTypeName = "Field number";
    agent->positionTypeCode = 0;
    AddLogFieldAnnotation_E(p.gs, p.cs, p.page, "lfi", 2, agent);
    ASSERT_FALSE(p.gs.errorFlag) << p.Reported();
    row = p.Take();
    // Of the two marks counted earlier only the position's is left. The type menu must not fall
    // back to marking some default choice.
    EXPECT_EQ(CountOf(row, " selected"), 1u);
    EXPECT_TRUE(Contains(row, "  <option selected> Field number\n"));

    // The collapsed header is escaped as well.
    agent->displayState = "";
    // With the state emptied the same name takes another path, into the heading's text instead of
    // a value attribute, so its escaping needs a check of its own.
    AddLogFieldAnnotation_E(p.gs, p.cs, p.page, "lfi", 2, agent);
    row = p.Take();
    EXPECT_TRUE(Contains(row, "<b> &quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt; field</b>")) << row;
}

TEST(LogFieldTable, EmptyAndDerivedRows) {
    for (bool other : {true, false}) {
        SCOPED_TRACE(other ? "Other" : "named");
        FieldPair p;
        p.SetUp(SixFieldsText());
        // The format is changed only after the set-up. Both passes thus draw the same six-field
        // configuration, and differences between them come from the format alone.
        p.cs.log_file_format = other ? "Other" : "CommonAccess";
        // A field with nothing filled in, drawn under number 0, gives the row of an empty table.
        // It can offer Add, as addlogfield0, but no Delete, as there is nothing to delete.
        LogFieldInfo empty(p.gs, p.cs);
        AddLogFieldAnnotation_E(p.gs, p.cs, p.page, "lfi", 0, &empty);
        std::string row = p.Take();
        EXPECT_EQ(Contains(row, "name=addlogfield0>"), other);
        EXPECT_FALSE(Contains(row, "dellogfield"));
        EXPECT_TRUE(Contains(row, "</td>\n<td></td><td>\nNo log fields are defined.\n</td>\n</tr>\n")) << row;

        // A derived field names its sources; it has neither buttons nor editor.
        LogFieldInfo* derived = p.Field("domain description");
        ASSERT_NE(derived, nullptr);
        // Expanded on purpose: a derived field must ignore the state that would open the editor of
        // an ordinary one.
        derived->displayState = "expanded";
        std::string name = "domain <i>description";
        derived->name = name.c_str();
        AddLogFieldAnnotation_E(p.gs, p.cs, p.page, "lfi", 9, derived);
        ASSERT_FALSE(p.gs.errorFlag) << p.Reported();
        row = p.Take();
        EXPECT_TRUE(Contains(row, "<b> domain &lt;i&gt;description field</b></font> (derived from the\nhost and  fields"))
            << row;
        // Buttons and editor parts are both input elements, so this one check rules out the two
        // together, under either format.
        EXPECT_FALSE(Contains(row, "<input"));
    }
}

TEST(DatabaseFieldTable, RowsMenuAndEmptyRow) {
    FieldPair p;
    // The values after the row number become parts 1 to 6 in order. For row 2 that is host,
    // extended2, 0, 2, f and t, so part 3 holds 0, part 4 holds 2, part 5 is unticked and part 6
    // is ticked.
    p.SetUp(SixFieldsText() +
            "dfi 1 date/time extended2 1 3 t f\n"
            "dfi 2 host extended2 0 2 f t\n");
    BeginDatabaseFieldInfoAnnotationSection_E(p.gs, p.cs);
    std::string head = p.Take();
    EXPECT_EQ(CountOf(head, "<td bgcolor=\"#e0e0e0\"><center><b>"), 7u);
    EXPECT_TRUE(Contains(head, "<b>Include leaves</b>"));

    DatabaseInfo* db = p.gs.dbInfo;
    ASSERT_EQ(db->numDatabaseFields, 2);
    // The row number counts from 1 and the array from 0, so row 2 goes with databaseFields[1].
    AddDatabaseFieldInfoAnnotation_E(p.gs, p.cs, p.page, "dfi", 2, db->databaseFields[1]);
    ASSERT_FALSE(p.gs.errorFlag) << p.Reported();
    std::string row = p.Take();
    EXPECT_TRUE(Contains(row, "name=addfield2>") && Contains(row, "name=delfield2>"));
    // Unlike the log field parts, these numbers are not padded: dfi-2_1_of_6, not dfi-2_01_of_6.
    for (int k = 1; k <= 6; k++) EXPECT_TRUE(Contains(row, "name=dfi-2_" + std::to_string(k) + "_of_6 ")) << k;
    EXPECT_TRUE(Contains(row, "  <option value=\"host\" selected> host\n"));
    EXPECT_EQ(CountOf(row, " selected"), 1u);
    // The separate date and time fields are counted through date/time.
    EXPECT_TRUE(Contains(row, "<option value=\"date/time\">"));
    EXPECT_FALSE(Contains(row, "<option value=\"date\">"));
    EXPECT_FALSE(Contains(row, "<option value=\"time\">"));
    EXPECT_TRUE(Contains(row, "name=dfi-2_2_of_6 value=extended2>"));
    EXPECT_TRUE(Contains(row, "name=dfi-2_3_of_6 size=5 value=\"0\">"));
    EXPECT_TRUE(Contains(row, "name=dfi-2_4_of_6 size=5 value=\"2\">"));
    EXPECT_TRUE(Contains(row, "<input type=checkbox name=dfi-2_5_of_6 value=true >"));
    EXPECT_TRUE(Contains(row, "<input type=checkbox name=dfi-2_6_of_6 value=true checked></td>\n</tr>\n"));

    // Number 0 with a null field asks for the row of an empty table, so this path has to work
    // without reading the field.
    AddDatabaseFieldInfoAnnotation_E(p.gs, p.cs, p.page, "dfi", 0, nullptr);
    row = p.Take();
    EXPECT_TRUE(Contains(row, "name=addfield0>"));
    EXPECT_FALSE(Contains(row, "delfield"));
    EXPECT_TRUE(Contains(row, "<td colspan=5>No database fields are defined.</td>\n</tr>\n")) << row;
}

TEST(DatabaseFieldTable, CrossReferenceMatrix) {
    // The groups count fields from 1, while the box names count them from 0. "1,2;3" puts fields 1
    // and 2 together, which ticks xref0x1; field 3 is alone in its group, so both pairs with index
    // 2 stay unticked.
    struct Case {
        int fields;
        const char* groups;
        std::vector<std::string> checked, unchecked;
    } cases[] = {
        {1, "default", {}, {}},
        {3, "default", {"xref0x1", "xref0x2", "xref1x2"}, {}},
        {3, "1,2;3", {"xref0x1"}, {"xref0x2", "xref1x2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fields) + " " + c.groups);
        FieldPair p;
        std::string text = SixFieldsText() + "dfi 1 date/time extended2 0 2 f f\n";
        if (c.fields == 3) text += "dfi 2 host extended2 0 2 f f\ndfi 3 agent extended2 0 2 f f\n";
        p.SetUp(text + "cross_reference_groups \"" + c.groups + "\"\n");
        EndDatabaseFieldInfoAnnotationSection_E(p.gs, p.cs);
        ASSERT_FALSE(p.gs.errorFlag) << p.Reported();
        std::string tail = p.Take();
        EXPECT_EQ(CountOf(tail, "<b>Add</b>:"), 1u);
        EXPECT_EQ(CountOf(tail, "<b>Delete</b>:"), 1u);
        // A single field has no partner, so the matrix and its rule are left out and only the
        // explanations of the buttons remain.
        if (c.fields < 2) {
            EXPECT_FALSE(Contains(tail, "xref"));
            EXPECT_FALSE(Contains(tail, "<hr>"));
            continue;
        }
        EXPECT_TRUE(Contains(tail, "<td align=center bgcolor=#e0e0e0><b>date/time</b></td>\n"));
        EXPECT_TRUE(Contains(tail, "<td align=center bgcolor=#e0e0e0><b>agent</b></td>\n"));
        // Two rows, each head carrying the last field's diagonal pair.
        EXPECT_EQ(CountOf(tail, "<td bgcolor=#e0e0e0 align=right>\n<input type=hidden name=xref2x2 value=t><b>\n"), 2u);
        // Three fields give two rows of three cells. The first holds 0x0, 0x1 and 0x2, the second
        // a blank, 1x1 and 1x2. That makes one blank, two hidden diagonals and three boxes.
        EXPECT_EQ(CountOf(tail, "<td>&nbsp;</td>\n"), 1u);
        EXPECT_TRUE(Contains(tail, "<input type=hidden name=xref0x0 value=t>"));
        EXPECT_TRUE(Contains(tail, "<input type=hidden name=xref1x1 value=t>"));
        EXPECT_EQ(CountOf(tail, "<input type=checkbox name=xref"), 3u);
        for (const std::string& box : c.checked) EXPECT_TRUE(Contains(tail, "name=" + box + " checked>")) << box;
        // The ">" directly after the name shows that no "checked" follows it.
        for (const std::string& box : c.unchecked) EXPECT_TRUE(Contains(tail, "name=" + box + ">")) << box;
        // A pair is posted under one name only, with the lower index first; a mirrored name would
        // give the same pair two boxes that could disagree.
        EXPECT_FALSE(Contains(tail, "xref1x0") || Contains(tail, "xref2x0") || Contains(tail, "xref2x1"));
    }
}
