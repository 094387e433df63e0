// The connection of a request of the built-in server: what its response is
// written to. The server makes the sockets; page output only writes to one.
#ifndef QUORVEL_FOUNDATION_CONNECTION_H
#define QUORVEL_FOUNDATION_CONNECTION_H

#include <cstddef>

struct GlobalsStruct;
struct ConfigStruct;

// A connected socket. The request records that hold it only borrow it.
class PISocket {
public:
    PISocket() = default;
    virtual ~PISocket();
    PISocket(const PISocket&) = delete;
    PISocket& operator=(const PISocket&) = delete;

    // Bytes read, 0 when nothing was read, negative on error.
    virtual long ReadData(unsigned char* buffer, unsigned long size) = 0;
    // Bytes written, 0 when nothing was written, negative on error.
    virtual long WriteData(const unsigned char* data, unsigned long size) = 0;
    virtual void Close() = 0;

    // Write everything, giving up silently on an error or a long stall.
    void WriteString_E(const char* text);
    long WriteDataFully_E(const unsigned char* data, unsigned long length);
};

// Sends the text over the record's connection; nothing without a connection.
void WriteHTTPResponseString(GlobalsStruct& gs, ConfigStruct& cs, const char* text);
void WriteHTTPResponseData(GlobalsStruct& gs, ConfigStruct& cs, const char* data, size_t length);

#endif
