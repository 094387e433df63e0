// Checksums of database files: each segment, items and subitems file gets
// the CRC-32C of every block of kChecksumBlock bytes, computed from the
// bytes as they are written, and the directory keeps them in its manifest
// D "checksums", written as a staged file of the commit that renames the
// files it describes; so do the "config" file, which holds the record of how
// far each log was read, and "info". A file that the manifest does not name
// (a database written before manifests existed, or before they named
// "config" and "info") is read without a check. A file the manifest names
// that is not there is missing, which is damage too: never read as no data.
//
// Reads check the blocks they cover before their bytes are used: a segment
// is read in parts, so an open file remembers which blocks were checked and
// a page that reads a few slots checks only their blocks; items and subitems
// files are read whole and checked block by block as they are read.
// The sums are a guard against damage on disk, not against someone who
// rewrites the files: such a person can rewrite the manifest too.
//
// Manifest text: "quorvel-checksums 1"; an index of one line per file: its
// path relative to D (escaped as in the commit list), a tab, and the offset
// and length of its sums line as 16 hex digits each, tab-separated; "sums";
// then per file a line of its size, a tab and its sums as 8 hex digits each;
// then "end". A reader reads the index and the lines of the files it opens
// only. A manifest that is not whole refuses the database.
#ifndef QUORVEL_DATABASE_FILE_CHECKSUMS_H
#define QUORVEL_DATABASE_FILE_CHECKSUMS_H

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

struct GlobalsStruct;
struct ConfigStruct;

extern const char* const kChecksumsName;
// Small enough that a page reading a chunk of slots reads little more than
// the chunk; large enough that the manifest stays a small fraction of the data.
const std::uint64_t kChecksumBlock = 16384;

// CRC-32C (Castagnoli) of data, continuing from crc (0 to start).
std::uint32_t Crc32c(std::uint32_t crc, const void* data, std::size_t length);

// The sums of one file: its size and one CRC-32C per block (the last block
// may be shorter): as summed, or as the manifest's hex digits, which are
// decoded only for the blocks a read checks (a page opens many big files
// and reads little of each).
struct FileSums {
    std::uint64_t size = 0;
    std::vector<std::uint32_t> blocks;
    std::string hex;
    std::size_t Count() const { return hex.empty() ? blocks.size() : hex.size() / 8; }
    // The sum of block i (< Count()); false when its digits are no hex.
    bool Block(std::size_t i, std::uint32_t& crc) const;
    bool operator==(const FileSums& other) const;
};

// Takes a file's bytes in order and sums them per block.
class BlockSummer {
public:
    void Add(const void* data, std::size_t length);
    // The sums of every byte added; the summer starts anew.
    FileSums Finish();

private:
    FileSums sums;
    std::uint32_t crc = 0;
    std::uint64_t filled = 0;  // bytes of the current block
};

// The check of one open file read in parts.
class BlockCheck {
public:
    // Starts checking a file of file_size bytes against sums (null: no check).
    void Reset(std::shared_ptr<const FileSums> expected, std::uint64_t file_size);
    const std::shared_ptr<const FileSums>& Expected() const { return expected; }
    // Reads up to length bytes at offset from fd; the bytes read, -1 on a
    // read error, or kDamaged when a block the read covers does not match
    // (or the file's size is not the size summed). Blocks checked once are
    // not read again for the check while the file stays open.
    static const long long kDamaged = -2;
    long long Read(int fd, unsigned char* data, std::uint64_t length, std::uint64_t offset);

private:
    // Whether the bytes of block match its sum.
    bool CheckBlock(std::uint64_t block, const unsigned char* bytes) const;
    // Reads covering at most this many bytes of whole blocks are read whole
    // and kept: a page's chunks of slots and headers fit.
    static const std::uint64_t kHeldSpan = 4 * kChecksumBlock;

    std::shared_ptr<const FileSums> expected;
    std::vector<bool> checked;
    bool wrong_size = false;
    // Names this check's file among all checks since the program started:
    // the blocks a small read brought in are kept per thread, marked with it.
    std::uint64_t file_id = 0;
};

// Reads up to length bytes at offset; the bytes read, or -1 on a read error.
long long ReadAt(int fd, unsigned char* data, std::uint64_t length, std::uint64_t offset);

// Where a file's sums are in the manifest.
struct StoredSums {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// The sums a database directory expects of its files, and those this run
// wrote. Segment workers use it at the same time.
class ChecksumBook {
public:
    // dir: the database directory, ending in "/". A create replaces the
    // whole database: its book ignores the stored manifest, which describes
    // the files being replaced, and expects only what the run writes.
    enum class Stored { kRead, kIgnored };
    explicit ChecksumBook(std::string dir, Stored stored = Stored::kRead);
    ~ChecksumBook();
    ChecksumBook(const ChecksumBook&) = delete;
    ChecksumBook& operator=(const ChecksumBook&) = delete;

    enum class Lookup { kFound, kNoCheck, kManifestDamaged };
    // The sums expected of the file at path (inside the directory): this
    // run's last write of it, else the manifest's entry. The manifest is read
    // again whenever it was replaced since it was read, so a record kept
    // between runs checks files against the manifest that came with them.
    Lookup Expected(const std::string& path, std::shared_ptr<const FileSums>& sums);
    // Whether the file at path is one this run wrote or the manifest lists
    // (kFound), or neither (kNoCheck).
    Lookup Lists(const std::string& path);
    // The paths relative to the directory of the files the manifest lists;
    // present tells whether there is a manifest at all. False when it is
    // damaged.
    bool StoredNames(std::vector<std::string>& names, bool& present);
    // Notes the sums of the bytes this run wrote for the file at path.
    void Written(const std::string& path, FileSums sums);
    // The manifest to commit: with carry, the stored manifest's entries for
    // files the commit does not replace; every replaced file (a final name in
    // renamed) with the sums this run wrote for it, or none when it has none.
    // False when the stored manifest is damaged.
    bool ManifestText(bool carry, const std::set<std::string>& renamed, std::string& text);
    const std::string& ManifestPath() const { return manifest_path; }
    const std::string& Directory() const { return dir; }

private:
    // Reads the manifest's index when the manifest changed on disk; false
    // when it is damaged.
    bool RefreshLocked();
    // The "size\tsums" text of a stored entry; false when it cannot be read.
    bool ReadStoredLocked(const StoredSums& where, std::string& text);

    const std::string dir;
    const std::string manifest_path;
    const Stored use_stored;
    std::mutex mutex;
    bool loaded = false;
    bool damaged = false;
    // Whether the directory has a manifest (read, or found damaged).
    bool present = false;
    // Identity of the manifest read (its inode and change time), so a
    // replaced one is read again.
    dev_t device = 0;
    ino_t inode = 0;
    std::int64_t changed_ns = -1;
    // The manifest read (open), and where each entry's "size\tsums" part is
    // in it by path relative to dir; sums made on first use.
    int manifest_fd = -1;
    std::map<std::string, StoredSums> stored_lines;
    std::map<std::string, std::shared_ptr<const FileSums>> stored;
    std::map<std::string, std::shared_ptr<const FileSums>> written;
};

// The sums gs.dbInfo's book expects of the file at path (null: no check, as
// without a book); false with "{ERROR_DATABASE_CORRUPT}" naming the manifest
// when it is damaged.
bool ExpectedSums_E(GlobalsStruct& gs, ConfigStruct& cs, const std::string& path,
                    std::shared_ptr<const FileSums>& sums);

// A file of the database directory that is not there: true when nothing
// expects it (a file never written, or a database from before manifests);
// false with "{ERROR_DATABASE_MISSING}" naming it when the manifest lists it
// (or "{ERROR_DATABASE_CORRUPT}" naming a damaged manifest).
bool AbsentFileAllowed_E(GlobalsStruct& gs, ConfigStruct& cs, const std::string& path);
// Whether every file gs.dbInfo's manifest lists is there, and so is each of
// required whenever there is a manifest (relative paths); false with
// "{ERROR_DATABASE_MISSING}" naming the first missing file, or
// "{ERROR_DATABASE_FOLDER_MISSING}" naming its folder when that is gone too.
// True without a book or a manifest.
bool ListedFilesPresent_E(GlobalsStruct& gs, ConfigStruct& cs, const std::vector<std::string>& required);
// Whether bytes, a file read whole, are what the manifest sums for the file
// at path (true when it has no sums for it); false with
// "{ERROR_DATABASE_CORRUPT}" naming the file.
bool WholeFileMatches_E(GlobalsStruct& gs, ConfigStruct& cs, const std::string& path, const std::string& bytes);

// Writing manifest text from each relative path's "size\tsums" text, and
// reading its index from the start of a manifest of file_size bytes (at least
// up to the index's end; the whole text is also checked for its last line):
// where each entry is. False when the index is not whole or points outside
// the sums. Parsed sums keep their digits undecoded.
std::string ManifestTextOf(const std::map<std::string, std::string>& entries);
bool ParseManifest(const std::string& head, std::uint64_t file_size, std::map<std::string, StoredSums>& entries);
std::string SumsText(const FileSums& sums);
bool ParseSums(const char* text, std::size_t length, FileSums& sums);

#endif
