// The built-in HTTP server: the port search, the listening socket and the
// loop that accepts connections and reads their requests.
#ifndef QUORVEL_SERVER_SERVER_H
#define QUORVEL_SERVER_SERVER_H

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class PISocket;
struct GlobalsStruct;
struct ConfigStruct;

// The bounds that keep silent, slow or oversized clients from holding the server.
struct ServerLimits {
    // From accept until the request is complete, body and all; not reset by data.
    long readDeadlineMs = 30000;
    // From accept until the request line and headers are complete.
    long headerDeadlineMs = 5000;
    // An answer whose peer takes none of it for this long is dropped.
    long writeStallMs = 30000;
    // The request with its body, and a closing NUL.
    size_t requestBufferSize = 50000;
    // Connections open at once, reading a request or sending an answer, in
    // all and from one client address. A new connection past either closes
    // the oldest one still reading (or, with none, the oldest still sending)
    // instead of waiting for room.
    size_t maxConnections = 256;
    size_t maxPerAddress = 32;
    // Bytes of answers waiting for slow peers; past it the oldest other
    // answers are dropped.
    size_t maxQueuedBytes = 64u << 20;
    // The longest the loop sleeps between two wake-ups.
    long wakeIntervalMs = 30000;
};

// One complete request: header text (request line and headers, without the
// blank line) and body, both NUL-terminated and writable. The handler
// answers on the socket and closes it.
using RequestHandler =
    std::function<void(PISocket& socket, char* header, char* body, const std::string& clientAddress)>;

// What the loop tells the console: it waits for a connection, it accepted
// one, or accepting or receiving failed (a peer that closes is no failure).
enum class LoopEvent { kWaiting, kAccepted, kFailed };
using LoopReport = std::function<void(LoopEvent event)>;

// Accepts and reads connections on the listening descriptor, handing each
// complete request to handle, one at a time, and sends the answers as their
// peers take them; 400 and 413 are answered here. Calls wake at least every
// wakeIntervalMs and returns once it answers false.
void RunConnectionLoop(int listening, const ServerLimits& limits, const RequestHandler& handle,
                       const std::function<bool()>& wake, const LoopReport& report = LoopReport());

// What the loop does with the bytes a connection has sent so far: the first
// used bytes of buffer, the request buffer, whose last byte is kept for a
// closing NUL. A complete request goes to handle; a malformed or oversized
// one gets its refusal on output. True when the connection is done with,
// false while its request is not whole; headerRead becomes true once the
// headers are.
bool TakeRequestBytes(std::vector<char>& buffer, size_t used, PISocket& output, const RequestHandler& handle,
                      const std::string& clientAddress, bool& headerRead);

// Creates, binds and listens on one port of the server host (127.0.0.1
// unless server_hostname is set); the descriptor, or -1 with the error flag set.
int EstablishSocket_E(GlobalsStruct& gs, ConfigStruct& cs, unsigned short port);

// Serves on web_server_port or the next free port up to 999 above it; returns
// only with the error flag set.
void Serve_E(GlobalsStruct& gs, ConfigStruct& cs);

#endif
