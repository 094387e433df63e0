// The option table as the real program reads and writes it.
#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "e2e/web_request.h"
#include "foundation/text_helpers.h"

namespace fs = std::filesystem;

namespace {

// A console run's output holds no error line: the banner, then at most the version.
bool NoErrorLine(const std::string& out) {
    // An empty output passes too, since the loop then never runs, so the tests that call this
    // check the exit status beside it. The prefix ends in a blank, which lets both "Quorvel
    // version ..." and a banner starting with that word through.
    for (const std::string& line : SplitLines(out)) {
        if (line.empty() || StartsWith(line, "Quorvel ")) continue;
        return false;
    }
    return true;
}

}  // namespace

TEST(OptionsCliE2E, VersionRunPassesTheSetAndUsedCheck) {
    ProgramFolder folder;
    RunResult r = folder.Run({"-v", "0", "-pv", "true"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // The pattern wants the version line at the start of the output or right after a newline, and
    // a single word without blanks up to the line's end, so an empty version fails.
    EXPECT_TRUE(MatchesRegex(r.out, "(^|\n)Quorvel version [^ \n]+\n")) << r.out;
    EXPECT_TRUE(NoErrorLine(r.out)) << r.out;
}

TEST(OptionsCliE2E, SampleOptionsAreAccepted) {
    // Each entry is a whole argument list: one option and all its values. The mix covers short and
    // long option names, "f" beside "false", a number with a suffix (20M) and options taking two,
    // three or four values.
    const std::vector<std::vector<std::string>> samples = {
        {"-lbs", "20000"}, {"-max_hits_table_rows", "30"}, {"-u3g", "f"},        {"-o", "false"},
        {"-ldv", "1", "2", "3"}, {"-ps", "false", "page"}, {"-dwbs", "20M"}, {"-pcsc", "21", "1", "2", "3"},
    };
    // The samples share one folder, so each run starts from whatever the earlier ones left in it.
    ProgramFolder folder;
    for (const auto& sample : samples) {
        RunResult r = folder.Run(sample);
        EXPECT_EQ(r.status, 0) << sample[0] << "\n" << r.out << r.err;
        EXPECT_TRUE(NoErrorLine(r.out)) << sample[0] << "\n" << r.out;
    }
}

TEST(OptionsCliE2E, BoundsAreEnforced) {
    ProgramFolder folder;
    // 0 lies just below the minimum of 1. The message is expected on standard output with exit
    // status 1, and the pattern takes any non-empty label between the quotes, so rewording a label
    // does not break the test.
    RunResult r = folder.Run({"-mhtr", "0"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(MatchesRegex(r.out, "Value specified for variable 1 of \"[^\"]+\" \\(0\\) is less than minimum legal "
                                    "value \\(1\\)"))
        << r.out;
    // The pattern above would also accept the bare label key between the quotes, so its absence
    // needs a check of its own.
    EXPECT_FALSE(Contains(r.out, "OPTION_LABEL_mhtr")) << r.out;

    // The rows that name a limit go one step past it, such as 8 against 7 or 361 against 360. In
    // the -itc row the message names variable 3, the value 256, which shows that values are
    // checked one by one. "30x" is refused whole, not read as 30.
    struct Refused {
        std::vector<std::string> args;
        const char* tail;
    } refused[] = {
        {{"-v", "8"}, "(8) is greater than maximum legal value (7)"},
        {{"-v", "-1"}, "(-1) is less than minimum legal value (0)"},
        {{"-cmc", "13"}, "(13) is greater than maximum legal value (12)"},
        {{"-pcsmd", "361"}, "(361) is greater than maximum legal value (360)"},
        {{"-nds", "1"}, "(1) is less than minimum legal value (2)"},
        {{"-lbs", "10000001"}, "(10000001) is greater than maximum legal value (10000000)"},
        {{"-wsp", "65536"}, "(65536) is greater than maximum legal value (65535)"},
        {{"-itc", "230", "230", "256"}, "Value specified for variable 3 of"},
        {{"-edd", "0"}, "(0) is less than minimum legal value (1)"},
        {{"-edd", "30x"},
         "Integer value expected as parameter number 1 for expire_database_data in configuration command line; "
         "found \"30x\" instead."},
    };
    for (const Refused& c : refused) {
        r = folder.Run(c.args);
        // The failure text reads args[1], so a row needs at least two entries.
        EXPECT_EQ(r.status, 1) << c.args[0] << " " << c.args[1];
        EXPECT_TRUE(Contains(r.out, c.tail)) << c.args[0] << " " << c.args[1] << "\n" << r.out;
    }
    // The counterpart of the table above: the limits themselves (7, 12, 2 and 10000000) are
    // accepted, and so is an empty value for -edd, although 0 is not. The first element spells out
    // its type because the element type of the list cannot be deduced from nested braces alone.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-v", "7"}, {"-cmc", "12"}, {"-nds", "2"}, {"-lbs", "10000000"},
          {"-sidp", "1777"}, {"-edd", "30"}, {"-edd", ""}}) {
        r = folder.Run(args);
        EXPECT_EQ(r.status, 0) << args[0] << " " << args[1] << "\n" << r.out;
    }
}

TEST(OptionsCliE2E, NamedConfigurationIsWrittenInCommentedForm) {
    ProgramFolder folder;
    RunResult r = folder.Run({"-v", "0", "-mhtr", "30", "-wtcf", "q.cfg"});
    // The remaining checks all read the written file, so a failed run ends the test here.
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::string text = ReadFile(folder / "q.cfg");
    EXPECT_EQ(CountLinesStarting(text, "## CATEGORY: "), 19u);
    std::vector<std::string> options = OptionLines(text);
    EXPECT_EQ(options.size(), 192u);
    EXPECT_TRUE(HasLine(text, "max_hits_table_rows 30 "));
    // One description and format pair per option; the 20 pie lines share one.
    EXPECT_EQ(CountLinesStarting(text, "# Format: "), 192u - 19u);
    std::vector<std::string> pie;
    for (const std::string& line : options)
        if (StartsWith(line, "pie_chart_slice_color ")) pie.push_back(line);
    // This must stop the test on a wrong count, because front() and back() are undefined on an
    // empty vector.
    ASSERT_EQ(pie.size(), 20u);
    EXPECT_EQ(pie.front(), "pie_chart_slice_color 1 102 102 255 ");
    EXPECT_EQ(pie.back(), "pie_chart_slice_color 20 51 204 204 ");
    // Each name ends in a blank so that a longer option name with the same beginning is not
    // counted. Two of these, security_mode and web_server_port, do appear in the default file
    // tested below.
    for (const char* absent : {"read_from_config_file ", "write_to_config_file ", "log_data_seen_before ",
                               "security_mode ", "web_server_port "})
        EXPECT_EQ(CountLinesStarting(text, absent), 0u) << absent;
    std::vector<std::string> lines = SplitLines(text);
    for (size_t i = 0; i < lines.size(); i++) {
        if (!StartsWith(lines[i], "# Format: ")) continue;
        // With i at 0 the unsigned i - 1 would wrap round and index far outside the vector.
        ASSERT_GT(i, 0u);
        EXPECT_TRUE(StartsWith(lines[i - 1], "# ")) << "description before line " << i;
    }
}

TEST(OptionsCliE2E, DefaultFileHoldsGlobalOptionsWithSafeModes) {
    ProgramFolder folder;
    // The arguments name no file to write, yet the default configuration must exist afterwards.
    ASSERT_EQ(folder.Run({"-v", "0"}).status, 0);
    std::string path = folder / "QuorvelInfo/QuorvelDefaultConfig";
    EXPECT_EQ(FileMode(path), 0600u);
    std::string text = ReadFile(path);
    // The default file is larger than a named configuration: 23 categories against 19, and 221
    // option lines against 192.
    EXPECT_EQ(CountLinesStarting(text, "## CATEGORY: "), 23u);
    EXPECT_EQ(OptionLines(text).size(), 221u);
    EXPECT_EQ(CountLinesStarting(text, "active_category "), 0u);
    // Permission options are written as plain octal digits without a leading zero, so 0644 appears
    // as 644.
    for (const char* line : {"security_mode browse_and_modify ", "web_server_port 0 ", "default_permissions 644 ",
                             "password_file_permissions 600 ", "quorvel_info_directory_permissions 755 "})
        EXPECT_TRUE(HasLine(text, line)) << line;
}

TEST(OptionsCliE2E, WebRequestCannotSetAPassword) {
    ProgramFolder folder;
    MakePasswordFile(folder);
    // The query cp+x stands for the option cp with the value x; the message shows that cp is
    // config_password. The refusal arrives as a page with status 0, unlike the console runs above,
    // which exit with 1.
    RunResult r = folder.Run({"cp+x"}, {{"HTTP_USER_AGENT", "curl/8"}});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(StartsWith(r.out, CgiHeader())) << r.out;
    EXPECT_TRUE(Contains(r.out, "Attempt to change a protected option (config_password) from the CGI command line, "
                                "in CGI command line"))
        << r.out;
    // Neither folder may exist, so the refused request has left no configuration behind, not even
    // a temporary one.
    EXPECT_FALSE(fs::exists(folder / "QuorvelInfo/Configs"));
    EXPECT_FALSE(fs::exists(folder / "QuorvelInfo/TempConfigs"));
}
