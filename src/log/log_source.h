// Log sources: the raw bytes of the configured log data, and the skipping of
// log data already read by earlier updates (the memory itself is seen_data.h).
#ifndef QUORVEL_LOG_LOG_SOURCE_H
#define QUORVEL_LOG_LOG_SOURCE_H

#include <ctime>
#include <functional>

#include "foundation/sstring.h"
#include "log/seen_data.h"

struct GlobalsStruct;
struct ConfigStruct;

// The kinds of log source that log_source_type names.
enum class LogSourceKind { kFile, kStdin, kRegularExpression, kCommand, kNoLog };

// The kind named by a log_source_type value (letter case ignored); false for
// an unknown name.
bool GetLogSourceKind(const sstring& typeName, LogSourceKind& kind);

// The interface every log input implements; Read_E adds the skipping of data
// read before on top of each source's plain reading. Sizes and positions are
// 64-bit; skip distances are signed.
class LogSource {
public:
    LogSource(GlobalsStruct& gs, ConfigStruct& cs);
    virtual ~LogSource();
    LogSource(const LogSource&) = delete;
    LogSource& operator=(const LogSource&) = delete;

    virtual void Open_E() = 0;
    // Bytes placed in the buffer; 0 at the end of the data or after an error.
    // Data an earlier update read is passed over when skipping seen data.
    virtual unsigned long Read_E(char* buffer, unsigned long length);
    // The plain reading of the source: bytes read, 0 at the end or on error.
    virtual unsigned long LowLevelRead_E(char* buffer, unsigned long length) = 0;
    // Passes over count bytes of the current data.
    virtual void Skip_E(long count);
    virtual void Close_E() = 0;
    // One expanded line saying what is read, without a line end.
    virtual sstring GetDescription_E() = 0;
    // 0 when the data has no modification time.
    virtual time_t GetModificationTime_E() = 0;
    virtual sstring GetProgressBarTitle_E() = 0;
    // The text naming the file being read.
    virtual sstring GetCurrentLogFilename() = 0;
    // -1 when unknown.
    virtual long GetTotalLogDataSize_E() = 0;
    virtual bool LastReadWasStartBlock();

    GlobalsStruct& gs;
    ConfigStruct& cs;
    bool skipSeenData = false;
    // The next data delivered is the first of a file.
    bool startOfBlock = true;
    // The first data of the current file has not been compared with the
    // remembered files yet.
    bool stillChecking = true;
    // Digest of the current file's first bytes; empty until known.
    sstring currentChecksum;
    unsigned long checksumLength = 0;
    // Bytes of the current file delivered or passed over so far.
    unsigned long bytesInFile = 0;

protected:
    // Skips by reading and discarding count bytes through read, in pieces,
    // under a progress bar; stops early when the data runs out.
    void SkipByReading_E(long count, const std::function<unsigned long(char*, unsigned long)>& read);
    // A message key expanded with PARAM1 (and PARAM2 when given), without
    // the line end the message may close with; empty when a parameter cannot
    // be set.
    sstring ExpandWithParams_E(const char* key, const sstring* param1 = nullptr, const sstring* param2 = nullptr);
    // Appends a file opened for reading to the scan's list, when scanning.
    void NoteScannedFile(const sstring& path);

private:
    // Compares the first data of a file with the remembered files. Returns
    // true when the read has to be made again after skipping; n may shrink
    // when the data after a remembered position is already in the buffer.
    bool CheckSeenData_E(char* buffer, unsigned long& n);
};

// The standard input stream.
class StdinLogSource : public LogSource {
public:
    StdinLogSource(GlobalsStruct& gs, ConfigStruct& cs, bool skipSeenData);

    void Open_E() override;
    unsigned long LowLevelRead_E(char* buffer, unsigned long length) override;
    void Close_E() override;
    sstring GetDescription_E() override;
    time_t GetModificationTime_E() override;
    sstring GetProgressBarTitle_E() override;
    sstring GetCurrentLogFilename() override;
    long GetTotalLogDataSize_E() override;
};

// Creates the source of the configuration's log_source_type (owned by the
// caller), or null with the error flag set. A File pathname is always one
// file, whatever characters it holds.
LogSource* GetLogSource_E(GlobalsStruct& gs, ConfigStruct& cs, bool skipSeenData);

#endif
