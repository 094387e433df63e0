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
    // ReadData's results besides a byte count.
    static const long kNoData = 0;
    static const long kError = -1;
    static const long kEndOfStream = -2;

    PISocket() = default;
    virtual ~PISocket();
    PISocket(const PISocket&) = delete;
    PISocket& operator=(const PISocket&) = delete;

    // Bytes read; kNoData when nothing came within a bounded wait,
    // kEndOfStream when the peer has closed its side, kError on error.
    virtual long ReadData(unsigned char* buffer, unsigned long size) = 0;
    // Bytes written, 0 when nothing could be written within a bounded wait,
    // negative on error.
    virtual long WriteData(const unsigned char* data, unsigned long size) = 0;
    virtual void Close() = 0;
    // Whether the peer has gone: the connection was reset or failed. Found at
    // once, without reading or writing; false where that cannot be known. A
    // peer that has only ended its sending side is still there to read.
    virtual bool PeerGone() { return false; }

    // Write everything, giving up silently on an error or once the
    // connection's waiting budget is spent; after that nothing more is sent.
    void WriteString_E(const char* text);
    long WriteDataFully_E(const unsigned char* data, unsigned long length);

    // How long, in all, the writes of this connection may wait for a peer
    // that accepts nothing (30 s unless set).
    void SetWriteWaitBudget(long milliseconds) { waitBudgetMs = milliseconds; }
    // The writes gave up: an error, or the budget is spent.
    bool WriteAbandoned() const { return abandoned; }

private:
    long waitBudgetMs = 30000;
    bool abandoned = false;
};

// Whether the client of the request the record answers has gone (its
// connection reset or failed): long work asks between its steps and gives the page up
// (error "{ERROR_CLIENT_GONE}"), so that the clients after it are not kept
// waiting for a page no one will read. False outside a served request.
bool ClientGone_E(GlobalsStruct& gs, ConfigStruct& cs);

// Sends the text over the record's connection; nothing without a connection.
void WriteHTTPResponseString(GlobalsStruct& gs, ConfigStruct& cs, const char* text);
void WriteHTTPResponseData(GlobalsStruct& gs, ConfigStruct& cs, const char* data, size_t length);

#endif
