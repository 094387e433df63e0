// Log sources: the raw bytes of the configured log data, and the memory of
// log data already read by earlier updates.
#ifndef QUORVEL_LOG_LOG_SOURCE_H
#define QUORVEL_LOG_LOG_SOURCE_H

#include <ctime>

#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;

// One remembered log file: the digest of its first bytes and how far it was read.
class ChecksumInfo {
public:
    ChecksumInfo() = default;
    ChecksumInfo(const sstring& checksum, unsigned long length, unsigned long position)
        : checksum(checksum), length(length), position(position) {}

    // MD5 of the file's first bytes as 32 lower-case hexadecimal digits.
    sstring checksum;
    // How many first bytes the digest covers.
    unsigned long length = 0;
    // Bytes of the file read or skipped so far.
    unsigned long position = 0;
};

// The interface every log input implements; Read_E adds the skipping of data
// read before on top of each source's plain reading.
class LogSource {
public:
    LogSource(GlobalsStruct& gs, ConfigStruct& cs);
    virtual ~LogSource();
    LogSource(const LogSource&) = delete;
    LogSource& operator=(const LogSource&) = delete;

    virtual void Open_E() = 0;
    // Bytes placed in the buffer; 0 at the end of the data.
    virtual unsigned long Read_E(char* buffer, unsigned long length);
    virtual unsigned long LowLevelRead_E(char* buffer, unsigned long length) = 0;
    virtual void Skip_E(unsigned long count);
    virtual void Close_E() = 0;
    virtual sstring GetDescription_E() = 0;
    // 0 when the data has no modification time.
    virtual time_t GetModificationTime_E() = 0;
    virtual sstring GetProgressBarTitle_E() = 0;
    virtual sstring GetCurrentLogFilename() = 0;
    // -1 when unknown.
    virtual long GetTotalLogDataSize_E() = 0;
    virtual bool LastReadWasStartBlock();

    GlobalsStruct& gs;
    ConfigStruct& cs;
    bool skipSeenData = false;
    bool startOfBlock = true;
    bool stillChecking = true;
    sstring currentChecksum;
    unsigned long checksumLength = 0;
    unsigned long bytesInFile = 0;
};

// Creates the source named by the configuration's log source text (owned by
// the caller), or null with the error flag set.
LogSource* GetLogSource_E(GlobalsStruct& gs, ConfigStruct& cs, bool skipSeenData);

#endif
