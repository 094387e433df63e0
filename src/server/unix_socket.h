// The connected socket of one connection of the built-in server, and the
// queue its answer is written through.
#ifndef QUORVEL_SERVER_UNIX_SOCKET_H
#define QUORVEL_SERVER_UNIX_SOCKET_H

#include <cstddef>
#include <string>

#include "foundation/connection.h"

class UnixSocket : public PISocket {
public:
    // waitMs bounds how long one read or write waits for the peer.
    explicit UnixSocket(int descriptor, int waitMs = 1000);
    // Leaves the descriptor open: closing is always an explicit Close.
    ~UnixSocket() override;

    long ReadData(unsigned char* buffer, unsigned long size) override;
    long WriteData(const unsigned char* data, unsigned long size) override;
    void Close() override;
    // The connection was reset or failed, known from a poll that does not wait.
    bool PeerGone() override;
    int Descriptor() const { return descriptor; }

private:
    int descriptor;
    int waitMs;
};

// What an answer is written to: a write never waits for the peer. The bytes
// the socket does not take at once are kept, in order, and Flush sends them
// as the socket allows, so that a client that reads slowly or not at all
// holds only its own connection. Close marks the answer complete; the owner
// closes the socket once everything is sent.
class QueuedSocket : public PISocket {
public:
    // The socket must not wait: a UnixSocket made with a wait of 0.
    explicit QueuedSocket(UnixSocket& socket);

    long ReadData(unsigned char* buffer, unsigned long size) override;
    // Takes all the bytes (the socket's share now, the rest queued); negative
    // once the peer has failed.
    long WriteData(const unsigned char* data, unsigned long size) override;
    void Close() override;
    // The peer is gone: the connection was reset, or the answer failed.
    bool PeerGone() override { return failed || socket.PeerGone(); }

    // Sends what the socket takes now; the bytes sent, or negative on an error.
    long Flush();
    size_t Queued() const { return queue.size() - sent; }
    bool Complete() const { return complete; }
    bool Failed() const { return failed; }

private:
    UnixSocket& socket;
    std::string queue;
    // Bytes at the front of the queue already sent.
    size_t sent = 0;
    bool complete = false;
    bool failed = false;
};

#endif
