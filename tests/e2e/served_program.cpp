/*
 * Runs the program as a child process whose output comes back through a pipe, and gives the tests
 * loopback sockets to talk to it. The constructor reads the pipe until a whole line with the
 * served URL is in; OutputSinceServing later drains the same descriptor, so the two split one
 * stream at servingOutputEnd. The destructor kills and reaps the child. Exchange joins
 * ConnectLoopback and ReadUntilClosed, and returns before its timeout only when the peer ends the
 * connection.
 */
#include "e2e/served_program.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <regex>

namespace {

sockaddr_in LoopbackAddress(int port) {
    sockaddr_in address;
    memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

}  // namespace

ServedProgram::ServedProgram(const ProgramFolder& folder, const std::vector<std::string>& args,
                             const std::map<std::string, std::string>& env) {
    // Built before the fork, so the child only has to use pointers already in its copied memory.
    ProgramCommand command(args, env);
    int outPipe[2];
    if (pipe(outPipe) != 0) return;
    pid = fork();
    if (pid == 0) {
        dup2(outPipe[1], 1);
        dup2(outPipe[1], 2);
        close(outPipe[0]);
        close(outPipe[1]);
        if (chdir(folder.path().c_str()) != 0) _exit(127);
        execve("./quorvel", command.argv.data(), command.envp.data());
        // _exit skips the exit handlers and stdio buffers the child inherited from the test
        // process.
        _exit(127);
    }
    // With the parent's write end gone, read returns 0 once the program has ended, and the wait
    // below stops early.
    close(outPipe[1]);
    outFd = outPipe[0];

    const std::regex served("http://[^/:]+:([0-9]+)/");
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
        pollfd entry = {outFd, POLLIN, 0};
        // The short poll lets the 20 s limit be checked even while the program prints nothing.
        if (poll(&entry, 1, 200) <= 0) continue;
        char buffer[4096];
        ssize_t got = read(outFd, buffer, sizeof buffer);
        if (got <= 0) break;
        printed.append(buffer, static_cast<size_t>(got));
        std::smatch match;
        if (printed.find('\n', printed.find("http://")) != std::string::npos &&
            std::regex_search(printed, match, served)) {
            servedPort = atoi(match[1].str().c_str());
            servingOutputEnd = printed.find('\n', printed.find("http://")) + 1;
            break;
        }
    }
}

std::string ServedProgram::OutputSinceServing(int quietMs) {
    for (;;) {
        pollfd entry = {outFd, POLLIN, 0};
        if (outFd < 0 || poll(&entry, 1, quietMs) <= 0) break;
        char buffer[4096];
        ssize_t got = read(outFd, buffer, sizeof buffer);
        if (got <= 0) break;
        later.append(buffer, static_cast<size_t>(got));
    }
    // later is kept between calls, so a second call returns the earlier text again with the new
    // text behind it.
    return printed.substr(servingOutputEnd) + later;
}

ServedProgram::~ServedProgram() {
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    if (outFd >= 0) close(outFd);
}

int FreeLoopbackPort() {
    // Port 0 lets the kernel choose; getsockname then tells which port it was.
    int fd = HoldLoopbackPort(0);
    if (fd < 0) return 0;
    sockaddr_in address;
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

int HoldLoopbackPort(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = LoopbackAddress(port);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 8) != 0) {
        if (fd >= 0) close(fd);
        return -1;
    }
    return fd;
}

int ConnectLoopback(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = LoopbackAddress(port);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0) close(fd);
        return -1;
    }
    return fd;
}

std::string ReadUntilClosed(int fd, int timeoutMs) {
    std::string answer;
    for (;;) {
        pollfd entry = {fd, POLLIN, 0};
        // The timeout starts anew with every piece received, so it limits the silence and not the
        // whole read.
        if (poll(&entry, 1, timeoutMs) <= 0) break;
        char buffer[65536];
        ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        answer.append(buffer, static_cast<size_t>(got));
    }
    return answer;
}

std::string Exchange(int port, const std::string& request, int timeoutMs) {
    int fd = ConnectLoopback(port);
    if (fd < 0) return "";
    size_t sent = 0;
    while (sent < request.size()) {
        ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        // A failed send still goes on to the read, since a server may answer and close before it
        // has taken the whole request.
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    std::string answer = ReadUntilClosed(fd, timeoutMs);
    close(fd);
    return answer;
}
