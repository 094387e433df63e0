// Password guessing on the built-in server, in real time: five wrong
// passwords from one address refuse its attempts for a minute, while the
// server goes on serving everyone, and the right password works afterwards.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/database_runs.h"
#include "e2e/served_program.h"
#include "e2e/web_request.h"

namespace {

// The request and its whole answer, sent from the local address from to the
// server on 127.0.0.1; a body makes it a POST.
std::string AskFrom(const char* from, int port, const std::string& target, const std::string& body = "",
                    const std::string& extra = "") {
    // The extra text goes in ahead of the blank line that ends the headers, so it must be made of
    // complete lines, each ending in CRLF.
    std::string request = (body.empty() ? "GET " : "POST ") + target + " HTTP/1.0\r\nHost: 127.0.0.1:" +
                          std::to_string(port) + "\r\n" + extra;
    if (!body.empty()) request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    request += "\r\n" + body;
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    // Failures come back as text in parentheses instead of stopping the test; no caller's expected
    // answer matches them, and the failed check then prints the reason.
    if (fd < 0) return "(no socket)";
    sockaddr_in local{};
    // The port stays zero from the initializer, so the system picks a free one and only the source
    // address is fixed.
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from, &local.sin_addr);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
    // The bind has to come before the connect, otherwise the system chooses the source address and
    // every request seems to come from the same client. MSG_NOSIGNAL turns a connection closed
    // early into an error return where SIGPIPE would end the test program. A partial send counts
    // as a failure.
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0 ||
        send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
        close(fd);
        return "(not sent)";
    }
    std::string answer = ReadUntilClosed(fd);
    close(fd);
    return answer;
}

// The 16 characters compared include the newline, so the status line must end right after OK; a
// shorter answer simply compares unequal.
bool StartsWith200(const std::string& answer) { return answer.compare(0, 16, "HTTP/1.0 200 OK\n") == 0; }

}  // namespace

TEST(PasswordSlowE2E, FiveWrongPasswordsRefuseOneAddressForAMinuteOnly) {
    ProgramFolder t;
    // This first run creates the information folder that the files below are written into.
    ASSERT_EQ(t.Run({"-v", "0"}).status, 0);
    // The digest of "pw".
    ASSERT_TRUE(WriteFile(t / "QuorvelInfo/QuorvelPassword", "8f455db12bc0344f63fdd22900915534"));
    std::filesystem::create_directories(t / "QuorvelInfo/Configs");
    ASSERT_TRUE(WriteFile(t / "QuorvelInfo/Configs/site1",
                          CombinedDefaultConfig() + "\nconfig_name \"site1\"\nlff ApacheExtended\nlp \"" +
                              (t / "a.log") + "\"\ndd \"" + (t / "db/") +
                              "\"\nconfig_view_statistics_password \"spw\"\n"));
    ASSERT_TRUE(WriteFile(t / "a.log", Line("192.0.2.1", "01/Mar/2026:10:00:00", "/a.html", 100)));
    // The database is built from the one-line log before the server starts, so the configuration
    // has statistics to show once a password is accepted.
    ASSERT_EQ(t.Run({"-rfcf", "site1", "-cm", "cd"}).status, 0);
    ServedProgram served(t, {"-wsp", std::to_string(FreeLoopbackPort()), "-sh", "127.0.0.1"});
    const int port = served.port();
    ASSERT_NE(port, 0) << served.output();
    // Through a proxy this machine is asked for the statistics password.
    const std::string proxied = "X-Forwarded-For: 192.0.2.7\r\n";
    // The password is appended to this prefix, giving for example check_password=t&password=wrong.
    const char* const admin = "check_password=t&password=";

    for (int i = 0; i < 3; i++) {
        std::string answer = AskFrom("127.0.0.1", port, "/", admin + std::string("wrong"));
        EXPECT_TRUE(Contains(answer, "The password entered was incorrect")) << answer;
    }
    // Two wrong statistics passwords follow three wrong administrative ones. Both kinds add to the
    // same count, 3 + 2 = 5, which is what brings on the refusal.
    for (int i = 0; i < 2; i++) {
        std::string answer = AskFrom("127.0.0.1", port, "/?view+site1", "entered_config_password=nope", proxied);
        EXPECT_TRUE(Contains(answer, "The statistics password entered was incorrect")) << answer;
    }

    // The time is taken before the request, on a clock that changes to the system time do not
    // move, and serves as the base for the sleep below.
    auto refusedAt = std::chrono::steady_clock::now();
    std::string refused = AskFrom("127.0.0.1", port, "/", admin + std::string("pw"));
    std::smatch wait;
    // A missing header must end the test here, since std::stoi throws on an empty match.
    ASSERT_TRUE(std::regex_search(refused, wait, std::regex("^HTTP/1.0 429 Too Many Requests\nServer: [^\n]*\n"
                                                            "Retry-After: ([0-9]+)\n")))
        << refused;
    EXPECT_TRUE(Contains(refused, "Too many wrong passwords")) << refused;
    const int seconds = std::stoi(wait[1]);
    // The wait runs from the fifth wrong password, so it is a little under a minute by now; the
    // lower bound allows the requests in between just under ten seconds.
    EXPECT_TRUE(seconds > 50 && seconds <= 60) << seconds;
    // The right statistics password is refused as well, so the refusal covers both kinds of
    // password.
    refused = AskFrom("127.0.0.1", port, "/?view+site1", "entered_config_password=spw", proxied);
    EXPECT_TRUE(Contains(refused, "HTTP/1.0 429 Too Many Requests\n")) << refused;
    EXPECT_FALSE(Contains(refused, "Configuration: <b>site1</b>")) << refused;

    // Meanwhile: the address without a password, and another address with one.
    EXPECT_TRUE(StartsWith200(AskFrom("127.0.0.1", port, "/"))) << "served as before";
    // The forwarded address is the same as in the refused requests and only the connecting address
    // differs, so it is the connecting address that is counted.
    std::string other = AskFrom("127.0.0.2", port, "/?view+site1", "entered_config_password=spw", proxied);
    EXPECT_TRUE(StartsWith200(other) && Contains(other, "Configuration: <b>site1</b>")) << other;

    // A Retry-After of 58 means sleeping until 59 seconds after refusedAt; the extra second leaves
    // room for rounding and for the time the request took.
    std::this_thread::sleep_until(refusedAt + std::chrono::seconds(seconds + 1));
    // Being admitted now also shows that the attempts made during the wait did not prolong it.
    std::string admitted = AskFrom("127.0.0.1", port, "/?view+site1", "entered_config_password=spw", proxied);
    EXPECT_TRUE(StartsWith200(admitted) && Contains(admitted, "Configuration: <b>site1</b>")) << admitted;
    // The status alone would not prove that the password was accepted, so the page is also
    // searched for the word used for a wrong one.
    admitted = AskFrom("127.0.0.1", port, "/", admin + std::string("pw"));
    EXPECT_TRUE(StartsWith200(admitted) && !Contains(admitted, "incorrect")) << admitted;
}
