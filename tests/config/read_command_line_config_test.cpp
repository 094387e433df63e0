// The command line and CGI requests as option text: splitting, request items
// and form variables.
#include "config/read_command_line_config.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/config_types.h"
#include "config/read_config_file.h"
#include "config/road_pair.h"
#include "foundation/config_struct.h"
#include "foundation/errors.h"
#include "foundation/globals_struct.h"
#include "foundation/process_globals.h"
#include "options/option_test_support.h"
#include "test_support.h"


// Splitting has two steps: characters with a meaning in option text are escaped within each
// argument, then each argument is cut at its plus signs. Adjacent or lone plus signs give empty
// items, so "a++b" becomes "a", "", "b" and "+" becomes two empty items. The program path in the
// first argument is escaped as well.
TEST(ReadCommandLineConfigSplit, ArgumentsAreEscapedThenCutAtEveryPlus) {
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> items;
    } cases[] = {
        {{"./quorvel", "-lp+/logs/x.log"}, {"./quorvel", "-lp", "/logs/x.log"}},
        {{"./quorvel", "-lp", "/logs/x.log"}, {"./quorvel", "-lp", "/logs/x.log"}},
        {{"q", "a++b"}, {"q", "a", "", "b"}},
        {{"q", "+"}, {"q", "", ""}},
        {{"q", ""}, {"q", ""}},
        {{"q", "a b\\c#d"}, {"q", "a%20b%5cc%23d"}},
        {{"/usr/lib/cgi bin/q"}, {"/usr/lib/cgi%20bin/q"}},
    };
    for (const Case& c : cases) {
        RoadPair p;
        p.SetArguments(c.arguments);
        SplitCommandLine_E(p.gs, p.cs);
        EXPECT_EQ(p.Items(), c.items) << c.arguments.back();
    }
}

// The query holds "x" and 1500 further items, so with the program name in front the split must
// give 1 + 1 + 1500 = 1502 items.
TEST(ReadCommandLineConfigSplit, LongRequestsAreNotCutShort) {
    RoadPair p;
    std::string query = "x";
    for (int i = 0; i < 1500; i++) query += "+y";
    p.SetArguments({"q", query});
    SplitCommandLine_E(p.gs, p.cs);
    EXPECT_EQ(p.gs.splitArgs.size(), 1502u);
}

// QUERY_STRING is consulted only in web mode, only when the program name is the sole argument, and
// only when it is not made of name=value pairs. In the fifth case a real argument is present, so
// "view+b" is ignored. Items taken from the query keep their encoding, as "a%20b" shows.
TEST(ReadCommandLineConfigSplit, QueryStringStandsInForAMissingQueryArgument) {
    struct Case {
        bool web;
        std::vector<std::string> arguments;
        const char* query;
        std::vector<std::string> items;
    } cases[] = {
        {true, {"q"}, "rfcf+site1", {"q", "rfcf", "site1"}},
        {true, {"q"}, "a%20b", {"q", "a%20b"}},
        {true, {"q"}, "name=value&x=y", {"q"}},
        {true, {"q"}, "", {"q"}},
        {true, {"q", "view+a"}, "view+b", {"q", "view", "a"}},
        {false, {"q"}, "rfcf+site1", {"q"}},
    };
    for (const Case& c : cases) {
        ScopedEnv env("QUERY_STRING", c.query);
        RoadPair p;
        p.SetArguments(c.arguments);
        p.gs.webMode = c.web;
        SplitCommandLine_E(p.gs, p.cs);
        EXPECT_EQ(p.Items(), c.items) << c.query;
    }
}

// One round of decoding is the limit: "%2541" yields "%41" and not "A". Quotes are added for a
// blank or an apostrophe, while text that is already wrapped in quotes after decoding, such as
// "%22a%20b%22", gets no second pair.
TEST(ReadCommandLineConfigItems, RequestItemsAreDecodedOnceAndQuotedWhenNeeded) {
    struct Case {
        const char* raw;
        const char* item;
    } cases[] = {
        {"sb", "sb"},
        {"a%20b", "\"a b\""},
        {"It's", "\"It's\""},
        {"%22a%20b%22", "\"a b\""},
        {"%2541", "%41"},
        {"%5c%22abc", "\"abc"},
        {"abc%5c%22", "abc\""},
        {"%5c%22", "\""},
        {"a%5c^b", "a^b"},
        {"a%5c%5c^b", "a^b"},
        {"%7Bconfig_password%7D", "{config_password}"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(std::string(RequestTextItem(c.raw).c_str()), c.item) << c.raw;
}

// ---- Form variables

namespace {

// Feeds variables one after another as a request would. Multi-part variables keep their progress
// in three fields of gs between calls, so Add clears these first to let one pair serve several
// forms. It stops at the first error and returns the text gathered until then.
struct FormPair : OptionsPair {
    std::string Add(const std::vector<std::pair<std::string, std::string>>& variables) {
        sstring formText;
        gs.cgiPartText = sstring();
        gs.cgiPendingBaseName = sstring();
        gs.cgiLastPartNumber = 0;
        for (const auto& v : variables) {
            AddCGIToConfig_E(gs, cs, v.first.c_str(), v.second.c_str(), formText);
            if (gs.errorFlag) break;
        }
        return formText.c_str();
    }
};

}  // namespace

// A "-3" suffix becomes the leading key of the option line, and numbered parts are gathered into
// one line that appears only with the last part. Hence part 1 of 10 alone yields no text. Percent
// signs are escaped, "a%20b" to "a%2520b", because the later reading decodes them once more.
TEST(ReadCommandLineConfigForm, VariablesBecomeOptionText) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> variables;
        const char* text;
    } cases[] = {
        {{{"lp", "It's"}}, "lp \"It's\" "},
        {{{"sn", "a%20b"}}, "sn a%2520b "},
        {{{"sn", "a b"}}, "sn \"a b\" "},
        {{{"sn", "a+b"}}, "sn a+b "},
        {{{"sn", ""}}, "sn \"\" "},
        {{{"lf-3", "x"}}, "lf 3 x "},
        {{{"use_3d_graphs", "true"}}, "use_3d_graphs true "},
        {{{"dfi-2_1_of_3", "2"}, {"dfi-2_2_of_3", "page"}, {"dfi-2_3_of_3", "It's"}},
         "dfi 2  2 page \"It's\" "},
        {{{"mbc_01_of_10", "a"}}, ""},
    };
    for (const auto& c : cases) {
        FormPair p;
        EXPECT_EQ(p.Add(c.variables), c.text) << c.variables[0].first;
        EXPECT_FALSE(p.gs.errorFlag) << p.ErrorText();
    }
}

// Parts must arrive as 1, 2, and so on under one base name. A skipped or missing first part
// reports the variable name joined to its quoted value; a change of base name reports the base
// that was still waiting, here "mbc".
TEST(ReadCommandLineConfigForm, PartsOutOfSequenceAreRefused) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> variables;
        const char* key;
        const char* param1;
    } cases[] = {
        {{{"mbc_1_of_2", "a"}, {"mbc_3_of_2", "b"}}, "{ERROR_OUT_OF_SEQUENCE}", "mbc_3_of_2b"},
        {{{"mbc_2_of_2", "b c"}}, "{ERROR_OUT_OF_SEQUENCE}", "mbc_2_of_2\"b c\""},
        {{{"mbc_1_of_2", "a"}, {"itc_2_of_2", "b"}}, "{ERROR_UNEXPECTED_VALUE_CGI}", "mbc"},
    };
    for (const auto& c : cases) {
        FormPair p;
        p.Add(c.variables);
        EXPECT_EQ(p.ErrorText(), c.key);
        EXPECT_EQ(p.Local("PARAM1"), c.param1);
    }
}

// The filter name decides how many of the four parts belong to the line: none after
// accept_unconditionally, two after accept_if_equal. The second Add reuses the pair, which works
// because Add resets the part state.
TEST(ReadCommandLineConfigForm, UnusedPartsOfAFilterAreDropped) {
    FormPair p;
    std::string text = p.Add({{"lf-1_1_of_4", "FILTER_NAME_accept_unconditionally"},
                              {"lf-1_2_of_4", "page"},
                              {"lf-1_3_of_4", "x"},
                              {"lf-1_4_of_4", "y"}});
    ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
    EXPECT_EQ(text, "lf 1  FILTER_NAME_accept_unconditionally ");

    text = p.Add({{"lf-2_1_of_4", "FILTER_NAME_accept_if_equal"},
                  {"lf-2_2_of_4", "page"},
                  {"lf-2_3_of_4", "/a"},
                  {"lf-2_4_of_4", "unused"}});
    EXPECT_EQ(text, "lf 2  FILTER_NAME_accept_if_equal page /a ");
}

// Builds form text and passes it to the real reader, so escaping and parsing are checked against
// each other. The "sb bytes" that follows would come out wrong if a value such as a trailing
// backslash ran over its closing quote.
TEST(ReadCommandLineConfigForm, EveryValueReadsBackAsOneToken) {
    const char* values[] = {"say \"hi\"", "C:%5cdir", "#1 &034; x", "a\\b", "%2541", "tab\there", "back\\"};
    for (const char* value : values) {
        FormPair p;
        std::string text = p.Add({{"sn", value}, {"sb", "bytes"}});
        // site_name is a protected option, which a web form may set only with the password.
        p.gs.passwordGiven = true;
        ReadConfigString_E(p.gs, p.cs, text.c_str(), "(internal CGI form config)", false, true, false, false);
        ASSERT_FALSE(p.gs.errorFlag) << value << ": " << p.ErrorText();
        // Form values arrive decoded from the request and read back byte for byte.
        EXPECT_EQ(std::string(GetStringConfigVar_E(p.gs, p.cs, "site_name", 0)), value) << text;
        EXPECT_EQ(std::string(GetStringConfigVar_E(p.gs, p.cs, "sort_by", 0)), "bytes") << text;
    }
}
