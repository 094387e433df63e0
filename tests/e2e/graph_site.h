// A site for the graph checks, as a user sets one up: the program in a fresh
// folder T, its images served from T/www/ as /qimg/, and configuration site
// reading a log of the test's own into T/db5/, built before the checks.
#ifndef QUORVEL_TESTS_E2E_GRAPH_SITE_H
#define QUORVEL_TESTS_E2E_GRAPH_SITE_H

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/database_runs.h"
#include "e2e/web_request.h"

// The query of the graphs of traffic over time and of the pages table.
inline const char* DateGraphQuery() { return "rfcf+site+cm+vs+asv+%22graphs+of+traffic+over+time%22"; }
inline const char* PagesQuery() { return "rfcf+site+cm+vs+asv+%22top+pages+and+directories%22"; }

// Combined lines of March 2001, status 200: on each day given, that many
// lines over five pages.
inline std::string MarchLog(const std::map<int, int>& linesPerDay) {
    const char* pages[] = {"/index.html", "/a.html", "/b.html", "/c/d.html", "/e.html"};
    std::string log;
    for (const auto& day : linesPerDay) {
        for (int i = 0; i < day.second; i++) {
            char when[32];
            snprintf(when, sizeof when, "%02d/Mar/2001:%02d:%02d:00", day.first, 8 + i, 7 * i % 60);
            log += Line("10.0.0." + std::to_string(i + 1), when, pages[i % 5], 1000 + 100 * i);
        }
    }
    return log;
}

// 3 to 7 lines a day on 1-5 March 2001.
inline std::string FiveDayLog() { return MarchLog({{1, 3}, {2, 5}, {3, 7}, {4, 4}, {5, 6}}); }

class GraphSite {
public:
    explicit GraphSite(const std::string& log) {
        EXPECT_EQ(folder.Run({"-v", "1"}).status, 0);
        ServeFromWww(folder, "/qimg/");
        std::filesystem::create_directories(folder / "QuorvelInfo/Configs");
        EXPECT_TRUE(WriteFile(folder / "log.log", log));
        EXPECT_TRUE(WriteFile(folder / "QuorvelInfo/Configs/site",
                              CombinedDefaultConfig() + "\nconfig_name site\nlff ApacheExtended\nlp \"" +
                                  (folder / "log.log") + "\"\ndd \"" + (folder / "db5/") + "\"\n"));
        RunResult build = folder.Run({"-nluin", "true", "-rfcf", "site", "-cm", "cd"});
        EXPECT_EQ(build.status, 0) << build.out << build.err;
    }

    // A CGI GET of the query, as a browser sends it.
    RunResult Web(const std::string& query) const {
        return folder.Run({query}, {{"QUERY_STRING", query}, {"HTTP_USER_AGENT", "qtest/1"}});
    }

    // The file under T/www/ that an image URL of a page names.
    std::string ServedFile(const std::string& url) const { return folder / ("www/" + url.substr(strlen("/qimg/"))); }

    ProgramFolder folder;
};

// The src of every image tag of a page, in page order.
inline std::vector<std::string> ImageSources(const std::string& page) {
    std::vector<std::string> sources;
    for (size_t at = page.find("<img "); at != std::string::npos; at = page.find("<img ", at + 1)) {
        size_t src = page.find(" src=\"", at);
        size_t close = page.find('>', at);
        if (src == std::string::npos || src > close) continue;
        sources.push_back(page.substr(src + 6, page.find('"', src + 6) - src - 6));
    }
    return sources;
}

// The width and height a GIF's header gives, "WxH"; "" for no GIF.
inline std::string GifSize(const std::string& bytes) {
    if (bytes.size() < 10 || bytes.compare(0, 4, "GIF8") != 0) return "";
    auto word = [&bytes](size_t at) {
        return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
    };
    return std::to_string(word(6)) + "x" + std::to_string(word(8));
}

#endif
