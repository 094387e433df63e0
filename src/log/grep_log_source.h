// A log source of every file of a directory whose name matches a POSIX
// extended regular expression, read one after another in listing order.
#ifndef QUORVEL_LOG_GREP_LOG_SOURCE_H
#define QUORVEL_LOG_GREP_LOG_SOURCE_H

#include <dirent.h>
#include <regex.h>

#include "foundation/sstring.h"
#include "log/log_source.h"
#include "log/single_file_log_source.h"

// Owns one compiled POSIX regular expression.
class CompiledRegex {
public:
    CompiledRegex() = default;
    ~CompiledRegex();
    CompiledRegex(const CompiledRegex&) = delete;
    CompiledRegex& operator=(const CompiledRegex&) = delete;

    // Compiles pattern as an extended, case-sensitive expression, replacing
    // any earlier one; false when it does not compile.
    bool Compile(const char* pattern);
    bool IsCompiled() const { return compiled; }
    // Whether the expression matches anywhere in text.
    bool Matches(const char* text) const;
    void Release();

private:
    regex_t expression;
    bool compiled = false;
};

class GrepLogSource : public LogSource {
public:
    GrepLogSource(GlobalsStruct& gs, ConfigStruct& cs, const char* directory, const char* pattern,
                  bool skipSeenData);
    ~GrepLogSource() override;

    void Open_E() override;
    // Reads the current file; at its end moves on to the next matching file,
    // so one read never mixes the bytes of two files.
    unsigned long LowLevelRead_E(char* buffer, unsigned long length) override;
    // Within the current file only: seeks a plain file, reads a gzip file.
    void Skip_E(long count) override;
    void Close_E() override;
    sstring GetDescription_E() override;
    // The latest modification time of the matching files; needs no Open_E.
    time_t GetModificationTime_E() override;
    sstring GetProgressBarTitle_E() override;
    sstring GetCurrentLogFilename() override;
    // The sum of the matching files' sizes; -1 once a gzip file was opened.
    long GetTotalLogDataSize_E() override;

    // Ends in "/" when it names an existing directory.
    sstring directory;
    sstring pattern;
    DIR* listing = nullptr;
    sstring currentName;
    LogFileHandle handle;
    CompiledRegex expression;
    long totalSize = 0;
    sstring currentPath;

private:
    // Compiles the pattern into compiled and opens the listing; false (with
    // the error reported) on failure.
    bool CompileAndList_E(CompiledRegex& compiled, DIR*& list);
    // Opens the next matching file; false at the end of the listing or on error.
    bool OpenNextFile_E();
};

#endif
