// The program as a running web server for end-to-end checks: started in its
// folder, killed when the object goes (also when an assertion fails), and a
// raw client that sends bytes and reads the answer.
#ifndef QUORVEL_TESTS_E2E_SERVED_PROGRAM_H
#define QUORVEL_TESTS_E2E_SERVED_PROGRAM_H

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "e2e/run_binary.h"

class ServedProgram {
public:
    // Starts ./quorvel with the arguments and waits (up to 20 s) for the line
    // naming the URL it serves; port() is 0 when none came.
    ServedProgram(const ProgramFolder& folder, const std::vector<std::string>& args,
                  const std::map<std::string, std::string>& env = {});
    ~ServedProgram();
    ServedProgram(const ServedProgram&) = delete;
    ServedProgram& operator=(const ServedProgram&) = delete;

    int port() const { return servedPort; }
    pid_t processId() const { return pid; }
    // What the program printed until it began serving.
    const std::string& output() const { return printed; }
    // What it printed since it began serving, once quietMs pass without more.
    std::string OutputSinceServing(int quietMs = 500);

private:
    pid_t pid = -1;
    int outFd = -1;
    int servedPort = 0;
    std::string printed;
    // Where the line naming the URL ends in printed, and what came after.
    size_t servingOutputEnd = 0;
    std::string later;
};

// A port of 127.0.0.1 that was free a moment ago.
int FreeLoopbackPort();
// A socket bound and listening on 127.0.0.1:port, or -1.
int HoldLoopbackPort(int port);
// A connected client socket to 127.0.0.1:port, or -1.
int ConnectLoopback(int port);
// Everything the peer sends until it closes or timeoutMs pass without data.
std::string ReadUntilClosed(int fd, int timeoutMs = 10000);
// Sends the bytes on a new connection and reads the whole answer.
std::string Exchange(int port, const std::string& request, int timeoutMs = 10000);

#endif
