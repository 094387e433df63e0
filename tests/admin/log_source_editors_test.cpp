// The log format menu, the log source editor with its Show Matches listing,
// and the log date and time format menus.
#include "admin/log_source_editors.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <string>

#include "admin/annotation_tables.h"
#include "admin/page_text_pair.h"
#include "initialised_pair.h"
#include "reports/page_descriptor.h"
#include "test_support.h"

namespace {

// A console run's pair writing its page into a text.
struct EditorPair : PageTextPair<> {
    // The base class is built before this member, so gs and cs are ready for it. The configuration
    // path is set afterwards, in the constructor body.
    PageDescriptor page{gs, cs};
    EditorPair() { cs.read_from_config_file = "/t"; }
};

// Makes an empty file, or leaves the contents of an existing one alone. A failed ASSERT returns
// from this helper only, not from the test that called it, and it needs the void return type.
void Touch(const std::string& path) {
    int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0) << path;
    close(fd);
}

}  // namespace

TEST(AddLogFileFormatAnnotation, FormatsAndTheSelectedOne) {
    // A format is recognised by its short name or its full title, in either case of letters. In
    // quickstart the custom format is not offered, so 24 options become 23 and "Other" selects
    // nothing; an unknown name also leaves the menu without a selection.
    struct Case {
        const char* format;
        const char* interview;
        size_t options;
        const char* selected;
    } cases[] = {
        {"ApacheExtended", "", 24, "Apache Extended Log Format"},
        {"apacheextended", "", 24, "Apache Extended Log Format"},
        {"APACHE EXTENDED LOG FORMAT", "", 24, "Apache Extended Log Format"},
        {"Other", "", 24, "Custom Log Format"},
        {"Other", "quickstart", 23, nullptr},
        {"nothing known", "", 24, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.interview);
        EditorPair p;
        p.cs.log_file_format = c.format;
        p.cs.interview = c.interview;
        AddLogFileFormatAnnotation_E(p.gs, p.cs, p.page);
        ASSERT_FALSE(p.gs.errorFlag) << p.Reported();
        std::string text = p.Take();
        EXPECT_TRUE(Contains(text, ": <select name=lff>\n<option > Common Access Log Format")) << text;
        // The trailing space makes this count plain and selected entries alike, since a plain one
        // is written as "<option >".
        EXPECT_EQ(CountOf(text, "<option "), c.options);
        EXPECT_EQ(CountOf(text, "<option selected>"), c.selected ? 1u : 0u);
        if (c.selected) {
            EXPECT_TRUE(Contains(text, std::string("<option selected> ") + c.selected + "\n"));
        }
        EXPECT_EQ(Contains(text, "> Custom Log Format\n"), c.options == 24);
        // The hint about the custom format is expected in every case, even in quickstart, where
        // the menu lacks that entry.
        EXPECT_TRUE(Contains(text, "</select><p>\nChoose <b>Custom Log Format</b>")) << text;
    }
}

TEST(AddLogSourceAnnotation, WizardPageAndConfigurationPage) {
    // The wizard page lp shows the radio buttons only with the advanced types on, and it has a
    // link to flip that setting. The other pages show the buttons even with the setting off, and
    // no flip link. An unknown type leaves all three buttons unchecked.
    struct Case {
        const char* interviewPage;
        bool advanced;
        const char* type;
        bool radios, flip;
        const char* checked;
    } cases[] = {
        {"lp", false, "File", false, true, nullptr},
        {"lp", true, "Command", true, true, "Command"},
        {"", false, "File", true, false, "File"},
        {"configpage", false, "regularexpression", true, false, "RegularExpression"},
        {"", false, "unknown", true, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.interviewPage) + " " + c.type);
        EditorPair p;
        p.cs.interview_page = c.interviewPage;
        p.cs.show_advanced_log_source_types = c.advanced;
        p.cs.log_source_type = c.type;
        AddLogSourceAnnotation_E(p.gs, p.cs, p.page);
        ASSERT_FALSE(p.gs.errorFlag) << p.Reported();
        std::string text = p.Take();
        EXPECT_EQ(CountOf(text, "<input name=lst type=radio "), c.radios ? 3u : 0u);
        // Without the buttons the form still has to send a source type, so a hidden field fixes it
        // to File.
        EXPECT_EQ(Contains(text, "<input name=lst type=hidden value=File>\n"), !c.radios);
        EXPECT_EQ(Contains(text, "salst+"), c.flip);
        EXPECT_EQ(Contains(text, "name=showmatches value=\"Show Matches\""), c.radios);
        EXPECT_EQ(CountOf(text, "checked "), c.checked ? 1u : 0u);
        if (c.checked) {
            // The value is written in its standard spelling, so "regularexpression" in the
            // configuration checks the button for RegularExpression.
            EXPECT_TRUE(Contains(text, std::string("checked value=") + c.checked + "> ")) << text;
        }
        // The size is tested first because the subtraction is unsigned: on a shorter text it would
        // wrap round and compare would throw.
        EXPECT_TRUE(text.size() >= 9 && text.compare(text.size() - 9, 9, "</table>\n") == 0) << text;
    }
}

TEST(AddLogSourceAnnotation, ShowMatchesListsADirectorySourceOnly) {
    TempDir logs;
    // The names cover the separate rules: .hidden.log fits the expression \.log$ but must stay out
    // of the listing, c.txt appears only without an expression, and the name with a tag in it must
    // come out escaped.
    for (const char* name : {"a.log", "b.log", "c.txt", ".hidden.log", "x<b>y.log"}) Touch(logs.path() + "/" + name);
    const std::string found = "<b>Matching files</b>: ";
    // Each case names texts that must appear and texts that must not. A broken expression or an
    // unreadable directory is reported inside the listing, without the heading for matches, and
    // the page itself still ends without an error.
    struct Case {
        const char* type;
        std::string directory;
        const char* expression;
        bool web, proof;
        std::vector<std::string> shown, hidden;
    } cases[] = {
        {"RegularExpression",
         logs.path(),
         "\\.log$",
         false,
         false,
         {found, "a.log", "b.log", "x&lt;b&gt;y.log"},
         {"c.txt", ".hidden", "<b>y"}},
        {"RegularExpression", logs.path(), "", false, false, {found, "a.log", "c.txt", "x&lt;b&gt;y.log"}, {".hidden"}},
        {"RegularExpression",
         logs.path(),
         "(",
         false,
         false,
         {"Unable to compile regular expression ("},
         {found, "a.log"}},
        {"RegularExpression",
         logs.path() + "/missing",
         "",
         false,
         false,
         {"Unable to read contents of directory/folder " + logs.path() + "/missing"},
         {found}},
        {"RegularExpression", logs.path(), "", true, true, {found, "a.log"}, {}},
        // A web request without the administrative proof lists nothing.
        {"RegularExpression", logs.path(), "", true, false, {"administrative password"}, {found, "a.log"}},
        // A file or command source is never taken for a directory.
        {"File", logs.path(), "", false, false, {"regular expression choice only"}, {found, "a.log"}},
        {"Command", logs.path(), "", false, false, {"regular expression choice only"}, {found, "a.log"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.directory + " " + c.expression);
        EditorPair p;
        p.gs.webMode = c.web;
        p.gs.passwordGiven = c.proof;
        // The source is given through the submitted form fields and not through cs, as when the
        // button is pressed with answers that are not stored yet.
        p.gs.cgiVariables["showmatches"] = "Show Matches";
        p.gs.cgiVariables["lst"] = c.type;
        p.gs.cgiVariables["lred"] = c.directory.c_str();
        p.gs.cgiVariables["lfre"] = c.expression;
        AddLogSourceAnnotation_E(p.gs, p.cs, p.page);
        ASSERT_FALSE(p.gs.errorFlag) << p.Reported();
        std::string text = p.Take();
        size_t button = text.find("name=showmatches");
        ASSERT_NE(button, std::string::npos);
        // Only the part from the button to the end of its cell is searched, so text elsewhere on
        // the page can neither satisfy nor break a check. If the closing tags were not found, the
        // length would still be large enough to take the rest of the page.
        std::string listing = text.substr(button, text.find("</td></tr></table></td></tr>", button) - button);
        for (const std::string& s : c.shown) EXPECT_TRUE(Contains(listing, s)) << s << "\n" << listing;
        for (const std::string& s : c.hidden) EXPECT_FALSE(Contains(listing, s)) << s << "\n" << listing;
    }

    // Without the button nothing is listed.
    EditorPair p;
    // The same source fields are sent, but not showmatches, so the missing listing is due to the
    // button alone.
    p.gs.cgiVariables["lst"] = "RegularExpression";
    p.gs.cgiVariables["lred"] = logs.path().c_str();
    AddLogSourceAnnotation_E(p.gs, p.cs, p.page);
    std::string text = p.Take();
    EXPECT_FALSE(Contains(text, "a.log"));
    EXPECT_FALSE(Contains(text, "<br>"));
}

TEST(AddLogDateAndTimeFormatAnnotation, TheDerivedCodeIsSelected) {
    // The codes are not positions in the menu: date code 14 is selected although the menu has 12
    // entries, and time code 12 although it has 7. A code without an entry, such as 6 for dates or
    // 0 for times, selects nothing.
    struct Case {
        bool date;
        long code;
        const char* selected;
    } cases[] = {
        {true, 0, "mm/dd/yy"},
        {true, 9, "yyyy-mm-dd"},
        {true, 14, "seconds_since_jan1_1970"},
        {true, 6, nullptr},
        {false, 8, "h:mm:ss AM/PM"},
        {false, 4, "dd/mmm/yyyy:hh:mm:ss"},
        {false, 0, nullptr},
        {false, 12, "www mmm dd hh:mm:ss yyyy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + (c.date ? " date" : " time"));
        EditorPair p;
        // With the help links off, the label cell ends right after the colon, which the check on
        // ":\n</td><td>" relies on.
        p.cs.show_docs_links_in_stats = false;
        // As on the page: the rows go into the open four-column table.
        p.gs.currentSubtableType = SubtableFourColumn;
        if (c.date)
            p.cs.log_date_format_code = c.code;
        else
            p.cs.log_time_format_code = c.code;
        (c.date ? AddLogDateFormatAnnotation_E : AddLogTimeFormatAnnotation_E)(p.gs, p.cs, p.page);
        ASSERT_FALSE(p.gs.errorFlag) << p.Reported();
        std::string text = p.Take();
        // The two leading spaces belong to each entry as written, and leaving the tag open counts
        // selected and plain entries alike.
        EXPECT_EQ(CountOf(text, "  <option"), c.date ? 12u : 7u);
        EXPECT_EQ(CountOf(text, " selected"), c.selected ? 1u : 0u);
        if (c.selected) {
            EXPECT_TRUE(Contains(text, std::string("  <option selected>") + c.selected + "\n")) << text;
        }
        EXPECT_TRUE(Contains(text, c.date ? ":\n</td><td>\n<select name=ldf>\n" : ":\n</td><td>\n<select name=ltf>\n"));
        // Searching backwards from position 0 can match only at the very start, so this checks
        // that the output opens with the table row.
        EXPECT_TRUE(text.rfind("<tr><td align=right>\n", 0) == 0) << text;
        EXPECT_TRUE(Contains(text, "</select>\n</td></tr>\n"));
    }
}
