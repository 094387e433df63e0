// The command line and CGI requests as option text: splitting, request items,
// both roads around the default configuration file, and form variables.
#include "config/read_command_line_config.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/config_struct.h"
#include "config/config_types.h"
#include "config/read_config_file.h"
#include "foundation/errors.h"
#include "foundation/globals_struct.h"
#include "foundation/process_globals.h"
#include "options/option_test_support.h"
#include "test_support.h"

namespace {

// Sets or removes an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name(name) {
        const char* old = getenv(name);
        had = old != nullptr;
        if (had) oldValue = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (had)
            setenv(name, oldValue.c_str(), 1);
        else
            unsetenv(name);
    }

private:
    const char* name;
    bool had = false;
    std::string oldValue;
};

// A run's record pair with its own information directory and arguments.
struct RoadPair : OptionsPair {
    TempDir info;
    ScopedInfoDirectory scopedInfo;
    ScopedMaster scopedMaster;
    sstring oldDefault;
    std::vector<std::string> words;
    std::vector<char*> argv;

    RoadPair() : scopedInfo(info.path()), scopedMaster(gs, cs), oldDefault(GetDefaultConfigFilename()) {
        SetDefaultConfigFilename(sstring(DefaultFile().c_str()));
        gs.infoDirectoryKnown = true;
        mkdir(Configs().c_str(), 0700);
    }
    ~RoadPair() { SetDefaultConfigFilename(oldDefault); }

    std::string DefaultFile() const { return info / "QuorvelDefaultConfig"; }
    std::string Configs() const { return info / "Configs"; }

    void SetArguments(const std::vector<std::string>& arguments) {
        words = arguments;
        argv.clear();
        for (std::string& w : words) argv.push_back(&w[0]);
        argv.push_back(nullptr);
        gs.argc = static_cast<int>(words.size());
        gs.argv = argv.data();
    }

    void Run(const std::vector<std::string>& arguments, bool web) {
        SetArguments(arguments);
        gs.webMode = web;
        ReadCommandLineConfig_E(gs, cs);
    }

    std::string Option(const char* name) {
        bool flag = gs.errorFlag;
        gs.errorFlag = false;
        std::string value = GetStringConfigVar_E(gs, cs, name, 0);
        gs.errorFlag = flag;
        return value;
    }

    std::vector<std::string> Items() const {
        std::vector<std::string> items;
        for (const sstring& item : gs.splitArgs) items.push_back(item.c_str());
        return items;
    }
};

}  // namespace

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
        EXPECT_EQ(p.gs.splitArgCount, static_cast<long>(c.items.size()));
    }
}

TEST(ReadCommandLineConfigSplit, LongRequestsAreNotCutShort) {
    RoadPair p;
    std::string query = "x";
    for (int i = 0; i < 1500; i++) query += "+y";
    p.SetArguments({"q", query});
    SplitCommandLine_E(p.gs, p.cs);
    EXPECT_EQ(p.gs.splitArgs.size(), 1502u);
}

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

TEST(ReadCommandLineConfigRoad, ProgramNameAndLanguageTrace) {
    struct Case {
        const char* invocation;
        const char* name;
        bool trace;
    } cases[] = {
        {"/usr/local/bin/quorvel.cgi", "quorvel.cgi", false},
        {"C:\\Program Files\\q.exe", "q.exe", false},
        {"./qlmd", "qlmd", true},
        {"quorvel", "quorvel", false},
    };
    for (const Case& c : cases) {
        RoadPair p;
        testing::internal::CaptureStderr();  // the trace of the "lmd" name
        p.Run({c.invocation, "-v", "0"}, false);
        testing::internal::GetCapturedStderr();
        ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
        EXPECT_EQ(std::string(p.gs.programName.c_str()), c.name);
        EXPECT_EQ(p.Local("QUORVELEXE"), c.name);
        EXPECT_EQ(p.gs.traceLanguageVariables, c.trace) << c.invocation;
    }
}

TEST(ReadCommandLineConfigRoad, CommandLineIsReadAroundTheDefaultFile) {
    RoadPair p;
    ASSERT_TRUE(WriteFile(p.DefaultFile(), "site_name \"from file\"\nsort_by \"bytes\"\nsecurity_mode browse_only\n"));
    p.Run({"q", "-sn", "a b #1", "-lp+/logs/my x.log"}, false);
    ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
    EXPECT_EQ(p.Option("site_name"), "a b #1");
    EXPECT_EQ(p.Option("log_pathname"), "/logs/my x.log");
    EXPECT_EQ(p.Option("sort_by"), "bytes");
    EXPECT_EQ(p.cs.security_level, 0) << "the level comes from the default file";
    EXPECT_EQ(std::string(p.cs.site_name.c_str()), "a b #1") << "the record holds the copied values";
}

TEST(ReadCommandLineConfigRoad, EmptyArgumentIsAnEmptyValue) {
    RoadPair p;
    p.Run({"q", "-sn", "", "-sb", "bytes"}, false);
    ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
    EXPECT_EQ(p.Option("site_name"), "");
    EXPECT_EQ(p.Option("sort_by"), "bytes");
}

TEST(ReadCommandLineConfigRoad, MissingDefaultFileIsCreatedWithoutTheCommandLine) {
    RoadPair p;
    p.Run({"q", "-sn", "Zorb"}, false);
    ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
    std::string written = ReadFile(p.DefaultFile());
    EXPECT_NE(written.find("security_mode"), std::string::npos);
    EXPECT_EQ(written.find("Zorb"), std::string::npos);
    EXPECT_EQ(p.Option("site_name"), "Zorb");
}

TEST(ReadCommandLineConfigRoad, BadSecurityModeInTheDefaultFileStopsTheRun) {
    RoadPair p;
    ASSERT_TRUE(WriteFile(p.DefaultFile(), "security_mode Bogus\n"));
    p.Run({"q", "-sb", "bytes"}, false);
    EXPECT_TRUE(p.gs.errorFlag);
    EXPECT_EQ(p.ErrorText(), "{ERROR_SECURITY_MODE}");
    EXPECT_EQ(p.Local("PARAM1"), "Bogus");
}

TEST(ReadCommandLineConfigRoad, BrowseOnlyIsInForceBeforeTheRequest) {
    RoadPair p;
    ASSERT_TRUE(WriteFile(p.DefaultFile(), "security_mode browse_only\n"));
    p.Run({"q", "sb+bytes"}, true);
    EXPECT_EQ(p.ErrorText(), "{ERROR_CHANGE_OPTION_BROWSE_ONLY}");
    EXPECT_EQ(p.Local("PARAM2"), "CGI command line");
    EXPECT_NE(p.Option("sort_by"), "bytes");
}

TEST(ReadCommandLineConfigRoad, RequestTextIsNeverExpanded) {
    RoadPair p;
    p.Run({"q", "sb+%7BBANNER_MESSAGE%7D[x]"}, true);
    ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
    EXPECT_EQ(p.Option("sort_by"), "{BANNER_MESSAGE}[x]");
    EXPECT_EQ(std::string(p.gs.requestText.c_str()), "sb {BANNER_MESSAGE}[x] ");
}

TEST(ReadCommandLineConfigRoad, RequestFlagsComeFromTheItems) {
    RoadPair p;
    p.gs.userAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Mac_PowerPC)";
    p.Run({"q", "bfp+/tmp+ASV+overview"}, true);
    ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
    EXPECT_TRUE(p.gs.browsePathOnRequest);
    EXPECT_TRUE(p.gs.viewGivenOnRequest);
    EXPECT_TRUE(p.gs.msieClient);
    EXPECT_TRUE(p.gs.macClient);
    EXPECT_FALSE(p.gs.serverPush);
}

TEST(ReadCommandLineConfigRoad, ViewReadsAnyPlainNameFromConfigs) {
    const std::string name = "it's \"a b\" #1";
    RoadPair p;
    ASSERT_TRUE(WriteFile(p.Configs() + "/" + name, "sort_by \"bytes\"\n"));
    p.Run({"q", "view", name}, true);
    ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
    EXPECT_EQ(p.Option("read_from_config_file"), name);
    EXPECT_EQ(p.Option("configuration_mode"), "vs");
    EXPECT_EQ(p.Option("sort_by"), "bytes");
}

TEST(ReadCommandLineConfigRoad, ViewNamesOutsideConfigsAreRefused) {
    for (const char* name : {"../x", "/etc/passwd", "%2e%2e%2fx", ".x", "a/b", ""}) {
        RoadPair p;
        ASSERT_TRUE(WriteFile(p.info / "x", "sort_by \"bytes\"\n"));
        p.Run({"q", "view", name}, true);
        EXPECT_EQ(p.ErrorText(), "{ERROR_DIR_DIVIDER_IN_CGI}") << name;
        EXPECT_NE(p.Option("sort_by"), "bytes") << name;
    }
}

TEST(ReadCommandLineConfigRoad, HelpRequestShowsHelpAndEnds) {
    RoadPair p;
    p.Run({"q", "ho+topic"}, true);
    EXPECT_TRUE(p.gs.errorFlag);
    EXPECT_EQ(p.ErrorText(), std::string(kNoErrorExit));
    EXPECT_FALSE(std::ifstream(p.DefaultFile()).good()) << "nothing after the help page";
}

// ---- Form variables

namespace {

struct FormPair : OptionsPair {
    std::string Add(const std::vector<std::pair<std::string, std::string>>& variables) {
        gs.cgiFormConfigText = sstring();
        gs.cgiPartText = sstring();
        gs.cgiPendingBaseName = sstring();
        gs.cgiLastPartNumber = 0;
        for (const auto& v : variables) {
            AddCGIToConfig_E(gs, cs, v.first.c_str(), v.second.c_str());
            if (gs.errorFlag) break;
        }
        return gs.cgiFormConfigText.c_str();
    }
};

}  // namespace

TEST(ReadCommandLineConfigForm, VariablesBecomeOptionText) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> variables;
        const char* text;
    } cases[] = {
        {{{"lp", "It's"}}, "lp \"It's\" "},
        {{{"sn", "a%20b"}}, "sn a%20b "},
        {{{"sn", "a b"}}, "sn \"a b\" "},
        {{{"sn", "a+b"}}, "sn \"a b\" "},
        {{{"sn", ""}}, "sn \"\" "},
        {{{"lf-3", "x"}}, "lf 3 x "},
        {{{"use_3d_graphs", "true"}}, "use_3d_graphs true "},
        {{{"dfi-2_1_of_3", "2"}, {"dfi-2_2_of_3", "page"}, {"dfi-2_3_of_3", "It's"}},
         "dfi 2  2 page \"It's\" "},
        {{{"x_01_of_10", "a"}}, ""},
    };
    for (const auto& c : cases) {
        FormPair p;
        EXPECT_EQ(p.Add(c.variables), c.text) << c.variables[0].first;
        EXPECT_FALSE(p.gs.errorFlag) << p.ErrorText();
    }
}

TEST(ReadCommandLineConfigForm, PartsOutOfSequenceAreRefused) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> variables;
        const char* key;
        const char* param1;
    } cases[] = {
        {{{"x_1_of_2", "a"}, {"x_3_of_2", "b"}}, "{ERROR_OUT_OF_SEQUENCE}", "x_3_of_2b"},
        {{{"x_2_of_2", "b c"}}, "{ERROR_OUT_OF_SEQUENCE}", "x_2_of_2\"b c\""},
        {{{"x_1_of_2", "a"}, {"y_2_of_2", "b"}}, "{ERROR_UNEXPECTED_VALUE_CGI}", "x"},
    };
    for (const auto& c : cases) {
        FormPair p;
        p.Add(c.variables);
        EXPECT_EQ(p.ErrorText(), c.key);
        EXPECT_EQ(p.Local("PARAM1"), c.param1);
    }
}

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

TEST(ReadCommandLineConfigForm, EveryValueReadsBackAsOneToken) {
    const char* values[] = {"say \"hi\"", "C:%5cdir", "#1 &034; x", "a\\b", "%2541", "tab\there", "back\\"};
    for (const char* value : values) {
        FormPair p;
        std::string text = p.Add({{"sn", value}, {"sb", "bytes"}});
        p.gs.passwordGiven = true;
        ReadConfigString_E(p.gs, p.cs, text.c_str(), "(internal CGI form config)", false, true, false, false);
        ASSERT_FALSE(p.gs.errorFlag) << value << ": " << p.ErrorText();
        // The option reader decodes percent escapes of text values once.
        sstring decoded(value);
        decoded.ConvertEscapeSequencesS();
        EXPECT_EQ(std::string(GetStringConfigVar_E(p.gs, p.cs, "site_name", 0)), decoded.c_str()) << text;
        EXPECT_EQ(std::string(GetStringConfigVar_E(p.gs, p.cs, "sort_by", 0)), "bytes") << text;
    }
}
