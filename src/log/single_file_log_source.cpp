#include "log/single_file_log_source.h"

#include <sys/stat.h>

#include <cctype>
#include <climits>
#include <ctime>

#include "foundation/config_struct.h"
#include "foundation/errors.h"
#include "foundation/file_util.h"
#include "foundation/globals_struct.h"

bool IsGzipPathname(const sstring& path) {
    unsigned long n = path.length();
    if (n < 3) return false;
    return path[n - 3] == '.' && tolower(static_cast<unsigned char>(path[n - 2])) == 'g' &&
           tolower(static_cast<unsigned char>(path[n - 1])) == 'z';
}

// ---- LogFileHandle

namespace {

const unsigned kStreamBufferSize = 1u << 18;
const unsigned kSmallestStreamBuffer = 1u << 12;

// A file smaller than the full buffer gets one of its own size (a page at
// least): a directory of small logs then costs no large allocation per file.
// A file that grows while it is read only takes more reads for the rest.
size_t StreamBufferSize(FILE* file) {
    struct stat st;
    if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) return kStreamBufferSize;
    const off_t size = st.st_size;
    if (size >= static_cast<off_t>(kStreamBufferSize)) return kStreamBufferSize;
    return size < static_cast<off_t>(kSmallestStreamBuffer) ? kSmallestStreamBuffer : static_cast<size_t>(size);
}

}  // namespace

LogFileHandle::~LogFileHandle() { Close(); }

bool LogFileHandle::Open(const sstring& path) {
    Close();
    if (IsGzipPathname(path)) {
        gz = gzopen(path.c_str(), "rb");
        // A larger input buffer than zlib's own; a failure keeps the default.
        if (gz) gzbuffer(gz, kStreamBufferSize);
        return gz != nullptr;
    }
    file = fopen(path.c_str(), "r");
    if (!file) return false;
    const size_t size = StreamBufferSize(file);
    streamBuffer.reset(new char[size]);
    // On failure the stream keeps its default buffer.
    setvbuf(file, streamBuffer.get(), _IOFBF, size);
    return true;
}

unsigned long LogFileHandle::Read(char* buffer, unsigned long length, bool& failed) {
    failed = false;
    if (file) {
        size_t got = fread(buffer, 1, length, file);
        if (got < length && ferror(file)) {
            failed = true;
            return 0;
        }
        return got;
    }
    if (!gz) {
        failed = true;
        return 0;
    }
    // gzread takes an int count; larger requests are made in parts.
    unsigned long total = 0;
    while (total < length) {
        unsigned long want = length - total;
        if (want > static_cast<unsigned long>(INT_MAX)) want = INT_MAX;
        int got = gzread(gz, buffer + total, static_cast<unsigned>(want));
        if (got < 0) {
            failed = true;
            return 0;
        }
        total += static_cast<unsigned long>(got);
        if (static_cast<unsigned long>(got) < want) break;
    }
    if (total < length) {
        // A short read is the end of the data only when zlib saw no fault;
        // truncated compressed data reports itself here, not through gzread.
        int code = Z_OK;
        gzerror(gz, &code);
        if (code != Z_OK) {
            failed = true;
            return 0;
        }
    }
    return total;
}

bool LogFileHandle::AtEnd() const {
    if (file) return feof(file) != 0;
    if (gz) return gzeof(gz) != 0;
    return true;
}

bool LogFileHandle::Seek(long count) {
    if (!file) return false;
    return fseeko(file, static_cast<off_t>(count), SEEK_CUR) == 0;
}

void LogFileHandle::Close() {
    if (file) fclose(file);
    if (gz) gzclose(gz);
    file = nullptr;
    gz = nullptr;
    // Only once the stream that used it is closed.
    streamBuffer.reset();
}

// ---- SingleFileLogSource

SingleFileLogSource::SingleFileLogSource(GlobalsStruct& gs, ConfigStruct& cs, const char* pathname,
                                         bool skipSeenData)
    : LogSource(gs, cs), pathname(pathname ? pathname : "") {
    this->skipSeenData = skipSeenData;
}

SingleFileLogSource::~SingleFileLogSource() {}

void SingleFileLogSource::Open_E() {
    if (handle.IsOpen()) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    if (!FileExists(gs, cs, pathname.c_str())) {
        FailWith(gs, cs, "{ERROR_LOG_FILE_DOES_NOT_EXIST}", {pathname});
        return;
    }
    if (IsDirectory(gs, cs, pathname.c_str())) {
        FailWith(gs, cs, "{ERROR_LOG_FILE_IS_DIRECTORY}", {pathname});
        return;
    }
    // The modification time, as text, for the option table after the read.
    time_t modified = GetModificationTime_E();
    if (modified < 0) modified = 0;
    char text[64];
    if (ctime_r(&modified, text) == nullptr) text[0] = '\0';
    sstring when(text);
    if (when.length() > 0 && static_cast<unsigned char>(when[when.length() - 1]) < 32)
        when = when.substr(0, when.length() - 1);
    cs.log_modification_time = when;
    if (!handle.Open(pathname)) {
        FailWith(gs, cs, "{ERROR_READ_FILE}", {pathname});
        return;
    }
    NoteScannedFile(pathname);
}

unsigned long SingleFileLogSource::LowLevelRead_E(char* buffer, unsigned long length) {
    if (!handle.IsOpen()) {
        QV_INTERNAL_ERROR(gs, cs);
        return 0;
    }
    bool failed = false;
    unsigned long got = handle.Read(buffer, length, failed);
    if (failed) {
        FailWith(gs, cs, "{ERROR_READ_FILE}", {pathname});
        return 0;
    }
    return got;
}

void SingleFileLogSource::Skip_E(long count) {
    if (!handle.IsOpen()) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    if (handle.IsGzip()) {
        LogSource::Skip_E(count);
        return;
    }
    if (!handle.Seek(count)) FailWith(gs, cs, "{ERROR_SEEK_PAST_PREVIOUS_SEEN}");
}

void SingleFileLogSource::Close_E() { handle.Close(); }

sstring SingleFileLogSource::GetDescription_E() { return ExpandWithParams_E("{MSG_READING_LOG_FILE}", &pathname); }

time_t SingleFileLogSource::GetModificationTime_E() {
    struct stat info;
    if (pathname.length() == 0 || stat(pathname.c_str(), &info) != 0) return 0;
    return info.st_mtime;
}

sstring SingleFileLogSource::GetProgressBarTitle_E() {
    return ExpandWithParams_E("{PROGRESS_BAR_READING_LOG_FILE}", &pathname);
}

sstring SingleFileLogSource::GetCurrentLogFilename() { return pathname; }

long SingleFileLogSource::GetTotalLogDataSize_E() {
    if (IsGzipPathname(pathname)) return -1;
    struct stat info;
    if (pathname.length() == 0 || stat(pathname.c_str(), &info) != 0) return -1;
    return static_cast<long>(info.st_size);
}
