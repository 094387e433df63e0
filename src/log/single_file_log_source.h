// A log source of one file, plain or gzip-compressed (by its ".gz" name, in
// any letter case), and the open-file handle it shares with the directory source.
#ifndef QUORVEL_LOG_SINGLE_FILE_LOG_SOURCE_H
#define QUORVEL_LOG_SINGLE_FILE_LOG_SOURCE_H

#include <zlib.h>

#include <cstdio>
#include <memory>

#include "foundation/sstring.h"
#include "log/log_source.h"

// True when the last three characters are ".gz" in any letter case.
bool IsGzipPathname(const sstring& path);

// One log file open for reading: a C stream or a zlib handle.
class LogFileHandle {
public:
    LogFileHandle() = default;
    ~LogFileHandle();
    LogFileHandle(const LogFileHandle&) = delete;
    LogFileHandle& operator=(const LogFileHandle&) = delete;

    // Opens path, through zlib when it has a gzip name; false on failure.
    bool Open(const sstring& path);
    bool IsOpen() const { return file != nullptr || gz != nullptr; }
    bool IsGzip() const { return gz != nullptr; }
    // Up to length bytes; fewer only at the end of the file. A failing read,
    // damaged compressed data included, sets failed and gives 0.
    unsigned long Read(char* buffer, unsigned long length, bool& failed);
    // The last read met the end of the file.
    bool AtEnd() const;
    // Moves a plain file by count bytes from where it stands; false on failure.
    bool Seek(long count);
    void Close();

    FILE* file = nullptr;
    gzFile gz = nullptr;

private:
    // The plain file's stream buffer: large (a small file's own size),
    // so that the small blocks the reading loop asks for seldom cost a system
    // call each.
    std::unique_ptr<char[]> streamBuffer;
};

class SingleFileLogSource : public LogSource {
public:
    SingleFileLogSource(GlobalsStruct& gs, ConfigStruct& cs, const char* pathname, bool skipSeenData);
    ~SingleFileLogSource() override;

    void Open_E() override;
    unsigned long LowLevelRead_E(char* buffer, unsigned long length) override;
    // Seeks a plain file; a gzip file is read and thrown away.
    void Skip_E(long count) override;
    void Close_E() override;
    sstring GetDescription_E() override;
    time_t GetModificationTime_E() override;
    sstring GetProgressBarTitle_E() override;
    sstring GetCurrentLogFilename() override;
    // The file's size; -1 for a gzip file or a file that cannot be examined.
    long GetTotalLogDataSize_E() override;

    sstring pathname;
    LogFileHandle handle;
};

#endif
