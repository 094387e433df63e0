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
#include "server/password_proof.h"
#include "test_support.h"

// What a CGI answer begins with.
inline const char* CgiHeader() { return "Content-type: text/html\r\n\r\n"; }

// Makes QuorvelInfo/QuorvelPassword hold a digest, as an installed program has it.
inline void MakePasswordFile(const ProgramFolder& folder) {
    std::filesystem::create_directories(folder / "QuorvelInfo");
    WriteFile(folder / "QuorvelInfo/QuorvelPassword", "0123456789abcdef0123456789abcdef");
}

// After the program's first run in the folder: a password file when that run
// left none, and a default configuration whose server directory is T/www/ and
// whose server url is url.
inline void ServeFromWww(const ProgramFolder& folder, const std::string& url) {
    if (!std::filesystem::exists(folder / "QuorvelInfo/QuorvelPassword")) MakePasswordFile(folder);
    std::string defaults = ReadFile(folder / "QuorvelInfo/QuorvelDefaultConfig");
    for (const std::string& line : {"quorvel_server_directory \"" + (folder / "www/") + "\"",
                                    "quorvel_server_url \"" + url + "\""}) {
        std::string start = "\n" + line.substr(0, line.find(' ') + 1);
        size_t at = defaults.find(start);
        ASSERT_NE(at, std::string::npos) << start;
        defaults.replace(at + 1, defaults.find('\n', at + 1) - at - 1, line);
    }
    EXPECT_TRUE(WriteFile(folder / "QuorvelInfo/QuorvelDefaultConfig", defaults));
}

// A web request: the query as argument and in QUERY_STRING, a user agent, empty input.
inline RunResult RunWeb(const ProgramFolder& folder, const std::string& query,
                        std::map<std::string, std::string> env = {{"HTTP_USER_AGENT", "x"}}) {
    env["QUERY_STRING"] = query;
    return folder.Run({query}, env);
}

// A CGI request from REMOTE_ADDR: a POST carries its body on standard input.
inline RunResult Cgi(const ProgramFolder& folder, const std::string& method, const std::string& query,
                     const std::string& address, const std::string& body = "") {
    std::map<std::string, std::string> env = {{"HTTP_USER_AGENT", "qtest/1"},
                                              {"GATEWAY_INTERFACE", "CGI/1.1"},
                                              {"REQUEST_METHOD", method},
                                              {"REMOTE_ADDR", address},
                                              {"QUERY_STRING", query}};
    if (!body.empty()) env["CONTENT_LENGTH"] = std::to_string(body.size());
    return folder.Run(query.empty() ? std::vector<std::string>{} : std::vector<std::string>{query}, env, body);
}

// The keyed proof of the stored password, as the program's pages carry it
// once a checked proof has made the key.
inline std::string StoredPasswordProof(const ProgramFolder& folder) {
    const std::string key = ReadFile(folder / "QuorvelInfo/QuorvelProofKey");
    const std::string digest = ReadFile(folder / "QuorvelInfo/QuorvelPassword");
    return HmacMD5Hex(reinterpret_cast<const unsigned char*>(key.data()), key.size(), digest.data(), digest.size())
        .c_str();
}

// The console's ": hits bytes" line for the whole database of a configuration.
inline std::string DatabaseTotals(const ProgramFolder& folder, const std::string& config) {
    RunResult r = folder.Run({"-rfcf", config, "-ghbn", "allroots"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    size_t at = r.out.rfind("\n: ");
    return at == std::string::npos ? r.out : r.out.substr(at + 1, r.out.find('\n', at + 1) - at - 1);
}

// The segment file that the totals query of a configuration reads, from its
// trace; "" when the trace names none.
inline std::string TotalsSegment(const ProgramFolder& folder, const std::string& config) {
    RunResult r = folder.Run({"-rfcf", config, "-v", "3", "-ghbn", "allroots"});
    const std::string mark = "Reading database header from ";
    size_t at = r.out.find(mark);
    if (at == std::string::npos) return "";
    at += mark.size();
    return r.out.substr(at, r.out.find_first_of(" \n", at) - at);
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
