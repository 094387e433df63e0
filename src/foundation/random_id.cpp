/*
 * Random bytes are asked of getrandom first, with /dev/urandom read as the fallback, and sixteen
 * of them are spelled out as a hex identifier. When both sources fail the caller gets false, or an
 * empty identifier.
 */
#include "foundation/random_id.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>

namespace {

bool ReadUrandom(unsigned char* out, size_t length) {
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    size_t got = 0;
    while (got < length) {
        ssize_t n = read(fd, out + got, length - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    return got == length;
}

}  // namespace

bool FillRandomBytes(unsigned char* out, size_t length) {
    size_t got = 0;
    while (got < length) {
        ssize_t n = getrandom(out + got, length - got, 0);
        if (n < 0 && errno == EINTR) continue;
        // The fallback fills out from its start again, so bytes already placed do not matter.
        if (n <= 0) return ReadUrandom(out, length);
        got += static_cast<size_t>(n);
    }
    return true;
}

std::string RandomHexId() {
    unsigned char bytes[16];
    if (!FillRandomBytes(bytes, sizeof bytes)) return std::string();
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        // The high half goes first: byte 0x3f adds 3, then f.
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}
