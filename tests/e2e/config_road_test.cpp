// The configuration chain of the real program: the command line around the
// default configuration file, configuration files written and read back, and
// what a web request may and may not do.
#include <cstring>
#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "e2e/web_request.h"
#include "foundation/text_helpers.h"

namespace fs = std::filesystem;

namespace {

// Follows option values from the command line, a configuration file or a web request to where they
// end up: a saved file, a message or a refusal. Runs in one ProgramFolder build on each other, as
// the first writes the default file, -wtcf saves a configuration and -rfcf reads one back. Console
// errors are told by status 1 and a message. Web requests are expected to answer with status 0
// even when refused, so their tests have to look at the page text.
const char* const kOutsideInfo =
    "For security reasons, you cannot access configuration files outside the QuorvelInfo directory from the CGI "
    "command line; please use local pathnames only, without parent directory syntax.";

// The lines of a configuration file but its name lines.
std::vector<std::string> WithoutNameLines(const std::string& text) {
    std::vector<std::string> lines;
    for (const std::string& line : SplitLines(text)) {
        // These lines hold the configuration's own name, which differs between two files of equal
        // content. The space after config_name keeps a longer option name with the same start from
        // being dropped.
        if (StartsWith(line, "# Configuration name: ") || StartsWith(line, "config_name ")) continue;
        lines.push_back(line);
    }
    return lines;
}

// Gives the first match, or "" if there is none. Two missing lines would compare as equal, so
// callers also check that a result is not "".
std::string LineStarting(const std::string& text, const std::string& prefix) {
    for (const std::string& line : SplitLines(text))
        if (StartsWith(line, prefix)) return line;
    return "";
}

}  // namespace

TEST(ConfigRoadE2E, FirstRunWritesDefaultFileAndNamedConfiguration) {
    ProgramFolder folder;
    RunResult r = folder.Run({"-sn", "Zorb", "-wtcf", "site1"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;

    std::string defaults = ReadFile(folder / "QuorvelInfo/QuorvelDefaultConfig");
    // 0600 lets the owner read and write and gives no rights to group or others.
    EXPECT_EQ(FileMode(folder / "QuorvelInfo/QuorvelDefaultConfig"), 0600u);
    std::vector<std::string> lines = SplitLines(defaults);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(MatchesRegex(lines[0], "^# Quorvel[^ ].* auto-generated configuration file$")) << lines[0];
    EXPECT_EQ(CountLinesStarting(defaults, "## CATEGORY: "), 23u);
    // The space at the end is part of what the program writes after a value.
    EXPECT_TRUE(HasLine(defaults, "security_mode browse_and_modify "));
    EXPECT_FALSE(Contains(defaults, "Zorb")) << "the default file holds the built-in defaults only";

    std::string site = ReadFile(folder / "site1");
    EXPECT_EQ(FileMode(folder / "site1"), 0600u);
    lines = SplitLines(site);
    // Stops the test before lines[1] is read from a file that is too short.
    ASSERT_GT(lines.size(), 2u);
    EXPECT_EQ(lines[1], "# Configuration name: site1");
    // Four categories fewer than the 23 of the default file; the options in the loop below must
    // not be saved with a named configuration.
    EXPECT_EQ(CountLinesStarting(site, "## CATEGORY: "), 19u);
    for (const char* absent : {"security_mode ", "read_from_config_file ", "write_to_config_file ",
                               "log_data_seen_before "})
        EXPECT_EQ(CountLinesStarting(site, absent), 0u) << absent;
    EXPECT_TRUE(Contains(site, "site_name Zorb "));
}

TEST(ConfigRoadE2E, SavedConfigurationReadsBackUnchanged) {
    ProgramFolder folder;
    // &034; is a double quote by its decimal character code. Together with the backslash, the #,
    // the spaces and the size suffix, it tries the characters that quoting in the file could lose.
    RunResult r = folder.Run({"-sn", "say &034;hi&034; C:\\dir #1", "-lp", "/var/log/my logs/a.log", "-sb", "bytes",
                              "-dwbs", "3M", "-wtcf", "a"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // b is written only from what was read out of a, so anything lost in saving or reading shows
    // up as a difference between the two.
    r = folder.Run({"-rfcf", "a", "-wtcf", "b"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::string a = ReadFile(folder / "a");
    std::string b = ReadFile(folder / "b");
    EXPECT_EQ(WithoutNameLines(a), WithoutNameLines(b));
    EXPECT_NE(LineStarting(a, "log_pathname "), "");

    ASSERT_TRUE(WriteFile(folder / "hand", "site_name \"say \\\"hi\\\" C:\\\\dir #1\"\n"));
    r = folder.Run({"-rfcf", "hand", "-wtcf", "c"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::string c = ReadFile(folder / "c");
    EXPECT_EQ(LineStarting(c, "site_name "), LineStarting(a, "site_name "));
    EXPECT_NE(LineStarting(a, "site_name "), "");
}

TEST(ConfigRoadE2E, ConfigurationFileErrors) {
    ProgramFolder folder;
    // A bare name that is not found is reported under QuorvelInfo/Configs, although the test above
    // reads one from the program's folder itself.
    RunResult r = folder.Run({"-rfcf", "nosuch"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Contains(r.out, "Configuration file QuorvelInfo/Configs/nosuch does not exist")) << r.out;

    r = folder.Run({"-rfcf", "QuorvelInfo"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(MatchesRegex(r.out, "A configuration file was expected at [^\n]*QuorvelInfo; instead, that is a "
                                    "directory/folder\\."))
        << r.out;

    // Taken after the earlier runs, so that files they made do not count and only something left
    // by the refused -wtcf would make a difference.
    std::set<std::string> before = FolderNames(folder.path());
    r = folder.Run({"-wtcf", "my conf "});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Contains(r.out, "A configuration name cannot end with a space character")) << r.out;
    EXPECT_EQ(FolderNames(folder.path()), before);
}

TEST(ConfigRoadE2E, WebRequestsReadConfigurationsOnlyFromConfigs) {
    ProgramFolder folder;
    MakePasswordFile(folder);
    // One climb in several spellings: %2e is a dot and %2f a slash, while %252e becomes %2e after
    // one decoding and a dot after the second. The option name also varies in case and length, and
    // absolute paths are refused as well.
    for (const char* query : {"rfcf+../../etc/passwd", "rfcf+%2e%2e/%2e%2e/etc/passwd",
                              "rfcf+%252e%252e%252fetc%252fpasswd", "RFCF+/etc/passwd",
                              "-Read_From_Config_File+/etc/passwd", "view+..%2f..%2fetc%2fpasswd"}) {
        RunResult r = RunWeb(folder, query);
        EXPECT_EQ(r.status, 0) << query;
        EXPECT_TRUE(StartsWith(r.out, CgiHeader())) << query;
        EXPECT_TRUE(Contains(r.out, kOutsideInfo)) << query << "\n" << r.out;
        // The superuser's line in /etc/passwd starts with root:, so this text would mean that the
        // file's content reached the page.
        EXPECT_FALSE(Contains(r.out, "root:")) << query;
    }
    // A plain name passes the path check and is looked up in Configs, which shows that the
    // refusals above are about the path and not about rfcf itself.
    RunResult r = RunWeb(folder, "rfcf+quorvel");
    EXPECT_TRUE(MatchesRegex(r.out, "Configuration file [^\n<]*QuorvelInfo/Configs/quorvel does not exist")) << r.out;
    r = RunWeb(folder, "view+no%20such");
    EXPECT_TRUE(Contains(r.out, "Configs/no such does not exist")) << r.out;
}

TEST(ConfigRoadE2E, QueryStringAloneCarriesTheRequest) {
    ProgramFolder folder;
    MakePasswordFile(folder);
    // No arguments are given, so the request can be read from QUERY_STRING alone, and the path
    // check has to hold on this way in too.
    RunResult r = folder.Run({}, {{"HTTP_USER_AGENT", "x"}, {"QUERY_STRING", "rfcf+../../etc/passwd"}});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(Contains(r.out, kOutsideInfo)) << r.out;
    EXPECT_FALSE(Contains(r.out, "root:"));

    r = folder.Run({}, {{"HTTP_USER_AGENT", "x"}, {"QUERY_STRING", "view+no%20such"}});
    EXPECT_TRUE(Contains(r.out, "Configs/no such does not exist")) << r.out;

    // Name-value pairs are form data, not option text.
    r = folder.Run({}, {{"HTTP_USER_AGENT", "x"}, {"QUERY_STRING", "cp=s3cret"}});
    EXPECT_FALSE(Contains(r.out, "cp=s3cret")) << r.out;
    // cp is the short name of config_password. Had the pair been taken for an option, the answer
    // would be the protected option message.
    EXPECT_FALSE(Contains(r.out, "protected option")) << r.out;
}

TEST(ConfigRoadE2E, WebRequestsCannotChangeProtectedOptions) {
    // The query uses the short option name; the message must give the long one.
    struct Case {
        const char* query;
        const char* name;
    } cases[] = {
        {"cp+s3cret", "config_password"},
        {"cvsp+x", "config_view_statistics_password"},
        {"rp+t", "require_password"},
        {"clp+x", "command_line_password"},
        {"sm+browse_only", "security_mode"},
        {"dp+777", "default_permissions"},
        {"lp+/tmp/x", "log_pathname"},
        {"ltwp+/tmp/x", "log_to_write_pathname"},
        {"sn+x", "site_name"},
        {"ph+x", "page_header"},
    };
    // Either set marks a run as a web request. The second has no user agent, and a request without
    // one must not get the rights of the console.
    const std::map<std::string, std::string> agents[] = {
        {{"HTTP_USER_AGENT", "x"}},
        {{"GATEWAY_INTERFACE", "CGI/1.1"}, {"REQUEST_METHOD", "GET"}},
    };
    for (const auto& env : agents) {
        ProgramFolder folder;
        MakePasswordFile(folder);
        for (const Case& c : cases) {
            RunResult r = RunWeb(folder, c.query, env);
            EXPECT_EQ(r.status, 0) << c.query;
            std::string message = std::string("Attempt to change a protected option (") + c.name +
                                  ") from the CGI command line, in CGI command line";
            EXPECT_TRUE(Contains(r.out, message)) << c.query << "\n" << r.out;
        }
        // Checked after all the requests: the value sent with cp must not have been stored in a
        // file, refusal or not.
        EXPECT_TRUE(FilesHolding(folder / "QuorvelInfo", "s3cret").empty());
    }
}

TEST(ConfigRoadE2E, SecurityModeOfTheDefaultFileHolds) {
    ProgramFolder folder;
    MakePasswordFile(folder);
    // The default file is written by a run, so one is needed before there is anything to edit.
    ASSERT_EQ(folder.Run({"-v", "0"}).status, 0);
    std::string path = folder / "QuorvelInfo/QuorvelDefaultConfig";
    std::string defaults = ReadFile(path);
    // One position serves both edits, since each starts from a copy of the unchanged text. The
    // search takes in the space after the value, but the replaced length does not, so the space
    // stays in the file.
    size_t at = defaults.find("security_mode browse_and_modify ");
    ASSERT_NE(at, std::string::npos);

    std::string browseOnly = defaults;
    browseOnly.replace(at, strlen("security_mode browse_and_modify"), "security_mode browse_only");
    ASSERT_TRUE(WriteFile(path, browseOnly));
    // Setting the sort order counts as changing an option and is refused in this mode, while the
    // spbn request after it is still let through.
    RunResult r = RunWeb(folder, "sb+bytes");
    EXPECT_TRUE(Contains(r.out, "Attempt to change an option (sort_by) while in Browse Only Mode, in CGI command line"))
        << r.out;
    r = RunWeb(folder, "spbn+allroots+2");
    EXPECT_FALSE(Contains(r.out, "Browse Only Mode")) << r.out;

    // An unknown mode has to end the run rather than be taken for one of the known ones.
    std::string bogus = defaults;
    bogus.replace(at, strlen("security_mode browse_and_modify"), "security_mode Bogus");
    ASSERT_TRUE(WriteFile(path, bogus));
    r = folder.Run({"-v", "1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Contains(r.out, "Invalid security mode specified: Bogus")) << r.out;
}

TEST(ConfigRoadE2E, RequestTextNeverRevealsAPassword) {
    ProgramFolder folder;
    MakePasswordFile(folder);
    fs::create_directories(folder / "QuorvelInfo/Configs");
    ASSERT_TRUE(WriteFile(folder / "QuorvelInfo/Configs/site1", "config_password Zpw\n"));
    // %7B and %7D are the braces, so the unknown command is x{config_password}. rfcf comes first
    // so that the password is already loaded when the message is made; filling in placeholders in
    // request text would then print Zpw.
    RunResult r = RunWeb(folder, "rfcf+site1+x%7Bconfig_password%7D");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(Contains(r.out, "Unknown configuration command \"x{config_password}\" in \"CGI command line\"."))
        << r.out;
    EXPECT_FALSE(Contains(r.out, "Zpw"));
}

TEST(ConfigRoadE2E, OptionValuesAreCheckedOnTheWay) {
    // Each value is of the right kind but outside what its option accepts; 1001, for instance, is
    // one above the limit of 1000.
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"-lf", "1001", "accept"}, "(1001) is greater than maximum legal value (1000)"},
        {{"-cm", "bogus"}, "Unknown configuration mode: bogus"},
        {{"-ldf", "dd.mm.yy"}, "Unknown log date format"},
        {{"-lst", "Pipe"},
         "Unknown value for log_source_type: expected File, RegularExpression, Command, or Stdin; found Pipe"},
    };
    ProgramFolder folder;
    for (const Case& c : cases) {
        RunResult r = folder.Run(c.args);
        EXPECT_EQ(r.status, 1) << c.args[0] << "\n" << r.out;
        EXPECT_TRUE(Contains(r.out, c.message)) << c.args[0] << "\n" << r.out;
    }
    EXPECT_TRUE(Contains(folder.Run({"-lf", "1001", "accept"}).out, "Value specified for variable 1 of "));
    // A known format is accepted, so the refusal of dd.mm.yy above is due to its value and not to
    // the option.
    RunResult r = folder.Run({"-ldf", "mm/dd/yyyy"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

// ---- Option names and values on the command line

TEST(CommandLineValuesE2E, NamesInAnyCase) {
    ProgramFolder folder;
    // The second set repeats the first in capitals, with T in place of true.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-v", "0", "-pv", "true"}, std::vector<std::string>{"-V", "0", "-PV", "T"}}) {
        RunResult r = folder.Run(args);
        EXPECT_EQ(r.status, 0) << args[0] << "\n" << r.out << r.err;
        EXPECT_TRUE(Contains(r.out, "Quorvel version ")) << r.out;
    }
    RunResult r = folder.Run({"-nosuchopt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Contains(r.out, "Unknown configuration command \"-nosuchopt\" in \"command line\".")) << r.out;
    // One dash is the only prefix accepted here; a second one is taken as part of the name.
    r = folder.Run({"--pv", "t"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Contains(r.out, "Unknown configuration command \"--pv\" in \"command line\".")) << r.out;
    r = folder.Run({"-RFCF", "nosuch"});
    EXPECT_EQ(r.status, 1);
    // The complaint is about the file and not about an unknown command, so -RFCF was recognized.
    EXPECT_TRUE(MatchesRegex(r.out, "Configuration file [^\n]*Configs/nosuch does not exist")) << r.out;
}

TEST(CommandLineValuesE2E, BadValuesStopWithTheirMessage) {
    // 2G is 2 * 1024 * 1024 * 1024 = 2147483648, one more than a signed 32-bit number holds, and
    // must be reported without wrapping. 12abc fails although it starts with digits, and 0686
    // because 8 is not an octal digit.
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"-pv"},
         "Boolean value expected as parameter number 1 for print_version in configuration command line; found end "
         "of configuration instead."},
        {{"-v", "8"}, "(8) is greater than maximum legal value (7)"},
        {{"-cmc", "12abc"},
         "Integer value expected as parameter number 1 for calendar_month_columns in configuration command line; "
         "found \"12abc\" instead."},
        {{"-dwbs", "2G"}, "(2147483648) is greater than maximum legal value (2147483647)"},
        {{"-cfp", "0686"}, "Permissions value expected as parameter number 1 for configuration_file_permissions"},
    };
    ProgramFolder folder;
    for (const Case& c : cases) {
        RunResult r = folder.Run(c.args);
        EXPECT_EQ(r.status, 1) << c.args[0];
        EXPECT_TRUE(Contains(r.out, c.message)) << c.args[0] << "\n" << r.out;
    }
}

TEST(CommandLineValuesE2E, UnterminatedQuoteAppliesNothing) {
    ProgramFolder folder;
    // -wtcf stands before the broken value, yet its file must not appear: the whole command line
    // has to parse before any of it takes effect.
    RunResult r = folder.Run({"-wtcf", "uq.cfg", "-sn", "\"abc"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Contains(r.out, "Unterminated quote in command line at line 1")) << r.out;
    EXPECT_FALSE(fs::exists(folder / "uq.cfg"));
}

TEST(CommandLineValuesE2E, StoredTextCannotSmuggleAnOptionLine) {
    ProgramFolder folder;
    // &010; is a line break, so written raw the site name would put "log_command touch pwned" on a
    // line of its own, to be read back as an option. &038;034; decodes to the text &034;, which a
    // second decoding would turn into a quote. The bad mode shows its decoded text in the message,
    // and the configuration is saved all the same.
    RunResult r = folder.Run({"-cm", "m&034;x\\y#z &039;w", "-sn",
                              "s&034;1\\2#3&010;log_command touch pwned&010;&038;034;%2541\\", "-wtcf", "rt1.cfg"});
    EXPECT_TRUE(Contains(r.out, "Unknown configuration mode: m\"x\\y#z 'w")) << r.out;
    std::string rt1 = ReadFile(folder / "rt1.cfg");
    // The one line is the option's own; a second would have come out of the site name.
    EXPECT_EQ(CountLinesStarting(rt1, "log_command "), 1u) << rt1;

    // Reading the file back must give the same mode message and the same saved lines, so both
    // values survive the round trip.
    r = folder.Run({"-rfcf", "rt1.cfg", "-wtcf", "rt2.cfg"});
    EXPECT_TRUE(Contains(r.out, "Unknown configuration mode: m\"x\\y#z 'w")) << r.out;
    EXPECT_EQ(WithoutNameLines(rt1), WithoutNameLines(ReadFile(folder / "rt2.cfg")));
    // touch creates the file it names, so pwned would exist if the smuggled command had been run.
    EXPECT_FALSE(fs::exists(folder / "pwned"));
}

TEST(CommandLineValuesE2E, GatewayRequestCannotClimbOutOfConfigs) {
    ProgramFolder folder;
    std::string query = "view+";
    // Each piece becomes ../ after two decodings, and eight of them lead well above the folder.
    for (int i = 0; i < 8; i++) query += "%252e%252e%252f";
    query += "etc%252fpasswd";
    // The request is passed both as an argument and in QUERY_STRING, with GATEWAY_INTERFACE alone
    // to mark it as a web request.
    RunResult r = folder.Run({query}, {{"GATEWAY_INTERFACE", "CGI/1.1"}, {"QUERY_STRING", query}});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(Contains(r.out, kOutsideInfo)) << r.out;
    EXPECT_FALSE(Contains(r.out, "root:"));
}

// A request that names no configuration runs as the unnamed command-line
// configuration; its temporary configuration is not turned into an error.
TEST(ConfigRoadE2E, RequestOnNoConfigurationSucceeds) {
    ProgramFolder folder;
    MakePasswordFile(folder);
    RunResult r = RunWeb(folder, "sb+bytes");
    EXPECT_EQ(r.status, 0);
    // The status cannot tell success from failure here, as error pages also end with 0; the title
    // of the error page can.
    EXPECT_FALSE(Contains(r.out, "Quorvel Error")) << r.out;
}
