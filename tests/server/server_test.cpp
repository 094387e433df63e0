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
#include "server/unix_socket.h"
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
    limits.writeStallMs = 1000;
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

// Limits whose deadlines no test outlasts: only what the test sets acts.
ServerLimits PatientLimits() {
    ServerLimits limits;
    limits.readDeadlineMs = 60000;
    limits.headerDeadlineMs = 60000;
    limits.writeStallMs = 60000;
    limits.requestBufferSize = 1000;
    limits.wakeIntervalMs = 50;
    return limits;
}

// A client connected from a loopback address of its own choosing (127.0.0.x).
int ConnectFrom(int port, const char* source) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local;
    memset(&local, 0, sizeof local);
    local.sin_family = AF_INET;
    inet_pton(AF_INET, source, &local.sin_addr);
    sockaddr_in server = local;
    server.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) {
        if (fd >= 0) close(fd);
        return -1;
    }
    return fd;
}

// A client that asks and then reads nothing, with a small receive buffer so
// that a large answer cannot hide in it.
int StalledReader(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    int size = 4096;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    sockaddr_in server;
    memset(&server, 0, sizeof server);
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<uint16_t>(port));
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server), 0);
    EXPECT_EQ(send(fd, kGet, strlen(kGet), MSG_NOSIGNAL), static_cast<ssize_t>(strlen(kGet)));
    return fd;
}

// What the peer sends until it closes (closed true) or waitMs pass without data.
std::string ReadAnswer(int fd, int waitMs, bool& closed) {
    std::string answer;
    closed = false;
    for (;;) {
        pollfd entry = {fd, POLLIN, 0};
        if (poll(&entry, 1, waitMs) <= 0) return answer;
        char buffer[65536];
        ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) {
            closed = true;
            return answer;
        }
        answer.append(buffer, static_cast<size_t>(got));
    }
}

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

// A crowd of silent clients cannot keep a new one out: past the cap of the
// table or of one address, the oldest connection still reading goes, and
// one that is sending its answer only when no reader is left.
TEST(ConnectionLoop, ANewClientClosesTheOldestReaderPastEitherCap) {
    struct Case {
        const char* name;
        size_t maxConnections;
        size_t maxPerAddress;
        // Silent clients by source address; "stalled" is a loopback client
        // whose large answer waits for it.
        std::vector<const char*> earlier;
        const char* newcomer;
        size_t closed;
    };
    const Case cases[] = {
        {"full table", 3, 10, {"127.0.0.2", "127.0.0.3", "127.0.0.4"}, "127.0.0.5", 0},
        {"one address", 10, 2, {"127.0.0.2", "127.0.0.3", "127.0.0.2"}, "127.0.0.2", 0},
        {"readers first", 2, 10, {"stalled", "127.0.0.2"}, "127.0.0.3", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerLimits limits = PatientLimits();
        limits.maxConnections = c.maxConnections;
        limits.maxPerAddress = c.maxPerAddress;
        LoopRunner loop(limits, 8 << 20);
        std::vector<int> earlier;
        for (const char* source : c.earlier) {
            bool stalled = std::string(source) == "stalled";
            earlier.push_back(stalled ? StalledReader(loop.port) : ConnectFrom(loop.port, source));
            ASSERT_GE(earlier.back(), 0);
            // The loop takes each in turn, so that their age is their order.
            std::this_thread::sleep_for(std::chrono::milliseconds(stalled ? 500 : 100));
        }
        int newcomer = ConnectFrom(loop.port, c.newcomer);
        SendAll(newcomer, kGet);
        bool closed = false;
        EXPECT_TRUE(StartsWith(ReadAnswer(newcomer, 10000, closed).c_str(), "HTTP/1.0 200 OK\n"));
        close(newcomer);
        for (size_t i = 0; i < earlier.size(); i++) {
            if (std::string(c.earlier[i]) == "stalled") {
                // Read at last, the waiting answer comes whole.
                std::string answer = ReadAnswer(earlier[i], 10000, closed);
                EXPECT_TRUE(closed);
                EXPECT_EQ(answer.size(), strlen("HTTP/1.0 200 OK\n\nGET /next HTTP/1.0") + (8 << 20));
            } else {
                EXPECT_EQ(ClosedSilently(earlier[i], 200), i == c.closed) << i;
            }
            close(earlier[i]);
        }
    }
}

TEST(ConnectionLoop, HeadersMustArriveWithinTheirDeadlineABodyMayTakeLonger) {
    ServerLimits limits = PatientLimits();
    limits.headerDeadlineMs = 300;
    LoopRunner loop(limits);
    int dribbler = ConnectLoopback(loop.port);
    SendAll(dribbler, "GET / HTTP/1.0\r\nHost: 127");
    int poster = ConnectLoopback(loop.port);
    SendAll(poster, "POST / HTTP/1.0\r\nContent-Length: 5\r\n\r\nhe");
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_TRUE(ClosedSilently(dribbler, 3000));
    close(dribbler);
    SendAll(poster, "llo");
    EXPECT_TRUE(Contains(ReadUntilClosed(poster, 3000), "POST / HTTP/1.0"));
    close(poster);
    ASSERT_EQ(loop.Bodies().size(), 1u);
    EXPECT_EQ(loop.Bodies()[0], "hello");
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

TEST(ConnectionLoop, AClientThatStopsReadingHoldsNobodyElse) {
    LoopRunner loop(PatientLimits(), 32 << 20);
    int reader = StalledReader(loop.port);
    // The answer cannot all fit the socket buffers; the rest waits for the
    // stalled client while the next one is served. A busy machine may take
    // a while to make its 32 MiB answers.
    std::string next = Exchange(loop.port, kGet, 20000);
    EXPECT_TRUE(StartsWith(next.c_str(), "HTTP/1.0 200 OK\n"));
    EXPECT_EQ(next.size(), strlen("HTTP/1.0 200 OK\n\nGET /next HTTP/1.0") + (32 << 20));
    EXPECT_EQ(loop.Bodies().size(), 2u);
    bool closed = false;
    EXPECT_EQ(ReadAnswer(reader, 20000, closed).size(), next.size());
    EXPECT_TRUE(closed);
    close(reader);
}

// An answer that waits too long for its peer, or that pushes the waiting
// answers past their bound as an older one, is dropped: its client gets part
// of it and then the end of the connection.
TEST(ConnectionLoop, AWaitingAnswerIsDroppedWhenItsPeerStallsOrTheQueueOverflows) {
    struct Case {
        const char* name;
        long writeStallMs;
        size_t maxQueuedBytes;
    };
    for (const Case& c : {Case{"stall", 300, 64u << 20}, Case{"queue bound", 60000, 1u << 20}}) {
        SCOPED_TRACE(c.name);
        ServerLimits limits = PatientLimits();
        limits.writeStallMs = c.writeStallMs;
        limits.maxQueuedBytes = c.maxQueuedBytes;
        LoopRunner loop(limits, 8 << 20);
        int first = StalledReader(loop.port);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        int second = StalledReader(loop.port);
        // The stall counts from when the answer waits: a slow loop (a loaded
        // machine, the sanitizers) may make it well after the request.
        for (int waited = 0; loop.Bodies().size() < 2 && waited < 20000; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        size_t whole = strlen("HTTP/1.0 200 OK\n\nGET /next HTTP/1.0") + (8 << 20);
        bool closed = false;
        std::string answer = ReadAnswer(first, 10000, closed);
        EXPECT_TRUE(closed);
        EXPECT_LT(answer.size(), whole);
        // The newer answer outlives the bound; a stalled peer's does not.
        answer = ReadAnswer(second, 10000, closed);
        EXPECT_TRUE(closed);
        EXPECT_EQ(answer.size() == whole, c.writeStallMs > 1000) << answer.size();
        close(first);
        close(second);
    }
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

// Pieces written while earlier ones still wait go out after them, whole and
// in order, as the peer reads.
TEST(QueuedSocket, SendsWhatWaitsBeforeWhatComesLaterAndNeverWaitsItself) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    UnixSocket raw(pair[0], 0);
    QueuedSocket queued(raw);
    std::string expected;
    for (char c : std::string("abcdefgh")) {
        std::string piece(300000, c);
        expected += piece;
        queued.WriteString_E(piece.c_str());
    }
    EXPECT_GT(queued.Queued(), 0u) << "the pair's buffers cannot hold it all";
    queued.Close();
    EXPECT_TRUE(queued.Complete());
    std::string received;
    while (received.size() < expected.size()) {
        EXPECT_GE(queued.Flush(), 0);
        char buffer[65536];
        ssize_t got = recv(pair[1], buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0) received.append(buffer, static_cast<size_t>(got));
    }
    EXPECT_EQ(queued.Queued(), 0u);
    EXPECT_TRUE(received == expected);
    close(pair[1]);
    EXPECT_LT(queued.WriteData(reinterpret_cast<const unsigned char*>("x"), 1), 0);
    EXPECT_TRUE(queued.Failed());
    raw.Close();
}

// Whether the peer has gone, asked without reading or writing: one that
// only ended its sending side is still there to read what it asked for; one
// that reset the connection, or closed it and was then sent something, is gone.
TEST(UnixSocket, APeerIsGoneOnceItsConnectionIsResetNotWhenItsInputEnds) {
    // How the client ends, after its request; -1 when its descriptor is closed.
    using End = int (*)(int client);
    End keep = [](int client) { return client; };
    End endSending = [](int client) {
        shutdown(client, SHUT_WR);
        return client;
    };
    End reset = [](int client) {
        linger hard = {1, 0};
        setsockopt(client, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        close(client);
        return -1;
    };
    End closeAll = [](int client) {
        close(client);
        return -1;
    };
    struct Case {
        const char* what;
        End end;
        bool answered;
        bool gone;
    } cases[] = {
        {"open", keep, false, false},
        {"sending side ended", endSending, false, false},
        {"sending side ended, then answered", endSending, true, false},
        {"reset", reset, false, true},
        {"closed, then answered", closeAll, true, true},
    };
    int port = FreeLoopbackPort();
    int listening = HoldLoopbackPort(port);
    ASSERT_GE(listening, 0);
    for (const Case& c : cases) {
        int client = ConnectLoopback(port);
        int accepted = accept(listening, nullptr, nullptr);
        ASSERT_GE(accepted, 0) << c.what;
        UnixSocket server(accepted, 1000);
        SendAll(client, kGet);
        unsigned char request[64];
        EXPECT_EQ(server.ReadData(request, sizeof request), static_cast<long>(strlen(kGet))) << c.what;
        client = c.end(client);
        // The end reaches the server before it answers.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (c.answered) server.WriteString_E("answer");
        if (client >= 0 && c.answered) {
            char answer[16];
            EXPECT_EQ(recv(client, answer, sizeof answer, 0), 6) << c.what;
        }
        // A reset takes a moment to arrive; a peer that is there stays so.
        bool gone = false;
        for (int wait = 0; wait < (c.gone ? 50 : 1) && !gone; wait++) {
            gone = server.PeerGone();
            if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(gone, c.gone) << c.what;
        if (client >= 0) close(client);
        server.Close();
    }
    close(listening);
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
