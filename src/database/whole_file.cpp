#include "database/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "database/file_checksums.h"
#include "foundation/allocator.h"
#include "foundation/platform.h"
#include "foundation/text_helpers.h"

const char* const kWholeFileTemporaryPrefix = ".qvtmp-";

namespace {

// A file of this size or more that must reach the disk is written around the
// page cache: copying it into the cache first costs more than the disk write
// itself.
const std::uint64_t kDirectWriteMinimum = 1u << 20;
const std::size_t kDirectChunk = 4u << 20, kDirectAlignment = 4096;
// Where a piece made as it goes out is not gathered into direct chunks, it
// is made this much at a time, on the stack.
const std::size_t kMadeRun = 64u << 10;

// Writes length bytes of a chunk: while direct, the largest whole-block
// prefix goes straight to the disk; the rest, or everything once a direct
// write was refused, goes through the page cache.
bool WriteChunk(int fd, const unsigned char* data, std::size_t length, bool& direct, int flags) {
    std::size_t done = 0;
    if (direct) {
        std::size_t blocks = length - length % kDirectAlignment;
        while (done < blocks) {
            ssize_t written = write(fd, data + done, blocks - done);
            if (written < 0 && errno == EINTR) continue;
            if (written > 0) done += static_cast<std::size_t>(written);
            if (written <= 0 || done % kDirectAlignment != 0) break;
        }
        if (done < length) {
            direct = false;
            if (fcntl(fd, F_SETFL, flags) != 0) return false;
        }
    }
    return WriteAll(fd, data + done, length - done);
}

// Writes chunks in turn (WriteChunk), on a thread of its own when
// overlapped: Write then hands the chunk over and returns once the chunk
// before it is written, so that the caller fills the other buffer
// meanwhile. Without the thread (none to be had, or not overlapped) each
// chunk is written before Write returns.
class ChunkWriter {
public:
    ChunkWriter(int fd, int flags, bool overlapped) : fd(fd), flags(flags) {
        if (!overlapped) return;
        try {
            thread = std::thread([this] { Work(); });
        } catch (const std::system_error&) {
        }
    }
    ~ChunkWriter() { Finish(); }
    ChunkWriter(const ChunkWriter&) = delete;
    ChunkWriter& operator=(const ChunkWriter&) = delete;

    // False once a chunk failed to be written, with errno as the failed
    // write left it.
    bool Write(const unsigned char* data, std::size_t length) {
        if (!thread.joinable()) return ok = ok && WriteChunk(fd, data, length, direct, flags);
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [&] { return !pending; });
        if (!ok) {
            errno = failure;
            return false;
        }
        pending = data;
        pendingLength = length;
        changed.notify_all();
        return true;
    }
    // Waits for the last chunk; false when any failed.
    bool Finish() {
        if (thread.joinable()) {
            {
                std::lock_guard<std::mutex> hold(lock);
                done = true;
                changed.notify_all();
            }
            thread.join();
            if (!ok) errno = failure;
        }
        return ok;
    }

private:
    void Work() {
        std::unique_lock<std::mutex> hold(lock);
        for (;;) {
            changed.wait(hold, [&] { return pending || done; });
            if (!pending) return;
            hold.unlock();
            const bool written = ok && WriteChunk(fd, pending, pendingLength, direct, flags);
            // errno is the thread's own: the caller reports the failure.
            const int error = errno;
            hold.lock();
            if (!written && ok) failure = error;
            ok = written;
            pending = nullptr;
            changed.notify_all();
        }
    }

    const int fd, flags;
    bool direct = true, ok = true, done = false;
    int failure = 0;
    const unsigned char* pending = nullptr;
    std::size_t pendingLength = 0;
    std::mutex lock;
    std::condition_variable changed;
    std::thread thread;
};

// The aligned chunks of direct writes, each mapped on its own and kept for
// the next write once done with. From the heap, a chunk would take whatever
// free piece of it fits, so that over a run the writes would touch again,
// one piece after another, the pages that other work let go.
class ChunkPool {
public:
    ChunkPool() { kept.reserve(kKeptChunks); }
    // A chunk, or null when none is to be had.
    unsigned char* Take() {
        {
            std::lock_guard<std::mutex> hold(lock);
            if (!kept.empty()) {
                unsigned char* chunk = kept.back();
                kept.pop_back();
                return chunk;
            }
        }
        return static_cast<unsigned char*>(MapBlock(kDirectChunk));
    }
    void Give(unsigned char* chunk) {
        if (!chunk) return;
        {
            std::lock_guard<std::mutex> hold(lock);
            if (kept.size() < kKeptChunks) {
                kept.push_back(chunk);
                return;
            }
        }
        UnmapBlock(chunk, kDirectChunk);
    }

private:
    // Two for each of the writes that run at once on a usual machine.
    static constexpr std::size_t kKeptChunks = 16;
    std::mutex lock;
    std::vector<unsigned char*> kept;
};

// Never destroyed, so that it outlives any write at exit.
ChunkPool& Chunks() {
    static ChunkPool* pool = new ChunkPool;
    return *pool;
}

// A chunk of the pool for the life of the object.
class Chunk {
public:
    Chunk() : data(Chunks().Take()) {}
    ~Chunk() { Chunks().Give(data); }
    Chunk(const Chunk&) = delete;
    Chunk& operator=(const Chunk&) = delete;
    unsigned char* const data;
};

bool WritePieces(int fd, const FilePiece* pieces, std::size_t count, Durability durability, BlockSummer* summer) {
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < count; i++) total += pieces[i].length;
    int flags = durability != Durability::kNone && total >= kDirectWriteMinimum ? fcntl(fd, F_GETFL) : -1;
    std::optional<Chunk> chunk;
    if (flags >= 0) chunk.emplace();
    // Where direct writes are not to be had, the file is written as usual.
    if (!chunk || !chunk->data || !StartDirectWrites(fd, flags)) {
        chunk.reset();
        unsigned char made[kMadeRun];
        for (std::size_t i = 0; i < count; i++) {
            if (!pieces[i].make) {
                if (summer) summer->Add(pieces[i].data, pieces[i].length);
                if (!WriteAll(fd, pieces[i].data, pieces[i].length)) return false;
                continue;
            }
            for (std::uint64_t at = 0; at < pieces[i].length;) {
                std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(pieces[i].length - at, kMadeRun));
                (*pieces[i].make)(made, at, step);
                if (summer) summer->Add(made, step);
                if (!WriteAll(fd, made, step)) return false;
                at += step;
            }
        }
        return true;
    }
    // The pieces are gathered into aligned chunks, as direct writes need;
    // the next chunk is made while the one before goes to the disk.
    std::optional<Chunk> secondChunk;
    if (total > kDirectChunk) secondChunk.emplace();
    unsigned char* second = secondChunk ? secondChunk->data : nullptr;
    ChunkWriter writer(fd, flags, second != nullptr);
    unsigned char* buffers[2] = {chunk->data, second};
    unsigned char* buffer = buffers[0];
    bool ok = true;
    std::size_t fill = 0;
    for (std::size_t i = 0; ok && i < count; i++) {
        const unsigned char* data = static_cast<const unsigned char*>(pieces[i].data);
        const MakeBytes* make = pieces[i].make;
        std::uint64_t left = pieces[i].length, at = 0;
        while (ok && left > 0) {
            std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(left, kDirectChunk - fill));
            if (make)
                (*make)(buffer + fill, at, step);
            else
                memcpy(buffer + fill, data + at, step);
            if (summer) summer->Add(buffer + fill, step);
            fill += step;
            at += step;
            left -= step;
            if (fill == kDirectChunk) {
                ok = writer.Write(buffer, fill);
                if (second) buffer = buffer == buffers[0] ? buffers[1] : buffers[0];
                fill = 0;
            }
        }
    }
    if (ok && fill > 0) ok = writer.Write(buffer, fill);
    if (!writer.Finish()) ok = false;
    return ok;
}

// Opens path to be written anew: the donor renamed there when there is one
// and it can be (reused then tells so), else a new file, or with exclusive
// false path itself made empty. With exclusive, path must not exist yet (the
// answer is -1 with errno EEXIST when it does).
int OpenAnew(const std::string& path, const char* donor, bool exclusive, bool& reused) {
    reused = false;
    if (donor && *donor) {
        const bool moved = exclusive ? RenameNoReplace(donor, path.c_str()) : rename(donor, path.c_str()) == 0;
        if (moved) {
            const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
            if (fd >= 0) {
                reused = true;
                return fd;
            }
            // Renamed, it is ours to remove; a new file is made instead.
            unlink(path.c_str());
        } else if (exclusive && errno == EEXIST) {
            return -1;
        }
    }
    return open(path.c_str(), O_WRONLY | O_CREAT | (exclusive ? O_EXCL : O_TRUNC) | O_CLOEXEC | O_NOFOLLOW, 0600);
}

// Writes the pieces, sets the mode, syncs when asked now and closes fd. A
// reused file keeps only its start that has reached the disk, and nothing
// past the new length: the rest has no blocks to give, and pages of it
// written over would be sent to the disk first.
bool WritePiecesAndClose(int fd, const FilePiece* pieces, std::size_t count, unsigned long mode,
                         Durability durability, FileSums* sums, bool reused) {
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < count; i++) total += pieces[i].length;
    if (reused && ftruncate(fd, static_cast<off_t>(std::min(total, LengthOnDisk(fd)))) != 0) {
        close(fd);
        return false;
    }
    BlockSummer summer;
    bool ok = WritePieces(fd, pieces, count, durability, sums ? &summer : nullptr);
    if (sums) *sums = summer.Finish();
    if (ok && fchmod(fd, static_cast<mode_t>(mode & 07777)) != 0) ok = false;
    if (ok && durability == Durability::kNow && fsync(fd) != 0) ok = false;
    if (close(fd) != 0) ok = false;
    return ok;
}

}  // namespace

std::uint64_t LengthOnDisk(int fd, std::uint64_t from) {
    struct stat st;
    if (fstat(fd, &st) != 0) return 0;
    const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
    if (from >= size) return 0;
    const unsigned kExtents = 64;
    FileExtent extents[kExtents];
    std::uint64_t length = from;
    while (length < size) {
        unsigned count = 0;
        if (!ListFileExtents(fd, length, extents, kExtents, count) || count == 0) break;
        for (unsigned i = 0; i < count; i++) {
            const FileExtent& extent = extents[i];
            // The first extent may begin before from.
            if (extent.start > length || !extent.placed) return std::min(length, size) - from;
            length = std::max<std::uint64_t>(length, extent.start + extent.length);
            if (extent.last) return std::min(length, size) - from;
        }
    }
    return std::min(length, size) - from;
}

WholeFileResult WriteFileWhole(const char* target, const FilePiece* pieces, std::size_t count, unsigned long mode,
                               Durability durability, bool in_place, FileSums* sums, const char* donor) {
    std::string path(target ? target : "");
    if (path.empty()) return kWholeFileNotCreated;
    bool reused = false;
    if (in_place) {
        int fd = OpenAnew(path, donor, false, reused);
        if (fd < 0) return kWholeFileNotCreated;
        if (!WritePiecesAndClose(fd, pieces, count, mode, durability, sums, reused)) {
            unlink(path.c_str());
            return kWholeFileWriteFailed;
        }
        return kWholeFileWritten;
    }
    std::size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    // Database workers write files at the same time.
    static std::atomic<unsigned long> counter{0};
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; attempt++) {
        temporary = folder + kWholeFileTemporaryPrefix + std::to_string(static_cast<long>(getpid())) + "-" +
                    std::to_string(++counter);
        fd = OpenAnew(temporary, donor, true, reused);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return kWholeFileNotCreated;
    bool ok = WritePiecesAndClose(fd, pieces, count, mode, durability, sums, reused);
    if (ok && rename(temporary.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) {
        unlink(temporary.c_str());
        return kWholeFileWriteFailed;
    }
    return kWholeFileWritten;
}
