#include "log/log_source.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "config/config_types.h"
#include "foundation/config_struct.h"
#include "foundation/errors.h"
#include "foundation/file_util.h"
#include "foundation/globals_struct.h"
#include "foundation/language_module.h"
#include "foundation/markup.h"
#include "foundation/progress_bar.h"
#include "log/command_log_source.h"
#include "log/grep_log_source.h"
#include "log/log_setup.h"
#include "log/scan_log_info.h"
#include "log/single_file_log_source.h"

static_assert(sizeof(long) == 8, "log sizes and positions need a 64-bit long");

namespace {

// Pieces in which data is read and thrown away while skipping.
const unsigned long kSkipPieceSize = 10000;

}  // namespace

bool GetLogSourceKind(const sstring& typeName, LogSourceKind& kind) {
    static const struct {
        const char* name;
        LogSourceKind kind;
    } kinds[] = {{"File", LogSourceKind::kFile},
                 {"Stdin", LogSourceKind::kStdin},
                 {"RegularExpression", LogSourceKind::kRegularExpression},
                 {"Command", LogSourceKind::kCommand},
                 {"NoLog", LogSourceKind::kNoLog}};
    for (const auto& k : kinds) {
        if (NoCaseEqual(typeName, sstring(k.name))) {
            kind = k.kind;
            return true;
        }
    }
    return false;
}

// ---- LogSource

LogSource::LogSource(GlobalsStruct& gs, ConfigStruct& cs) : gs(gs), cs(cs) {}

LogSource::~LogSource() {}

unsigned long LogSource::Read_E(char* buffer, unsigned long length) {
    if (length == 0) return 0;
    for (;;) {
        unsigned long before = bytesInFile;
        unsigned long n = LowLevelRead_E(buffer, length);
        if (gs.errorFlag) return 0;
        // The list holds what earlier runs remembered before any record changes.
        EnsureSeenDataList_E(gs, cs);
        if (gs.errorFlag) return 0;
        if (n > 0 && startOfBlock && currentChecksum.length() > 0) {
            // Data of a new file: the previous file is finished.
            UpdateChecksum_E(gs, cs, currentChecksum, checksumLength, before);
            currentChecksum = "";
            checksumLength = 0;
        }
        bytesInFile += n;
        if (n < length && currentChecksum.length() > 0) {
            // The data has run out for now: remember how far the file was read.
            UpdateChecksum_E(gs, cs, currentChecksum, checksumLength, bytesInFile);
            bool found = false;
            for (ChecksumInfo* info : *cs.seen_data_checksums) {
                if (info->length == checksumLength && info->checksum == currentChecksum) {
                    info->position = bytesInFile;
                    found = true;
                    break;
                }
            }
            if (!found) {
                // The record keeps this file's digest under another length:
                // no read writes that, so the record was changed or damaged.
                FailWith(gs, cs, "{ERROR_SEEN_DATA_DAMAGED}");
                return 0;
            }
        }
        if (n > 0 && stillChecking) {
            bool readAgain = CheckSeenData_E(buffer, n);
            if (gs.errorFlag) return 0;
            if (readAgain) continue;
        }
        startOfBlock = false;
        return n;
    }
}

bool LogSource::CheckSeenData_E(char* buffer, unsigned long& n) {
    // A file is compared once, at its start: once recognised, its later data
    // is never taken for the start of a file.
    stillChecking = false;
    sstring digest500;
    bool have500 = false;
    if (skipSeenData) {
        for (ChecksumInfo* info : *cs.seen_data_checksums) {
            if (info->length == 0 || info->length > n) continue;
            sstring digest;
            if (info->length == kSeenDataDigestLength) {
                if (!have500) {
                    digest500 = GetMD5Digest(buffer, kSeenDataDigestLength);
                    have500 = true;
                }
                digest = digest500;
            } else {
                digest = GetMD5Digest(buffer, info->length);
            }
            if (digest != info->checksum) continue;
            // Read before up to the remembered position.
            if (startOfBlock || currentChecksum.length() == 0) {
                currentChecksum = digest;
                checksumLength = info->length;
            }
            startOfBlock = false;
            unsigned long position = info->position;
            if (position < n) {
                // The new data is already in the buffer: deliver it from there,
                // for every kind of source alike.
                memmove(buffer, buffer + position, n - position);
                n -= position;
                gs.logBytesRead += static_cast<long>(position);
                return false;
            }
            unsigned long rest = position - n;
            long distance = rest > static_cast<unsigned long>(LONG_MAX) ? LONG_MAX : static_cast<long>(rest);
            Skip_E(distance);
            if (gs.errorFlag) return false;
            bytesInFile += static_cast<unsigned long>(distance);
            gs.logBytesRead += distance;
            return true;
        }
    }
    if (startOfBlock) {
        unsigned long covered = n < kSeenDataDigestLength ? n : kSeenDataDigestLength;
        currentChecksum = (covered == kSeenDataDigestLength && have500) ? digest500 : GetMD5Digest(buffer, covered);
        checksumLength = covered;
    }
    return false;
}

void LogSource::Skip_E(long count) {
    SkipByReading_E(count, [this](char* piece, unsigned long size) { return LowLevelRead_E(piece, size); });
}

void LogSource::SkipByReading_E(long count, const std::function<unsigned long(char*, unsigned long)>& read) {
    if (count <= 0) return;
    sstring title(ProcessDocPage_E(gs, cs, "Skipping previously seen data"));
    if (gs.errorFlag) return;
    StartProgressBar(gs, cs, title, static_cast<double>(count));
    std::vector<char> piece(kSkipPieceSize);
    unsigned long total = static_cast<unsigned long>(count);
    unsigned long passed = 0;
    while (passed < total) {
        unsigned long want = total - passed < kSkipPieceSize ? total - passed : kSkipPieceSize;
        unsigned long got = read(piece.data(), want);
        if (gs.errorFlag) return;
        passed += got;
        DoAdvanceProgressBar_E(gs, cs, static_cast<double>(passed));
        if (gs.errorFlag) return;
        // The data ran out before the remembered position.
        if (got < want) return;
    }
    FinishProgressBar_E(gs, cs);
}

bool LogSource::LastReadWasStartBlock() { return startOfBlock; }

sstring LogSource::ExpandWithParams_E(const char* key, const sstring* param1, const sstring* param2) {
    if (param1) SetLanguageModuleLocalVariable_E(gs, cs, "PARAM1", *param1);
    if (param2) SetLanguageModuleLocalVariable_E(gs, cs, "PARAM2", *param2);
    if (gs.errorFlag) return sstring();
    // The texts are single lines: the line end a message closes with is the
    // console's, not part of the text.
    const char* text = ProcessDocPage_E(gs, cs, key);
    size_t length = strlen(text);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r')) length--;
    return sstring(text, length);
}

void LogSource::NoteScannedFile(const sstring& path) {
    ScanLogInfo* scan = gs.scanLogInfo;
    if (!scan) return;
    if (scan->logFiles.length() > 0) scan->logFiles += ", ";
    scan->logFiles += path;
}

// ---- StdinLogSource

StdinLogSource::StdinLogSource(GlobalsStruct& gs, ConfigStruct& cs, bool skipSeenData) : LogSource(gs, cs) {
    this->skipSeenData = skipSeenData;
}

void StdinLogSource::Open_E() {}

unsigned long StdinLogSource::LowLevelRead_E(char* buffer, unsigned long length) {
    size_t got = fread(buffer, 1, length, stdin);
    if (got < length && ferror(stdin)) {
        clearerr(stdin);
        FailWith(gs, cs, "{ERROR_READ_FILE}", {sstring("stdin")});
        return 0;
    }
    return got;
}

void StdinLogSource::Close_E() {}

sstring StdinLogSource::GetDescription_E() { return ExpandWithParams_E("{MSG_READING_LOG_STDIN}"); }

time_t StdinLogSource::GetModificationTime_E() { return 0; }

sstring StdinLogSource::GetProgressBarTitle_E() { return ExpandWithParams_E("{PROGRESS_BAR_READING_STDIN}"); }

sstring StdinLogSource::GetCurrentLogFilename() { return sstring("stdin"); }

long StdinLogSource::GetTotalLogDataSize_E() { return -1; }

// ---- Choosing the source

LogSource* GetLogSource_E(GlobalsStruct& gs, ConfigStruct& cs, bool skipSeenData) {
    PostConfigSetupLog_E(gs, cs);
    if (gs.errorFlag) return nullptr;
    // The kind comes from the option itself, never from the shape of a
    // pathname: a file name may hold backquotes or braces.
    LogSourceKind kind;
    if (!GetLogSourceKind(cs.log_source_type, kind)) {
        FailWith(gs, cs, "{ERROR_LOG_SOURCE_TYPE}", {cs.log_source_type});
        return nullptr;
    }
    switch (kind) {
        case LogSourceKind::kFile:
            return new SingleFileLogSource(gs, cs, cs.log_pathname.c_str(), skipSeenData);
        case LogSourceKind::kNoLog:
            // No log: there is no file to read, which opening reports.
            return new SingleFileLogSource(gs, cs, "", skipSeenData);
        case LogSourceKind::kStdin:
            return new StdinLogSource(gs, cs, skipSeenData);
        case LogSourceKind::kRegularExpression: {
            sstring directory = StandardizePathname(gs, cs, cs.log_regular_expression_directory);
            return new GrepLogSource(gs, cs, directory.c_str(), cs.log_filename_regular_expression.c_str(),
                                     skipSeenData);
        }
        case LogSourceKind::kCommand:
            return new CommandLogSource(gs, cs, cs.log_command.c_str(), skipSeenData);
    }
    QV_INTERNAL_ERROR(gs, cs);
    return nullptr;
}
