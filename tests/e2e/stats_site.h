// A site for the statistics-page checks: the program in a fresh folder with
// its information folder and password file, and configuration t reading a
// log of the test's own into T/db/, built before the checks.
#ifndef QUORVEL_TESTS_E2E_STATS_SITE_H
#define QUORVEL_TESTS_E2E_STATS_SITE_H

#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/web_request.h"

class StatsSite {
public:
    // The database is built with TZ set to zone.
    explicit StatsSite(const std::string& log, const std::string& extraConfig = "",
                       const std::string& baseConfig = CombinedDefaultConfig(), const std::string& zone = "UTC") {
        EXPECT_EQ(folder.Run({"-v", "0", "-pv", "true"}).status, 0);
        ServeFromWww(folder, "/qv/");
        std::filesystem::create_directories(folder / "QuorvelInfo/Configs");
        EXPECT_TRUE(WriteFile(folder / "a.log", log));
        EXPECT_TRUE(WriteFile(folder / "QuorvelInfo/Configs/t",
                              baseConfig + "\nlff ApacheExtended\nconfig_name t\nconfig_password Zpw\nlp \"" +
                                  (folder / "a.log") + "\"\ndd \"" + (folder / "db/") + "\"" + extraConfig));
        RunResult build = folder.Run({"-rfcf", "t", "-cm", "cd"}, {{"TZ", zone}});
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
};

// The page with what differs from run to run left out: the progress shown
// before a page that takes a while (between the header and the page), and
// the private temporary configuration folders of its links.
inline std::string Steady(const std::string& page) {
    std::string steady = page;
    size_t header = steady.find("\r\n\r\n");
    size_t html = steady.find("<html>\n<head>\n");
    if (header != std::string::npos && html != std::string::npos && html > header + 4)
        steady.erase(header + 4, html - header - 4);
    static const std::regex temporary("TempConfigs/[0-9]+-[0-9a-f]+/");
    return std::regex_replace(steady, temporary, "TempConfigs/X/");
}

// Each part appears after the one before it.
inline void ExpectInOrder(const std::string& page, const std::vector<std::string>& parts) {
    size_t at = 0;
    for (const std::string& part : parts) {
        size_t found = page.find(part, at);
        ASSERT_NE(found, std::string::npos) << "missing after offset " << at << ": " << part << "\n" << page;
        at = found + part.size();
    }
}

// Seven combined lines, status 200: alpha.example.com on 10 March 2024 at
// 10:00, 10:30 and 12:00 and on 5 April at 09:00; beta.example.net on 20 March
// at 15:00 and 16:00 and on 25 April at 08:00.
inline std::string TwoHostsLog() {
    const char* hits[][2] = {{"alpha.example.com", "10/Mar/2024:10:00:00"}, {"alpha.example.com", "10/Mar/2024:10:30:00"},
                             {"alpha.example.com", "10/Mar/2024:12:00:00"}, {"alpha.example.com", "05/Apr/2024:09:00:00"},
                             {"beta.example.net", "20/Mar/2024:15:00:00"},  {"beta.example.net", "20/Mar/2024:16:00:00"},
                             {"beta.example.net", "25/Apr/2024:08:00:00"}};
    const char* pages[] = {"/index.html", "/a/b.html", "/a/c.html", "/index.html", "/index.html", "/a/b.html", "/"};
    std::string log;
    for (size_t i = 0; i < 7; i++)
        log += std::string(hits[i][0]) + " - - [" + hits[i][1] + " +0000] \"GET " + pages[i] +
               " HTTP/1.0\" 200 1000 \"http://www.example.com/start.html\" \"qtest/1\"\n";
    return log;
}

#endif
