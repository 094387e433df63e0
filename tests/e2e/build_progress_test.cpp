// A database build started from the browser shows how far it is while it
// runs: the built-in server sends the progress lines as they are written, a
// line goes when the next line or the final page comes, and the final page is
// the finished state with no progress left standing.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/admin_site.h"

namespace {

// One read of an answer and when it came, in seconds after the request.
struct Piece {
    double at;
    std::string bytes;
};

// Sends the request and reads the answer as it comes, until the server
// closes the connection or nothing comes for a minute.
std::vector<Piece> ReadAsItComes(int port, const std::string& request) {
    std::vector<Piece> pieces;
    int fd = ConnectLoopback(port);
    if (fd < 0) return pieces;
    auto start = std::chrono::steady_clock::now();
    for (size_t sent = 0; sent < request.size();) {
        ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    for (;;) {
        pollfd entry = {fd, POLLIN, 0};
        if (poll(&entry, 1, 60000) <= 0) break;
        char buffer[65536];
        ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        double at = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        pieces.push_back({at, std::string(buffer, static_cast<size_t>(got))});
    }
    close(fd);
    return pieces;
}

// A combined log of lines spread over 28 days, many pages and hosts: enough
// to take the build a few seconds.
std::string BigLog(long lines) {
    std::string log;
    log.reserve(static_cast<size_t>(lines) * 90);
    char line[200];
    for (long i = 0; i < lines; i++) {
        snprintf(line, sizeof line,
                 "10.%ld.%ld.%ld - - [%02ld/May/2026:%02ld:%02ld:%02ld +0000] \"GET /p%ld/x%ld.html HTTP/1.1\" 200 %ld "
                 "\"-\" \"qtest/%ld\"\n",
                 i % 7, i / 7 % 50, i / 350 % 200, 1 + i * 28 / lines, i / 3600 % 24, i / 60 % 60, i % 60, i % 40,
                 i % 300, 100 + i % 5000, i % 3);
        log += line;
    }
    return log;
}

class BuildProgressE2E : public AdminSite {};

TEST_F(BuildProgressE2E, LinesComeWhileTheBuildRunsAndTheFinalPageShowsItFinished) {
    const std::string proof = MenuProof(ChoosePassword());
    const long lines = kSanitizedBuild ? 100000 : 300000;
    ASSERT_TRUE(WriteFile(t / "big.log", BigLog(lines)));
    std::filesystem::create_directories(t / "QuorvelInfo/Configs");
    ASSERT_TRUE(WriteFile(t / "QuorvelInfo/Configs/site", CombinedDefaultConfig() +
                                                              "\nconfig_name site\nlff ApacheExtended\nlp \"" +
                                                              (t / "big.log") + "\"\ndd \"" + (t / "db/") + "\"\n"));

    // The configuration page's build button, as its form posts it.
    const std::string body = "rfcf=site&i=configpage&ip=configpage&rebuilddb=Build&password_checksum=" + proof;
    const std::vector<Piece> pieces =
        ReadAsItComes(server->port(), "POST / HTTP/1.0\r\nHost: " + Self() + "\r\nOrigin: http://" + Self() +
                                          "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                                          std::to_string(body.size()) + "\r\n\r\n" + body);
    std::string answer;
    for (const Piece& piece : pieces) answer += piece.bytes;
    ASSERT_TRUE(std::filesystem::exists(t / "db/config")) << answer.substr(0, 2000);

    // The final page: the configuration page telling what the build did.
    const size_t finalPage = answer.find("<title>Quorvel 1.0; Configuration page for site</title>");
    ASSERT_NE(finalPage, std::string::npos) << answer.substr(0, 2000);
    EXPECT_TRUE(Contains(answer.substr(finalPage), std::to_string(lines) + " log entries were accepted"));
    EXPECT_FALSE(Contains(answer.substr(finalPage), "% done")) << "no progress after the end";

    // Some progress reached the client before the final page was written.
    size_t firstLine = answer.find("% done");
    ASSERT_LT(firstLine, finalPage) << "no progress line:\n" << answer.substr(0, 2000);
    size_t offset = 0;
    double lineAt = -1, finalAt = -1;
    for (const Piece& piece : pieces) {
        if (lineAt < 0 && offset + piece.bytes.size() > firstLine) lineAt = piece.at;
        if (finalAt < 0 && offset + piece.bytes.size() > finalPage) finalAt = piece.at;
        offset += piece.bytes.size();
    }
    EXPECT_LT(lineAt, finalAt) << "the first progress line came with the final page";

    // One head for all the lines; each line goes before the next line or the
    // final page comes, so none is left standing above the finished page.
    const std::string head = "<html><head><title>Quorvel</title></head><body bgcolor=#ffffff>\n";
    EXPECT_EQ(Count(answer, head), 1u);
    EXPECT_EQ(answer.find(head), answer.find("\r\n\r\n") + 4) << "the head comes first";
    size_t shown = 0;
    for (size_t at = answer.find("<font id="); at != std::string::npos && at < finalPage;
         at = answer.find("<font id=", at + 1)) {
        shown++;
        std::string id = answer.substr(at + 9, answer.find(' ', at + 9) - at - 9);
        const size_t next = std::min(answer.find("<font id=", at + 1), finalPage);
        const size_t hidden = answer.find("<style>#" + id + "{display:none}</style>", at);
        EXPECT_LT(hidden, next) << id << " is not hidden before what follows it";
        EXPECT_TRUE(Contains(answer.substr(at, answer.find('\n', at) - at), "% done")) << id;
    }
    EXPECT_EQ(shown, Count(answer.substr(0, finalPage), "% done"));
}

}  // namespace
