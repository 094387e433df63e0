/*
 * Gives each system-dependent call one function that exists in every build, with the preprocessor
 * choosing its body. File calls and heap hints are switched separately, so a Linux build with
 * another C library can have the first without the second. The file functions report failure as
 * false, while the hints return nothing.
 */
#include "foundation/platform.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#ifdef QUORVEL_LINUX_FILE_CALLS
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#endif

#if defined(__GLIBC__) && !defined(QUORVEL_PORTABLE)
// __GLIBC__ is defined by the C library's own headers, so this test has to come after the
// includes.
#define QUORVEL_HEAP_HINTS 1
#include <malloc.h>
#endif

namespace {

// A second name, then the first one gone: link() refuses an existing to.
bool LinkAndRemove(const char* from, const char* to) {
    if (linkat(AT_FDCWD, from, AT_FDCWD, to, 0) != 0) return false;
    if (unlink(from) == 0) return true;
    // The second unlink may overwrite errno, so the reason why from could not be removed is kept
    // for the caller.
    const int error = errno;
    unlink(to);
    errno = error;
    return false;
}

#ifdef QUORVEL_HEAP_HINTS
// mallopt takes an int. With a 32-bit int, 3,221,225,472 bytes become 2,147,483,647 instead of
// wrapping to a negative value.
int HeapOption(std::size_t bytes) {
    return bytes > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(bytes);
}
#endif

}  // namespace

#ifdef QUORVEL_LINUX_FILE_CALLS

bool RenameNoReplace(const char* from, const char* to) {
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
    // A kernel or file system without the flag.
    if (errno != EINVAL && errno != ENOSYS) return false;
    return LinkAndRemove(from, to);
}

bool SyncFileSystemOf(int fd) { return syncfs(fd) == 0; }

bool StartDirectWrites(int fd, int flags) { return fcntl(fd, F_SETFL, flags | O_DIRECT) == 0; }

bool ListFileExtents(int fd, std::uint64_t from, FileExtent* extents, unsigned most, unsigned& count) {
    count = 0;
    const unsigned kAtOnce = 64;
    // The kernel writes the extents directly behind the fiemap header, so both share one buffer,
    // aligned for the struct.
    alignas(struct fiemap) unsigned char raw[sizeof(struct fiemap) + kAtOnce * sizeof(struct fiemap_extent)];
    memset(raw, 0, sizeof raw);
    struct fiemap& map = *reinterpret_cast<struct fiemap*>(raw);
    map.fm_start = from;
    // Ends the range at the highest offset allowed, so that start plus length cannot overflow.
    map.fm_length = FIEMAP_MAX_OFFSET - from;
    // One call yields at most 64 stretches: with most at 200 the caller gets up to 64 and has to
    // ask again from the end of the last one.
    map.fm_extent_count = most < kAtOnce ? most : kAtOnce;
    if (ioctl(fd, FS_IOC_FIEMAP, &map) != 0) return false;
    for (unsigned i = 0; i < map.fm_mapped_extents; i++) {
        const struct fiemap_extent& extent = map.fm_extents[i];
        extents[count++] = {extent.fe_logical, extent.fe_length,
                            (extent.fe_flags & (FIEMAP_EXTENT_DELALLOC | FIEMAP_EXTENT_UNKNOWN)) == 0,
                            (extent.fe_flags & FIEMAP_EXTENT_LAST) != 0};
    }
    return true;
}

void AdviseHugePages(void* start, std::size_t bytes) { madvise(start, bytes, MADV_HUGEPAGE); }

#else

bool RenameNoReplace(const char* from, const char* to) { return LinkAndRemove(from, to); }

bool SyncFileSystemOf(int) { return false; }

bool StartDirectWrites(int, int) { return false; }

bool ListFileExtents(int, std::uint64_t, FileExtent*, unsigned, unsigned& count) {
    count = 0;
    return false;
}

void AdviseHugePages(void*, std::size_t) {}

#endif

#ifdef QUORVEL_HEAP_HINTS

void MapHeapBlocksFrom(std::size_t bytes) { mallopt(M_MMAP_THRESHOLD, HeapOption(bytes)); }

void KeepFreeHeapTopUpTo(std::size_t bytes) { mallopt(M_TRIM_THRESHOLD, HeapOption(bytes)); }

void OneHeapForAllThreads() { mallopt(M_ARENA_MAX, 1); }

// The argument 0 asks for no spare room to be kept at the top of the heap.
void ReleaseFreeHeapMemory() { malloc_trim(0); }

#else

void MapHeapBlocksFrom(std::size_t) {}

void KeepFreeHeapTopUpTo(std::size_t) {}

void OneHeapForAllThreads() {}

void ReleaseFreeHeapMemory() {}

#endif
