/*
 * Puts option text through parsing, storing, printing and reading again, and checks the values and
 * errors that result. Most tests build their own option table; Apply hands text to the
 * configuration reader, which either stores values or leaves an error key with PARAM locals in the
 * same pair. Results are read from the value objects, or from a snapshot of the whole table when
 * it matters that nothing else moved. The round-trip tests join both directions: a line printed
 * from one table is read into a second one, which must then hold equal values.
 */
#include "config/config_types.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/option_table_fixture.h"
#include "config/read_config_file.h"
#include "foundation/markup.h"

namespace {

// Token errors carry this source name in PARAM4, so the expected parameters below refer to the
// same constant.
const char* kLabel = "test text";

// Applies one option text as a configuration file would be (no flags).
void Apply(TablePair& p, const std::string& text) {
    // Nothing is returned on failure; callers have to look at the pair's error flag or error text.
    ReadConfigString_E(p.gs, p.cs, sstring(text.c_str()), kLabel, false, false, false, false);
}

// A non-null stored text makes the loop check for success and ignore key and params. With a null
// one, key has to be given.
struct ValueCase {
    const char* text;
    const char* option;  // long name of the option to look at
    const char* stored;  // short value text after success; null when an error is expected
    const char* key;     // the error key expected
    // Entry 0 stands for PARAM1. A shorter list leaves the later parameters unchecked, and because
    // "" means unchecked, a parameter expected to be empty cannot be stated here.
    std::vector<const char*> params;  // PARAM1.. expected ("" = not checked)
};

}  // namespace

// Range checks come before the check for leftover text. "cmc abc" counts as 0 and fails the
// minimum of 1, while for mtil 0 is allowed, so "mtil abc" gets as far as the complaint about the
// token. Plain integers too large to hold are clamped (99999999999 becomes 2147483647), but a byte
// size is refused: 2G is 2147483648, one above the maximum.
TEST(ConfigTypesValues, ReadEachKindAndReportExactly) {
    // A byte size without a suffix counts in units of 1024, so "dwbs 3" is stored as 3072B.
    // Permissions take three or four octal digits: 66 is too short, 17777 too long, and 0686 has
    // an 8. In sort_by, %41 is decoded to A, but a backslash before the percent sign keeps it
    // literal, and it is then printed as %25 followed by 41. A pathname keeps %20 as it was typed.
    const std::vector<ValueCase> cases = {
        {"pv t", "print_version", "t", nullptr, {}},
        {"pv TRUE", "print_version", "t", nullptr, {}},
        {"pv False", "print_version", "f", nullptr, {}},
        {"-PV T", "print_version", "t", nullptr, {}},
        {"pv 1", "print_version", nullptr, "{ERROR_UNEXPECTED_CONFIG_TOKEN}",
         {"Boolean value", "1", "print_version", kLabel, "\"1\""}},
        {"cmc abc", "calendar_month_columns", nullptr, "{ERROR_LESS_THAN_MIN}",
         {"1", "", "0", "1"}},
        {"cmc \"\"", "calendar_month_columns", nullptr, "{ERROR_LESS_THAN_MIN}", {"1", "", "0", "1"}},
        {"cmc 12abc", "calendar_month_columns", nullptr, "{ERROR_UNEXPECTED_CONFIG_TOKEN}",
         {"Integer value", "1", "calendar_month_columns", kLabel, "\"12abc\""}},
        {"cmc 12", "calendar_month_columns", "12", nullptr, {}},
        {"mtil \"\"", "max_table_item_length", "0", nullptr, {}},
        {"mtil 99999999999", "max_table_item_length", "2147483647", nullptr, {}},
        {"mtil abc", "max_table_item_length", nullptr, "{ERROR_UNEXPECTED_CONFIG_TOKEN}",
         {"Integer value", "1", "", "", "\"abc\""}},
        {"v 300", "verbose", nullptr, "{ERROR_GREATER_THAN_MAX}", {"1", "", "300", "7"}},
        {"anyi 99999999999x", "any_integer", nullptr, "{ERROR_UNEXPECTED_CONFIG_TOKEN}",
         {"Integer value", "1", "any_integer", kLabel, "\"99999999999x\""}},
        {"anyi -99999999999", "any_integer", "-2147483648", nullptr, {}},
        {"dwbs 2G", "database_write_buffer_size", nullptr, "{ERROR_GREATER_THAN_MAX}",
         {"1", "", "2147483648", "2147483647"}},
        {"dwbs 5000B", "database_write_buffer_size", "5000B", nullptr, {}},
        {"dwbs 3", "database_write_buffer_size", "3072B", nullptr, {}},
        {"dwbs 5M", "database_write_buffer_size", "5M", nullptr, {}},
        {"cfp 0666", "configuration_file_permissions", "666", nullptr, {}},
        {"cfp 1777", "configuration_file_permissions", "1777", nullptr, {}},
        {"cfp 66", "configuration_file_permissions", nullptr, "{ERROR_UNEXPECTED_CONFIG_TOKEN}",
         {"Permissions value", "1", "configuration_file_permissions", kLabel, "\"66\""}},
        {"cfp 17777", "configuration_file_permissions", nullptr, "{ERROR_UNEXPECTED_CONFIG_TOKEN}", {}},
        {"cfp 0686", "configuration_file_permissions", nullptr, "{ERROR_UNEXPECTED_CONFIG_TOKEN}", {}},
        {"sb %41", "sort_by", "A", nullptr, {}},
        {"sb \\%41", "sort_by", "%2541", nullptr, {}},
        {"sb %5c%20", "sort_by", "\"\\\\ \"", nullptr, {}},
        {"bfp a%20b", "browse_for_pathname", "a%20b", nullptr, {}},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.text);
        TablePair p;
        // Taken before the text is applied, so that a refused value can be shown to have changed
        // no option.
        std::string before = p.Snapshot();
        Apply(p, c.text);
        if (c.stored) {
            // A failure here ends the whole test, so the cases after it are not run.
            ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
            std::string line = p.Line(c.option);
            // Only the first space separates name from value, so a quoted value with spaces inside
            // stays whole. The printed line ends in a space: "dwbs 5M " leaves "5M ", which is why
            // a space is added to the expected text.
            EXPECT_EQ(line.substr(line.find(' ') + 1), std::string(c.stored) + " ");
            EXPECT_TRUE(p.Option(c.option)->values[0]->set);
            continue;
        }
        EXPECT_TRUE(p.gs.errorFlag);
        EXPECT_EQ(p.ErrorText(), c.key);
        for (size_t i = 0; i < c.params.size(); i++) {
            if (!*c.params[i]) continue;
            // Parameter names count from 1, the vector from 0.
            std::string name = "PARAM" + std::to_string(i + 1);
            EXPECT_EQ(p.Local(name.c_str()), c.params[i]) << name;
        }
        EXPECT_EQ(p.Snapshot(), before);
    }
}

TEST(ConfigTypesValues, MissingLastValueNamesTheEndOfConfiguration) {
    TablePair p;
    // Looked up before the failing read, while no error is pending, and not spelled out here, so
    // the test does not depend on the wording of the text.
    std::string endText = ProcessDocPage_E(p.gs, p.cs, "{END_OF_CONFIG}");
    std::string before = p.Snapshot();
    // Two options in one text: sb takes "visitors", then pv finds no token left for its value.
    Apply(p, "sb visitors pv");
    EXPECT_EQ(p.ErrorText(), "{ERROR_UNEXPECTED_CONFIG_TOKEN}");
    EXPECT_EQ(p.Local("PARAM1"), "Boolean value");
    EXPECT_EQ(p.Local("PARAM3"), "print_version");
    EXPECT_EQ(p.Local("PARAM5"), endText);
    // What came before the error stays applied.
    EXPECT_NE(p.Snapshot(), before);
    EXPECT_STREQ(dynamic_cast<ConfigString*>(p.Option("sort_by")->values[0])->text, "visitors");
}

// A bound equal to the smallest or largest long counts as no bound and is left out of the text;
// with both open only {integer} remains.
TEST(ConfigTypesValues, TypeStringsNameBounds) {
    TestPair p;
    EXPECT_EQ(ConfigLong(0, 0, 255).TypeString_E(p.gs, p.cs), "{integer 0 - 255}");
    EXPECT_EQ(ConfigLong(1, 1, kLargestLong).TypeString_E(p.gs, p.cs), "{integer >= 1}");
    EXPECT_EQ(ConfigLong(1, kSmallestLong, 9).TypeString_E(p.gs, p.cs), "{integer <= 9}");
    EXPECT_EQ(ConfigLong(1, kSmallestLong, kLargestLong).TypeString_E(p.gs, p.cs), "{integer}");
    EXPECT_EQ(ConfigBool(true).TypeString_E(p.gs, p.cs), "( true | false )");
    EXPECT_EQ(ConfigPermissions(0).TypeString_E(p.gs, p.cs), "{permissions}");
}

TEST(ConfigTypesValues, CloneKeepsValueFlagsAndBounds) {
    TestPair p;
    ConfigLong a(5, 2, 9);
    a.set = true;
    // The clone comes back as a base pointer owned by the caller, hence the cast to reach the
    // bounds and the delete below.
    ConfigVar* copy = a.Clone_E(p.gs, p.cs);
    ConfigLong* b = dynamic_cast<ConfigLong*>(copy);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->value, 5);
    EXPECT_EQ(b->GetMin(), 2);
    EXPECT_EQ(b->GetMax(), 9);
    EXPECT_TRUE(b->set);
    EXPECT_FALSE(b->used);
    delete copy;

    ConfigString s(p.gs, p.cs, "text");
    ConfigVar* sc = s.Clone_E(p.gs, p.cs);
    // Changing the original after the copy was made shows that the two do not share one text
    // buffer.
    s.Set_E(p.gs, p.cs, "changed");
    EXPECT_STREQ(dynamic_cast<ConfigString*>(sc)->Get(), "text");
    EXPECT_TRUE(sc->Equal(sc));
    delete sc;
}

// The first flag of AsString_E picks the short name and the compact value, the second prints an
// empty text as {empty}. Every line ends in a space.
TEST(ConfigTypesOptions, OptionLines) {
    TablePair p;
    ConfigCommand* dwbs = p.Option("database_write_buffer_size");
    // The default is 10485760 bytes, which is 10 * 1024 * 1024. The long form has a space inside
    // the value and therefore needs quotes.
    EXPECT_STREQ(dwbs->AsString_E(p.gs, p.cs, false, false), "database_write_buffer_size \"10 Meg\" ");
    EXPECT_STREQ(dwbs->AsString_E(p.gs, p.cs, true, false), "dwbs 10M ");
    // 5000 lies between 4 * 1024 and 5 * 1024, so neither form can use a larger unit without loss.
    // The B has to be printed, since a bare 5000 would be read as 5000 * 1024.
    dynamic_cast<ConfigBytes*>(dwbs->values[0])->Set_E(p.gs, p.cs, 5000);
    EXPECT_STREQ(dwbs->AsString_E(p.gs, p.cs, false, false), "database_write_buffer_size 5000B ");
    EXPECT_STREQ(dwbs->AsString_E(p.gs, p.cs, true, false), "dwbs 5000B ");

    ConfigCommand* lc = p.Option("log_command");
    EXPECT_STREQ(lc->AsString_E(p.gs, p.cs, false, false), "log_command \"\" ");
    EXPECT_STREQ(lc->AsString_E(p.gs, p.cs, false, true), "log_command {empty} ");

    Apply(p, "pcsc 3 255 102 51");
    ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
    EXPECT_EQ(std::string(p.cs.config_commands->back()->AsString_E(p.gs, p.cs, true, false)), "pcsc 3 255 102 51 ");

    // An option without values prints as its name and the closing space.
    ConfigCommand bare(true, false, 0, 5, nullptr, "no_values", "nv");
    EXPECT_STREQ(bare.AsString_E(p.gs, p.cs, true, false), "nv ");
}

// Matching a name as typed ignores case and one leading dash, but needs the whole name. The find
// functions compare more strictly.
TEST(ConfigTypesOptions, NamesMatchWithOneDashAndAnyCase) {
    TablePair p;
    ConfigCommand* lp = p.Option("log_pathname");
    EXPECT_TRUE(lp->NameMatches("-LP"));
    EXPECT_TRUE(lp->NameMatches("Log_PathName"));
    EXPECT_TRUE(lp->NameMatches("lp"));
    EXPECT_FALSE(lp->NameMatches("--lp"));
    EXPECT_FALSE(lp->NameMatches("lpx"));
    EXPECT_EQ(FindCommand_E(p.gs, p.cs, "log_pathname"), lp);
    EXPECT_EQ(FindCommandFromShortcut_E(p.gs, p.cs, "lp"), lp);
    EXPECT_FALSE(p.gs.errorFlag);
    // The case differs from the stored name by one letter, which is enough to miss. A miss gives
    // null and also raises an internal error.
    EXPECT_EQ(FindCommand_E(p.gs, p.cs, "Log_pathname"), nullptr);
    EXPECT_EQ(p.ErrorText(), "{ERROR_INTERNAL_MISC}");
}

// The text is "hits" on both sides from the start, so the first two results differ only through
// the set flag.
TEST(ConfigTypesOptions, EqualNeedsStoredValuesSet) {
    TablePair p;
    ConfigCommand* sb = p.Option("sort_by");
    ConfigCommand* same = sb->Clone_E(p.gs, p.cs);
    EXPECT_FALSE(sb->Equal(*same));  // the declared value was never set
    dynamic_cast<ConfigString*>(sb->values[0])->Set_E(p.gs, p.cs, "hits");
    // The clone's value has still not been set, so it is the flag of the object Equal is called on
    // that counts.
    EXPECT_TRUE(sb->Equal(*same));
    // After the comparison both sides are marked as used, just as if their values had been read.
    EXPECT_TRUE(sb->values[0]->used);
    EXPECT_TRUE(same->values[0]->used);
    EXPECT_TRUE(same->IsSettable());
    dynamic_cast<ConfigString*>(same->values[0])->Set_E(p.gs, p.cs, "bytes");
    EXPECT_FALSE(sb->Equal(*same));
    delete same;
}

// When no text exists for an option, the name of the text, built with the short option name, is
// returned and no error is raised.
TEST(ConfigTypesOptions, LabelAndDescriptionsFallBackWithoutError) {
    TablePair p;
    ConfigCommand* unknown = p.Option("any_integer");
    EXPECT_EQ(unknown->Label_E(p.gs, p.cs), "OPTION_LABEL_anyi");
    EXPECT_EQ(unknown->Description_E(p.gs, p.cs), "OPTION_SHORT_DESCRIPTION_anyi");
    EXPECT_EQ(unknown->LongDescription_E(p.gs, p.cs), "OPTION_LONG_DESCRIPTION_anyi");
    EXPECT_FALSE(p.gs.errorFlag);
    ConfigCommand* sb = p.Option("sort_by");
    // Compared only with the fallback name, so the wording of the real description may change
    // freely.
    EXPECT_NE(sb->Description_E(p.gs, p.cs), "OPTION_SHORT_DESCRIPTION_sb");
    EXPECT_FALSE(p.gs.errorFlag);
}

TEST(ConfigTypesOptions, ReadersMarkUsedAndRefuseWrongKind) {
    TablePair p;
    EXPECT_EQ(GetLongConfigVar_E(p.gs, p.cs, "verbose", 0), 1);
    EXPECT_TRUE(p.Option("verbose")->values[0]->used);
    // Byte sizes can be read through the long reader too, and come back in bytes.
    EXPECT_EQ(GetLongConfigVar_E(p.gs, p.cs, "database_write_buffer_size", 0), 10485760);
    EXPECT_STREQ(GetStringConfigVar_E(p.gs, p.cs, "sort_by", 0), "hits");
    EXPECT_EQ(GetPermissionsConfigVar_E(p.gs, p.cs, "configuration_file_permissions", 0), 0600u);
    EXPECT_FALSE(GetBoolConfigVar_E(p.gs, p.cs, "print_version", 0));
    EXPECT_FALSE(p.gs.errorFlag);
    // Asking for a number from a text option gives 0 and an internal error.
    EXPECT_EQ(GetLongConfigVar_E(p.gs, p.cs, "sort_by", 0), 0);
    EXPECT_EQ(p.ErrorText(), "{ERROR_INTERNAL_MISC}");
    // Without this, the flag left by the previous error would satisfy the last check.
    p.ClearError();
    // An index past the option's values gives an empty string, not null, together with an error.
    EXPECT_STREQ(GetStringConfigVar_E(p.gs, p.cs, "sort_by", 5), "");
    EXPECT_TRUE(p.gs.errorFlag);
}

TEST(ConfigTypesOptions, NoCaseEqual) {
    EXPECT_TRUE(NoCaseEqual("PaGe", "pAGE"));
    EXPECT_FALSE(NoCaseEqual("page", "pages"));
    // Where char is signed, the byte C4 is negative, and handing it unconverted to the C case
    // functions would be undefined. It has to compare equal to itself while x still matches X.
    EXPECT_TRUE(NoCaseEqual("\xC4x", "\xC4X"));
}

namespace {

// Sets the value, writes the option line, reads it into a fresh table and
// compares the values there.
void ExpectRoundTrip(const char* option, const std::function<void(TablePair&, ConfigVar*)>& set) {
    // The two forms can write a value differently, such as "10 Meg" and 10M, so each has to be
    // readable by itself.
    for (bool shortForm : {false, true}) {
        SCOPED_TRACE(shortForm ? "short form" : "long form");
        TablePair from;
        ConfigCommand* c = from.Option(option);
        set(from, c->values[0]);
        std::string line = c->AsString_E(from.gs, from.cs, shortForm, false);
        // The assertions leave only this helper; the calling test goes on with its next value.
        ASSERT_FALSE(from.gs.errorFlag);
        TablePair to;
        Apply(to, line);
        ASSERT_FALSE(to.gs.errorFlag) << line << " " << to.ErrorText();
        ConfigCommand* read = to.Option(option);
        // Tells a value that was read from a default that happens to be the same, such as false
        // for print_version.
        EXPECT_TRUE(read->values[0]->set) << line;
        EXPECT_TRUE(read->values[0]->Equal(c->values[0])) << line;
        // Nothing else changed: the text was exactly one option line.
        TablePair expected;
        set(expected, expected.Option(option)->values[0]);
        // Text that escaped from its own option and altered another one would show up here.
        EXPECT_EQ(to.Snapshot(), expected.Snapshot()) << line;
    }
}

}  // namespace

TEST(ConfigTypesRoundTrip, TextsReadBackUnchanged) {
    // Texts that the reader could take as syntax: quotes, comment signs, line ends, escapes, a
    // backslash at the end, the empty text. Written bare in sort_by, %41 would come back as A.
    const std::vector<std::string> texts = {
        "plain", "a\"b", "back\\slash", "hash#tag", "line\nfeed", "carriage\rreturn", "tab\there", "it's",
        "two words", "&034;", "%41", "\\%41", "\\\\%", "%", "trailing\\", "", "&1x", "&038;", "{PARAM1}",
        "\\\"", "a\\ b\\#c", "\xC3\xA9t\xC3\xA9", "-", "x&", "\"quoted\"",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE("text [" + text + "]");
        for (const char* option : {"sort_by", "browse_for_pathname"}) {
            SCOPED_TRACE(option);
            ExpectRoundTrip(option, [&](TablePair& p, ConfigVar* v) {
                // The cast that fits does the setting, so one lambda serves both kinds of text
                // value although they treat percent signs differently.
                if (auto* s = dynamic_cast<ConfigString*>(v)) s->Set_E(p.gs, p.cs, text.c_str());
                if (auto* q = dynamic_cast<ConfigPathname*>(v)) q->Set_E(p.gs, p.cs, text.c_str());
            });
        }
    }
}

TEST(ConfigTypesRoundTrip, NumbersReadBackUnchanged) {
    for (long n : {kSmallestLong, -1L, 0L, 1L, kLargestLong}) {
        SCOPED_TRACE(n);
        ExpectRoundTrip("any_integer",
                        [n](TablePair& p, ConfigVar* v) { dynamic_cast<ConfigLong*>(v)->Set_E(p.gs, p.cs, n); });
    }
    // 4097 and 4194305 are one byte above 4 * 1024 and 4 * 1024 * 1024, so rounding to a unit
    // while printing would lose that byte.
    for (long n : {0L, 1L, 512L, 4096L, 4097L, 5000L, 10485760L, 4194305L, kLargestLong}) {
        SCOPED_TRACE(n);
        ExpectRoundTrip("database_write_buffer_size",
                        [n](TablePair& p, ConfigVar* v) { dynamic_cast<ConfigBytes*>(v)->Set_E(p.gs, p.cs, n); });
    }
    // Zero has a single octal digit, yet the reader refuses 66 as too short, so what is printed
    // for it must be a form the reader accepts.
    for (unsigned long m : {0UL, 0666UL, 01777UL}) {
        SCOPED_TRACE(m);
        ExpectRoundTrip("configuration_file_permissions",
                        [m](TablePair& p, ConfigVar* v) { dynamic_cast<ConfigPermissions*>(v)->Set_E(p.cs, m); });
    }
    for (bool b : {false, true}) {
        ExpectRoundTrip("print_version",
                        [b](TablePair& p, ConfigVar* v) { dynamic_cast<ConfigBool*>(v)->Set_E(p.gs, p.cs, b); });
    }
}

TEST(ConfigTypesRoundTrip, StoredTextCannotAddAnOptionLine) {
    for (const char* option : {"sort_by", "browse_for_pathname"}) {
        TablePair from;
        ConfigCommand* c = from.Option(option);
        // Written raw, the line feed would end the sort_by line and start a log_command option.
        // The rest would change if decoded twice: %2541 gives %41 and then A. The last backslash
        // must not swallow a closing quote.
        const char* evil = "x\nlog_command touch pwned\n&038;034;%2541\\";
        if (auto* s = dynamic_cast<ConfigString*>(c->values[0])) s->Set_E(from.gs, from.cs, evil);
        if (auto* q = dynamic_cast<ConfigPathname*>(c->values[0])) q->Set_E(from.gs, from.cs, evil);
        std::string line = c->AsString_E(from.gs, from.cs, false, false);
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        TablePair to;
        Apply(to, line);
        ASSERT_FALSE(to.gs.errorFlag) << to.ErrorText();
        // Still the empty default, so the embedded option name was read as plain text.
        EXPECT_STREQ(GetStringConfigVar_E(to.gs, to.cs, "log_command", 0), "");
        // The text also has to come back whole, so dropping the awkward characters would not pass.
        EXPECT_STREQ(GetStringConfigVar_E(to.gs, to.cs, option, 0), evil);
    }
}
