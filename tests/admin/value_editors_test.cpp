// The rows that edit option values: their markup, when they are drawn, and
// that a value posted back from them reads as the value that was shown.
#include "admin/value_editors.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "admin/annotation_tables.h"
#include "config/config_types.h"
#include "config/read_command_line_config.h"
#include "admin/page_text_pair.h"
#include "initialised_pair.h"
#include "reports/page_descriptor.h"

namespace {

// A pair whose page goes into a text, with the editors shown and no help links.
struct EditorPair : OptionEditorPair {
    // The option's row as the category table draws it.
    std::string Row(const char* shortcut) {
        // Row sets everything that affects the drawing on each call, so a test may apply options
        // beforehand. Take then returns all text since the last Take, so earlier output must be
        // taken first if the row is to stand alone.
        PageDescriptor page(gs, cs);
        gs.currentSubtableType = SubtableFourColumn;
        cs.show_options = true;
        cs.show_docs_links_in_stats = false;
        GenerateAnnotation_E(gs, cs, page, Option(shortcut));
        return Take();
    }
};

bool Has(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

// What a browser posts for the double-quoted value attribute of the named field.
std::string PostedValue(const std::string& row, const std::string& name) {
    // The blank after the name keeps a short name from matching a longer one, such as dlgbc
    // matching dlgbc_1_of_3. The name must be the first attribute of the field.
    size_t at = row.find("<input name=" + name + " ");
    if (at == std::string::npos) return "<no field>";
    at = row.find("value=\"", at);
    if (at == std::string::npos) return "<no value>";
    // Seven is the length of value=" including its quote, so the text starts right after it.
    at += 7;
    // The value ends at the first raw quote, as it does in a browser. If a row failed to escape a
    // quote inside the value, the result would be cut short there and the comparison would fail.
    size_t end = row.find('"', at);
    std::string raw = row.substr(at, end - at), value;
    const std::pair<const char*, char> entities[] = {
        {"&quot;", '"'}, {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&#39;", '\''}};
    // The text is decoded in a single pass, and what an entity yields is not looked at again. For
    // "&amp;lt;" the first five characters give "&", then "lt;" is copied as it stands, so the
    // result is "&lt;" and not "<". Replacing one entity after another over the whole text could
    // decode twice.
    for (size_t i = 0; i < raw.size();) {
        bool replaced = false;
        for (const auto& e : entities) {
            if (raw.compare(i, strlen(e.first), e.first) == 0) {
                value += e.second;
                i += strlen(e.first);
                replaced = true;
                break;
            }
        }
        if (!replaced) value += raw[i++];
    }
    return value;
}

// The text an option's text or path value holds, unquoted and unescaped.
std::string StoredText(ConfigCommand& option) {
    // Only the first variable is looked at. A null text reads as an empty string, and a variable
    // of neither kind gives a marker that no test value equals.
    ConfigVar* value = option.Variables()[0];
    if (auto* text = dynamic_cast<ConfigString*>(value)) return text->text ? text->text : "";
    if (auto* path = dynamic_cast<ConfigPathname*>(value)) return path->text ? path->text : "";
    return "<not a text>";
}

}  // namespace

TEST(ValueEditors, RowsOfEveryKind) {
    // The three size cases share everything up to the opening quote of the value and differ only
    // in the number and unit after it.
    const std::string sizeCell = "<tr><td align=right>Database write buffer size: </td><td colspan=3><input name=dwbs "
                                 "type=text value=\"";
    // The checkbox rows have a hidden field with f ahead of the box. A browser sends nothing for
    // an unchecked box, so without the hidden field a cleared option would not be posted at all.
    struct Case {
        const char* setting;  // option text applied first
        const char* shortcut;
        // The whole row must match byte for byte, including the line ends inside it. For sizes,
        // 4096B and 4k both show as "4096 bytes", while 5M shows as "5 Meg". Permissions keep
        // their leading zeros, so 000 is not shortened to 0, and 1777 shows all four digits.
        std::string expected;
    } cases[] = {
        {"european_dates true", "ed",
         "<tr><td></td><td colspan=3>\n<input name=ed type=hidden value=f>\n<input name=ed type=checkbox checked  "
         "value=t> European dates</td></tr>\n"},
        {"european_dates false", "ed",
         "<tr><td></td><td colspan=3>\n<input name=ed type=hidden value=f>\n<input name=ed type=checkbox  value=t> "
         "European dates</td></tr>\n"},
        {"hits_cutoff 0", "hc",
         "<tr><td align=right>Entries cutoff: </td><td colspan=3><input name=hc type=text value=0></td></tr>\n"},
        {"database_write_buffer_size 4096B", "dwbs", sizeCell + "4096 bytes\"></td></tr>\n"},
        {"database_write_buffer_size 4k", "dwbs", sizeCell + "4096 bytes\"></td></tr>\n"},
        {"database_write_buffer_size 5M", "dwbs", sizeCell + "5 Meg\"></td></tr>\n"},
        {"password_file_permissions 000", "pfp",
         "<tr><td align=right>Password file permissions: </td><td><input maxwidth=3 name=pfp type=text "
         "value=000></td><td></td><td></td></tr>\n"},
        {"password_file_permissions 1777", "pfp",
         "<tr><td align=right>Password file permissions: </td><td><input maxwidth=3 name=pfp type=text "
         "value=1777></td><td></td><td></td></tr>\n"},
        {"site_name \"a b\"", "sn",
         "<tr><td align=right>Site name:\n </td><td colspan=3><input name=sn size=60 type=text value=\"a "
         "b\">\n</td></tr>\n"},
        // Opening the colour section of the open table writes its header row first.
        {"date_line_graph_background_color 1 2 3", "dlgbc",
         "<tr><td></td><td align=left><b>Red</b></td><td align=left><b>Green</b></td><td align=left><b>Blue</b></td>"
         "<td></td></tr>\n<tr><td align=right>Date graph background color\n : </td><td align=left><input name=dlgbc_1_of_3 "
         "type=text size=3 value=1></td><td align=left><input name=dlgbc_2_of_3 type=text size=3 value=2></td>"
         "<td align=left><input name=dlgbc_3_of_3 type=text size=3 value=3></td></tr>\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        // A new pair for each case keeps earlier settings out, and also the state of the open
        // table: the colour header row is written when its section opens, so a shared table could
        // change what a later case draws.
        EditorPair p;
        p.Apply(c.setting);
        ASSERT_FALSE(p.gs.errorFlag) << p.Reported();
        EXPECT_EQ(p.Row(c.shortcut), c.expected);
        EXPECT_FALSE(p.gs.errorFlag) << p.Reported();
    }
}

TEST(ValueEditors, TextFieldWidthAndPathnameBrowseButton) {
    EditorPair p;
    PageDescriptor page(p.gs, p.cs);
    // Up to 59 the length limits both the visible width and what may be typed. From 60 on the
    // width stays at 60 and maxlength is left out, which is why 60, 249 and the largest long give
    // the same field.
    AddStringAnnotation_E(p.gs, p.cs, page, "cn", "x", 59, false);
    EXPECT_TRUE(Has(p.Take(), "<input name=cn size=59 maxlength=59 type=text value=\"x\">"));
    for (long length : {60L, 249L, kLargestLong}) {
        AddStringAnnotation_E(p.gs, p.cs, page, "cn", "x", length, false);
        EXPECT_TRUE(Has(p.Take(), "<input name=cn size=60 type=text value=\"x\">")) << length;
    }

    // The trailing blank of the path is dropped in the field. Nothing exists at this path, so no
    // "/" is added, and the last argument brings the Browse button.
    AddStringAnnotation_E(p.gs, p.cs, page, "lp", "/no/such/log ", kLargestLong, true);
    EXPECT_EQ(p.Take(),
              "<tr><td align=right>Log file pathname:\n </td><td colspan=3><input name=lp size=60 type=text "
              "value=\"/no/such/log\"></td><td><input type=submit value=\"Browse\" name=browsefor_lp>\n</td></tr>\n");
    // A folder gets its "/"; on a statistics page the button has its own name.
    p.gs.generatingStatistics = true;
    AddStringAnnotation_E(p.gs, p.cs, page, "lp", p.info.path().c_str(), kLargestLong, true);
    std::string shown = p.Take();
    // The expected text adds a "/" only if the folder's path lacks one, so the check also catches
    // a doubled slash.
    EXPECT_TRUE(Has(shown, "value=\"" + p.info.path() + (p.info.path().back() == '/' ? "" : "/") + "\">")) << shown;
    EXPECT_TRUE(Has(shown, "name=browsefos_lp>")) << shown;
    EXPECT_FALSE(p.gs.errorFlag) << p.Reported();
}

TEST(ValueEditors, PathJustChosenInTheBrowserFillsItsOwnFieldOnly) {
    EditorPair p;
    PageDescriptor page(p.gs, p.cs);
    // The text holds the shortcut of the field to fill, then "-cC-", then the chosen path. Here
    // the lp field gets "/chosen/a b.log" in place of its own "/own.log", with the blank inside
    // the path kept.
    p.cs.fill_pathname_fields_with = "lp-cC-/chosen/a b.log";
    AddStringAnnotation_E(p.gs, p.cs, page, "lp", "/own.log", kLargestLong, true);
    EXPECT_TRUE(Has(p.Take(), "value=\"/chosen/a b.log\""));
    // This field's shortcut differs from the one named in the text, so it keeps its own value.
    AddStringAnnotation_E(p.gs, p.cs, page, "lred", "/own/", kLargestLong, true);
    EXPECT_TRUE(Has(p.Take(), "value=\"/own/\""));
}

TEST(ValueEditors, SecurityModeRadiosCheckTheCurrentModeOnly) {
    struct Case {
        const char* mode;
        int checked;  // 0-based radio, -1 none
    } cases[] = {{"browse_and_modify", 0}, {"browse_and_modify_limited", 1}, {"browse_only", 2}, {"other", -1}};
    const char* const values[3] = {"value=browse_and_modify>", "value=browse_and_modify_limited>",
                                   "value=browse_only>"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        EditorPair p;
        PageDescriptor page(p.gs, p.cs);
        // This shortcut makes the text editor draw three radio buttons instead of a text field. A
        // mode outside the three known ones leaves all of them unchecked.
        AddStringAnnotation_E(p.gs, p.cs, page, "sm", c.mode, kLargestLong, false);
        std::string shown = p.Take();
        // Searching backwards from position 0 can match only at the start, so this tests what the
        // row begins with. The label cell spans three rows, one for each radio.
        EXPECT_EQ(shown.rfind("<tr><td align=right rowspan=3>\nSecurity mode:</td>\n", 0), 0u) << shown;
        for (int i = 0; i < 3; i++) {
            // The word "checked" would stand between the line end and the value, so a radio that
            // is checked by mistake fails to match, just as one that should be checked and is not.
            std::string radio = std::string("<td colspan=3><input type=radio name=sm \n") + (i == c.checked ? "checked " : "") +
                                values[i];
            EXPECT_TRUE(Has(shown, radio)) << radio << "\n" << shown;
        }
        EXPECT_TRUE(Has(shown, "> Browse and Modify, Limited</td></tr>"));
    }
}

TEST(ValueEditors, DrawnOnlyWithShowOptionsOrAConfigurationPageOrInterview) {
    struct Case {
        bool showOptions;
        const char* interview;
        const char* askedPage;  // the request's "i"
        bool drawn;
    } cases[] = {
        {false, "", "", false},          {true, "", "", true},
        {false, "configpage", "", true}, {false, "", "configpage", true},
        {false, "", "preferences", true}, {false, "", "defaultconfig", true},
        {false, "", "startup", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.interview) + "/" + c.askedPage);
        EditorPair p;
        PageDescriptor page(p.gs, p.cs);
        p.cs.show_options = c.showOptions;
        p.cs.interview = c.interview;
        // The variable is left out altogether when no page is asked for, as in a request that has
        // no "i".
        if (*c.askedPage) p.gs.cgiVariables["i"] = c.askedPage;
        EXPECT_EQ(OptionEditorsShown(p.gs, p.cs), c.drawn);
        // Each kind of editor is called directly, one after the other, since each has to test for
        // itself whether it should draw. A kind that ignored the condition would leave text behind
        // in the cases where nothing is drawn.
        AddCheckboxAnnotation_E(p.gs, p.cs, page, true, "ed", true);
        AddIntegerAnnotation_E(p.gs, p.cs, page, "dlgw", 1, 0, 9);
        AddBytesAnnotation_E(p.gs, p.cs, page, "dwbs", 1, 0, 9);
        AddPermissionsAnnotation_E(p.gs, p.cs, page, "pfp", 0600);
        AddStringAnnotation_E(p.gs, p.cs, page, "sn", "x", kLargestLong, false);
        AddStringAnnotation_E(p.gs, p.cs, page, "sm", "browse_only", kLargestLong, false);
        AddColorOrPointAnnotation_E(p.gs, p.cs, page, "dlgbc", 0, 1, 2, 3);
        std::string shown = p.Take();
        EXPECT_EQ(shown.empty(), !c.drawn) << shown;
        if (c.drawn) {
            // Seven editors are called and each row has at least one line end, so a full drawing
            // has seven or more. The radios and the colour header add extra ones, which makes this
            // a lower bound.
            EXPECT_GT(std::count(shown.begin(), shown.end(), '\n'), 6);
        }
    }
}

TEST(ValueEditors, FlipLinkOfACheckbox) {
    EditorPair p;
    PageDescriptor page(p.gs, p.cs);
    p.cs.read_from_config_file = "/tmp/c";
    // With the editors off, the last argument decides what happens: true draws nothing, as the
    // first call shows, and false draws a link that flips the option.
    p.cs.show_options = false;
    AddCheckboxAnnotation_E(p.gs, p.cs, page, false, "ed", true);
    EXPECT_EQ(p.Take(), "");
    AddCheckboxAnnotation_E(p.gs, p.cs, page, false, "so", false);
    std::string shown = p.Take();
    // The link carries the opposite of the current value: the option is false, so following it
    // sets "so" to t. It also names the configuration file in encoded quotes, so the new page
    // works from the same settings.
    EXPECT_EQ(shown.rfind("<a  href=\"quorvel?rfcf+%22/tmp/c%22+so+t\">", 0), 0u) << shown;
    EXPECT_TRUE(Has(shown, "uncheck.gif")) << shown;
    // The image and the label after it are separate links to the same address, so a click on
    // either one flips the option.
    EXPECT_TRUE(Has(shown, "</a> <a  href=\"quorvel?rfcf+%22/tmp/c%22+so+t\">")) << shown;
    // Nine is the length of the expected ending: four characters for each of the two tags and one
    // for the line end.
    EXPECT_EQ(shown.substr(shown.size() - 9), "</a><br>\n");
    EXPECT_FALSE(p.gs.errorFlag) << p.Reported();
}

TEST(ValueEditors, UnknownShortcutStopsTheRowWithAnError) {
    EditorPair p;
    PageDescriptor page(p.gs, p.cs);
    // The row takes its label from the option, so a shortcut that names no option has to stop
    // before the field is written. Posting such a field back could not set anything.
    AddIntegerAnnotation_E(p.gs, p.cs, page, "no_such_option", 1, 0, 9);
    EXPECT_TRUE(p.gs.errorFlag);
    EXPECT_FALSE(Has(p.Take(), "<input"));
}

// A value shown in a field and posted back as it is reads as the same value.
TEST(ValueEditors, ValuesComeBackUnchangedWhenPosted) {
    // Each value breaks a different careless step. "&lt;" must be shown as "&amp;lt;" or it comes
    // back as "<". The plus and percent signs would change if the value were decoded as an
    // address, and quotes could end the attribute early. The long ones, up to 5000 characters,
    // must not be cut.
    const std::string tricky[] = {"say \"hi\"",  "a+b",          "&lt;",          "#top",
                                  "back\\slash", "two  blanks",  "100%25 %41 %",  "\"><script>alert(1)</script>",
                                  "it's",        std::string(1, 'x'), std::string(4096, 'y'), std::string(4097, 'z'),
                                  std::string(5000, 'w')};
    struct Option {
        const char* name;
        const char* shortcut;
    } options[] = {{"site_name", "sn"}, {"generate_html_to_directory", "ghtd"}};
    for (const Option& o : options) {
        for (const std::string& value : tricky) {
            SCOPED_TRACE(std::string(o.shortcut) + ": " + value.substr(0, 40));
            EditorPair p;
            // OptionSetting builds the option text from the raw value. Simply joining name and
            // value would not survive the quotes, blanks and backslashes used here.
            p.Apply(OptionSetting(o.name, sstring(value.c_str(), value.size())).c_str());
            ASSERT_FALSE(p.gs.errorFlag) << p.Reported();
            std::string row = p.Row(o.shortcut);
            ASSERT_FALSE(p.gs.errorFlag) << p.Reported();
            EXPECT_FALSE(Has(row, "<script>")) << row;
            std::string posted = PostedValue(row, o.shortcut);
            // This checks the markup alone, before the value is read back. If it passes and the
            // last comparison fails, the fault lies in reading the option text and not in the row.
            EXPECT_EQ(posted, value);
            p.Apply(OptionSetting(o.name, sstring(posted.c_str(), posted.size())).c_str());
            ASSERT_FALSE(p.gs.errorFlag) << p.Reported();
            EXPECT_EQ(StoredText(p.Option(o.shortcut)), value);
        }
    }
}

TEST(ValueEditors, SizesComeBackUnchangedWhenPosted) {
    // These sizes catch rounding. 5242880 is exactly 5 times 1048576 and may be shown in Meg, but
    // 5000000 is not a whole number of Meg, and 4097 is one byte past 4k, so a shortened display
    // would post back another size.
    for (long bytes : {1L, 4096L, 4097L, 5000L, 5000000L, 5242880L}) {
        SCOPED_TRACE(bytes);
        EditorPair p;
        p.Apply("database_write_buffer_size " + std::to_string(bytes) + "B");
        ASSERT_FALSE(p.gs.errorFlag) << p.Reported();
        std::string posted = PostedValue(p.Row("dwbs"), "dwbs");
        // The option is moved to another value first. If the posted text were then ignored,
        // 1048576 would remain and the comparison would fail.
        p.Apply("database_write_buffer_size 1M");
        p.Apply(OptionSetting("database_write_buffer_size", sstring(posted.c_str(), posted.size())).c_str());
        ASSERT_FALSE(p.gs.errorFlag) << posted << p.Reported();
        EXPECT_EQ(p.Option("dwbs").Variables()[0]->GetAsLong(), bytes) << posted;
    }
}

TEST(ValueEditors, PasswordOptionsShowAnEmptyPasswordFieldAndAClearBox) {
    struct Option {
        const char* name;
        const char* shortcut;
    } options[] = {
        {"config_password", "cp"}, {"config_view_statistics_password", "cvsp"}, {"command_line_password", "clp"}};
    for (const Option& o : options) {
        SCOPED_TRACE(o.shortcut);
        EditorPair p;
        p.Apply(std::string(o.name) + " s3cret");
        ASSERT_FALSE(p.gs.errorFlag) << p.Reported();
        std::string row = p.Row(o.shortcut);
        // The field is always empty, even with a password stored, so the page source never holds
        // it. An empty field therefore cannot show whether one is set.
        EXPECT_TRUE(Has(row, std::string("<input name=") + o.shortcut + " size=60 type=password value=\"\">")) << row;
        EXPECT_FALSE(Has(row, "s3cret")) << row;
        // Beside it, the box that removes the stored password.
        EXPECT_TRUE(Has(row, std::string("<input name=clearpassword_") + o.shortcut +
                                 " type=checkbox value=t> Clear the stored password\n</td></tr>\n"))
            << row;
        // The full name, the shortcut and the shortcut with a hyphen must all be recognised, for
        // example config_password, cp and -cp, since options can be written in each of these
        // forms.
        for (std::string name : {std::string(o.shortcut), std::string(o.name), "-" + std::string(o.shortcut)})
            EXPECT_TRUE(IsPasswordOption(p.cs, name.c_str())) << name;
    }
    EditorPair p;
    // These are near misses: require_password only contains the word, cpx only begins with a real
    // shortcut, and cp_1_of_3 has the ending of a colour field. The match must be on the whole
    // name, and an empty name matches nothing.
    for (const char* other : {"sn", "rp", "require_password", "cpx", "cp_1_of_3", ""})
        EXPECT_FALSE(IsPasswordOption(p.cs, other)) << other;
}
