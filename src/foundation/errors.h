// The error convention: a failing function sets its message parameters, writes a
// language-module key (or plain text) to the record's error stream and calls
// MarkError; every caller tests the flag and returns. ReportError_E shows the
// pending error once, at the top of the run.
#ifndef QUORVEL_FOUNDATION_ERRORS_H
#define QUORVEL_FOUNDATION_ERRORS_H

#include <initializer_list>
#include <ostream>
#include <streambuf>

#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;

// Room of the error buffer; the stream keeps one byte for the closing NUL.
const unsigned long kErrorBufferSize = 10000;

// The text a page handler leaves when it has sent its page and the run is over.
extern const char* const kNoErrorExit;

// Output stream buffer over a fixed block: keeps at most capacity-1 characters,
// silently drops the rest, and keeps the text NUL-terminated.
class FixedBufferStreambuf : public std::streambuf {
public:
    FixedBufferStreambuf(char* block, unsigned long capacity);
    unsigned long size() const { return used; }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;

private:
    char* block;
    unsigned long capacity;
    unsigned long used;
};

// An ostream writing into a fixed block (the error stream of a record).
class FixedBufferStream : public std::ostream {
public:
    FixedBufferStream(char* block, unsigned long capacity);

private:
    FixedBufferStreambuf sb;
};

void MarkError(GlobalsStruct& gs, ConfigStruct& cs);
// The orderly end of a run whose page was sent: the flag, with the no-error text.
void StopInOrder(GlobalsStruct& gs, ConfigStruct& cs);
void RegisterError_E(GlobalsStruct& gs, ConfigStruct& cs);
void ReportError_E(GlobalsStruct& gs, ConfigStruct& cs);
void ResetErrorStream(GlobalsStruct& gs, ConfigStruct& cs);
// The run's output stream: standard output, or the file Output-<config_name>
// of the information folder's "Output" folder for a web run of a named
// configuration. Null when a CGI run has no such file (it then writes no
// console text at all), or with the error flag set.
std::ostream* GetOutputStream_E(GlobalsStruct& gs, ConfigStruct& cs);
std::ostream* OutputStreamWithVerbose(GlobalsStruct& gs, ConfigStruct& cs, long level);
void FlushOutput(GlobalsStruct& gs);
const char* VersionNumber();
void PrintVersion_E(GlobalsStruct& gs, ConfigStruct& cs);

// Sets PARAM1, PARAM2 ... to the given texts, writes the key and marks the error.
void FailWith(GlobalsStruct& gs, ConfigStruct& cs, const char* key,
              std::initializer_list<sstring> params = {});

// A write that stopped short of its bytes (PARAM2) to path (PARAM1), told by
// errno as the failed write left it: past the process's file-size limit, or
// else most likely for want of room on the disk.
void FailWritingShort(GlobalsStruct& gs, ConfigStruct& cs, const sstring& path, const sstring& bytes);

// "{ERROR_INTERNAL_MISC}" with PARAM1 naming the source file and line.
void ReportInternalError_E(GlobalsStruct& gs, ConfigStruct& cs, const char* file, long line);
#define QV_INTERNAL_ERROR(gs, cs) ReportInternalError_E((gs), (cs), __FILE__, __LINE__)

extern sstring version_number;
extern sstring version_string;

#endif
