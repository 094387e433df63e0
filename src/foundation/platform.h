// The calls of the operating system that not every system has, in one place.
// A build for Linux uses them (the heap's hints with the GNU C library);
// elsewhere, or built with QUORVEL_PORTABLE, each takes the plain road named
// beside it. Either way the files written are the same byte for byte: these
// calls change only how fast the work goes, where bytes sit on the disk and
// how memory is handed back.
#ifndef QUORVEL_FOUNDATION_PLATFORM_H
#define QUORVEL_FOUNDATION_PLATFORM_H

#include <cstddef>
#include <cstdint>

#if defined(__linux__) && !defined(QUORVEL_PORTABLE)
#define QUORVEL_LINUX_FILE_CALLS 1
#endif

// Whether this build asks the file system where a file's blocks are, for
// direct writes and for one sync of it all; false where each always takes its
// plain road.
#ifdef QUORVEL_LINUX_FILE_CALLS
constexpr bool kFileSystemCallsBuilt = true;
#else
constexpr bool kFileSystemCallsBuilt = false;
#endif

// Renames from to to only when to does not exist (otherwise false, errno
// EEXIST); the entry from itself moves, never what a link there points to.
// Without renameat2 (or where the file system refuses it) to gets a second
// name of the file and from goes, which never replaces an existing to
// either; false where the file system has no such names, from then left as
// it was.
bool RenameNoReplace(const char* from, const char* to);

// Makes everything written to the file system that holds the open file or
// folder fd durable, with one flush for any number of files (syncfs). False
// where that cannot be had: the caller then syncs each file and folder.
bool SyncFileSystemOf(int fd);

// Sends the writes of fd straight to the disk, around the page cache
// (O_DIRECT); they must then be of whole, aligned blocks. flags: fd's status
// flags as F_GETFL gave them, which set back (F_SETFL) end direct writes.
// False where there are none: writes go through the page cache as usual.
bool StartDirectWrites(int fd, int flags);

// A stretch of a file that has blocks on the disk or waits for them.
struct FileExtent {
    std::uint64_t start, length;
    // Its blocks are chosen; false while it is held in memory only, or when
    // the file system does not say where it lies.
    bool placed;
    // The file's last stretch.
    bool last;
};
// Lists up to most stretches of the open file fd, in order, from the one
// that holds byte from (or the next after it); count is 0 when none lies
// there. False where the file system does not tell (FIEMAP).
bool ListFileExtents(int fd, std::uint64_t from, FileExtent* extents, unsigned most, unsigned& count);

// Hints to the heap and the memory system; where there are none, nothing
// happens and only speed and the peak memory differ.
// Blocks of bytes and more are mapped on their own (M_MMAP_THRESHOLD).
void MapHeapBlocksFrom(std::size_t bytes);
// Free memory at the heap's top goes back to the system only beyond bytes
// (M_TRIM_THRESHOLD).
void KeepFreeHeapTopUpTo(std::size_t bytes);
// Every thread allocates from the one heap (M_ARENA_MAX).
void OneHeapForAllThreads();
// What is free in the heap goes back to the system (malloc_trim).
void ReleaseFreeHeapMemory();
// Asks for huge pages behind the pages from start to start + bytes
// (MADV_HUGEPAGE); start and bytes are whole pages of the system's.
void AdviseHugePages(void* start, std::size_t bytes);

#endif
