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

// A connection still sending its request.
struct Connection {
    std::unique_ptr<UnixSocket> socket;
    std::vector<char> buffer;
    size_t used = 0;
    Clock::time_point deadline;
    std::string clientAddress;
};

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
    long got = connection.socket->ReadData(reinterpret_cast<unsigned char*>(connection.buffer.data()) +
                                               connection.used,
                                           room - connection.used);
    if (got == PISocket::kNoData) return ReadOutcome::kKeep;
    // A client that goes away before its request is whole gets nothing.
    if (got == PISocket::kError) Report(report, LoopEvent::kFailed);
    if (got < 0) return ReadOutcome::kDone;
    connection.used += static_cast<size_t>(got);
    char* text = connection.buffer.data();
    text[connection.used] = '\0';
    RequestShape shape = ExamineRequest(text, connection.used, connection.buffer.size());
    switch (shape.status) {
        case RequestStatus::kIncomplete:
            return ReadOutcome::kKeep;
        case RequestStatus::kTooLarge:
            WriteTooLarge(*connection.socket);
            return ReadOutcome::kDone;
        case RequestStatus::kBadLength:
            WriteBadRequest(*connection.socket, "The request's Content-Length is not a number of bytes.");
            return ReadOutcome::kDone;
        case RequestStatus::kComplete:
            break;
    }
    text[shape.headerLength] = '\0';
    char* body = text + shape.bodyStart;
    body[shape.contentLength] = '\0';
    handle(*connection.socket, text, body, connection.clientAddress);
    return ReadOutcome::kDone;
}

// Accepts the connections waiting; false when accepting failed.
bool AcceptConnections(int listening, const ServerLimits& limits, std::vector<std::unique_ptr<Connection>>& open,
                       const LoopReport& report) {
    while (open.size() < limits.maxConnections) {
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
        auto connection = std::make_unique<Connection>();
        connection->socket = std::make_unique<UnixSocket>(descriptor);
        connection->socket->SetWriteWaitBudget(limits.writeBudgetMs);
        connection->buffer.resize(limits.requestBufferSize);
        connection->deadline = Clock::now() + std::chrono::milliseconds(limits.readDeadlineMs);
        connection->clientAddress = PeerAddressText(peer);
        open.push_back(std::move(connection));
    }
    return true;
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

void RunConnectionLoop(int listening, const ServerLimits& limits, const RequestHandler& handle,
                       const std::function<bool()>& wake, const LoopReport& report) {
    // Accepting stops when no connection waits, never blocks.
    int flags = fcntl(listening, F_GETFL);
    if (flags >= 0) fcntl(listening, F_SETFL, flags | O_NONBLOCK);
    std::vector<std::unique_ptr<Connection>> open;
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
        // A client that has not sent a whole request in time is closed without a reply.
        Clock::time_point nearest = nextWake;
        for (size_t i = 0; i < open.size();) {
            if (open[i]->deadline <= now) {
                open[i]->socket->Close();
                open.erase(open.begin() + static_cast<long>(i));
                continue;
            }
            nearest = std::min(nearest, open[i]->deadline);
            i++;
        }

        entries.clear();
        bool listen = open.size() < limits.maxConnections && now >= acceptAgain;
        if (!listen && now < acceptAgain) nearest = std::min(nearest, acceptAgain);
        if (listen && !waitingTold) tell(LoopEvent::kWaiting);
        if (listen) entries.push_back({listening, POLLIN, 0});
        for (auto& connection : open) entries.push_back({connection->socket->Descriptor(), POLLIN, 0});
        int ready = poll(entries.data(), entries.size(), static_cast<int>(MillisecondsUntil(nearest, now)));
        if (ready <= 0) continue;

        // The connections polled are the first ones of the list; those
        // accepted below come after them.
        size_t polled = open.size();
        size_t first = listen ? 1 : 0;
        std::vector<bool> finished(polled, false);
        for (size_t i = 0; i < polled; i++) {
            if (!(entries[first + i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            if (ReadConnection(*open[i], handle, tell) == ReadOutcome::kDone) {
                open[i]->socket->Close();
                finished[i] = true;
            }
        }
        for (size_t i = polled; i-- > 0;)
            if (finished[i]) open.erase(open.begin() + static_cast<long>(i));
        if (listen && (entries[0].revents & POLLIN) &&
            !AcceptConnections(listening, limits, open, tell))
            acceptAgain = Clock::now() + acceptPause;
    }
    for (auto& connection : open) connection->socket->Close();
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
            if (RefuseMalformedRequestLine(header, socket)) return;
            if (RefuseForeignRequest(header, identity, socket)) return;
            if (ServeIfImage(header, &socket)) return;
            if (ServeIfStatusPage(gs, cs, header, &socket)) return;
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
