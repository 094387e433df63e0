#include "server/server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "foundation/config_struct.h"
#include "foundation/errors.h"
#include "foundation/globals_struct.h"
#include "foundation/language_module.h"
#include "foundation/markup.h"
#include "foundation/process_globals.h"
#include "server/http_request.h"
#include "server/request_reader.h"
#include "server/unix_socket.h"

namespace {

using Clock = std::chrono::steady_clock;

const int kListenBacklog = 128;
const long kPortsSearched = 1000;
const long kHighestPort = 65535;

// Each accept takes at most this many waiting connections before the
// connections already open are read again, so that a burst of new ones cannot
// push out a request that has arrived whole.
const size_t kAcceptBatch = 16;

// One open connection: reading its request, then sending its answer.
struct Connection {
    explicit Connection(int descriptor) : socket(descriptor, 0), output(socket) {}
    UnixSocket socket;
    QueuedSocket output;
    std::vector<char> buffer;
    size_t used = 0;
    Clock::time_point accepted;
    Clock::time_point headerDeadline;
    Clock::time_point deadline;
    // The blank line after the headers has come.
    bool headerRead = false;
    // The request has been answered; what is left is sending the answer.
    bool answering = false;
    Clock::time_point lastSent;
    std::string clientAddress;
    // Closed and waiting to leave the table.
    bool closed = false;

    void CloseNow() {
        socket.Close();
        closed = true;
    }
};

using ConnectionTable = std::vector<std::unique_ptr<Connection>>;

long MillisecondsUntil(Clock::time_point when, Clock::time_point now) {
    if (when <= now) return 0;
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(when - now).count();
    return static_cast<long>(wait) + 1;
}

std::string PeerAddressText(const sockaddr_storage& peer) {
    char text[INET6_ADDRSTRLEN] = "";
    if (peer.ss_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(peer).sin_addr, text, sizeof text);
    else if (peer.ss_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(peer).sin6_addr, text, sizeof text);
    return text;
}

// What reading a connection left to do with it.
enum class ReadOutcome { kKeep, kDone };

void Report(const LoopReport& report, LoopEvent event) {
    if (report) report(event);
}

// Reads what the connection has sent; a complete request goes to handle,
// a malformed or oversized one gets its refusal, a closed one is dropped.
ReadOutcome ReadConnection(Connection& connection, const RequestHandler& handle, const LoopReport& report) {
    size_t room = connection.buffer.size() - 1;
    long got = connection.output.ReadData(reinterpret_cast<unsigned char*>(connection.buffer.data()) +
                                               connection.used,
                                           room - connection.used);
    if (got == PISocket::kNoData) return ReadOutcome::kKeep;
    // A client that goes away before its request is whole gets nothing.
    if (got == PISocket::kError) Report(report, LoopEvent::kFailed);
    if (got < 0) return ReadOutcome::kDone;
    connection.used += static_cast<size_t>(got);
    return TakeRequestBytes(connection.buffer, connection.used, connection.output, handle, connection.clientAddress,
                            connection.headerRead)
               ? ReadOutcome::kDone
               : ReadOutcome::kKeep;
}

// The connection to close for a new one: among those of the address (any
// address when empty), the oldest still reading, else the oldest sending.
Connection* OldestOf(ConnectionTable& open, const std::string& address) {
    Connection* reading = nullptr;
    Connection* sending = nullptr;
    for (auto& connection : open) {
        if (connection->closed || (!address.empty() && connection->clientAddress != address)) continue;
        Connection*& oldest = connection->answering ? sending : reading;
        if (!oldest || connection->accepted < oldest->accepted) oldest = connection.get();
    }
    return reading ? reading : sending;
}

// Makes room for one more connection from the address: past either cap the
// oldest goes, so that a crowd of slow clients cannot keep anyone out.
void MakeRoom(ConnectionTable& open, const ServerLimits& limits, const std::string& address) {
    size_t total = 0, fromAddress = 0;
    for (auto& connection : open) {
        if (connection->closed) continue;
        total++;
        if (connection->clientAddress == address) fromAddress++;
    }
    if (fromAddress >= limits.maxPerAddress) {
        if (Connection* victim = OldestOf(open, address)) {
            victim->CloseNow();
            total--;
        }
    }
    if (total >= limits.maxConnections) {
        if (Connection* victim = OldestOf(open, "")) victim->CloseNow();
    }
}

// Accepts some of the connections waiting; false when accepting failed.
bool AcceptConnections(int listening, const ServerLimits& limits, ConnectionTable& open, const LoopReport& report) {
    for (size_t taken = 0; taken < kAcceptBatch; taken++) {
        sockaddr_storage peer;
        socklen_t peerLength = sizeof peer;
        int descriptor = accept4(listening, reinterpret_cast<sockaddr*>(&peer), &peerLength, SOCK_CLOEXEC);
        if (descriptor < 0) {
            int error = errno;
            if (error == EAGAIN || error == EWOULDBLOCK) return true;
            if (error == EINTR) continue;
            Report(report, LoopEvent::kFailed);
            return false;
        }
        Report(report, LoopEvent::kAccepted);
        auto connection = std::make_unique<Connection>(descriptor);
        connection->clientAddress = PeerAddressText(peer);
        MakeRoom(open, limits, connection->clientAddress);
        connection->buffer.resize(limits.requestBufferSize);
        connection->accepted = Clock::now();
        connection->headerDeadline = connection->accepted + std::chrono::milliseconds(limits.headerDeadlineMs);
        connection->deadline = connection->accepted + std::chrono::milliseconds(limits.readDeadlineMs);
        open.push_back(std::move(connection));
    }
    return true;
}

// After a request was handled: a whole answer closes the connection, one
// still queued is sent on by the loop.
void FinishAnswer(Connection& connection, const ServerLimits& limits, ConnectionTable& open) {
    if (connection.output.Failed() || connection.output.Queued() == 0) {
        connection.CloseNow();
        return;
    }
    connection.answering = true;
    connection.lastSent = Clock::now();
    std::vector<char>().swap(connection.buffer);
    // The queued answers stay within their bound: the oldest others go first.
    for (;;) {
        size_t queued = 0;
        Connection* oldest = nullptr;
        for (auto& other : open) {
            if (other->closed || !other->answering) continue;
            queued += other->output.Queued();
            if (other.get() != &connection && (!oldest || other->accepted < oldest->accepted)) oldest = other.get();
        }
        if (queued <= limits.maxQueuedBytes || !oldest) return;
        oldest->CloseNow();
    }
}

// Sends what an answering connection's peer takes now; closes it once all
// is sent or the peer has failed.
void SendQueued(Connection& connection) {
    long sent = connection.output.Flush();
    if (sent > 0) connection.lastSent = Clock::now();
    if (sent < 0 || connection.output.Queued() == 0) connection.CloseNow();
}

// Closes the connections past their time when the loop last looked at
// them: a request not whole by its deadline, headers not whole by theirs, an
// answer whose peer took nothing for too long. A deadline that passed while a
// request was running waits for the next look, which reads what came meanwhile.
void CloseOverdue(ConnectionTable& open, const ServerLimits& limits, Clock::time_point lookedAt) {
    for (auto& connection : open) {
        if (connection->closed) continue;
        bool overdue = connection->answering
                           ? lookedAt - connection->lastSent >= std::chrono::milliseconds(limits.writeStallMs)
                           : lookedAt >= connection->deadline ||
                                 (!connection->headerRead && lookedAt >= connection->headerDeadline);
        if (overdue) connection->CloseNow();
    }
}

// When the next connection falls due.
Clock::time_point NextDue(const ConnectionTable& open, const ServerLimits& limits, Clock::time_point nearest) {
    for (auto& connection : open) {
        if (connection->answering)
            nearest = std::min(nearest, connection->lastSent + std::chrono::milliseconds(limits.writeStallMs));
        else
            nearest = std::min(nearest, connection->headerRead ? connection->deadline
                                                               : std::min(connection->deadline,
                                                                          connection->headerDeadline));
    }
    return nearest;
}

void DropClosed(ConnectionTable& open) {
    open.erase(std::remove_if(open.begin(), open.end(), [](const std::unique_ptr<Connection>& c) { return c->closed; }),
               open.end());
}

// The numeric address a listening socket is bound to.
std::string BoundAddress(int listening) {
    sockaddr_storage local;
    socklen_t length = sizeof local;
    if (getsockname(listening, reinterpret_cast<sockaddr*>(&local), &length) != 0) return "";
    return PeerAddressText(local);
}

// The console's account of the loop: waiting for and getting connections
// at the verbosity that asks for them, failures always.
void ReportLoopEvent(GlobalsStruct& gs, ConfigStruct& cs, LoopEvent event) {
    if (event == LoopEvent::kFailed) {
        FailWith(gs, cs, "{ERROR_SOCKET_CONNECTION}");
        ReportError_E(gs, cs);
        ResetErrorStream(gs, cs);
        gs.errorFlag = false;
        return;
    }
    std::ostream* out = OutputStreamWithVerbose(gs, cs, 1);
    if (!out) return;
    const char* text = ProcessDocPage_E(gs, cs, event == LoopEvent::kWaiting ? "{MSG_WAITING_FOR_CONNECTION}"
                                                                             : "{MSG_GOT_CONNECTION}\n");
    if (gs.errorFlag) {
        ResetErrorStream(gs, cs);
        gs.errorFlag = false;
        return;
    }
    *out << text;
    out->flush();
}

}  // namespace

bool TakeRequestBytes(std::vector<char>& buffer, size_t used, PISocket& output, const RequestHandler& handle,
                      const std::string& clientAddress, bool& headerRead) {
    char* text = buffer.data();
    text[used] = '\0';
    RequestShape shape = ExamineRequest(text, used, buffer.size());
    if (shape.headerLength > 0) headerRead = true;
    switch (shape.status) {
        case RequestStatus::kIncomplete:
            return false;
        case RequestStatus::kTooLarge:
            WriteTooLarge(output);
            return true;
        case RequestStatus::kBadLength:
            WriteBadRequest(output, "The request's Content-Length is not a number of bytes.");
            return true;
        case RequestStatus::kComplete:
            break;
    }
    text[shape.headerLength] = '\0';
    char* body = text + shape.bodyStart;
    body[shape.contentLength] = '\0';
    handle(output, text, body, clientAddress);
    return true;
}

void RunConnectionLoop(int listening, const ServerLimits& limits, const RequestHandler& handle,
                       const std::function<bool()>& wake, const LoopReport& report) {
    // Accepting stops when no connection waits, never blocks.
    int flags = fcntl(listening, F_GETFL);
    if (flags >= 0) fcntl(listening, F_SETFL, flags | O_NONBLOCK);
    ConnectionTable open;
    Clock::time_point nextWake = Clock::now() + std::chrono::milliseconds(limits.wakeIntervalMs);
    // After a failed accept a pause: short of descriptors, the connection
    // stays queued and accepting at once would fail as fast as it can.
    const auto acceptPause = std::chrono::milliseconds(100);
    Clock::time_point acceptAgain = Clock::now();
    // Every connection got, and the wait after a failure, is announced by
    // its own waiting message.
    bool waitingTold = false;
    LoopReport tell = [&](LoopEvent event) {
        if (event == LoopEvent::kAccepted && !waitingTold) Report(report, LoopEvent::kWaiting);
        Report(report, event);
        waitingTold = event == LoopEvent::kWaiting;
    };
    std::vector<pollfd> entries;
    for (;;) {
        Clock::time_point now = Clock::now();
        if (now >= nextWake) {
            if (!wake()) break;
            now = Clock::now();
            nextWake = now + std::chrono::milliseconds(limits.wakeIntervalMs);
        }

        entries.clear();
        bool listen = now >= acceptAgain;
        Clock::time_point nearest = NextDue(open, limits, listen ? nextWake : std::min(nextWake, acceptAgain));
        if (listen && !waitingTold) tell(LoopEvent::kWaiting);
        if (listen) entries.push_back({listening, POLLIN, 0});
        for (auto& connection : open)
            entries.push_back(
                {connection->socket.Descriptor(), static_cast<short>(connection->answering ? POLLOUT : POLLIN), 0});
        int ready = poll(entries.data(), entries.size(), static_cast<int>(MillisecondsUntil(nearest, now)));
        Clock::time_point lookedAt = Clock::now();

        // The connections polled are the first ones of the table; those
        // accepted below come after them.
        size_t polled = ready > 0 ? open.size() : 0;
        size_t first = listen ? 1 : 0;
        for (size_t i = 0; i < polled; i++) {
            Connection& connection = *open[i];
            short events = entries[first + i].revents;
            // A connection closed to make room for another is past.
            if (connection.closed || !(events & (POLLIN | POLLOUT | POLLHUP | POLLERR))) continue;
            if (connection.answering) {
                SendQueued(connection);
            } else if (ReadConnection(connection, handle, tell) == ReadOutcome::kDone) {
                FinishAnswer(connection, limits, open);
            }
        }
        if (ready > 0 && listen && (entries[0].revents & POLLIN) && !AcceptConnections(listening, limits, open, tell))
            acceptAgain = Clock::now() + acceptPause;
        CloseOverdue(open, limits, lookedAt);
        DropClosed(open);
    }
    for (auto& connection : open) connection->socket.Close();
}

int EstablishSocket_E(GlobalsStruct& gs, ConfigStruct& cs, unsigned short port) {
    sockaddr_in address;
    memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (cs.server_hostname.length() > 0) {
        addrinfo hints;
        memset(&hints, 0, sizeof hints);
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (getaddrinfo(cs.server_hostname.c_str(), nullptr, &hints, &found) != 0 || !found) {
            FailWith(gs, cs, "{ERROR_RESOLVING_HOSTNAME2}");
            return -1;
        }
        address.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
        freeaddrinfo(found);
        gs.serverHostText = cs.server_hostname;
    } else {
        // Nobody else on the network reaches an installation that was not
        // told which name to serve under.
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        gs.serverHostText = "127.0.0.1";
    }

    int listening = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    int reuse = 1;
    if (listening < 0 || setsockopt(listening, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) != 0 ||
        bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listening, kListenBacklog) != 0) {
        if (listening >= 0) close(listening);
        FailWith(gs, cs, "{ERROR_STARTING_SERVER}");
        return -1;
    }

    sstring url = sstring("http://") + gs.serverHostText + ":" + std::to_string(port).c_str() + "/";
    SetLanguageModuleLocalVariable_E(gs, cs, "SERVING_URL", url);
    const char* message = gs.errorFlag ? nullptr : ProcessDocPage_E(gs, cs, "{SERVING_MESSAGE}");
    if (gs.errorFlag) {
        close(listening);
        return -1;
    }
    std::ostream* out = OutputStreamWithVerbose(gs, cs, 0);
    if (out) {
        *out << message << "\n";
        out->flush();
    }
    return listening;
}

void Serve_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (gs.serving) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    long firstPort = std::max(cs.web_server_port, 1L);
    long endPort = std::min(firstPort + kPortsSearched, kHighestPort + 1);
    int listening = -1;
    bool reported = false;
    for (long port = firstPort; port < endPort && listening < 0; port++) {
        listening = EstablishSocket_E(gs, cs, static_cast<unsigned short>(port));
        if (listening >= 0) {
            gs.serverPort = port;
        } else if (!reported) {
            // The usual port being taken is worth knowing; the rest of the search is not.
            ReportError_E(gs, cs);
            reported = true;
        }
        ResetErrorStream(gs, cs);
        gs.errorFlag = false;
    }
    if (listening < 0) {
        FailWith(gs, cs, "{ERROR_NO_FREE_PORTS}",
                 {std::to_string(cs.web_server_port).c_str(), std::to_string(endPort).c_str()});
        return;
    }

    // A client that goes away mid-answer must end the write, not the process.
    signal(SIGPIPE, SIG_IGN);
    gs.serving = true;
    gs.listeningDescriptor = listening;
    ServerIdentity identity;
    identity.hostName = cs.server_hostname.c_str();
    identity.boundAddress = BoundAddress(listening);
    identity.port = gs.serverPort;

    ServerLimits limits;
    RunConnectionLoop(
        listening, limits,
        [&](PISocket& socket, char* header, char* body, const std::string& clientAddress) {
            if (AnswerWithoutRun(gs, cs, header, identity, socket)) return;
            RunServedRequest(gs, cs, &socket, header, body, clientAddress);
            if (gs.errorFlag) ReportError_E(gs, cs);
        },
        [&]() {
            for (auto task : {floorServices.periodicTasks_E, floorServices.purgeInactiveDatabases_E}) {
                task(gs, cs);
                if (gs.errorFlag) ReportError_E(gs, cs);
            }
            return gs.serving;
        },
        [&](LoopEvent event) { ReportLoopEvent(gs, cs, event); });
    close(listening);
    gs.serving = false;
}
