// A socket for request tests: nothing to read, everything written kept.
#ifndef QUORVEL_TESTS_SERVER_CAPTURING_SOCKET_H
#define QUORVEL_TESTS_SERVER_CAPTURING_SOCKET_H

#include <string>

#include "foundation/connection.h"

// Keeps what is written; Close is counted.
class CapturingSocket : public PISocket {
public:
    long ReadData(unsigned char*, unsigned long) override { return kNoData; }
    long WriteData(const unsigned char* data, unsigned long size) override {
        written.append(reinterpret_cast<const char*>(data), size);
        return static_cast<long>(size);
    }
    void Close() override { closed++; }
    std::string written;
    int closed = 0;
};

#endif
