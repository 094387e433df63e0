// The real 30-second limits of the built-in server, in one run: silent
// clients and a client that stops reading a large image.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/served_program.h"
#include "e2e/web_request.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

TEST(ServerSlowE2E, SilentClientsAndAStalledReaderHoldTheServerAboutThirtySeconds) {
    ProgramFolder folder;
    MakePasswordFile(folder);
    std::string root = folder / "QuorvelInfo/QuorvelRoot";
    std::filesystem::create_directories(root);
    {
        std::ofstream big(root + "/big.gif", std::ios::binary);
        big.seekp(50 * 1000 * 1000 - 1);
        big.put('\0');
    }
    ServedProgram server(folder, {"-wsp", std::to_string(FreeLoopbackPort()), "-sh", "127.0.0.1"});
    int port = server.port();
    ASSERT_NE(port, 0) << server.output();
    std::string get = "GET / HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";

    Clock::time_point connected = Clock::now();
    std::vector<int> silent;
    for (int i = 0; i < 20; i++) silent.push_back(ConnectLoopback(port));
    Clock::time_point asked = Clock::now();
    EXPECT_EQ(Exchange(port, get, 2000).compare(0, 16, "HTTP/1.0 200 OK\n"), 0);
    EXPECT_LT(SecondsSince(asked), 2.0);

    // A client that asks for the large image and never reads.
    int stalled = ConnectLoopback(port);
    int small = 4096;
    setsockopt(stalled, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    std::string image = "GET /big.gif HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
    ASSERT_EQ(send(stalled, image.data(), image.size(), MSG_NOSIGNAL), static_cast<ssize_t>(image.size()));
    Clock::time_point stallStart = Clock::now();
    sleep(1);
    int probe = ConnectLoopback(port);
    ASSERT_EQ(send(probe, get.data(), get.size(), MSG_NOSIGNAL), static_cast<ssize_t>(get.size()));

    // The silent ones go without a word about 30 s after they connected.
    for (int fd : silent) {
        pollfd entry = {fd, POLLIN, 0};
        ASSERT_EQ(poll(&entry, 1, 40000), 1);
        char byte;
        EXPECT_EQ(recv(fd, &byte, 1, 0), 0);
        double closedAfter = SecondsSince(connected);
        EXPECT_GT(closedAfter, 28.0);
        EXPECT_LT(closedAfter, 33.0);
        close(fd);
    }
    std::string answer = ReadUntilClosed(probe, 40000);
    EXPECT_EQ(answer.compare(0, 16, "HTTP/1.0 200 OK\n"), 0);
    double held = SecondsSince(stallStart);
    EXPECT_GT(held, 25.0);
    EXPECT_LT(held, 36.0);
    close(probe);
    close(stalled);
}
