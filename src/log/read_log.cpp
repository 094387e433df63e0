#include "log/read_log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "config/config_types.h"
#include "config/read_config_file.h"
#include "foundation/allocator.h"
#include "foundation/config_struct.h"
#include "foundation/database_info.h"
#include "foundation/date_time.h"
#include "foundation/errors.h"
#include "foundation/globals_struct.h"
#include "foundation/language_module.h"
#include "foundation/markup.h"
#include "foundation/process_globals.h"
#include "foundation/progress_bar.h"
#include "foundation/temp_string.h"
#include "foundation/text_helpers.h"
#include "log/derived_fields.h"
#include "log/format_headers.h"
#include "log/ip_number_cache.h"
#include "log/line_shape.h"
#include "log/log_setup.h"
#include "log/log_source.h"
#include "log/parse_log_entry.h"
#include "log/scan_log_info.h"
#include "log/seen_data.h"

namespace {

// Makes the source the record's current one for the life of the read, for
// the derived field that names the current log file.
class CurrentSourceRegistration {
public:
    CurrentSourceRegistration(GlobalsStruct& gs, LogSource* source) : gs(gs) { SetCurrentLogSource(gs, source); }
    ~CurrentSourceRegistration() { SetCurrentLogSource(gs, nullptr); }
    CurrentSourceRegistration(const CurrentSourceRegistration&) = delete;
    CurrentSourceRegistration& operator=(const CurrentSourceRegistration&) = delete;

private:
    GlobalsStruct& gs;
};

// One line in this many is kept when skip_log_entries is set.
long SkipPeriod(const ConfigStruct& cs) {
    long skip = cs.skip_log_entries;
    if (skip < 0) return 1;
    return skip < LONG_MAX ? skip + 1 : LONG_MAX;
}

// Expands a message key; parameters are set by the caller.
void Message_E(GlobalsStruct& gs, ConfigStruct& cs, long level, const char* key) {
    if (std::ostream* out = OutputStreamWithVerbose(gs, cs, level)) *out << ProcessDocPage_E(gs, cs, key);
}

// A message with two numbers, followed by the line itself (log text, shown
// as it is).
void SkipMessage_E(GlobalsStruct& gs, ConfigStruct& cs, const char* key, long param1, long param2, const char* line) {
    std::ostream* out = OutputStreamWithVerbose(gs, cs, 3);
    if (!out) return;
    SetLanguageModuleLocalVariable_E(gs, cs, "PARAM1", LongText(param1));
    SetLanguageModuleLocalVariable_E(gs, cs, "PARAM2", LongText(param2));
    if (gs.errorFlag) return;
    *out << ProcessDocPage_E(gs, cs, key);
    *out << line << "\n";
}

// The first CR, LF or NUL in [from, end), or end.
char* FindLineEnd(char* from, char* end) {
    char* p = from;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i nul = _mm_setzero_si128();
    while (end - p >= 16) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf)),
                                    _mm_cmpeq_epi8(block, nul));
        int mask = _mm_movemask_epi8(hits);
        if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    for (; p < end; p++) {
        char c = *p;
        if (c == '\n' || c == '\r' || c == '\0') return p;
    }
    return end;
}

// The accepted-entries log: written under a temporary name in its folder and
// renamed over the target only when the read ends without an error, so that
// a failed run leaves the earlier file intact.
class AcceptedEntriesFile {
public:
    AcceptedEntriesFile(GlobalsStruct& gs, ConfigStruct& cs) : gs(gs), cs(cs) {}
    ~AcceptedEntriesFile() { Finish_E(false); }
    AcceptedEntriesFile(const AcceptedEntriesFile&) = delete;
    AcceptedEntriesFile& operator=(const AcceptedEntriesFile&) = delete;

    void Open_E(const sstring& path) {
        target = path;
        temporary = path + ".XXXXXX";
        std::unique_ptr<char[]> name(new char[temporary.length() + 1]);
        memcpy(name.get(), temporary.c_str(), temporary.length() + 1);
        int fd = mkstemp(name.get());
        if (fd < 0) {
            temporary = sstring();
            FailWith(gs, cs, "{ERROR_WRITE_FILE}", {target});
            return;
        }
        temporary = sstring(name.get());
        mode_t mode = static_cast<mode_t>(cs.default_permissions & 0777);
        FILE* file = fchmod(fd, mode) == 0 ? fdopen(fd, "w") : nullptr;
        if (!file) {
            close(fd);
            unlink(temporary.c_str());
            temporary = sstring();
            FailWith(gs, cs, "{ERROR_WRITE_FILE}", {target});
            return;
        }
        gs.acceptedEntriesLog = file;
    }

    // The line and a line end.
    void Write_E(const char* line, unsigned long length) {
        FILE* file = gs.acceptedEntriesLog;
        if (!file) return;
        if (fwrite(line, 1, length, file) != length || putc('\n', file) == EOF)
            FailWith(gs, cs, "{ERROR_WRITE_FILE}", {target});
    }

    // Closes the file; with keep (and no error), it replaces the target,
    // otherwise it is removed.
    void Finish_E(bool keep) {
        FILE* file = gs.acceptedEntriesLog;
        if (!file || temporary.length() == 0) return;
        gs.acceptedEntriesLog = nullptr;
        bool closed = fclose(file) == 0;
        if (keep && !closed) {
            FailWith(gs, cs, "{ERROR_WRITE_FILE}", {target});
            keep = false;
        }
        if (keep && rename(temporary.c_str(), target.c_str()) != 0) {
            FailWith(gs, cs, "{ERROR_WRITE_FILE}", {target});
            keep = false;
        }
        if (!keep) unlink(temporary.c_str());
        temporary = sstring();
    }

    bool IsOpen() const { return gs.acceptedEntriesLog != nullptr; }

private:
    GlobalsStruct& gs;
    ConfigStruct& cs;
    sstring target;
    sstring temporary;
};

// A block taken from the program's allocator, released at the end of the read.
class Block {
public:
    Block(GlobalsStruct& gs, ConfigStruct& cs, unsigned long size, const char* purpose)
        : data(static_cast<char*>(QV_MALLOC(gs, cs, size, purpose))) {}
    ~Block() { quorvel_free(data); }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    char* data;
};

// The state of one read.
struct Reader {
    Reader(GlobalsStruct& gs, ConfigStruct& cs, LogEntrySink* sink, bool detectFormat)
        : gs(gs), cs(cs), sink(sink), detectFormat(detectFormat), entries(gs, cs) {}

    GlobalsStruct& gs;
    ConfigStruct& cs;
    LogEntrySink* const sink;
    const bool detectFormat;
    AcceptedEntriesFile entries;
    // Counted lines; the first line carries the number 2.
    long lineCounter = 1;
    long acceptedCounter = 0;
    // Accepted entries met by skip_log_entries when it applies after filtering.
    long filteredCounter = 0;
    // Lines too long for the block, skipped; the first is told of as it is
    // met, the rest at the end.
    long overLongLines = 0;
    // Detection found its answer (or gave up).
    bool detectionDone = false;
    // The token buffer of the entries, sized from the block.
    char* tokenBuffer = nullptr;
    unsigned long tokenCapacity = 0;

    void Prepare_E(bool applyFormat);
    void ReadLines_E(LogSource& source);
    void Finish_E(bool skipSeenData);
    void ExamineLine_E(char* line, unsigned long length);
    void ProcessEntry_E(char* line, unsigned long length);
    unsigned long Refill_E(LogSource& source, char* at, unsigned long room);
    void SkipOverLongLine_E(unsigned long length, unsigned long blockSize);
    void Warn_E(const char* key);
};

// A console message of the read itself, on a line of its own after a
// progress line that is being drawn; parameters are set by the caller.
void Reader::Warn_E(const char* key) {
    std::ostream* out = OutputStreamWithVerbose(gs, cs, 0);
    if (!out) return;
    if (gs.progress.consoleLineLength > 0) *out << "\n";
    gs.progress.consoleLineLength = 0;
    *out << ProcessDocPage_E(gs, cs, key);
    out->flush();
}

// A line longer than the block cannot be an entry, and one visitor's request
// must not stop the statistics of a site: it counts as a line read and
// rejected, and the reading goes on after it.
void Reader::SkipOverLongLine_E(unsigned long length, unsigned long blockSize) {
    if (detectFormat) {
        // A line whose shape cannot be read, as far as detection goes.
        if (lineCounter > 5) detectionDone = true;
        return;
    }
    gs.progress.entriesProcessed++;
    if (++overLongLines > 1) return;
    // The first line carries the number 2.
    SetLanguageModuleLocalVariable_E(gs, cs, "PARAM1", LongText(lineCounter - 1));
    SetLanguageModuleLocalVariable_E(gs, cs, "PARAM2", LongText(static_cast<long>(length)));
    SetLanguageModuleLocalVariable_E(gs, cs, "PARAM3", LongText(static_cast<long>(blockSize)));
    if (gs.errorFlag) return;
    Warn_E("{MSG_SKIPPED_OVERLONG_LINE}");
}

// Reads more of the source into [at, at + room) and accounts for it: the
// database's last use, the bytes read, the progress bar. 0 at the end of
// the data or on an error.
unsigned long Reader::Refill_E(LogSource& source, char* at, unsigned long room) {
    unsigned long got = source.Read_E(at, room);
    if (gs.errorFlag || got == 0) return 0;
    if (gs.dbInfo) gs.dbInfo->lastUseTime = time(nullptr);
    gs.logBytesRead += static_cast<long>(got);
    DoAdvanceProgressBar_E(gs, cs, static_cast<double>(gs.logBytesRead / 1000));
    return gs.errorFlag ? 0 : got;
}

void Reader::ExamineLine_E(char* line, unsigned long length) {
    // The progress display counts the lines read.
    if (length > 0 && !detectFormat) gs.progress.entriesProcessed++;
    if (line[0] == '!' && line[1] == '!') {
        if (StartsWith(line, "!!LOG_FORMAT")) {
            HandleFormatLine_E(gs, cs, line, kLogFormatTypeWebSTAR);
            if (detectFormat) detectionDone = true;
            return;
        }
        if (std::ostream* out = OutputStreamWithVerbose(gs, cs, 4)) {
            *out << ProcessDocPage_E(gs, cs, "{MSG_SKIPPING_WEBSTAR_HEADER_LINE}");
            *out << line;
        }
        return;
    }
    if (StartsWith(line, "format=")) {
        HandleFormatLine_E(gs, cs, line, kLogFormatTypeNetscape);
        if (detectFormat) detectionDone = true;
        return;
    }
    if (StartsWith(line, "#Fields:")) {
        HandleFormatLine_E(gs, cs, line, kLogFormatTypeIISExtended);
        if (detectFormat) detectionDone = true;
        return;
    }
    if (line[0] == '#') {
        Message_E(gs, cs, 3, "{MSG_SKIPPING_COMMENT_LINE}");
        return;
    }
    if (length == 0) {
        lineCounter--;
        Message_E(gs, cs, 3, "{MSG_SKIPPING_EMPTY_LINE}");
        return;
    }
    if (detectFormat) {
        sstring answer = DetectLogLineFormat(gs, cs, line);
        if (answer.length() > 0 && !(answer == "other")) {
            cs.log_file_format = answer;
            detectionDone = true;
        }
        if (lineCounter > 5) detectionDone = true;
        return;
    }
    // The skipping rules.
    if (!cs.filter_before_skipping && cs.skip_log_entries != 0 && lineCounter % SkipPeriod(cs) != 0) {
        SkipMessage_E(gs, cs, "{MSG_SKIPPING_SLE_LINE}", lineCounter, cs.skip_log_entries, line);
        return;
    }
    if (lineCounter <= cs.skip_first_log_entries) {
        SkipMessage_E(gs, cs, "{MSG_SKIPPING_SFLE_LINE}", lineCounter, cs.skip_first_log_entries, line);
        return;
    }
    ProcessEntry_E(line, length);
}

void Reader::ProcessEntry_E(char* line, unsigned long length) {
    if (std::ostream* out = OutputStreamWithVerbose(gs, cs, 2)) {
        *out << ProcessDocPage_E(gs, cs, "{MSG_PROCESSING_LINE}");
        *out << line << "\n";
    }
    // Every value of the previous entry dies here.
    ResetTempString(gs);
    LogEntry entry(gs, cs, line);
    if (gs.errorFlag) return;
    entry.UseTokenBuffer(tokenBuffer, tokenCapacity);
    entry.SetLineLength(length);
    entry.ProcessBeforeFiltering_E();
    if (gs.errorFlag) return;
    bool rejected = entry.Filter_E();
    if (gs.errorFlag || rejected) return;

    if (cs.filter_before_skipping && cs.skip_log_entries != 0) {
        // Applied to the accepted entries: the first, then every
        // (skip_log_entries + 1)th; a skipped entry does not count as accepted.
        filteredCounter++;
        if ((filteredCounter - 1) % SkipPeriod(cs) != 0) {
            SkipMessage_E(gs, cs, "{MSG_SKIPPING_SLE_FILTERED_LINE}", filteredCounter, cs.skip_log_entries, line);
            return;
        }
    }

    acceptedCounter++;
    entry.ProcessAfterFiltering_E();
    if (gs.errorFlag) return;
    gs.acceptedEntries = acceptedCounter;
    if (sink) {
        sink->Accept_E(entry);
        if (gs.errorFlag) return;
    }
    if (entries.IsOpen()) entries.Write_E(line, length);
}

// Everything the read needs before its source opens: the scan's tables, the
// accepted-entries file, the IP-number cache and (with applyFormat) the log format.
void Reader::Prepare_E(bool applyFormat) {
    DatabaseInfo* db = gs.dbInfo;
    ScanLogInfo* scan = gs.scanLogInfo;
    if (scan) {
        long fields = db ? db->numDatabaseFields : 0;
        scan->fieldDepths.assign(static_cast<size_t>(fields > 0 ? fields : 0), 0);
        scan->deepestItems.assign(static_cast<size_t>(fields > 0 ? fields : 0), sstring());
    }

    if (!cs.count_hits && !cs.count_bandwidth) {
        FailWith(gs, cs, "{ERROR_NOT_COUNTING_ANYTHING}");
        return;
    }

    if (gs.acceptedEntriesLog) {
        // Left open by someone else: it is not ours to rename.
        fclose(gs.acceptedEntriesLog);
        gs.acceptedEntriesLog = nullptr;
    }
    if (cs.write_accepted_entries_to_log.length() > 0) {
        entries.Open_E(cs.write_accepted_entries_to_log);
        if (gs.errorFlag) return;
    }

    if (cs.look_up_ip_numbers && cs.ip_numbers_cache_file.length() > 0) {
        ReadIPCacheFile_E(gs, cs);
        if (gs.errorFlag) return;
    }

    if (applyFormat) {
        ApplyLogFileFormat_E(gs, cs);
        if (gs.errorFlag) return;
    }
    // The fields may sit elsewhere than in an earlier read of this run: the
    // token positions that split at blanks inside quotes are worked out anew.
    quorvel_free(gs.subindexTable);
    gs.subindexTable = nullptr;
    gs.subindexTableSize = 0;

    gs.progress.startTime = time(nullptr);
    gs.progress.entriesProcessed = 0;
    gs.acceptedEntries = 0;
}

// Reads the source block by block and hands each line to ExamineLine_E; a
// line that runs past the end of a block is moved to its start and read on,
// and one that fills a whole block is skipped.
void Reader::ReadLines_E(LogSource& source) {
    gs.logSourceDescription = source.GetDescription_E();
    if (gs.errorFlag) return;
    gs.logBytesRead = 0;

    if (!detectFormat) {
        // The description is program text with the source's name already in it.
        if (std::ostream* out = OutputStreamWithVerbose(gs, cs, 1)) {
            *out << gs.logSourceDescription.c_str() << "\n";
            out->flush();
        }
    }

    const unsigned long blockSize = cs.log_block_size > 0 ? static_cast<unsigned long>(cs.log_block_size) : 1;
    Block buffer(gs, cs, blockSize + 1, "reading log");
    if (gs.errorFlag) return;
    // A token is at most a line, which is shorter than the block; the extra
    // bytes hold the "{empty}" mark of an empty quoted value.
    Block tokens(gs, cs, blockSize + 8, "reading log");
    if (gs.errorFlag) return;
    tokenBuffer = tokens.data;
    tokenCapacity = blockSize + 8;
    char* buf = buffer.data;

    source.Open_E();
    if (gs.errorFlag) return;
    unsigned long dataLength = source.Read_E(buf, blockSize);
    if (gs.errorFlag) return;

    sstring title = source.GetProgressBarTitle_E();
    if (gs.errorFlag) return;
    long total = source.GetTotalLogDataSize_E();
    if (gs.errorFlag) return;
    StartProgressBar(gs, cs, title, total > 0 ? static_cast<double>(total / 1000) : 0.0);
    gs.logBytesRead += static_cast<long>(dataLength);
    if (!detectFormat) {
        DoAdvanceProgressBar_E(gs, cs, static_cast<double>(gs.logBytesRead / 1000));
        if (gs.errorFlag) return;
    }

    unsigned long lineStart = 0;
    unsigned long scanAt = 0;
    bool endOfData = false;
    while (!endOfData) {
        lineCounter++;
        for (;;) {
            char* end = FindLineEnd(buf + scanAt, buf + dataLength);
            if (end < buf + dataLength) {
                unsigned long k = static_cast<unsigned long>(end - buf);
                buf[k] = '\0';
                char* line = buf + lineStart;
                unsigned long length = k - lineStart;
                scanAt = lineStart = k + 1;
                ExamineLine_E(line, length);
                break;
            }
            if (lineStart == 0 && dataLength == blockSize) {
                // The line fills the block: the rest of it is read and
                // dropped up to its line end, where the next line starts.
                unsigned long length = dataLength;
                dataLength = 0;
                for (;;) {
                    unsigned long got = Refill_E(source, buf, blockSize);
                    if (gs.errorFlag) return;
                    if (got == 0) {
                        endOfData = true;
                        break;
                    }
                    char* lineEnd = FindLineEnd(buf, buf + got);
                    length += static_cast<unsigned long>(lineEnd - buf);
                    if (lineEnd < buf + got) {
                        dataLength = got;
                        scanAt = lineStart = static_cast<unsigned long>(lineEnd - buf) + 1;
                        break;
                    }
                }
                SkipOverLongLine_E(length, blockSize);
                break;
            }
            unsigned long partial = dataLength - lineStart;
            if (partial > 0 && lineStart > 0) memmove(buf, buf + lineStart, partial);
            unsigned long got = Refill_E(source, buf + partial, blockSize - partial);
            if (gs.errorFlag) return;
            if (got > 0) {
                dataLength = partial + got;
                lineStart = 0;
                scanAt = partial;
                continue;
            }
            // The end of the data: an unfinished last line is a line too;
            // an attempt that finds nothing more is none.
            endOfData = true;
            dataLength = partial;
            lineStart = 0;
            if (partial > 0) {
                buf[partial] = '\0';
                ExamineLine_E(buf, partial);
            } else {
                lineCounter--;
            }
            break;
        }
        if (gs.errorFlag) return;
        if (detectionDone) break;
    }
    source.Close_E();
    if (overLongLines > 1) {
        SetLanguageModuleLocalVariable_E(gs, cs, "PARAM1", LongText(overLongLines - 1));
        SetLanguageModuleLocalVariable_E(gs, cs, "PARAM2", LongText(static_cast<long>(blockSize)));
        if (gs.errorFlag) return;
        Warn_E("{MSG_SKIPPED_MORE_OVERLONG_LINES}");
    }
}

// What the end of the data leaves: the modification time of the log, the
// IP-number cache, the seen data (or the scan's counts), the accepted entries.
void Reader::Finish_E(bool skipSeenData) {
    if (detectFormat) {
        entries.Finish_E(true);
        return;
    }
    FinishProgressBar_E(gs, cs);
    if (gs.errorFlag) return;
    ScanLogInfo* scan = gs.scanLogInfo;
    // Nothing but lines too long for the block: most likely a log whose
    // line ends were lost on the way, which the advice of this error fits.
    if (acceptedCounter == 0 && overLongLines > 0) {
        FailWith(gs, cs, "{ERROR_LOG_ENTRY_BUFFER_OVERFLOW}", {LongText(cs.log_block_size)});
        return;
    }
    if (!skipSeenData && acceptedCounter == 0 && !scan) {
        FailWith(gs, cs, "{ERROR_ALL_ENTRIES_REJECTED}");
        return;
    }
    // The option table keeps the modification time the file source recorded.
    sstring lmt = OptionSetting("log_modification_time", cs.log_modification_time);
    ReadConfigString_E(gs, cs, lmt, "[internal config setting lmt]", false, false, false, false);
    if (gs.errorFlag) return;
    if (cs.look_up_ip_numbers && cs.ip_numbers_cache_file.length() > 0) {
        WriteIPCacheFile_E(gs, cs);
        if (gs.errorFlag) return;
    }
    if (!scan) {
        RebuildSeenInfo_E(gs, cs);
        if (gs.errorFlag) return;
    } else {
        // The first line carries the number 2.
        scan->entries = lineCounter - 1;
        scan->acceptedEntries = acceptedCounter;
    }
    entries.Finish_E(true);
}

}  // namespace

void ReadLog_E(GlobalsStruct& gs, ConfigStruct& cs, LogEntrySink* sink, bool detectFormat, bool skipSeenData) {
    if (gs.errorFlag) return;
    Reader reader(gs, cs, sink, detectFormat);
    reader.Prepare_E(true);
    if (gs.errorFlag) return;
    std::unique_ptr<LogSource> source(GetLogSource_E(gs, cs, skipSeenData));
    if (gs.errorFlag || !source) {
        if (!gs.errorFlag) QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    CurrentSourceRegistration registration(gs, source.get());
    reader.ReadLines_E(*source);
    if (gs.errorFlag) return;
    reader.Finish_E(skipSeenData);
}

void ReadLogSource_E(GlobalsStruct& gs, ConfigStruct& cs, LogSource& source, LogEntrySink* sink) {
    if (gs.errorFlag) return;
    Reader reader(gs, cs, sink, false);
    reader.Prepare_E(false);
    if (gs.errorFlag) return;
    CurrentSourceRegistration registration(gs, &source);
    reader.ReadLines_E(source);
    if (gs.errorFlag) return;
    reader.Finish_E(false);
}
