#include "database/file_system_probe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif

#include <cstdlib>
#include <cstring>

#include "foundation/platform.h"

namespace {

#ifdef __linux__

// The probe's scratch file, removed when done with.
class Scratch {
public:
    Scratch(const std::string& folder, int flags) : path(folder + "/.probe-scratch") {
        unlink(path.c_str());
        fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | flags, 0600);
    }
    ~Scratch() {
        if (fd >= 0) close(fd);
        unlink(path.c_str());
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    const std::string path;
    int fd;
};

const std::size_t kBlock = 4096;

bool GivesBlocksAhead(const std::string& folder) {
    Scratch file(folder, 0);
    return file.fd >= 0 && fallocate(file.fd, 0, 0, 16 * kBlock) == 0;
}

bool TellsExtents(const std::string& folder) {
    Scratch file(folder, 0);
    const std::string data(16 * kBlock, 'p');
    if (file.fd < 0 || write(file.fd, data.data(), data.size()) != static_cast<ssize_t>(data.size()) ||
        fsync(file.fd) != 0)
        return false;
    std::vector<Extent> extents = Extents(file.path);
    return !extents.empty() && extents[0].start == 0 && extents[0].length >= data.size();
}

bool TakesDirectWrites(const std::string& folder) {
    Scratch file(folder, O_DIRECT);
    void* block = nullptr;
    if (file.fd < 0 || posix_memalign(&block, kBlock, kBlock) != 0) return false;
    memset(block, 'p', kBlock);
    const bool written = pwrite(file.fd, block, kBlock, 0) == static_cast<ssize_t>(kBlock);
    free(block);
    return written;
}

#endif

}  // namespace

std::string WhyNoBlockCalls(const std::string& folder, std::initializer_list<BlockCall> needs) {
    if (!kFileSystemCallsBuilt) return "this build leaves out the file system's block calls (QUORVEL_PORTABLE)";
#ifdef __linux__
    for (BlockCall call : needs) switch (call) {
            case BlockCall::kBlocksAhead:
                if (!GivesBlocksAhead(folder)) return "the file system gives no blocks ahead (fallocate)";
                break;
            case BlockCall::kExtents:
                if (!TellsExtents(folder)) return "the file system does not tell where a file's blocks are (FIEMAP)";
                break;
            case BlockCall::kDirectWrites:
                if (!TakesDirectWrites(folder)) return "the file system takes no direct writes (O_DIRECT)";
                break;
        }
    return "";
#else
    (void)folder;
    (void)needs;
    return "only Linux has these calls";
#endif
}

std::vector<Extent> Extents(const std::string& path) {
    std::vector<Extent> extents;
#ifdef __linux__
    const unsigned kMost = 32;
    std::vector<unsigned char> raw(sizeof(struct fiemap) + kMost * sizeof(struct fiemap_extent));
    struct fiemap* map = reinterpret_cast<struct fiemap*>(raw.data());
    map->fm_length = FIEMAP_MAX_OFFSET;
    map->fm_extent_count = kMost;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0 && ioctl(fd, FS_IOC_FIEMAP, map) == 0)
        for (unsigned i = 0; i < map->fm_mapped_extents; i++)
            extents.push_back({map->fm_extents[i].fe_logical, map->fm_extents[i].fe_length,
                               (map->fm_extents[i].fe_flags & FIEMAP_EXTENT_UNWRITTEN) != 0});
    if (fd >= 0) close(fd);
#else
    (void)path;
#endif
    return extents;
}
