// Writing a database file whole: the bytes go to a hidden temporary file in
// the target's folder, which is then renamed over the target, so a reader
// sees either the old file or the new one, never a mix.
#ifndef QUORVEL_DATABASE_WHOLE_FILE_H
#define QUORVEL_DATABASE_WHOLE_FILE_H

#include <cstddef>
#include <cstdint>
#include <functional>

struct FileSums;

// Makes length bytes of a piece, from offset within it, into to. The runs
// asked for follow one another from the piece's start.
using MakeBytes = std::function<void(unsigned char* to, std::uint64_t offset, std::size_t length)>;

// One run of bytes of a file being written: in memory, or (data null) made
// as it is written, so that a big table never has to be held whole.
struct FilePiece {
    const void* data;
    std::uint64_t length;
    const MakeBytes* make = nullptr;
};

enum WholeFileResult { kWholeFileWritten, kWholeFileNotCreated, kWholeFileWriteFailed };

// How a written file reaches stable storage.
enum class Durability {
    kNone,   // left to the system: the file may soon be rewritten or removed
    kLater,  // its bytes go to the disk now (where writes can go direct); the caller fsyncs it later
    kNow,    // fsynced before the rename
};

// Prefix of the temporary names; a killed run may leave such files behind.
extern const char* const kWholeFileTemporaryPrefix;

// The length of the stretch of the open file fd from byte from on whose
// bytes have blocks on the disk, up to the file's end: 0 when the bytes at
// from are held in memory only (their blocks not yet chosen), lie in a hole
// or past the end, or the file system does not tell.
std::uint64_t LengthOnDisk(int fd, std::uint64_t from = 0);

// Writes the pieces, in order, as the new content of target with the given
// mode (chmod, so the process's mask does not apply), as durable as asked.
// On failure target is untouched and the temporary file is gone. With
// in_place the target itself is truncated and written (for files no reader
// sees yet); on failure it is removed. With sums, the block sums of the
// bytes are taken as they are written. With donor, a file of the target's
// file system that is no longer needed: where it can be renamed to the place
// written, it is written over instead of a new file, so that the new content
// takes over the disk blocks it has (see CacheFiles::HandOverBlocks), and is
// gone once the write fails; where it cannot, it is left alone.
WholeFileResult WriteFileWhole(const char* target, const FilePiece* pieces, std::size_t count, unsigned long mode,
                               Durability durability, bool in_place = false, FileSums* sums = nullptr,
                               const char* donor = nullptr);

#endif
