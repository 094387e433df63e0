/*
 * Feeds option lines to the reader and checks what each leaves behind: a stored value that prints
 * back as given, or an error with its parameters. A helper makes a valid sample line for any row
 * of the option table, so the broad tests loop over the table itself and take in new options
 * without a list to maintain. Lines arrive by two routes, Apply for the console and ApplyRequest
 * for a web request, and the later tests compare what each route permits. Most cases use a fresh
 * OptionsPair, because values, appended entries and the error flag stay in it.
 */
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/errors.h"
#include "foundation/markup.h"
#include "foundation/process_globals.h"
#include "foundation/text_helpers.h"
#include "option_test_support.h"
#include "options/option_table.h"

namespace {

// One full line of values for an option, each token in the form the value
// prints back in (short form), so that the stored values can be compared.
std::vector<std::string> SampleTokens(const OptionSpec& spec, const std::string& file) {
    // The shape selects the number and form of the tokens. A new shape needs a case here,
    // otherwise the empty list at the end yields a line without values.
    const ValueSpec& v = spec.values;
    switch (v.shape) {
    case kShapeBool:
        // The sample is the opposite of the default, so reading it back proves that the line was
        // stored; repeating the default would pass even if the line were ignored.
        return {spec.defaultText && std::string(spec.defaultText) == "true" ? "f" : "t"};
    case kShapeInt:
        // Stays above the lower bound: a minimum of 2 gives 3 and a minimum of 1 gives 2. With a
        // minimum of 0 or less the sample is 3.
        return {std::to_string(v.min >= 1 ? v.min + 1 : 3)};
    case kShapeBytes:
        return {"20M"};
    case kShapeString:
        // The configuration named here is read at once.
        if (std::string(spec.name) == "read_from_config_file") return {file};
        // The shortcut makes the text differ from option to option, so a value that landed in the
        // wrong entry does not compare equal.
        return {"x" + std::string(spec.shortcut)};
    case kShapePath:
        return {"/tmp/x" + std::string(spec.shortcut)};
    case kShapePerm:
        return {"700"};
    case kShapeRgb:
        return {"7", "8", "9"};
    case kShapeExpiryDays:
        return {"30"};
    case kShapeStatsPage:
        return {"allroots", "page"};
    case kShapeStatsPageByNumber:
        return {"allroots", "2"};
    case kShapePrintSubitems:
        return {"t", "page"};
    case kShapeLightVector:
        return {"-1", "2", "-3"};
    case kShapeLogFilter:
        return {"1",   "extended", "do_b_then_c", "none",      "x",         "none", "value",
                "x",   "accept",   "x",           "x",         "x",         "goto_next_filter",
                "x",   "x",        "x",           "collapsed", "x",         "x"};
    case kShapeLogFieldIndex:
        return {"1", "page", "page", "use_field_number", "0", "0", "/?", "t", "t", "file.gif", "dir.gif", "x", "x"};
    case kShapeDatabaseFieldInfo:
        return {"1", "page", "extended2", "0", "0", "f", "f"};
    case kShapePieSliceColor:
        // Slice 21 lies just past the 20 slices that the defaults create, so the line appends an
        // entry instead of meeting one that exists.
        return {"21", "1", "2", "3"};
    }
    return {};
}

std::string Join(const std::vector<std::string>& tokens) {
    std::string line;
    // Every token gets a blank in front, so the result can be attached straight to an option name,
    // and no tokens give an empty string.
    for (const std::string& t : tokens) line += " " + t;
    return line;
}

// The entry a line of this option ends up in: an appended instance for the
// multi-instance options, the table entry otherwise.
ConfigCommand* StoredEntry(OptionsPair& p, const OptionSpec& spec) {
    // These four shapes leave their declared entry as a pattern and store a line in a new entry at
    // the end of the table.
    if (spec.values.shape == kShapeLogFilter || spec.values.shape == kShapeLogFieldIndex ||
        spec.values.shape == kShapeDatabaseFieldInfo || spec.values.shape == kShapePieSliceColor) {
        ConfigCommand* last = p.Table().back();
        // Name and settable state rule out the pattern and unrelated entries. For pie slices the
        // last default instance already meets both conditions, so the caller also compares the
        // table size to prove that a new entry was appended.
        return std::string(last->Name()) == spec.name && last->IsSettable() ? last : nullptr;
    }
    return FindCommand_E(p.gs, p.cs, spec.name);
}

}  // namespace

TEST(OptionReading, EveryOptionReadsByLongNameAndByShortcut) {
    TempDir dir;
    std::string file = dir / "empty.cfg";
    // The file holds a single empty line, so the option that reads a configuration at once finds a
    // readable file that changes no other value.
    ASSERT_TRUE(WriteFile(file, "\n"));
    ScopedInfoDirectory keepInfoDirectory(dir.path());
    for (long i = 0; i < kOptionCount; i++) {
        const OptionSpec& spec = kOptionTable[i];
        // Filter lines go to the filter reader, which has its own tests.
        if (spec.values.shape == kShapeLogFilter) continue;
        std::vector<std::string> tokens = SampleTokens(spec, file);
        for (bool byShortcut : {false, true}) {
            // Builds both spellings of the same line, for example "verbose 3" and "-v 3". Either
            // must end in the same entry with the same values.
            std::string line = std::string(byShortcut ? "-" : "") + (byShortcut ? spec.shortcut : spec.name) +
                               Join(tokens);
            // A new pair for each line keeps earlier lines from affecting the size count or the
            // last entry, on which StoredEntry depends.
            OptionsPair p(OptionsPair::kDefaults);
            size_t before = p.Table().size();
            p.Apply(line);
            ASSERT_FALSE(p.gs.errorFlag) << line << ": " << p.ErrorText() << " " << p.Local("PARAM1");
            ConfigCommand* stored = StoredEntry(p, spec);
            ASSERT_NE(stored, nullptr) << line;
            EXPECT_TRUE(stored->IsSettable()) << line;
            // Has to stop the test on a mismatch, because the loop below uses the token index to
            // reach into the stored values.
            ASSERT_EQ(stored->Variables().size(), tokens.size()) << line;
            bool appended = spec.values.shape == kShapePieSliceColor || spec.values.shape == kShapeLogFilter ||
                            spec.values.shape == kShapeLogFieldIndex ||
                            spec.values.shape == kShapeDatabaseFieldInfo;
            // Appending options grow the table by one entry; for the others the size must stay the
            // same, which shows that the line changed the existing entry.
            EXPECT_EQ(p.Table().size(), before + (appended ? 1 : 0)) << line;
            for (size_t v = 0; v < tokens.size(); v++) {
                EXPECT_EQ(std::string(stored->Variables()[v]->AsString_E(p.gs, p.cs, true)), tokens[v])
                    << line << " value " << v + 1;
            }
        }
    }
}

namespace {

// One line and the outcome expected of it. With a null key the line is accepted and the last three
// fields are not read; otherwise they hold the texts of the error parameters, with values counted
// from 1.
struct BoundCase {
    const char* text;
    const char* key;  // null: accepted
    const char* shortcut;
    const char* paramNo;
    const char* number;
    const char* limit;
};

}  // namespace

TEST(OptionReading, BoundsAreCheckedWithTheOptionLabel) {
    // The pairs probe both sides of a limit: 65536 is refused and 65535 accepted for "wsp", 1
    // refused and 2 accepted for "nds". An empty text for "edd" passes although its minimum is 1,
    // since it stands for no number at all.
    const BoundCase cases[] = {
        {"-mhtr 0", "{ERROR_LESS_THAN_MIN}", "mhtr", "1", "0", "1"},
        {"-v 8", "{ERROR_GREATER_THAN_MAX}", "v", "1", "8", "7"},
        {"-v -1", "{ERROR_LESS_THAN_MIN}", "v", "1", "-1", "0"},
        {"-cmc 13", "{ERROR_GREATER_THAN_MAX}", "cmc", "1", "13", "12"},
        {"-pcsmd 361", "{ERROR_GREATER_THAN_MAX}", "pcsmd", "1", "361", "360"},
        {"-nds 1", "{ERROR_LESS_THAN_MIN}", "nds", "1", "1", "2"},
        {"-lbs 10000001", "{ERROR_GREATER_THAN_MAX}", "lbs", "1", "10000001", "10000000"},
        {"-lbs 0", "{ERROR_LESS_THAN_MIN}", "lbs", "1", "0", "1"},
        {"-wsp 65536", "{ERROR_GREATER_THAN_MAX}", "wsp", "1", "65536", "65535"},
        {"-itc 230 230 256", "{ERROR_GREATER_THAN_MAX}", "itc", "3", "256", "255"},
        {"-edd 0", "{ERROR_LESS_THAN_MIN}", "edd", "1", "0", "1"},
        {"-v 7", nullptr, "v", nullptr, nullptr, nullptr},
        {"-cmc 12", nullptr, "cmc", nullptr, nullptr, nullptr},
        {"-nds 2", nullptr, "nds", nullptr, nullptr, nullptr},
        {"-lbs 10000000", nullptr, "lbs", nullptr, nullptr, nullptr},
        {"-wsp 65535", nullptr, "wsp", nullptr, nullptr, nullptr},
        {"-edd 30", nullptr, "edd", nullptr, nullptr, nullptr},
        {"-edd \"\"", nullptr, "edd", nullptr, nullptr, nullptr},
    };
    for (const BoundCase& c : cases) {
        OptionsPair p;
        p.Apply(c.text);
        if (!c.key) {
            EXPECT_FALSE(p.gs.errorFlag) << c.text << ": " << p.ErrorText();
            continue;
        }
        ASSERT_TRUE(p.gs.errorFlag) << c.text;
        EXPECT_EQ(p.ErrorText(), c.key) << c.text;
        // Cleared before the lookup and the label call, so that these start without the error that
        // the refused line left pending.
        p.gs.errorFlag = false;
        ConfigCommand* option = FindCommandFromShortcut_E(p.gs, p.cs, c.shortcut);
        ASSERT_NE(option, nullptr);
        // The four parameters are the position of the value, the option label, the number given
        // and the limit. For "-itc 230 230 256" they include "3", "256" and "255": the first two
        // values pass and the third is reported.
        EXPECT_EQ(p.Local("PARAM1"), c.paramNo) << c.text;
        EXPECT_EQ(p.Local("PARAM2"), option->Label_E(p.gs, p.cs).c_str()) << c.text;
        EXPECT_EQ(p.Local("PARAM3"), c.number) << c.text;
        EXPECT_EQ(p.Local("PARAM4"), c.limit) << c.text;
    }
}

TEST(OptionReading, BoundsMessageNamesTheAuthoredLabel) {
    OptionsPair p;
    std::ostringstream console;
    // Sends console output into a string, so that the finished message can be examined after
    // ReportError_E has written it.
    p.gs.consoleStream = &console;
    p.Apply("-mhtr 0");
    ASSERT_TRUE(p.gs.errorFlag);
    ReportError_E(p.gs, p.cs);
    std::string message = console.str();
    EXPECT_TRUE(StartsWith(message, "Value specified for variable 1 of \"")) << message;
    EXPECT_NE(message.find("\" (0) is less than minimum legal value (1)"), std::string::npos) << message;
    // The label is itself a name to be looked up. If it were inserted without being resolved, its
    // raw OPTION_LABEL_ name would show in the message.
    EXPECT_EQ(message.find("OPTION_LABEL_"), std::string::npos) << message;
}

TEST(OptionReading, ExpiryDaysTakesTheIntegerRules) {
    {
        OptionsPair p;
        std::ostringstream console;
        p.gs.consoleStream = &console;
        p.Apply("-edd 30x");
        ASSERT_TRUE(p.gs.errorFlag);
        // Digits followed by other characters are refused as a whole; "30x" is not read as 30. The
        // error is the one for a wrong kind of token, not a bounds error.
        EXPECT_EQ(p.ErrorText(), "{ERROR_UNEXPECTED_CONFIG_TOKEN}");
        ReportError_E(p.gs, p.cs);
        EXPECT_NE(console.str().find("Integer value expected as parameter number 1 for expire_database_data in "
                                     "configuration command line; found \"30x\" instead.\n"),
                  std::string::npos)
            << console.str();
        // A refused value leaves the stored one as it was.
        EXPECT_STREQ(GetStringConfigVar_E(p.gs, p.cs, "expire_database_data", 0), "");
    }
    {
        OptionsPair p;
        p.Apply("-edd 30");
        ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
        // Applying a line changes the option table, while the check looks at the field of the
        // record, so the copy has to run in between. It is repeated after the second line for the
        // same reason.
        CopyConfigToGlobals_E(p.gs, p.cs);
        EXPECT_EQ(p.cs.expire_database_data, "30");
        // Uses the same pair on purpose: the stored "30" must give way to the empty text, which
        // shows that the setting can be taken back.
        p.Apply("-edd \"\"");
        ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
        CopyConfigToGlobals_E(p.gs, p.cs);
        EXPECT_EQ(p.cs.expire_database_data, "");
    }
}

TEST(OptionReading, FourDigitPermissionsPrintBack) {
    OptionsPair p;
    p.Apply("-sidp 1777");
    ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
    ConfigCommand* option = FindCommand_E(p.gs, p.cs, "quorvel_info_directory_permissions");
    ASSERT_NE(option, nullptr);
    EXPECT_STREQ(option->Variables()[0]->AsString_E(p.gs, p.cs, false), "1777");
    CopyConfigToGlobals_E(p.gs, p.cs);
    // All four digits are octal, so the expected number is 01777, or 1023 in decimal. A reader
    // limited to three digits would lose the leading 1 here and in the printed text above.
    EXPECT_EQ(p.cs.quorvel_info_directory_permissions, 01777u);
}

TEST(OptionReading, RequestsCannotChangeProtectedOptions) {
    // Each row pairs a request line, written with the shortcut, with the long name that the error
    // must report.
    const char* refused[][2] = {
        {"cp x", "config_password"},
        {"sm browse_only", "security_mode"},
        {"sidp 777", "quorvel_info_directory_permissions"},
        {"ltwp x.log", "log_to_write_pathname"},
        {"incf x.cache", "ip_numbers_cache_file"},
        {"ghtd out", "generate_html_to_directory"},
        {"lmp x", "language_module_pathname"},
        {"ph x", "page_header"},
        {"sn x", "site_name"},
        {"aru x", "administrative_remote_user"},
    };
    for (auto& c : refused) {
        OptionsPair web;
        // Web mode and the security level must be in place before the line is applied, since the
        // refusal depends on where the line comes from.
        web.gs.webMode = true;
        web.cs.security_level = 1;  // browse and modify, as the default security mode gives
        web.ApplyRequest(c[0]);
        ASSERT_TRUE(web.gs.errorFlag) << c[0];
        EXPECT_EQ(web.ErrorText(), "{ERROR_CGI_PROTECTED}") << c[0];
        EXPECT_EQ(web.Local("PARAM1"), c[1]);
        EXPECT_EQ(web.Local("PARAM2"), "CGI command line");

        OptionsPair console;
        // The same line is accepted on the console, so the refusal comes from the route and not
        // from a bad value.
        console.Apply(c[0]);
        EXPECT_FALSE(console.gs.errorFlag) << c[0] << ": " << console.ErrorText();
    }
    // The message as a request sees it.
    OptionsPair web;
    web.gs.webMode = true;
    web.cs.security_level = 1;
    web.ApplyRequest("cp x");
    ASSERT_TRUE(web.gs.errorFlag);
    // Clears the pending error before the text is expanded. The parameters set by the refused line
    // remain and fill in the option name and the source.
    web.gs.errorFlag = false;
    EXPECT_STREQ(ProcessDocPage_E(web.gs, web.cs, web.ErrorText().c_str()),
                 "Attempt to change a protected option (config_password) from the CGI command line, in CGI "
                 "command line");
}

// The options whose only output is on the console are refused like the
// protected ones (verbose above its built-in level, as its sample value is).
TEST(OptionReading, EveryProtectedOptionIsRefusedFromARequest) {
    const std::set<std::string> consoleOnly = {"print_subitems", "get_hits", "get_hits_by_number", "print_version",
                                               "verbose"};
    for (long i = 0; i < kOptionCount; i++) {
        const OptionSpec& spec = kOptionTable[i];
        // No real file is needed here: whether "x" can be read does not matter, as the test looks
        // for one particular error.
        std::vector<std::string> tokens = SampleTokens(spec, "x");
        OptionsPair web;
        web.gs.webMode = true;
        web.cs.security_level = 1;
        web.ApplyRequest(std::string(spec.shortcut) + Join(tokens));
        // Both the flag and the text are compared, because a sample line may fail for another
        // reason. Such a failure does not count as a refusal.
        bool refused = web.gs.errorFlag && web.ErrorText() == "{ERROR_CGI_PROTECTED}";
        // Reads the flag from the table row, so an option that gains or loses kProtected changes
        // what is expected here without an edit. The sample for "verbose" is 3, above its default
        // of 1.
        if ((spec.flags & kProtected) || consoleOnly.count(spec.name)) {
            EXPECT_TRUE(refused) << spec.name << ": " << web.ErrorText();
        } else {
            EXPECT_FALSE(refused) << spec.name;
        }
    }
}
