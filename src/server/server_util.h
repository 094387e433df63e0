// The connection socket of the built-in server, response writing and
// server-side-include hit logging.
#ifndef QUORVEL_SERVER_SERVER_UTIL_H
#define QUORVEL_SERVER_SERVER_UTIL_H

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
// Appends one combined-format line for the current page hit to the configured log.
void WriteLogEntry_E(GlobalsStruct& gs, ConfigStruct& cs);

#endif
