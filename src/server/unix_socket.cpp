#include "server/unix_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Whether the descriptor becomes ready for events within the wait.
bool WaitFor(int descriptor, short events, int waitMs) {
    pollfd entry = {descriptor, events, 0};
    for (;;) {
        int ready = poll(&entry, 1, waitMs);
        if (ready >= 0) return ready > 0;
        if (errno != EINTR) return true;  // let the call itself report the error
    }
}

}  // namespace

UnixSocket::UnixSocket(int descriptor, int waitMs) : descriptor(descriptor), waitMs(waitMs) {}

UnixSocket::~UnixSocket() {}

long UnixSocket::ReadData(unsigned char* buffer, unsigned long size) {
    if (descriptor < 0) return kError;
    if (!WaitFor(descriptor, POLLIN, waitMs)) return kNoData;
    ssize_t got = recv(descriptor, buffer, size, MSG_DONTWAIT);
    if (got > 0) return static_cast<long>(got);
    if (got == 0) return size == 0 ? kNoData : kEndOfStream;
    return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? kNoData : kError;
}

long UnixSocket::WriteData(const unsigned char* data, unsigned long size) {
    if (descriptor < 0) return -1;
    if (!WaitFor(descriptor, POLLOUT, waitMs)) return 0;
    // A peer that has gone must give an error here, not end the process.
    ssize_t sent = send(descriptor, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent >= 0) return static_cast<long>(sent);
    return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? 0 : -1;
}

// The end of the peer's input is no sign that it has gone: an HTTP/1.0
// client may end its sending side once its request is sent and still read
// the answer. A reset or a failure closes a TCP socket in both directions,
// which poll reports as POLLHUP (with POLLERR while the error is pending),
// whereas a peer's half close gives only POLLRDHUP; we never end our own
// sending side before the answer is complete. A peer that closed altogether
// looks like a half close until something is sent to it; its system then
// answers with a reset, seen here from then on.
bool UnixSocket::PeerGone() {
    if (descriptor < 0) return true;
    pollfd entry = {descriptor, 0, 0};
    if (poll(&entry, 1, 0) <= 0) return false;
    return (entry.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

void UnixSocket::Close() {
    if (descriptor < 0) return;
    close(descriptor);
    descriptor = -1;
}

QueuedSocket::QueuedSocket(UnixSocket& socket) : socket(socket) {}

long QueuedSocket::ReadData(unsigned char* buffer, unsigned long size) { return socket.ReadData(buffer, size); }

long QueuedSocket::WriteData(const unsigned char* data, unsigned long size) {
    // Earlier bytes go first; what they leave of the socket's room is ours.
    if (Flush() < 0) return -1;
    unsigned long taken = 0;
    if (Queued() == 0) {
        long result = socket.WriteData(data, size);
        if (result < 0) {
            failed = true;
            return -1;
        }
        taken = static_cast<unsigned long>(result);
    }
    queue.append(reinterpret_cast<const char*>(data) + taken, size - taken);
    return static_cast<long>(size);
}

void QueuedSocket::Close() { complete = true; }

long QueuedSocket::Flush() {
    if (failed) return -1;
    long total = 0;
    while (Queued() > 0) {
        long result =
            socket.WriteData(reinterpret_cast<const unsigned char*>(queue.data()) + sent, Queued());
        if (result < 0) {
            failed = true;
            return -1;
        }
        if (result == 0) break;
        sent += static_cast<size_t>(result);
        total += result;
    }
    // The sent front is dropped once it is the larger part, so that moving
    // the rest costs no more than the sending did.
    if (sent == queue.size()) {
        queue.clear();
        sent = 0;
    } else if (sent > queue.size() / 2) {
        queue.erase(0, sent);
        sent = 0;
    }
    return total;
}
