/*
 * Checks how markup text holding {names}, [links], directives and escapes expands for a console
 * and for a web page. Each test builds a fixture with its own global and config state, defines
 * module texts, locals or options through it, expands a text and compares the result, along with
 * the error flag and error text. Locals carry data that must come out as it is, while module texts
 * are markup that gets expanded again. An error stays pending in its fixture, so a test that
 * provokes several errors uses a new fixture for each one.
 */
#include "foundation/markup.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/program.h"
#include "config/config_types.h"
#include "config/option_copies.h"
#include "config/read_config_file.h"
#include "database/database_setup.h"
#include "foundation/database_info.h"
#include "foundation/language_module.h"
#include "foundation/process_globals.h"
#include "log/log_setup.h"
#include "test_support.h"

namespace {

// Expansions here use the built-in texts: an information directory that
// cannot hold a Languages folder.
struct NoInfoDirectory {
    // Members initialize in declaration order, so the temporary directory exists and the previous
    // setting is already saved when the body switches to the "missing" path, which is never
    // created here. Several of these can be alive in one scope: they are destroyed in reverse
    // order, so each puts back what it found and the first one restores the original.
    NoInfoDirectory() : old(GetQuorvelInfoDirectory()) { SetQuorvelInfoDirectory((dir.path() + "/missing/").c_str()); }
    ~NoInfoDirectory() { SetQuorvelInfoDirectory(old); }
    TempDir dir;
    sstring old;
};

// The information directory changes only after the TestPair base is built, and is put back before
// that base is destroyed, because a member is constructed after its base and destroyed before it.
struct MarkupPair : TestPair {
    NoInfoDirectory none;
    // Defines a module text that is itself markup. The module pointer is read only after the
    // initializing call, and the lock is lifted just for the write, then left on whatever it was
    // before.
    void Global(const char* name, const char* text) {
        EnsureLanguageModuleInitialized_E(gs, cs);
        LanguageModule* module = gs.currentLanguageModule;
        module->locked = false;
        module->SetGlobalVariable_E(gs, cs, name, text);
        module->locked = true;
    }
    void SetLocal(const char* name, const char* value) { SetLanguageModuleLocalVariable_E(gs, cs, name, value); }
    // Console gives plain text, while Page gives HTML, with inserted values escaped and links
    // possible. Both expand the same markup.
    std::string Console(const char* text) { return ProcessDocPage_E(gs, cs, text); }
    std::string Page(const char* text) { return ProcessDocPageForPage_E(gs, cs, text); }
    // Puts an option straight into the config table, creating the table on first use. A link finds
    // the option by its name or its shortcut.
    void AddOption(const char* name, const char* shortcut, const char* value) {
        if (!cs.config_commands) cs.config_commands = NewOptionTable();
        cs.config_commands->push_back(
            new ConfigCommand(true, false, 0, 1, nullptr, name, shortcut, {new ConfigString(gs, cs, value)}));
    }
};

}  // namespace

TEST(MarkupTest, ExpanderEdgeCases) {
    MarkupPair p;
    p.SetLocal("PARAM1", "/tmp/x");
    p.SetLocal("A", "B");
    p.Global("FRAME_TEXT", "Use \\[PAGE_FRAME] here");
    // Each input is a C string literal, so "\\" is one backslash to the expander. In "%41%4" the
    // first part is hex 41, the letter A, while "%4" lacks a digit and stays. IFEQUAL ignores
    // case: {A} gives "B", which equals "b". An unknown name yields itself, but an unclosed brace
    // yields nothing at all, even for the text before it.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"Unable to read file {PARAM1}", "Unable to read file /tmp/x"},
        {"{param1} and {Param1}", "/tmp/x and /tmp/x"},
        {"{NOSUCHNAME}", "NOSUCHNAME"},
        {"{foo}", "foo"},
        {"{IFEQUAL:{A}:b:THEN:yes:ELSE:no}", "yes"},
        {"{IFEQUAL:x:y:THEN:a\\:b:ELSE:c}", "c"},
        {"{IFEQUAL:x:x:THEN:a\\:b:ELSE:c}", "a:b"},
        {"{IFDEFINED:PARAM9:set}", ""},
        {"{IFDEFINED:param1:set}", "set"},
        {"\\{literal}", "\\{literal}"},
        {"\\[literal]", "[literal]"},
        {"{FRAME_TEXT}", "Use [PAGE_FRAME] here"},
        {"abc{unclosed", ""},
        {"x]y}z", "x]y}z"},
        {"%41%4", "A%4"},
        {"%zz", "%zz"},
        {"\\%41", "%41"},
        {"a\\nb\\\\n\\q", "a\nb\\n\\q"},
        {"[cat-all]", "\"All Options\""},
        {"[cat-nosuch]", "\"\"cat-nosuch\"\""},
        {"[cat-logsource]", "\"CATEGORY_NAME_logsource\""},
    };
    // The category title comes from the module when it defines one.
    for (const auto& c : cases) {
        if (std::string(c.in) == "[cat-logsource]") continue;
        EXPECT_EQ(p.Console(c.in), c.out) << c.in;
        EXPECT_FALSE(p.gs.errorFlag) << c.in;
    }
    p.Global("CATEGORY_NAME_logsource", "Log Source");
    EXPECT_EQ(p.Console("[cat-logsource]"), "\"Log Source\"");
    // Setting the local is what makes it defined: the same directive gave nothing in the table
    // above, when PARAM9 had not been set.
    p.SetLocal("PARAM9", "");
    EXPECT_EQ(p.Console("{IFDEFINED:PARAM9:set}"), "set");
}

TEST(MarkupTest, DirectiveErrors) {
    MarkupPair p;
    // PARAM2 reports how many parts follow the directive name: a, b, THEN and x make 4. A complete
    // IFEQUAL has 6, so the next case, which ends at ELSE, is still one short with 5.
    EXPECT_EQ(p.Console("before {IFEQUAL:a:b:THEN:x} after"), "");
    EXPECT_TRUE(p.gs.errorFlag);
    EXPECT_EQ(p.ErrorText(), "{ERROR_IFEQUAL}");
    EXPECT_EQ(p.Local("PARAM1"), "IFEQUAL:a:b:THEN:x");
    EXPECT_EQ(p.Local("PARAM2"), "4");

    MarkupPair q;
    EXPECT_EQ(q.Console("{IFEQUAL:x:y:THEN:a:ELSE}"), "");
    EXPECT_EQ(q.Local("PARAM2"), "5");

    MarkupPair r;
    EXPECT_EQ(r.Console("{IFEQUAL:a\\{:b:THEN:x:ELSE:y}"), "");
    EXPECT_EQ(r.ErrorText(), "{ERROR_MISMATCHED_BRACKETS_IFEQUAL}");

    // With an error pending every text expands to nothing.
    MarkupPair s;
    s.gs.errorFlag = true;
    EXPECT_EQ(s.Console("plain"), "");
}

TEST(MarkupTest, NestingIsCappedWithAnError) {
    MarkupPair p;
    // The two texts refer to each other without end, so only the depth cap stops the expansion.
    p.Global("A", "{B}");
    p.Global("B", "{A}");
    EXPECT_EQ(p.Console("x{A}y"), "");
    EXPECT_TRUE(p.gs.errorFlag);
    EXPECT_EQ(p.ErrorText(), "{ERROR_MARKUP_TOO_DEEP}");

    // Braces nested in the text itself meet the same cap as names that lead to other names.
    MarkupPair deep;
    std::string nested = std::string(30000, '{') + "X" + std::string(30000, '}');
    EXPECT_EQ(deep.Console(nested.c_str()), "");
    EXPECT_EQ(deep.ErrorText(), "{ERROR_MARKUP_TOO_DEEP}");

    // Without closing braces there is nothing to descend into, so this gives the empty result of
    // an unclosed brace and no error.
    MarkupPair open;
    EXPECT_EQ(open.Console(std::string(30000, '{').c_str()), "");
    EXPECT_FALSE(open.gs.errorFlag);

    // Twenty texts that refer on to each other are well within the cap.
    MarkupPair chain;
    // The loop ends at V19, which refers to V20, so the chain stops at a text with no further
    // name.
    for (int i = 1; i < 20; i++)
        chain.Global(("V" + std::to_string(i)).c_str(), ("{V" + std::to_string(i + 1) + "}").c_str());
    chain.Global("V20", "end");
    EXPECT_EQ(chain.Console("{V1}"), "end");
    EXPECT_FALSE(chain.gs.errorFlag);
}

// Texts that refer to each other too often stop once the expansion has
// built a megabyte, whatever their leaves hold; a long text to expand and a
// long value quoted once are shown whole.
TEST(MarkupTest, GrowthIsBoundedWithAnError) {
    const std::string longValue(400000, 'v');
    const struct {
        const char* what;
        const char* leaf;
    } cases[] = {{"doubling text", "{NEXT}{NEXT}"}, {"empty leaves", ""}, {"a long value each time", "{PARAM1}"}};
    for (const auto& c : cases) {
        MarkupPair p;
        p.SetLocal("PARAM1", longValue.c_str());
        // T1 to T25 each name the next text twice, so T26 would be reached 2^25 times, about 33
        // million. The depth is only 26, so it is the length limit that must stop this. With empty
        // leaves the final output would be empty, which shows that the limit also counts the texts
        // built on the way.
        for (int i = 1; i <= 25; i++) {
            std::string next = "{T" + std::to_string(i + 1) + "}";
            p.Global(("T" + std::to_string(i)).c_str(), (next + next).c_str());
        }
        p.Global("T26", c.leaf);
        EXPECT_EQ(p.Console("{T1}"), "") << c.what;
        EXPECT_EQ(p.ErrorText(), "{ERROR_MARKUP_TOO_LONG}") << c.what;
        // Reporting the error overwrites PARAM1, which held the long value, with the limit, and
        // puts the text being expanded in PARAM2.
        EXPECT_EQ(p.Local("PARAM1"), "1000000") << c.what;
        EXPECT_EQ(p.Local("PARAM2"), "{T1}") << c.what;
    }

    MarkupPair once;
    once.SetLocal("PARAM1", longValue.c_str());
    // The given text alone is twice the limit and still passes, so its own length does not count
    // towards it. The quoted value, at 400,000, stays below.
    const std::string longText(2000000, 't');
    EXPECT_EQ(once.Console((longText + "<{PARAM1}>").c_str()), longText + "<" + longValue + ">");
    EXPECT_FALSE(once.gs.errorFlag) << once.ErrorText();
}

TEST(MarkupTest, ValuesAreShownAsTheyAreAfterTheTemplate) {
    MarkupPair p;
    // The value holds a percent code, an escape, a link and a name that is defined, so a second
    // pass over it in either mode would change the result.
    const char* raw = "/tmp/a%41\\n[b]{PARAM2}";
    p.SetLocal("PARAM1", raw);
    p.SetLocal("PARAM2", "expanded");
    EXPECT_EQ(p.Console("Unable to read file {PARAM1}"), std::string("Unable to read file ") + raw);
    EXPECT_EQ(p.Page("Unable to read file {PARAM1}"), std::string("Unable to read file ") + raw);

    // Only the value is escaped for the page. The <b> tags belong to the template and pass
    // through.
    p.SetLocal("PARAM1", "<script>alert(1)</script> & \" '");
    EXPECT_EQ(p.Page("<b>{PARAM1}</b>"), "<b>&lt;script&gt;alert(1)&lt;/script&gt; &amp; &quot; &#39;</b>");
    EXPECT_EQ(p.Console("<b>{PARAM1}</b>"), "<b><script>alert(1)</script> & \" '</b>");

    // A value inside a name only builds the name.
    p.Global("FIELD_NAME_PAGE", "Page");
    const struct {
        const char* value;
        const char* out;
    } names[] = {{"PAGE", "Page"}, {"page", "Page"}, {"nosuch", "FIELD_NAME_nosuch"},
                 {"X}{PARAM2", "FIELD_NAME_X}{PARAM2"}, {"%41\\n", "FIELD_NAME_%41\\n"}};
    for (const auto& n : names) {
        p.SetLocal("PARAM1", n.value);
        EXPECT_EQ(p.Console("{FIELD_NAME_{PARAM1}}"), n.out) << n.value;
    }
    // An unknown name is shown as itself, and since part of it came from a value, that part is
    // still escaped on a page.
    p.SetLocal("PARAM1", "<i>");
    EXPECT_EQ(p.Page("{FIELD_NAME_{PARAM1}}"), "FIELD_NAME_&lt;i&gt;");

    // Directives compare the values themselves; a colon in a value splits nothing.
    p.SetLocal("PARAM1", "q:r");
    EXPECT_EQ(p.Console("{IFEQUAL:{PARAM1}:q:THEN:y:ELSE:n}"), "n");
    p.SetLocal("PARAM1", "Q");
    EXPECT_EQ(p.Console("{IFEQUAL:{PARAM1}:q:THEN:y:ELSE:n}"), "y");
    EXPECT_FALSE(p.gs.errorFlag);
}

TEST(MarkupTest, MarkupLocalsExpandWhileTheirDataStaysInert) {
    MarkupPair p;
    p.Global("FIELD_NAME_PAGE", "Page");
    p.SetLocal("PARAM1", "secret");
    sstring data = "{PARAM1}<b>%41\\[x]\\n";
    // The local is stored as markup, so {FIELD_NAME_PAGE} in it expands. The part wrapped by
    // MakeMarkupInert does not: "secret" would appear in the output if it did.
    SetLanguageModuleMarkupLocalVariable_E(p.gs, p.cs, "FORPAGE_FIELD_PAGE",
                                           sstring("{FIELD_NAME_PAGE} is ") + MakeMarkupInert(data));
    EXPECT_EQ(p.Console("{FORPAGE_FIELD_PAGE}."), "Page is {PARAM1}<b>%41\\[x]\\n.");
    EXPECT_EQ(p.Page("{FORPAGE_FIELD_PAGE}."), "Page is {PARAM1}&lt;b&gt;%41\\[x]\\n.");
    // Setting the same name as data turns it back into a plain value.
    p.SetLocal("FORPAGE_FIELD_PAGE", "{FIELD_NAME_PAGE}");
    EXPECT_EQ(p.Console("{FORPAGE_FIELD_PAGE}"), "{FIELD_NAME_PAGE}");
}

TEST(MarkupTest, OptionValuesAreDataAndPasswordsStayHidden) {
    MarkupPair p;
    p.AddOption("log_file", "lf", "a{PARAM1}%41<");
    p.AddOption("config_password", "cp", "sesame1");
    p.AddOption("config_view_statistics_password", "cvsp", "sesame2");
    p.AddOption("command_line_password", "clp", "sesame3");
    EXPECT_EQ(p.Console("{log_file}|{LOG_FILE}"), "a{PARAM1}%41<|a{PARAM1}%41<");
    EXPECT_EQ(p.Page("{log_file}"), "a{PARAM1}%41&lt;");
    EXPECT_EQ(p.Console("{config_password} {config_view_statistics_password} {command_line_password}"),
              "config_password config_view_statistics_password command_line_password");
    EXPECT_EQ(p.Console("{CONFIG_PASSWORD}"), "CONFIG_PASSWORD");
    // Nor through a name built from a value.
    p.SetLocal("PARAM1", "password");
    // The name is complete only after the inner {PARAM1} is replaced, so the password check has to
    // apply to the finished name.
    EXPECT_EQ(p.Console("{config_{PARAM1}}"), "config_password");
    EXPECT_FALSE(p.gs.errorFlag);
}

TEST(MarkupTest, LinksByModeAndOnlineState) {
    MarkupPair p;
    p.AddOption("zq_test_option", "zqt", "v");
    // The label is looked up by the shortcut, so the full name and the shortcut lead to the same
    // label.
    p.SetLocal("OPTION_LABEL_ZQT", "Zq label");
    p.Global("DOCS_PAGE_TITLE_tips", "Tips and tricks");
    EXPECT_EQ(p.Console("[zq_test_option] [ZQT] [docs-tips] [DOCS-nosuch]"),
              "\"Zq label\" \"Zq label\" \"Tips and tricks\" \"nosuch\"");
    p.gs.online = false;
    EXPECT_EQ(p.Console("[zqt]"), "Zq label");

    p.gs.webMode = true;
    EXPECT_EQ(p.Console("[zqt]"), "Zq label");
    p.gs.online = true;
    // The ampersand shows that the program name is escaped inside the href. The link target is the
    // shortcut when the option is known; otherwise it is the text itself, with its space written
    // as %20.
    p.gs.programName = "quor&vel";
    EXPECT_EQ(p.Page("[zqt] [x y]"),
              "<a target=\"quorvel_docs\" href=\"quor&amp;vel?ho+zqt\">Zq label</a> "
              "<a target=\"quorvel_docs\" href=\"quor&amp;vel?ho+x%20y\">\"x y\"</a>");
    // In this mode a link falls back to the quoted label, as on an online console, until the
    // option below turns links on again.
    p.cs.configuration_mode = "view_statistics";
    EXPECT_EQ(p.Page("[zqt]"), "\"Zq label\"");
    p.cs.show_docs_links_in_stats = true;
    EXPECT_EQ(p.Page("[zqt]"), "<a target=\"quorvel_docs\" href=\"quor&amp;vel?ho+zqt\">Zq label</a>");
    EXPECT_FALSE(p.gs.errorFlag);
}

TEST(MarkupTest, FieldLoopsRunOncePerDatabaseField) {
    MarkupPair p;
    // The order matters: the config string is read, then copied to the globals, and only then do
    // the log and database steps build the three fields from it.
    Init_E(p.gs, p.cs);
    ReadConfigString_E(p.gs, p.cs,
                       "dfi 1 page extended2 0 0 f f dfi 2 host extended2 0 0 f f dfi 3 referrer extended2 0 0 f f",
                       "test", false, false, false, false);
    CopyConfigToGlobals_E(p.gs, p.cs);
    PostConfigSetupLog_E(p.gs, p.cs);
    PostConfigSetupDatabase_E(p.gs, p.cs);
    // A failed ASSERT leaves the test, so dbInfo is not read after a setup that failed.
    ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
    ASSERT_EQ(p.gs.dbInfo->numDatabaseFields, 3);
    EXPECT_EQ(p.Console("{FORFIELDS:<{FIELD}>}"), "<page><host><referrer>");
    // Without a current page no field is limited.
    EXPECT_EQ(p.Console("<{FORNONROOTFIELDS:x}{IFNOTALLROOTS:y}>"), "<>");
    EXPECT_FALSE(p.gs.errorFlag);
}

TEST(MarkupTest, SplitEscapesAndDocPages) {
    MarkupPair p;
    std::vector<const char*> parts;
    // An escaped colon does not split and keeps its backslash, colons inside braces do not split
    // either, and the final colon adds an empty fourth part.
    SplitOnColons_E(p.gs, p.cs, parts, "a:b\\:c:{x:y}:");
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_STREQ(parts[0], "a");
    EXPECT_STREQ(parts[1], "b\\:c");
    EXPECT_STREQ(parts[2], "{x:y}");
    EXPECT_STREQ(parts[3], "");

    // The text is rewritten in place, so it must be a writable array. Escapes for ], { and % are
    // left alone here, as is a lone backslash at the end.
    char text[] = "\\n\\\\n\\\"\\'\\:\\[\\]\\{\\%x\\";
    HandleEscapes(text);
    EXPECT_STREQ(text, "\n\\n\"':[\\]\\{\\%x\\");

    p.Global("DOCS_PAGE_CONTENTS_tips", "See {VERSION}");
    EXPECT_EQ(GetDocPage_E(p.gs, p.cs, "tips", false), sstring("See {VERSION}"));
    EXPECT_EQ(GetDocPage_E(p.gs, p.cs, "nosuch", true), sstring("nosuch"));
    // This step expands names but leaves the \n escape as two characters, whereas the console call
    // turns it into a line break.
    EXPECT_EQ(std::string(ProcessDocPageRecursive_E(p.gs, p.cs, "a\\n{PARAM7}")), "a\\nPARAM7");
}

TEST(MarkupTest, KeptNamedTextsAnswerAsAFreshExpansionDoes) {
    MarkupPair p;
    p.Global("KEPT_PLAIN", "Plain \\: text");
    p.Global("KEPT_NESTED", "[{KEPT_PLAIN}]");
    // Entry 0 lies outside the requested range 1 to 4, and the null at 3 must give an empty text.
    // Result i - 1 belongs to names[i].
    static const char* const names[] = {nullptr, "PLAIN", "NESTED", nullptr, "NONE"};
    auto fresh = [&p](const char* name) { return p.Console((std::string("{KEPT_") + name + "}").c_str()); };
    auto check = [&](const char* when) {
        // The table is held by reference while the loop makes further expansions, so those calls
        // must leave it valid and unchanged.
        const std::vector<sstring>& table = ExpandNamedTexts_E(p.gs, p.cs, "KEPT_", names, 1, 4);
        ASSERT_EQ(table.size(), 4u) << when;
        for (long i = 1; i <= 4; i++) {
            std::string expected = names[i] ? fresh(names[i]) : "";
            EXPECT_EQ(table[i - 1].c_str(), expected) << when << ": " << (names[i] ? names[i] : "(none)");
            if (names[i]) {
                EXPECT_EQ(ExpandNamedText_E(p.gs, p.cs, sstring("KEPT_") + names[i]).c_str(), expected) << when;
            }
        }
    };
    check("first use");
    // Nothing changed since the first call, so any text kept from it must still equal a fresh
    // expansion.
    check("kept");
    EXPECT_EQ(ExpandNamedText_E(p.gs, p.cs, "KEPT_PLAIN"), sstring("Plain : text"));

    // KEPT_NESTED quotes this text, so its kept result is out of date too, though its own
    // definition did not change.
    p.Global("KEPT_PLAIN", "Changed");
    check("after a module text changed");
    EXPECT_EQ(ExpandNamedText_E(p.gs, p.cs, "kept_plain"), sstring("Changed"));

    // A local takes precedence over the module text of the same name, so a result kept from the
    // module must not answer here.
    p.SetLocal("KEPT_PLAIN", "local");
    check("under a local of that name");
    EXPECT_EQ(ExpandNamedText_E(p.gs, p.cs, "KEPT_PLAIN"), sstring("local"));

    // An unknown name stands for itself, or for an option of that name once
    // there is one: never kept.
    EXPECT_EQ(ExpandNamedText_E(p.gs, p.cs, "KEPT_NONE"), sstring("KEPT_NONE"));
    p.AddOption("kept_none", "kpn", "option value");
    check("an option's value");
    EXPECT_EQ(ExpandNamedText_E(p.gs, p.cs, "KEPT_NONE"), sstring("option value"));
    EXPECT_FALSE(p.gs.errorFlag);
}
