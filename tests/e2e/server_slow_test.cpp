// The built-in server beside clients that try to hold it: hundreds that send
// their request a byte a second, a silent one and one that never reads a
// large answer. A normal client's statistics pages are answered throughout.
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/served_program.h"
#include "e2e/stats_site.h"
#include "e2e/web_request.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A connection begun without waiting for the server to take it.
int ConnectWithoutWaiting(int port) {
    // Non-blocking, so one thread can drive hundreds of sockets; EINPROGRESS is the usual result
    // here and counts as success.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in address;
    memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 &&
        errno != EINPROGRESS) {
        close(fd);
        return -1;
    }
    return fd;
}

// Counts the entries of the process's fd folder in /proc, leaving out "." and ".."; 0 when that
// folder can't be opened.
size_t OpenDescriptors(pid_t pid) {
    size_t count = 0;
    DIR* folder = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
    if (!folder) return 0;
    while (dirent* entry = readdir(folder))
        if (entry->d_name[0] != '.') count++;
    closedir(folder);
    return count;
}

// Clients that each send one byte of a request head a second and never end
// it; one that is closed connects again. Counts the server's descriptors.
class SlowCrowd {
public:
    // The work runs in a thread that starts with the object and lasts the given seconds. Each
    // round gives every socket one step, either a new connection or one byte, then samples the
    // server's descriptors. The lambda copies the arguments but reaches the two counters through
    // the object, so the object must outlive the thread.
    SlowCrowd(int port, pid_t server, size_t size, double seconds)
        : thread([=] {
              std::string head = "GET /?view+t HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nX-Slow: ";
              std::vector<int> sockets(size, -1);
              std::vector<size_t> sent(size, 0);
              Clock::time_point end = Clock::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
              while (Clock::now() < end) {
                  Clock::time_point tick = Clock::now();
                  for (size_t i = 0; i < size; i++) {
                      // A round that connects sends nothing; the first byte follows a round later.
                      // A connect that failed leaves -1 and is tried again in the next round.
                      if (sockets[i] < 0) {
                          sockets[i] = ConnectWithoutWaiting(port);
                          sent[i] = 0;
                          continue;
                      }
                      // With a five-digit port the head has 54 bytes, so from the 55th byte on 'x'
                      // only lengthens the X-Slow value and the closing blank line never comes.
                      char byte = sent[i] < head.size() ? head[sent[i]] : 'x';
                      ssize_t n = send(sockets[i], &byte, 1, MSG_NOSIGNAL);
                      // EAGAIN, EWOULDBLOCK and ENOTCONN mean the socket is not ready yet, so the
                      // same byte is tried again next round. Other errors mean the connection is
                      // lost, and the slot is freed for a new one.
                      if (n == 1) {
                          sent[i]++;
                      } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOTCONN) {
                          close(sockets[i]);
                          sockets[i] = -1;
                          reconnects++;
                      }
                  }
                  mostDescriptors = std::max(mostDescriptors.load(), OpenDescriptors(server));
                  // Measured from the start of the round, so the time spent on the sockets does
                  // not stretch the second.
                  std::this_thread::sleep_until(tick + std::chrono::seconds(1));
              }
              for (int fd : sockets)
                  if (fd >= 0) close(fd);
          }) {}
    // Blocks until the crowd's time is up, as nothing tells the thread to stop sooner.
    ~SlowCrowd() { thread.join(); }

    std::atomic<size_t> mostDescriptors{0};
    std::atomic<long> reconnects{0};

private:
    // Declared last because members are initialised in this order: the thread uses both counters
    // as soon as it starts.
    std::thread thread;
};

}  // namespace

TEST(ServerSlowE2E, SlowSilentAndNonReadingClientsHoldNobody) {
    StatsSite site(TwoHostsLog());
    std::string root = site.folder / "QuorvelInfo/QuorvelRoot";
    std::filesystem::create_directories(root);
    {
        std::ofstream big(root + "/big.gif", std::ios::binary);
        // Seeking to the last byte and writing one there gives a file of 50,000,000 bytes without
        // writing the rest.
        big.seekp(50 * 1000 * 1000 - 1);
        big.put('\0');
    }
    ServedProgram server(site.folder, {"-wsp", std::to_string(FreeLoopbackPort()), "-sh", "127.0.0.1"});
    int port = server.port();
    ASSERT_NE(port, 0) << server.output();
    std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";

    Clock::time_point start = Clock::now();
    int silent = ConnectLoopback(port);
    // A client that asks for the large image and never reads.
    int stalled = ConnectLoopback(port);
    // A small receive buffer that nobody empties fills soon, so most of the image can't leave the
    // server.
    int small = 4096;
    setsockopt(stalled, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    std::string image = "GET /big.gif HTTP/1.0\r\n" + host + "\r\n";
    ASSERT_EQ(send(stalled, image.data(), image.size(), MSG_NOSIGNAL), static_cast<ssize_t>(image.size()));

    const double kSeconds = 45;
    std::vector<double> times;
    long unanswered = 0;
    // Stays -1 while the connection is open, so a silent client that is never closed fails the
    // check for more than 0 below.
    double silentClosedAfter = -1;
    {
        SlowCrowd crowd(port, server.processId(), 300, kSeconds);
        std::string get = "GET /?view+t HTTP/1.0\r\n" + host + "\r\n";
        while (SecondsSince(start) < kSeconds) {
            Clock::time_point asked = Clock::now();
            std::string answer = Exchange(port, get, 30000);
            // The closing tag is required too, so a page cut off halfway counts as unanswered.
            if (StartsWith(answer.c_str(), "HTTP/1.0 200 OK") && Contains(answer, "</html>"))
                times.push_back(SecondsSince(asked));
            else
                unanswered++;
            pollfd entry = {silent, POLLIN, 0};
            // Looks without waiting, once per page request, so the time noted can be late by one
            // exchange and the pause.
            if (silentClosedAfter < 0 && poll(&entry, 1, 0) == 1) {
                char byte;
                EXPECT_EQ(recv(silent, &byte, 1, 0), 0) << "the silent client gets no reply";
                silentClosedAfter = SecondsSince(start);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // Sorted, the middle element serves as the median and the last one is the slowest answer.
        std::sort(times.begin(), times.end());
        printf("normal client: %zu answered, %ld not; median %.3f s, worst %.3f s; slow clients reconnected %ld "
               "times; server descriptors at most %zu\n",
               times.size(), unanswered, times.empty() ? -1.0 : times[times.size() / 2],
               times.empty() ? -1.0 : times.back(), crowd.reconnects.load(), crowd.mostDescriptors.load());
        // 300 slow clients with a descriptor each would already pass this limit of 272, so the
        // server can't simply keep them all. The crowd is still running here; its destructor joins
        // at the end of this block.
        EXPECT_LE(crowd.mostDescriptors.load(), 256u + 16u) << "the open connections stay bounded";
    }
    EXPECT_EQ(unanswered, 0);
    EXPECT_GE(times.size(), 20u);
    // Generous bounds: a normal page takes a few milliseconds here, and
    // waiting behind the crowd took up to 30 s.
    ASSERT_FALSE(times.empty());
    EXPECT_LT(times[times.size() / 2], 1.0);
    EXPECT_LT(times.back(), 10.0);
    // The silent client went long before the 30 s outer bound.
    EXPECT_GT(silentClosedAfter, 0);
    EXPECT_LT(silentClosedAfter, 20);
    close(silent);
    close(stalled);
}
