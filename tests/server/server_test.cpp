// The accept loop with short limits: silent, slow, oversized and
// non-reading clients never hold it up, and no request is lost.
#include "server/server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/served_program.h"
#include "foundation/connection.h"
#include "foundation/config_struct.h"
#include "foundation/globals_struct.h"
#include "foundation/text_helpers.h"
#include "test_support.h"

namespace {

// Runs the loop in a thread of its own on a loopback port until the object goes.
class LoopRunner {
public:
    explicit LoopRunner(ServerLimits limits, size_t answerBytes = 0) : answerBytes(answerBytes) {
        port = FreeLoopbackPort();
        listening = HoldLoopbackPort(port);
        thread = std::thread([this, limits] {
            RunConnectionLoop(
                listening, limits,
                [this](PISocket& socket, char* header, char* body, const std::string& client) {
                    {
                        std::lock_guard<std::mutex> hold(lock);
                        bodies.push_back(body);
                        clients.push_back(client);
                    }
                    std::string answer = std::string("HTTP/1.0 200 OK\n\n") + header;
                    if (this->answerBytes) answer += std::string(this->answerBytes, 'x');
                    socket.WriteString_E(answer.c_str());
                    socket.Close();
                },
                [this] { return !stop; },
                [this](LoopEvent event) {
                    std::lock_guard<std::mutex> hold(lock);
                    events.push_back(event);
                });
        });
    }
    ~LoopRunner() {
        stop = true;
        thread.join();
        close(listening);
    }
    std::vector<std::string> Bodies() {
        std::lock_guard<std::mutex> hold(lock);
        return bodies;
    }
    std::vector<LoopEvent> Events() {
        std::lock_guard<std::mutex> hold(lock);
        return events;
    }

    int port = 0;
    std::vector<std::string> clients;

private:
    size_t answerBytes;
    int listening = -1;
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::vector<std::string> bodies;
    std::vector<LoopEvent> events;
    std::thread thread;
};

ServerLimits ShortLimits() {
    ServerLimits limits;
    limits.readDeadlineMs = 1000;
    limits.writeBudgetMs = 1000;
    limits.requestBufferSize = 1000;
    limits.maxConnections = 4;
    limits.wakeIntervalMs = 50;
    return limits;
}

// Whether the peer closed the connection without sending anything, within the wait.
bool ClosedSilently(int fd, int waitMs) {
    pollfd entry = {fd, POLLIN, 0};
    if (poll(&entry, 1, waitMs) <= 0) return false;
    char byte;
    return recv(fd, &byte, 1, 0) <= 0;
}

void SendAll(int fd, const std::string& text) {
    ASSERT_EQ(send(fd, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
}

const char kGet[] = "GET /next HTTP/1.0\r\n\r\n";

}  // namespace

TEST(ConnectionLoop, SilentClientsWaitNobodyAndAreClosedWithoutReply) {
    LoopRunner loop(ShortLimits());
    std::vector<int> silent;
    for (int i = 0; i < 3; i++) silent.push_back(ConnectLoopback(loop.port));
    EXPECT_TRUE(Contains(Exchange(loop.port, kGet, 900), "GET /next HTTP/1.0"));
    for (int fd : silent) EXPECT_FALSE(ClosedSilently(fd, 0)) << "closed before its deadline";
    for (int fd : silent) {
        EXPECT_TRUE(ClosedSilently(fd, 3000));
        close(fd);
    }
    ASSERT_EQ(loop.clients.size(), 1u);
    EXPECT_EQ(loop.clients[0], "127.0.0.1");
}

TEST(ConnectionLoop, PastTheConnectionCapNewClientsWaitAndAreStillAnswered) {
    LoopRunner loop(ShortLimits());
    std::vector<int> silent;
    for (int i = 0; i < 4; i++) silent.push_back(ConnectLoopback(loop.port));
    EXPECT_TRUE(Contains(Exchange(loop.port, kGet, 4000), "GET /next"));
    for (int fd : silent) close(fd);
}

TEST(ConnectionLoop, ReadsABodyThatComesLaterAndAnswersAfterAHalfClose) {
    LoopRunner loop(ShortLimits());
    int fd = ConnectLoopback(loop.port);
    SendAll(fd, "POST / HTTP/1.0\r\nContent-length: 5\r\n\r\nhe");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    SendAll(fd, "llo+extra");
    shutdown(fd, SHUT_WR);
    EXPECT_TRUE(Contains(ReadUntilClosed(fd, 3000), "POST / HTTP/1.0"));
    close(fd);
    ASSERT_EQ(loop.Bodies().size(), 1u);
    EXPECT_EQ(loop.Bodies()[0], "hello");
}

TEST(ConnectionLoop, RefusesOversizedRequestsAndDropsUnfinishedOnes) {
    LoopRunner loop(ShortLimits());
    // Unread bytes may turn the close into a reset that the answer does not outrun.
    std::string flood = Exchange(loop.port, "GET / HTTP/1.0\r\nX: " + std::string(2000, 'a'), 900);
    EXPECT_TRUE(flood.empty() || StartsWith(flood.c_str(), "HTTP/1.0 413 Request Entity Too Large\n")) << flood;
    int fd = ConnectLoopback(loop.port);
    SendAll(fd, "POST / HTTP/1.0\r\nContent-Length: 990\r\n\r\n");
    EXPECT_TRUE(StartsWith(ReadUntilClosed(fd, 900).c_str(), "HTTP/1.0 413 Request Entity Too Large\n"));
    close(fd);
    EXPECT_TRUE(StartsWith(Exchange(loop.port, "POST / HTTP/1.0\r\nContent-Length: 1e3\r\n\r\n", 900).c_str(),
                           "HTTP/1.0 400 Bad Request\n"));
    fd = ConnectLoopback(loop.port);
    SendAll(fd, "GET / HTTP/1.0\r\n");
    shutdown(fd, SHUT_WR);
    EXPECT_TRUE(ClosedSilently(fd, 500));
    close(fd);
    EXPECT_TRUE(loop.Bodies().empty());
}

TEST(ConnectionLoop, AClientThatStopsReadingHoldsTheLoopOnlyForTheWriteBudget) {
    LoopRunner loop(ShortLimits(), 32 << 20);
    int reader = ConnectLoopback(loop.port);
    int size = 4096;
    setsockopt(reader, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    SendAll(reader, kGet);
    // The answer cannot all fit the socket buffers; the next client is
    // served once the stalled one's budget is spent. A busy machine may take
    // a while to make its 32 MiB answer.
    std::string next = Exchange(loop.port, kGet, 30000);
    EXPECT_TRUE(StartsWith(next.c_str(), "HTTP/1.0 200 OK\n"));
    EXPECT_EQ(loop.Bodies().size(), 2u);
    close(reader);
}

// Out of descriptors, accepting fails: the loop says so, pauses instead of
// failing as fast as it can, and accepts the client once it can.
TEST(ConnectionLoop, AFailedAcceptIsReportedAndTheClientServedLater) {
    LoopRunner loop(ShortLimits());
    int client = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(client, 0);
    rlimit before;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    // No descriptor above those open now.
    int lowestFree = dup(0);
    ASSERT_GE(lowestFree, 0);
    close(lowestFree);
    rlimit tight = before;
    tight.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    sockaddr_in address;
    memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(loop.port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int connected = connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    setrlimit(RLIMIT_NOFILE, &before);
    ASSERT_EQ(connected, 0);
    std::vector<LoopEvent> events = loop.Events();
    long failures = std::count(events.begin(), events.end(), LoopEvent::kFailed);
    EXPECT_GE(failures, 1);
    EXPECT_LE(failures, 10) << "one failure a pause, not a flood";
    EXPECT_EQ(std::count(events.begin(), events.end(), LoopEvent::kAccepted), 0);

    SendAll(client, kGet);
    EXPECT_TRUE(Contains(ReadUntilClosed(client, 3000), "GET /next HTTP/1.0"));
    close(client);
    events = loop.Events();
    EXPECT_EQ(std::count(events.begin(), events.end(), LoopEvent::kAccepted), 1);
    // Each connection got comes after a wait that is told.
    for (size_t i = 0; i < events.size(); i++) {
        if (events[i] != LoopEvent::kAccepted) continue;
        EXPECT_TRUE(i > 0 && events[i - 1] == LoopEvent::kWaiting) << i;
    }
}

TEST(EstablishSocket, BindsLoopbackUnlessAHostIsNamedAndSaysWhereItServes) {
    TestPair p;
    std::ostringstream console;
    p.gs.consoleStream = &console;
    p.cs.verbose = 1;
    int port = FreeLoopbackPort();
    int listening = EstablishSocket_E(p.gs, p.cs, static_cast<unsigned short>(port));
    ASSERT_GE(listening, 0) << p.ErrorText();
    sockaddr_in bound;
    socklen_t length = sizeof bound;
    ASSERT_EQ(getsockname(listening, reinterpret_cast<sockaddr*>(&bound), &length), 0);
    EXPECT_EQ(ntohl(bound.sin_addr.s_addr), INADDR_LOOPBACK);
    EXPECT_EQ(std::string(p.gs.serverHostText.c_str()), "127.0.0.1");
    EXPECT_TRUE(Contains(console.str(), "http://127.0.0.1:" + std::to_string(port) + "/")) << console.str();
    // The port is taken now: a second socket on it fails with the start-up error.
    EXPECT_LT(EstablishSocket_E(p.gs, p.cs, static_cast<unsigned short>(port)), 0);
    EXPECT_EQ(p.ErrorText(), "{ERROR_STARTING_SERVER}");
    close(listening);

    TestPair named;
    named.cs.server_hostname = "name.invalid";
    EXPECT_LT(EstablishSocket_E(named.gs, named.cs, static_cast<unsigned short>(port)), 0);
    EXPECT_EQ(named.ErrorText(), "{ERROR_RESOLVING_HOSTNAME2}");
}
