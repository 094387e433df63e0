// Helpers of the end-to-end checks: web requests, the password file and
// looking at the files a run leaves.
#ifndef QUORVEL_TESTS_E2E_WEB_REQUEST_H
#define QUORVEL_TESTS_E2E_WEB_REQUEST_H


#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e/run_binary.h"
#include "foundation/text_helpers.h"
#include "test_support.h"

// What a CGI answer begins with.
inline const char* CgiHeader() { return "Content-type: text/html\r\n\r\n"; }

// Makes QuorvelInfo/QuorvelPassword hold a digest, as an installed program has it.
inline void MakePasswordFile(const ProgramFolder& folder) {
    std::filesystem::create_directories(folder / "QuorvelInfo");
    WriteFile(folder / "QuorvelInfo/QuorvelPassword", "0123456789abcdef0123456789abcdef");
}

// A web request: the query as argument and in QUERY_STRING, a user agent, empty input.
inline RunResult RunWeb(const ProgramFolder& folder, const std::string& query,
                        std::map<std::string, std::string> env = {{"HTTP_USER_AGENT", "x"}}) {
    env["QUERY_STRING"] = query;
    return folder.Run({query}, env);
}

// The line helpers of test_support.h, for a whole text.
inline size_t CountLinesStarting(const std::string& text, const std::string& prefix) {
    return CountLinesStarting(SplitLines(text), prefix);
}

inline std::vector<std::string> OptionLines(const std::string& text) { return OptionLines(SplitLines(text)); }
inline bool HasLine(const std::string& text, const std::string& line) { return HasLine(SplitLines(text), line); }

// The files under a folder whose content holds the text.
inline std::vector<std::string> FilesHolding(const std::string& folder, const std::string& text) {
    std::vector<std::string> found;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file() && ReadFile(it->path().string()).find(text) != std::string::npos)
            found.push_back(it->path().string());
    }
    return found;
}

#endif
