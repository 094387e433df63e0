// A site for the statistics-page checks: the real program in a temporary
// folder with a password file, a server directory and configuration t, which
// reads a.log into T/db/; the database is built when the site is made.
#ifndef QUORVEL_TESTS_E2E_STATS_SITE_H
#define QUORVEL_TESTS_E2E_STATS_SITE_H

#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "e2e/run_binary.h"
#include "e2e/web_request.h"
#include "test_support.h"

class StatsSite {
public:
    explicit StatsSite(const std::string& log, const std::string& extraConfig = "",
                       const std::string& baseConfig = CombinedDefaultConfig()) {
        EXPECT_EQ(folder.Run({"-v", "0", "-pv", "true"}).status, 0);
        if (!std::filesystem::exists(folder / "QuorvelInfo/QuorvelPassword")) MakePasswordFile(folder);
        std::string defaults = ReadFile(folder / "QuorvelInfo/QuorvelDefaultConfig");
        ReplaceLine(defaults, "quorvel_server_directory ", "quorvel_server_directory \"" + (folder / "www/") + "\"");
        ReplaceLine(defaults, "quorvel_server_url ", "quorvel_server_url /qv/");
        EXPECT_TRUE(WriteFile(folder / "QuorvelInfo/QuorvelDefaultConfig", defaults));
        std::filesystem::create_directories(folder / "QuorvelInfo/Configs");
        EXPECT_TRUE(WriteFile(folder / "a.log", log));
        EXPECT_TRUE(WriteFile(folder / "QuorvelInfo/Configs/t",
                              baseConfig + "\nlff ApacheExtended\nconfig_name t\nconfig_password Zpw\nlp \"" +
                                  (folder / "a.log") + "\"\ndd \"" + (folder / "db/") + "\"" + extraConfig));
        RunResult build = folder.Run({"-rfcf", "t", "-cm", "cd"});
        EXPECT_EQ(build.status, 0) << build.out << build.err;
    }

    // A CGI GET of the query from a loopback peer.
    RunResult Web(const std::string& query, std::map<std::string, std::string> env = {}) const {
        env["QUERY_STRING"] = query;
        env["HTTP_USER_AGENT"] = "qtest/1";
        env["GATEWAY_INTERFACE"] = "CGI/1.1";
        env["REQUEST_METHOD"] = "GET";
        env["REMOTE_ADDR"] = "127.0.0.1";
        return folder.Run({query}, env);
    }

    ProgramFolder folder;

private:
    static void ReplaceLine(std::string& text, const std::string& start, const std::string& line) {
        size_t at = text.find("\n" + start);
        ASSERT_NE(at, std::string::npos) << start;
        size_t end = text.find('\n', at + 1);
        text.replace(at + 1, end - at - 1, line);
    }
};

#endif
