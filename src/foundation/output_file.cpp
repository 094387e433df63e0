/*
 * Opens a newly made file and wraps its descriptor in a stream that closes it when deleted.
 */
#include "foundation/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ext/stdio_filebuf.h>

namespace {

// An ostream that owns its file buffer and, through it, the descriptor.
class FdOutputStream : public std::ostream {
public:
    // The base is built before buf exists, so the buffer is attached here, which also clears the
    // error state.
    explicit FdOutputStream(int fd) : std::ostream(nullptr), buf(fd, std::ios::out) { rdbuf(&buf); }

private:
    __gnu_cxx::stdio_filebuf<char> buf;
};

}  // namespace

std::ostream* CreateFreshOutputFile(const sstring& path, unsigned mode) {
    unlink(path.c_str());
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode & 07777);
    if (fd < 0) return nullptr;
    // The umask may have cut open's mode.
    fchmod(fd, mode & 07777);
    return new FdOutputStream(fd);
}
