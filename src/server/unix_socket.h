// The connected socket of one connection of the built-in server.
#ifndef QUORVEL_SERVER_UNIX_SOCKET_H
#define QUORVEL_SERVER_UNIX_SOCKET_H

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
    int Descriptor() const { return descriptor; }

private:
    int descriptor;
    int waitMs;
};

#endif
