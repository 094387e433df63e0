/*
 * Reads the matching files of one directory as a single log stream. Open_E walks the directory
 * once to count the matches and add up their sizes, then closes that listing. The first
 * LowLevelRead_E opens a second listing, kept in the member, and from then on OpenNextFile_E
 * advances it whenever the current handle runs out. Skip_E acts on the file that reading has
 * opened, so it comes after a read, and Close_E drops the listing so that a later read starts from
 * the first match again.
 */
#include "log/grep_log_source.h"

#include <sys/stat.h>

#include <ostream>

#include "foundation/config_struct.h"
#include "foundation/errors.h"
#include "foundation/file_util.h"
#include "foundation/globals_struct.h"
#include "foundation/pi_thread.h"

// ---- CompiledRegex

CompiledRegex::~CompiledRegex() { Release(); }

bool CompiledRegex::Compile(const char* pattern) {
    // Releasing first keeps a second Compile from overwriting, and so leaking, what the earlier
    // regcomp allocated.
    Release();
    compiled = regcomp(&expression, pattern ? pattern : "", REG_EXTENDED | REG_NOSUB) == 0;
    return compiled;
}

bool CompiledRegex::Matches(const char* text) const {
    return compiled && regexec(&expression, text, 0, nullptr, 0) == 0;
}

void CompiledRegex::Release() {
    // The flag guards regfree, which may only be given an expression that regcomp filled in
    // successfully; clearing it makes repeated calls harmless.
    if (compiled) regfree(&expression);
    compiled = false;
}

// ---- GrepLogSource

GrepLogSource::GrepLogSource(GlobalsStruct& gs, ConfigStruct& cs, const char* directory, const char* pattern,
                             bool skipSeenData)
    : LogSource(gs, cs), directory(directory ? directory : ""), pattern(pattern ? pattern : "") {
    this->skipSeenData = skipSeenData;
}

GrepLogSource::~GrepLogSource() {
    if (listing) CloseDirectory(listing);
}

// The pattern is compiled before the directory is opened, so a bad pattern leaves no listing
// behind. On success the caller owns list and has to close it.
bool GrepLogSource::CompileAndList_E(CompiledRegex& compiled, DIR*& list) {
    if (!compiled.Compile(pattern.c_str())) {
        FailWith(gs, cs, "{ERROR_COMPILING_REGEXP}", {pattern});
        return false;
    }
    list = OpenDirectory(directory.c_str());
    if (!list) {
        FailWith(gs, cs, "{ERROR_READ_DIR_CONTENTS}", {directory});
        return false;
    }
    return true;
}

void GrepLogSource::Open_E() {
    if (listing) CloseDirectory(listing);
    listing = nullptr;
    DIR* list = nullptr;
    if (!CompileAndList_E(expression, list)) return;
    long matching = 0;
    totalSize = 0;
    while (const char* name = GetNextDirectoryItem_E(gs, cs, list, directory.c_str(), false)) {
        if (!expression.Matches(name)) continue;
        matching++;
        struct stat info;
        // No separator is inserted, so directory must already end in "/". A match whose stat fails
        // still counts as matching but adds nothing to the total.
        sstring path = directory + name;
        if (stat(path.c_str(), &info) == 0) totalSize += static_cast<long>(info.st_size);
    }
    CloseDirectory(list);
    // An error during the walk is already reported, so it is not followed by a complaint about
    // missing matches.
    if (gs.errorFlag) return;
    if (matching == 0) FailWith(gs, cs, "{ERROR_NO_MATCHING_REGEXP_FILES}", {directory, pattern});
}

bool GrepLogSource::OpenNextFile_E() {
    for (;;) {
        const char* name = GetNextDirectoryItem_E(gs, cs, listing, directory.c_str(), false);
        if (!name || gs.errorFlag) return false;
        if (!expression.Matches(name)) continue;
        currentName = name;
        currentPath = directory + currentName;
        if (IsDirectory(gs, cs, currentPath.c_str())) {
            FailWith(gs, cs, "{ERROR_LOG_FILE_IS_DIRECTORY}", {currentName});
            return false;
        }
        // The title is built from currentPath, which therefore has to be set first.
        sstring title = GetProgressBarTitle_E();
        if (gs.errorFlag) return false;
        if (std::ostream* out = OutputStreamWithVerbose(gs, cs, 1)) *out << title << "\n";
        SetProgressBarTitle(gs, cs, title);
        if (!handle.Open(currentPath)) {
            FailWith(gs, cs, "{ERROR_READ_FILE}", {IsGzipPathname(currentPath) ? currentPath : currentName});
            return false;
        }
        // The sum from Open_E counts bytes on disk, which for a gzip file are compressed ones, so
        // it no longer tells how much data will be read.
        if (handle.IsGzip()) totalSize = -1;
        NoteScannedFile(currentPath);
        // A new file: its first data is checked against the remembered files.
        bytesInFile = 0;
        startOfBlock = true;
        stillChecking = true;
        return true;
    }
}

unsigned long GrepLogSource::LowLevelRead_E(char* buffer, unsigned long length) {
    // A zero-length read would yield 0 bytes below and be mistaken for the end of the file.
    if (length == 0) return 0;
    if (!listing) {
        if (!expression.IsCompiled() && !expression.Compile(pattern.c_str())) {
            FailWith(gs, cs, "{ERROR_COMPILING_REGEXP}", {pattern});
            return 0;
        }
        listing = OpenDirectory(directory.c_str());
        if (!listing) {
            FailWith(gs, cs, "{ERROR_READ_DIR_CONTENTS}", {directory});
            return 0;
        }
        handle.Close();
    }
    for (;;) {
        if (handle.IsOpen() && handle.AtEnd()) handle.Close();
        // A result of 0 means either that no match is left or that opening failed; the error flag
        // tells them apart.
        if (!handle.IsOpen() && !OpenNextFile_E()) return 0;
        bool failed = false;
        unsigned long got = handle.Read(buffer, length, failed);
        if (failed) {
            FailWith(gs, cs, "{ERROR_READ_FILE}", {currentPath});
            return 0;
        }
        if (got > 0) return got;
        // This file is exhausted: go on with the next one.
        handle.Close();
    }
}

void GrepLogSource::Skip_E(long count) {
    if (!handle.IsOpen()) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    if (!handle.IsGzip()) {
        if (!handle.Seek(count)) FailWith(gs, cs, "{ERROR_SEEK_PAST_PREVIOUS_SEEN}");
        return;
    }
    // Read from this file alone, so that a skip never eats the next file's data.
    SkipByReading_E(count, [this](char* piece, unsigned long size) -> unsigned long {
        bool failed = false;
        unsigned long got = handle.Read(piece, size, failed);
        if (failed) FailWith(gs, cs, "{ERROR_READ_FILE}", {currentPath});
        return got;
    });
}

void GrepLogSource::Close_E() {
    handle.Close();
    if (listing) CloseDirectory(listing);
    listing = nullptr;
}

sstring GrepLogSource::GetDescription_E() {
    return ExpandWithParams_E("{MSG_READING_LOG_REGEXP}", &directory, &pattern);
}

time_t GrepLogSource::GetModificationTime_E() {
    // A local expression and listing leave the members alone, so asking for the time does not
    // disturb a read in progress. Matches with times 100, 300 and 200 give 300; no match gives 0.
    CompiledRegex compiled;
    DIR* list = nullptr;
    if (!CompileAndList_E(compiled, list)) return 0;
    time_t latest = 0;
    while (const char* name = GetNextDirectoryItem_E(gs, cs, list, directory.c_str(), false)) {
        if (!compiled.Matches(name)) continue;
        struct stat info;
        sstring path = directory + name;
        if (stat(path.c_str(), &info) == 0 && info.st_mtime > latest) latest = info.st_mtime;
    }
    CloseDirectory(list);
    return latest;
}

sstring GrepLogSource::GetProgressBarTitle_E() {
    return ExpandWithParams_E("{PROGRESS_BAR_READING_LOG_FILE}", &currentPath);
}

sstring GrepLogSource::GetCurrentLogFilename() { return currentPath; }

long GrepLogSource::GetTotalLogDataSize_E() { return totalSize; }
