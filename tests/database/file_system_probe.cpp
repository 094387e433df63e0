/*
 * Finds out whether the file system under a folder tells where a file's blocks lie, by writing a
 * scratch file there and asking for its extents. WhyNoFileExtents returns an empty string when it
 * does, otherwise the reason in words.
 */
#include "database/file_system_probe.h"

#include <fcntl.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif

#include <cstdint>
#include <vector>

#include "foundation/platform.h"

namespace {

struct Extent {
    std::uint64_t start, length;
};

// The first extents of the file at path, by FIEMAP; none when the file
// system does not tell.
std::vector<Extent> Extents(const std::string& path) {
    std::vector<Extent> extents;
#ifdef __linux__
    const unsigned kMost = 32;
    // The extents follow the fiemap header directly, so one buffer holds both; it starts zeroed,
    // which makes the request begin at offset 0.
    std::vector<unsigned char> raw(sizeof(struct fiemap) + kMost * sizeof(struct fiemap_extent));
    struct fiemap* map = reinterpret_cast<struct fiemap*>(raw.data());
    map->fm_length = FIEMAP_MAX_OFFSET;
    map->fm_extent_count = kMost;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0 && ioctl(fd, FS_IOC_FIEMAP, map) == 0)
        for (unsigned i = 0; i < map->fm_mapped_extents; i++)
            extents.push_back({map->fm_extents[i].fe_logical, map->fm_extents[i].fe_length});
    if (fd >= 0) close(fd);
#else
    (void)path;
#endif
    return extents;
}

}  // namespace

std::string WhyNoFileExtents(const std::string& folder) {
    if (!kFileSystemCallsBuilt) return "this build does not ask where a file's blocks are (QUORVEL_PORTABLE)";
    const std::string scratch = folder + "/.probe-scratch", data(64u << 10, 'p');
    // A scratch file left behind earlier would make the O_EXCL open fail.
    unlink(scratch.c_str());
    const int fd = open(scratch.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // Without the fsync the data might not have its blocks yet when the extents are read. A short
    // write counts as failure.
    const bool synced =
        fd >= 0 && write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size()) && fsync(fd) == 0;
    if (fd >= 0) close(fd);
    const std::vector<Extent> extents = synced ? Extents(scratch) : std::vector<Extent>();
    unlink(scratch.c_str());
    // The first extent alone must cover all 65536 bytes from offset 0.
    if (extents.empty() || extents[0].start != 0 || extents[0].length < data.size())
        return "the file system does not tell where a file's blocks are (FIEMAP)";
    return "";
}
