// The first commands a new user types: asking for help, a log without a
// format, a misspelt format, and the README's recipe for one's own log.
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/database_runs.h"
#include "e2e/served_program.h"
#include "e2e/web_request.h"

namespace {

// A combined log of 30 lines over three days, 10 hits a day.
std::string ThreeDayLog() {
    std::string log;
    for (int day = 17; day <= 19; day++)
        for (int i = 0; i < 10; i++)
            log += Line("192.0.2." + std::to_string(i % 4 + 1),
                        std::to_string(day) + "/May/2015:1" + std::to_string(i) + ":00:00",
                        i % 2 ? "/index.html" : "/about.html", 1000 + i);
    return log;
}

// The commands of the README block that follows the line holding marker,
// each split into its words (a quoted word may hold blanks).
std::vector<std::vector<std::string>> ReadmeCommands(const std::string& marker) {
    std::string readme = ReadFile(std::string(QUORVEL_SOURCE_DIR) + "/README.md");
    size_t at = readme.find(marker);
    EXPECT_NE(at, std::string::npos) << marker;
    if (at == std::string::npos) return {};
    size_t open = readme.find("```\n", at);
    size_t close = readme.find("```", open + 4);
    std::istringstream block(readme.substr(open + 4, close - open - 4));
    std::vector<std::vector<std::string>> commands;
    for (std::string line; std::getline(block, line);) {
        std::vector<std::string> words;
        static const std::regex word("'([^']*)'|(\\S+)");
        for (auto it = std::sregex_iterator(line.begin(), line.end(), word); it != std::sregex_iterator(); ++it)
            words.push_back((*it)[1].matched ? (*it)[1].str() : (*it)[2].str());
        if (!words.empty()) commands.push_back(words);
    }
    return commands;
}

}  // namespace

// Asking for help gives a short usage text with status 0; the option "help"
// still takes its value; a log without a format, and a misspelt format, say
// what to give instead.
TEST(FirstCommandsE2E, EveryFirstCommandLeadsSomewhere) {
    ProgramFolder t;
    ASSERT_TRUE(WriteFile(t / "access.log", ThreeDayLog()));
    const std::vector<std::string> usage = {"Usage:", "-lff", "-wtcf", "-cm cd", "-cm ghf", "?ho+docs-toc",
                                            "-ho docs-all"};
    struct Case {
        std::vector<std::string> args;
        int status;
        std::vector<std::string> shown;
        std::vector<std::string> hidden;
    } cases[] = {
        {{"-h"}, 0, usage, {"Boolean value expected"}},
        {{"--help"}, 0, usage, {"Unknown configuration command"}},
        {{"-help"}, 0, usage, {"Boolean value expected"}},
        // The option itself, with its value, is no usage request.
        {{"-h", "true"}, 0, {}, {"Usage:", "Boolean value expected"}},
        {{"-lp", "access.log", "-cm", "cd"},
         1,
         {"no database fields", "-lff ApacheExtended", "ApacheExtended, ", "CommonAccess", "SquidProxy"},
         {"Usage:"}},
        {{"-lp", "access.log", "-lff", "ApacheExtnded", "-cm", "cd"},
         1,
         {"Unknown log file format: ApacheExtnded", "did you mean ApacheExtended?", "CommonAccess", "SquidProxy",
          "Other"},
         {"no database fields"}},
        {{"-lp", "access.log", "-lff", "QuidProQuo", "-cm", "cd"},
         1,
         {"Unknown log file format: QuidProQuo", "CommonAccess", "Other"},
         {"did you mean"}},
        // A named format brings its default fields.
        {{"-lp", "access.log", "-lff", "ApacheExtended", "-cm", "cd"}, 0, {}, {"no database fields"}},
        {{"-lp", "access.log", "-lff", "ApacheExtended", "-ghbn", "allroots"}, 0, {"\n: 30 "}, {}},
    };
    for (const Case& c : cases) {
        std::string command;
        for (const std::string& word : c.args) command += word + " ";
        SCOPED_TRACE(command);
        RunResult r = t.Run(c.args);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        for (const std::string& text : c.shown) EXPECT_TRUE(Contains(r.out, text)) << text << "\n" << r.out;
        for (const std::string& text : c.hidden) EXPECT_FALSE(Contains(r.out, text)) << text << "\n" << r.out;
    }
    // The usage text is short: it fits a screen.
    EXPECT_LE(SplitLines(t.Run({"-h"}).out).size(), 24u);
}

// The README's three commands for one's own log, run as written on a log of
// three days: a configuration from a format's defaults, its database, and its
// static report; then the configuration served by the built-in server.
TEST(FirstCommandsE2E, ReadmeRecipeGivesStatistics) {
    ProgramFolder t;
    const std::string log = "/var/log/apache2/access.log";
    ASSERT_TRUE(WriteFile(t / "access.log", ThreeDayLog()));
    std::vector<std::vector<std::string>> commands = ReadmeCommands("## Statistics of your own log");
    ASSERT_EQ(commands.size(), 3u);
    for (auto& command : commands) {
        ASSERT_EQ(command.front(), "./quorvel");
        command.erase(command.begin());
        for (std::string& word : command)
            if (word == log) word = t / "access.log";
        RunResult r = t.Run(command);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
    }
    EXPECT_TRUE(std::filesystem::exists(t / "mysite"));
    EXPECT_EQ(DatabaseTotals(t, "mysite").substr(0, 5), ": 30 ") << DatabaseTotals(t, "mysite");
    // The report opens on its first page, which names the log's pages.
    std::string index = ReadFile(t / "mysite-report/index.html");
    std::smatch first;
    ASSERT_TRUE(std::regex_search(index, first, std::regex("URL=([^\"]+)\""))) << index;
    std::string page = ReadFile(t / ("mysite-report/" + first[1].str()));
    EXPECT_TRUE(Contains(page, "Configuration: <b>mysite</b>")) << page;
    EXPECT_TRUE(Contains(page, "about.html")) << page;

    // Served: the configuration moved into the configurations folder as the
    // README says, and the program started (on a free port here).
    std::string readme = ReadFile(std::string(QUORVEL_SOURCE_DIR) + "/README.md");
    std::smatch move;
    ASSERT_TRUE(std::regex_search(readme, move, std::regex("\n(mkdir [^\n]*mysite[^\n]*)\n\\./quorvel\n")))
        << readme;
    ASSERT_EQ(std::system(("cd '" + t.path() + "' && " + move[1].str()).c_str()), 0) << move[1];
    EXPECT_TRUE(std::filesystem::exists(t / "QuorvelInfo/Configs/mysite"));
    MakePasswordFile(t);
    ServedProgram server(t, {"-wsp", std::to_string(FreeLoopbackPort())});
    ASSERT_NE(server.port(), 0) << server.output();
    page = Exchange(server.port(),
                    "GET /?view+mysite HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\n\r\n");
    EXPECT_TRUE(Contains(page, "Configuration: <b>mysite</b>")) << page;
    EXPECT_TRUE(Contains(page, "Statistics generated by Quorvel")) << page;
}
