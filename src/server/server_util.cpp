#include "server/server_util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/config_struct.h"
#include "foundation/date_time.h"
#include "foundation/errors.h"
#include "foundation/file_util.h"
#include "foundation/globals_struct.h"
#include "foundation/page_output.h"
#include "foundation/process_globals.h"
#include "foundation/text_helpers.h"

// Bytes the reader would misread wherever they stand.
static bool EncodedEverywhere(unsigned char c) { return c < 0x20 || c == 0x7f || c == '"' || c == '\\'; }

// Bytes that would end or change a bare field: a blank ends it (the page too,
// as the request is split at blanks), quotes and brackets open a quoted
// token, '%' would be decoded, and '<', '>' and bytes above 127 become '_'.
static bool EncodedWhenBare(unsigned char c) {
    return c == ' ' || c >= 0x80 || strchr("%'[]<>", c) != nullptr;
}

sstring EscapeHitLogField(const char* text, HitLogPlace place, size_t limit) {
    std::string out;
    for (const char* p = text; p && *p; p++) {
        unsigned char c = static_cast<unsigned char>(*p);
        char unit[4] = {static_cast<char>(c), '\0'};
        if (EncodedEverywhere(c) || (place == HitLogPlace::kBare && EncodedWhenBare(c)))
            snprintf(unit, sizeof unit, "%%%02X", c);
        size_t n = strlen(unit);
        // A field that would pass the limit ends before the whole escape.
        if (out.size() + n > limit) break;
        out.append(unit, n);
    }
    return sstring(out.c_str(), static_cast<unsigned long>(out.size()));
}

// The request's texts of the line; an empty one is "unknown".
static const char* KnownOr(const sstring& text) { return text.length() > 0 ? text.c_str() : "unknown"; }

static const char* HitLogHost(const GlobalsStruct& gs) {
    // remoteHost holds "unknown" when the request named no host.
    if (gs.remoteHost.length() > 0 && !(gs.remoteHost == "unknown")) return gs.remoteHost.c_str();
    return KnownOr(gs.clientAddress);
}

sstring HitLogLine(const GlobalsStruct& gs, const ConfigStruct& cs, time_t when) {
    std::string line = EscapeHitLogField(HitLogHost(gs), HitLogPlace::kBare).c_str();
    line += " - - ";
    line += AccessLogDateText(when).c_str();
    line += " \"GET ";
    // An empty page would leave the protocol to be read as the page.
    line += EscapeHitLogField(KnownOr(cs.write_log_entry_for_page), HitLogPlace::kBare).c_str();
    line += " HTTP/1.0\" 200 1 \"";
    line += EscapeHitLogField(KnownOr(gs.referrer), HitLogPlace::kQuoted).c_str();
    line += "\" \"";
    line += EscapeHitLogField(KnownOr(gs.userAgent), HitLogPlace::kQuoted).c_str();
    line += "\"\n";
    return sstring(line.c_str(), static_cast<unsigned long>(line.size()));
}

enum class HitLogOpen { kOpened, kRefused, kFailed };

// Opens the log for appending: its folder resolved and checked first, then
// the last part opened in that folder without following a link and without
// waiting on a FIFO, and only a regular file kept. created tells whether
// this open made the file.
static HitLogOpen OpenHitLog(const std::string& path, int& fd, bool& created) {
    fd = -1;
    created = false;
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return HitLogOpen::kRefused;

    std::string realFolder = RealPath(folder);
    if (realFolder.empty()) return HitLogOpen::kFailed;
    std::string info = GetQuorvelInfoDirectory().c_str();
    if (!info.empty()) {
        std::string realInfo = RealPath(info);
        if (realInfo.empty()) {
            while (info.size() > 1 && info.back() == '/') info.pop_back();
            realInfo = info;
        }
        if (RealPathInside(realFolder, realInfo)) return HitLogOpen::kRefused;
    }

    int folderFd = open(realFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) return HitLogOpen::kFailed;
    const int flags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    // Made owner-only; the caller gives it its permissions.
    fd = openat(folderFd, name.c_str(), flags | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) {
        created = true;
    } else if (errno == EEXIST) {
        fd = openat(folderFd, name.c_str(), flags);
    }
    int openError = errno;
    close(folderFd);
    if (fd < 0) {
        switch (openError) {
            case ELOOP:   // a link
            case EISDIR:  // a folder
            case ENXIO:   // a FIFO nobody reads, a socket
            case ENODEV:
            case ETXTBSY:
            case EAGAIN:
                return HitLogOpen::kRefused;
            default:
                return HitLogOpen::kFailed;
        }
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        fd = -1;
        return HitLogOpen::kRefused;
    }
    return HitLogOpen::kOpened;
}

void WriteLogEntry_E(GlobalsStruct& gs, ConfigStruct& cs) {
    const sstring& path = cs.log_to_write_pathname;
    sstring line = HitLogLine(gs, cs, time(nullptr));
    int fd = -1;
    bool created = false;
    HitLogOpen opened = OpenHitLog(path.c_str(), fd, created);
    if (opened == HitLogOpen::kRefused) {
        FailWith(gs, cs, "{ERROR_SSI_LOG_REFUSED}", {path});
        return;
    }
    if (opened == HitLogOpen::kFailed) {
        FailWith(gs, cs, "{ERROR_WRITE_FILE}", {path});
        return;
    }
    if (created && fchmod(fd, static_cast<mode_t>(cs.default_permissions & 07777)) != 0) {
        close(fd);
        FailWith(gs, cs, "{ERROR_WRITE_FILE}", {path});
        return;
    }
    // One write of the whole line: appends of runs at the same time never interleave.
    ssize_t written = write(fd, line.c_str(), line.length());
    bool closed = close(fd) == 0;
    if (written < 0 || !closed) {
        FailWith(gs, cs, "{ERROR_WRITE_FILE}", {path});
        return;
    }
    if (static_cast<size_t>(written) != line.length()) {
        FailWith(gs, cs, "{ERROR_WRITE_SHORT}", {path, LongText(static_cast<long>(line.length()))});
        return;
    }
    // On the built-in server the answer is a whole HTTP response.
    WriteStatusLine_E(gs, cs);
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "Content-type: text/html\n\n", "Logged");
}
