/*
 * Sums file bytes per block with CRC-32C and checks bytes read from disk against such sums.
 * BlockSummer turns bytes into FileSums, Written records them in a ChecksumBook, and ManifestText
 * merges them with the lines kept from the stored manifest. For reading, the book finds the
 * expected sums, its own run's first and then the manifest's, and BlockCheck::Read compares each
 * covered block once per Reset. The book's maps and manifest descriptor are shared under its
 * mutex, while the blocks held from small reads belong to one thread. The functions ending in _E
 * turn a failed lookup or comparison into an error on gs and cs.
 */
#include "database/file_checksums.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#if defined(__x86_64__)
#include <nmmintrin.h>
#endif

#include "database/commit_list.h"
#include "foundation/database_info.h"
#include "foundation/errors.h"
#include "foundation/globals_struct.h"

const char* const kChecksumsName = "checksums";

namespace {

const char* const kManifestHeader = "quorvel-checksums 1";

// The byte-wise table of the reflected polynomial 0x82F63B78.
struct CrcTable {
    std::uint32_t entries[256];
    CrcTable() {
        for (std::uint32_t i = 0; i < 256; i++) {
            std::uint32_t c = i;
            // Eight shifts run one byte through the polynomial, lowest bit first. For i = 1 the
            // first shift drops the set bit and leaves 0x82F63B78, which the other seven go on
            // shifting.
            for (int k = 0; k < 8; k++) c = c & 1 ? (c >> 1) ^ 0x82F63B78u : c >> 1;
            entries[i] = c;
        }
    }
};

// Works on the raw register, without the inversions that Crc32c puts around it. The hardware path
// keeps the same convention, so sums made on one processor match on another.
std::uint32_t Crc32cPortable(std::uint32_t crc, const unsigned char* p, std::size_t length) {
    static const CrcTable table;
    for (std::size_t i = 0; i < length; i++) crc = table.entries[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

#if defined(__x86_64__)
// The processor's own instruction: checking a page's blocks costs next to
// nothing beside reading them. The instruction takes three cycles and can
// start one each cycle, so three independent runs go side by side and are
// joined after.
__attribute__((target("sse4.2"))) std::uint32_t Crc32cSerial(std::uint32_t crc, const unsigned char* p,
                                                             std::size_t length) {
    std::uint64_t c = crc;
    while (length >= 8) {
        std::uint64_t word;
        // The copy allows p to have any alignment, which a direct 64-bit load through a cast
        // pointer would not.
        memcpy(&word, p, 8);
        c = _mm_crc32_u64(c, word);
        p += 8;
        length -= 8;
    }
    // The 64-bit instruction leaves its result in the low half, so nothing is lost here before the
    // last 0 to 7 bytes go in singly.
    std::uint32_t c32 = static_cast<std::uint32_t>(c);
    while (length-- > 0) c32 = _mm_crc32_u8(c32, *p++);
    return c32;
}

// Bytes of each of the three runs: a checksum block less 16 bytes, split.
const std::size_t kLane = 5456;

// Moving a register over kLane zero bytes is linear in its bits: a table
// per byte of the register.
struct LaneShift {
    std::uint32_t table[4][256];
    LaneShift() {
        static const unsigned char zeros[kLane] = {};
        std::uint32_t bit[32];
        // Over zero bytes the register's result is the XOR of what each of its set bits gives
        // alone, so 32 runs, one per bit, describe every possible register.
        for (int i = 0; i < 32; i++) bit[i] = Crc32cSerial(1u << i, zeros, kLane);
        for (int k = 0; k < 4; k++) {
            for (int v = 0; v < 256; v++) {
                std::uint32_t x = 0;
                for (int j = 0; j < 8; j++)
                    if (v & (1 << j)) x ^= bit[8 * k + j];
                // Entry v of table k is the effect of the value v in byte k. For k = 1 and v = 5
                // it is bit[8] ^ bit[10].
                table[k][v] = x;
            }
        }
    }
    // Gives the register that kLane zero bytes would leave, with four lookups instead of 682
    // eight-byte steps.
    std::uint32_t Shift(std::uint32_t c) const {
        return table[0][c & 0xFF] ^ table[1][(c >> 8) & 0xFF] ^ table[2][(c >> 16) & 0xFF] ^ table[3][c >> 24];
    }
};

__attribute__((target("sse4.2"))) std::uint32_t Crc32cHardware(std::uint32_t crc, const unsigned char* p,
                                                               std::size_t length) {
    static const LaneShift shift;
    // A full block of 16384 bytes takes one round of 3 * 5456 = 16368 bytes, and the remaining 16
    // go to Crc32cSerial. Shorter input skips the loop.
    while (length >= 3 * kLane) {
        // Only the first run carries the incoming register. The other two start from 0 so that
        // their results can be joined by XOR.
        std::uint64_t a = crc, b = 0, c = 0;
        for (std::size_t i = 0; i < kLane; i += 8) {
            std::uint64_t wa, wb, wc;
            memcpy(&wa, p + i, 8);
            memcpy(&wb, p + kLane + i, 8);
            memcpy(&wc, p + 2 * kLane + i, 8);
            a = _mm_crc32_u64(a, wa);
            b = _mm_crc32_u64(b, wb);
            c = _mm_crc32_u64(c, wc);
        }
        // The first run's register is moved past the second run's length and XORed with its
        // result, then the same is done for the third. The outcome equals one serial pass over all
        // three runs, but only while each run is exactly kLane bytes long.
        crc = shift.Shift(shift.Shift(static_cast<std::uint32_t>(a)) ^ static_cast<std::uint32_t>(b)) ^
              static_cast<std::uint32_t>(c);
        p += 3 * kLane;
        length -= 3 * kLane;
    }
    return Crc32cSerial(crc, p, length);
}

bool HaveHardwareCrc() {
    static const bool have = __builtin_cpu_supports("sse4.2");
    return have;
}
#endif

const char kHex[] = "0123456789abcdef";

// Accepts lower-case digits only, matching what kHex writes; an upper-case digit counts as no hex.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The relative path of a file inside dir; false when it is not inside.
bool Relative(const std::string& dir, const std::string& path, std::string& relative) {
    // This is a plain prefix comparison, so dir must end in "/" or "/data/db" would also claim
    // "/data/db2/x". The directory itself is not inside: the path must be longer than dir.
    if (dir.empty() || path.size() <= dir.size() || path.compare(0, dir.size(), dir) != 0) return false;
    relative = path.substr(dir.size());
    return true;
}

}  // namespace

std::uint32_t Crc32c(std::uint32_t crc, const void* data, std::size_t length) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    // The register is inverted on entry and on return. Inverting an earlier result brings back the
    // register it came from, so summing "ab" and then "cd" with the first result equals summing
    // "abcd".
    crc = ~crc;
#if defined(__x86_64__)
    if (HaveHardwareCrc()) return ~Crc32cHardware(crc, p, length);
#endif
    return ~Crc32cPortable(crc, p, length);
}

// ---- Summing

void BlockSummer::Add(const void* data, std::size_t length) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    sums.size += length;
    while (length > 0) {
        // A step never crosses a block's end. With 16000 bytes filled and 1000 to add, 384 close
        // the block and the other 616 start the next one.
        std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(length, kChecksumBlock - filled));
        crc = Crc32c(crc, p, step);
        filled += step;
        p += step;
        length -= step;
        if (filled == kChecksumBlock) {
            sums.blocks.push_back(crc);
            crc = 0;
            filled = 0;
        }
    }
}

FileSums BlockSummer::Finish() {
    // Only a partly filled block is left to add here. A file of exactly 32768 bytes has two sums
    // and an empty file has none, which agrees with the rounded-up count that Reset and ParseSums
    // require.
    if (filled > 0) sums.blocks.push_back(crc);
    FileSums done = std::move(sums);
    // The moved-from sums have no dependable content, so they are replaced before the summer is
    // used again.
    sums = FileSums();
    crc = 0;
    filled = 0;
    return done;
}

// ---- Checked reading

namespace {

// The whole blocks a thread's last small checked read brought in: one
// buffer per thread, so a page that opens many files touches no new memory
// for them, and the file they came from.
struct HeldBlocks {
    std::uint64_t file = 0;
    std::uint64_t start = 0;
    std::uint64_t length = 0;
    std::unique_ptr<unsigned char[]> bytes;
};

HeldBlocks& Held() {
    thread_local HeldBlocks held;
    return held;
}

}  // namespace

// Repeats pread until length bytes have arrived or the file ends. A count below length therefore
// means end of file, not an ordinary short read, and the callers rely on that to detect
// truncation.
long long ReadAt(int fd, unsigned char* data, std::uint64_t length, std::uint64_t offset) {
    std::uint64_t got = 0;
    while (got < length) {
        std::uint64_t want = length - got;
        std::size_t step = want > (1u << 30) ? (1u << 30) : static_cast<std::size_t>(want);
        ssize_t n = pread(fd, data + got, step, static_cast<off_t>(offset + got));
        if (n < 0) {
            // A signal that interrupts the call before any byte arrives is no read error.
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        got += static_cast<std::uint64_t>(n);
    }
    return static_cast<long long>(got);
}

void BlockCheck::Reset(std::shared_ptr<const FileSums> sums, std::uint64_t file_size) {
    expected = std::move(sums);
    // Every block starts unchecked, as results for an earlier file say nothing about this one.
    checked.assign(expected ? expected->Count() : 0, false);
    static std::atomic<std::uint64_t> files{0};
    // Ids start at 1, so 0 can mark held bytes that belong to no file. A new id at each Reset also
    // keeps blocks held from an earlier opening from answering for this one, even when the
    // descriptor number is reused.
    file_id = ++files;
    // The number of sums must fit the size, rounded up: 40000 bytes need 3. Read relies on this,
    // since it indexes checked and the sums by block number.
    wrong_size = expected && (file_size != expected->size ||
                              expected->Count() != (expected->size + kChecksumBlock - 1) / kChecksumBlock);
}

bool BlockCheck::CheckBlock(std::uint64_t block, const unsigned char* bytes) const {
    // The last block may be short: in a file of 40000 bytes, block 2 starts at 32768 and has 7232
    // bytes.
    std::uint64_t length = std::min(kChecksumBlock, expected->size - block * kChecksumBlock);
    std::uint32_t crc = 0;
    // Digits that cannot be decoded count as a mismatch.
    return expected->Block(static_cast<std::size_t>(block), crc) &&
           Crc32c(0, bytes, static_cast<std::size_t>(length)) == crc;
}

long long BlockCheck::Read(int fd, unsigned char* data, std::uint64_t length, std::uint64_t offset) {
    if (!expected) return ReadAt(fd, data, length, offset);
    if (wrong_size) return kDamaged;
    if (length == 0 || offset >= expected->size) return ReadAt(fd, data, length, offset);
    // end is exclusive and stops at the summed size. In a file of 40000 bytes, a read of 1000 at
    // 20000 gives end 21000, first and last 1, and a span from 16384 to 32768.
    const std::uint64_t end = std::min(offset + length, expected->size);
    const std::uint64_t first = offset / kChecksumBlock, last = (end - 1) / kChecksumBlock;
    const std::uint64_t spanStart = first * kChecksumBlock;
    const std::uint64_t spanEnd = std::min((last + 1) * kChecksumBlock, expected->size);
    // What the last small read brought in answers again without the system.
    HeldBlocks& held = Held();
    // The whole request must lie in the held span; a partial overlap is read anew. Bytes carry a
    // file id only after all their blocks passed, so no check is repeated here.
    if (held.file == file_id && offset >= held.start && end <= held.start + held.length) {
        memcpy(data, held.bytes.get() + (offset - held.start), static_cast<std::size_t>(end - offset));
        return static_cast<long long>(end - offset);
    }
    // The limit applies to the whole blocks, not to the bytes asked for. A read of 50000 bytes at
    // 16000 touches five blocks, 81920 bytes, and so takes the path for big reads.
    if (spanEnd - spanStart <= kHeldSpan) {
        // A small read (a chunk of slots, a header) reads the whole blocks it
        // covers at once, checks them and keeps them.
        if (!held.bytes) held.bytes.reset(new unsigned char[kHeldSpan]);
        // The buffer is about to be overwritten. Dropping its id first keeps a failed read or
        // check from leaving new bytes under the old file's name.
        held.file = 0;
        const std::uint64_t span = spanEnd - spanStart;
        long long got = ReadAt(fd, held.bytes.get(), span, spanStart);
        if (got < 0) return got;
        // The span ends within the summed size, so fewer bytes mean the file has become shorter.
        if (static_cast<std::uint64_t>(got) != span) return kDamaged;
        for (std::uint64_t block = first; block <= last; block++) {
            if (checked[block]) continue;
            if (!CheckBlock(block, held.bytes.get() + (block - first) * kChecksumBlock)) return kDamaged;
            checked[block] = true;
        }
        held.file = file_id;
        held.start = spanStart;
        held.length = span;
        memcpy(data, held.bytes.get() + (offset - spanStart), static_cast<std::size_t>(end - offset));
        return static_cast<long long>(end - offset);
    }
    // A big read (a whole table) goes straight to the caller's memory; only
    // the blocks it covers in part are read again for their check.
    long long got = ReadAt(fd, data, length, offset);
    if (got <= 0) return got;
    // Compared with end - offset rather than length, because a caller may ask for more than the
    // file holds.
    if (static_cast<std::uint64_t>(got) < end - offset) return kDamaged;
    std::vector<unsigned char> edge;
    for (std::uint64_t block = first; block <= last; block++) {
        if (checked[block]) continue;
        std::uint64_t start = block * kChecksumBlock;
        std::uint64_t size = std::min(kChecksumBlock, expected->size - start);
        const unsigned char* bytes = data + (start - offset);
        // A sum covers a whole block, so a block that the request cuts at either side cannot be
        // checked from the caller's bytes alone.
        if (start < offset || start + size > end) {
            edge.resize(static_cast<std::size_t>(size));
            if (ReadAt(fd, edge.data(), size, start) != static_cast<long long>(size)) return kDamaged;
            bytes = edge.data();
        }
        // The caller's memory is already filled at this point, so after kDamaged its contents must
        // not be used.
        if (!CheckBlock(block, bytes)) return kDamaged;
        checked[block] = true;
    }
    return got;
}

// ---- Manifest text

bool FileSums::Block(std::size_t i, std::uint32_t& crc) const {
    // Sums are held in one form at a time: an empty hex means the numbers are in blocks. An empty
    // file has neither, and then Count() is 0 and no index is valid.
    if (hex.empty()) {
        crc = blocks[i];
        return true;
    }
    crc = 0;
    // Block i owns digits 8 * i to 8 * i + 7, highest first, so "0000001f" gives 31.
    for (std::size_t k = 8 * i; k < 8 * i + 8; k++) {
        int v = HexValue(hex[k]);
        if (v < 0) return false;
        crc = crc << 4 | static_cast<std::uint32_t>(v);
    }
    return true;
}

// Compares through Block, so sums just computed can equal sums still in hex digits. Digits that do
// not decode make the two unequal.
bool FileSums::operator==(const FileSums& other) const {
    if (size != other.size || Count() != other.Count()) return false;
    for (std::size_t i = 0; i < Count(); i++) {
        std::uint32_t a = 0, b = 0;
        if (!Block(i, a) || !other.Block(i, b) || a != b) return false;
    }
    return true;
}

std::string SumsText(const FileSums& sums) {
    std::string text = std::to_string(sums.size) + "\t";
    text.reserve(text.size() + 8 * sums.Count());
    for (std::size_t i = 0; i < sums.Count(); i++) {
        std::uint32_t crc = 0;
        sums.Block(i, crc);
        // Writes all eight digits, leading zeros included, because Block finds a sum by its
        // position.
        for (int shift = 28; shift >= 0; shift -= 4) text += kHex[(crc >> shift) & 0xF];
    }
    return text;
}

bool ParseSums(const char* text, std::size_t length, FileSums& sums) {
    const char* tab = static_cast<const char*>(memchr(text, '\t', length));
    std::size_t digitsAt = tab ? static_cast<std::size_t>(tab - text) : 0;
    // Nineteen decimal digits always fit in 64 bits, so neither the loop below nor the rounding up
    // of size can overflow.
    if (!tab || digitsAt == 0 || digitsAt > 19) return false;
    std::uint64_t size = 0;
    for (std::size_t i = 0; i < digitsAt; i++) {
        if (text[i] < '0' || text[i] > '9') return false;
        size = size * 10 + static_cast<std::uint64_t>(text[i] - '0');
    }
    std::size_t digits = length - digitsAt - 1;
    // A size of 40000 calls for exactly 24 digits. Whether they are hex is not looked at here;
    // Block reports that when a sum is used.
    if (digits % 8 != 0 || digits / 8 != (size + kChecksumBlock - 1) / kChecksumBlock) return false;
    sums.size = size;
    sums.blocks.clear();
    sums.hex.assign(tab + 1, digits);
    return true;
}

namespace {

// Offsets and lengths in the index have a fixed width, so that the index's
// size is known before the offsets are.
const std::size_t kIndexNumber = 16;

std::string IndexNumber(std::uint64_t value) {
    std::string text(kIndexNumber, '0');
    // Fills from the right, so 255 becomes fourteen zeros and "ff".
    for (std::size_t i = kIndexNumber; i-- > 0; value >>= 4) text[i] = kHex[value & 0xF];
    return text;
}

// The caller must have made sure that kIndexNumber characters follow at.
bool ParseIndexNumber(const std::string& text, std::size_t at, std::uint64_t& value) {
    value = 0;
    for (std::size_t i = at; i < at + kIndexNumber; i++) {
        int v = HexValue(text[i]);
        if (v < 0) return false;
        value = value << 4 | static_cast<std::uint64_t>(v);
    }
    return true;
}

const char* const kIndexEnd = "sums";
const char* const kManifestEnd = "end\n";

}  // namespace

std::string ManifestTextOf(const std::map<std::string, std::string>& entries) {
    std::string head = std::string(kManifestHeader) + "\n";
    std::uint64_t indexLength = 0;
    // The 3 stands for two tabs and a newline. This must match the line built below byte for byte,
    // or every offset is wrong.
    for (const auto& entry : entries) indexLength += EscapeListPath(entry.first).size() + 2 * kIndexNumber + 3;
    // The first sums line follows the header, the index and "sums" with its newline. With one file
    // whose escaped path takes 4 bytes, that is 20 + 39 + 5 = 64.
    std::uint64_t offset = head.size() + indexLength + strlen(kIndexEnd) + 1;
    std::string body;
    for (const auto& entry : entries) {
        head += EscapeListPath(entry.first) + "\t" + IndexNumber(offset) + "\t" + IndexNumber(entry.second.size()) +
                "\n";
        body += entry.second + "\n";
        // The stored length leaves out the newline, but the next offset has to step over it.
        offset += entry.second.size() + 1;
    }
    return head + kIndexEnd + "\n" + body + kManifestEnd;
}

bool ParseManifest(const std::string& head, std::uint64_t file_size, std::map<std::string, StoredSums>& entries) {
    entries.clear();
    std::size_t start = 0;
    bool first = true;
    const std::uint64_t endLength = strlen(kManifestEnd);
    if (file_size < endLength || head.size() > file_size) return false;
    // When head is the whole file its closing line can be checked here. For a shorter head the
    // caller has to check it, as RefreshLocked does.
    if (head.size() == file_size && head.compare(head.size() - endLength, endLength, kManifestEnd) != 0) return false;
    while (start < head.size()) {
        std::size_t end = head.find('\n', start);
        if (end == std::string::npos) return false;
        std::size_t lineAt = start, lineLength = end - start;
        start = end + 1;
        if (first) {
            if (head.compare(lineAt, lineLength, kManifestHeader) != 0) return false;
            first = false;
            continue;
        }
        // An index line always holds tabs, so a file named "sums" is not mistaken for this line.
        if (head.compare(lineAt, lineLength, kIndexEnd) == 0) {
            // Every entry lies in the body, before the closing line.
            for (const auto& entry : entries) {
                const StoredSums& where = entry.second;
                // Each bound first on its own, so that no sum wraps around.
                if (where.offset < start || where.offset >= file_size || where.length >= file_size ||
                    where.offset + where.length + 1 > file_size - endLength)
                    return false;
            }
            return true;
        }
        std::size_t tab = head.find('\t', lineAt);
        std::string name;
        StoredSums where;
        // From the first tab to the line's end there must be 34 characters: two tabs and two
        // numbers of 16 digits. The test of tab against end also covers a line without a tab,
        // where find returns npos or a tab further on.
        if (tab >= end || end - tab != 2 * kIndexNumber + 2 || head[tab + 1 + kIndexNumber] != '\t' ||
            !UnescapeListPath(head.substr(lineAt, tab - lineAt), name) || name.empty() ||
            !ParseIndexNumber(head, tab + 1, where.offset) ||
            !ParseIndexNumber(head, tab + 2 + kIndexNumber, where.length))
            return false;
        entries[name] = where;
    }
    // The text ran out before the "sums" line, so the index is cut short. Entries may be partly
    // filled whenever the result is false.
    return false;
}

// ---- The book

ChecksumBook::ChecksumBook(std::string directory, Stored stored)
    : dir(std::move(directory)), manifest_path(dir + kChecksumsName), use_stored(stored) {}

ChecksumBook::~ChecksumBook() {
    if (manifest_fd >= 0) close(manifest_fd);
}

// The caller must hold the mutex. Each lookup that needs the manifest comes through here first, at
// the cost of one lstat while nothing has changed.
bool ChecksumBook::RefreshLocked() {
    struct stat st;
    if (use_stored == Stored::kIgnored || lstat(manifest_path.c_str(), &st) != 0) {
        // No manifest: nothing is checked (a database from before manifests).
        if (manifest_fd >= 0) close(manifest_fd);
        manifest_fd = -1;
        stored_lines.clear();
        stored.clear();
        damaged = false;
        present = false;
        loaded = true;
        // No real manifest matches this identity, so one that appears later is read.
        inode = 0;
        changed_ns = -1;
        return true;
    }
    std::int64_t changed = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    // The verdict is kept along with the index: a damaged manifest stays damaged, without being
    // read again, until it is replaced or changed.
    if (loaded && st.st_dev == device && st.st_ino == inode && changed == changed_ns) return !damaged;
    loaded = true;
    present = true;
    device = st.st_dev;
    inode = st.st_ino;
    changed_ns = changed;
    stored.clear();
    stored_lines.clear();
    if (manifest_fd >= 0) close(manifest_fd);
    // The file stays open: the sums of a file are read from the manifest
    // whose index named them, even once another commit replaced it.
    manifest_fd = S_ISREG(st.st_mode) ? open(manifest_path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC) : -1;
    struct stat opened;
    bool ok = manifest_fd >= 0 && fstat(manifest_fd, &opened) == 0;
    // Only the index is read: a page needs the sums of the few files it opens.
    std::string head;
    // The size comes from the opened file, since the path may have been given another manifest
    // after the lstat above.
    const std::uint64_t size = ok ? static_cast<std::uint64_t>(opened.st_size) : 0;
    const std::string indexEnd = std::string("\n") + kIndexEnd + "\n";
    // Reads 64 KiB at a time and searches all of head each time, so a marker split between two
    // pieces is still found.
    while (ok && head.size() < size && head.find(indexEnd) == std::string::npos) {
        std::size_t at = head.size();
        std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(size - at, 65536));
        head.resize(at + step);
        ok = ReadAt(manifest_fd, reinterpret_cast<unsigned char*>(&head[at]), step, at) ==
             static_cast<long long>(step);
    }
    if (ok && head.size() < size) {
        // The loop stopped before the file's end, so the marker is there. The cut drops the sums
        // lines read along with the index, and the closing line is then fetched separately.
        head.resize(head.find(indexEnd) + indexEnd.size());
        unsigned char end[4];
        ok = ReadAt(manifest_fd, end, 4, size - 4) == 4 && memcmp(end, kManifestEnd, 4) == 0;
    }
    damaged = !ok || !ParseManifest(head, size, stored_lines);
    return !damaged;
}

bool ChecksumBook::ReadStoredLocked(const StoredSums& where, std::string& text) {
    // One byte more than the sums text is read, and it must be the newline. This shows that the
    // index entry ends where its line ends; the newline is then taken off.
    text.resize(static_cast<std::size_t>(where.length) + 1);
    return ReadAt(manifest_fd, reinterpret_cast<unsigned char*>(&text[0]), text.size(), where.offset) ==
               static_cast<long long>(text.size()) &&
           text.back() == '\n' && (text.pop_back(), true);
}

ChecksumBook::Lookup ChecksumBook::Expected(const std::string& path, std::shared_ptr<const FileSums>& sums) {
    sums.reset();
    std::string name;
    if (!Relative(dir, path, name)) return Lookup::kNoCheck;
    std::lock_guard<std::mutex> hold(mutex);
    // This run's own sums come first: once it has written a file, the stored entry describes the
    // bytes before that write.
    auto own = written.find(name);
    if (own != written.end()) {
        sums = own->second;
        return sums ? Lookup::kFound : Lookup::kNoCheck;
    }
    if (!RefreshLocked()) return Lookup::kManifestDamaged;
    auto made = stored.find(name);
    if (made == stored.end()) {
        auto line = stored_lines.find(name);
        if (line == stored_lines.end()) return Lookup::kNoCheck;
        FileSums parsed;
        std::string text;
        if (!ReadStoredLocked(line->second, text) || !ParseSums(text.data(), text.size(), parsed)) {
            // One unreadable line condemns the whole manifest, so later lookups that depend on it
            // fail too until it changes.
            damaged = true;
            return Lookup::kManifestDamaged;
        }
        // The parsed sums are shared, so a BlockCheck that holds them keeps them after a refresh
        // clears this map.
        made = stored.emplace(name, std::make_shared<const FileSums>(std::move(parsed))).first;
    }
    sums = made->second;
    return Lookup::kFound;
}

// Answers from the index alone and leaves the sums line unread, so damage in that line does not
// show here.
ChecksumBook::Lookup ChecksumBook::Lists(const std::string& path) {
    std::string name;
    if (!Relative(dir, path, name)) return Lookup::kNoCheck;
    std::lock_guard<std::mutex> hold(mutex);
    auto own = written.find(name);
    if (own != written.end()) return own->second ? Lookup::kFound : Lookup::kNoCheck;
    if (!RefreshLocked()) return Lookup::kManifestDamaged;
    return stored_lines.count(name) ? Lookup::kFound : Lookup::kNoCheck;
}

bool ChecksumBook::StoredNames(std::vector<std::string>& names, bool& there) {
    names.clear();
    std::lock_guard<std::mutex> hold(mutex);
    bool read = RefreshLocked();
    // Set before the failure return, so a damaged manifest is still reported as present.
    there = present;
    if (!read) return false;
    for (const auto& line : stored_lines) names.push_back(line.first);
    return true;
}

void ChecksumBook::Written(const std::string& path, FileSums sums) {
    std::string name;
    if (!Relative(dir, path, name)) return;
    std::lock_guard<std::mutex> hold(mutex);
    // A second write of the same file replaces the first one's sums.
    written[name] = std::make_shared<const FileSums>(std::move(sums));
}

bool ChecksumBook::ManifestText(bool carry, const std::set<std::string>& renamed, std::string& text) {
    std::lock_guard<std::mutex> hold(mutex);
    std::map<std::string, std::string> entries;
    if (carry) {
        // On this failure, and on the one below, text is left untouched.
        if (!RefreshLocked()) return false;
        for (const auto& line : stored_lines) {
            // The old sums describe bytes that the commit replaces. If this run has no sums for
            // such a file it gets no entry at all, rather than a stale one.
            if (renamed.count(line.first)) continue;
            std::string kept;
            if (!ReadStoredLocked(line.second, kept)) return false;
            // The line is carried over as text, without being parsed.
            entries[line.first] = kept;
        }
    }
    for (const std::string& name : renamed) {
        auto own = written.find(name);
        if (own != written.end() && own->second) entries[name] = SumsText(*own->second);
    }
    text = ManifestTextOf(entries);
    return true;
}

bool ExpectedSums_E(GlobalsStruct& gs, ConfigStruct& cs, const std::string& path,
                    std::shared_ptr<const FileSums>& sums) {
    sums.reset();
    ChecksumBook* book = gs.dbInfo ? gs.dbInfo->checksums : nullptr;
    // Found and not listed both return true; the caller tells them apart by whether sums is null.
    if (!book || book->Expected(path, sums) != ChecksumBook::Lookup::kManifestDamaged) return true;
    FailWith(gs, cs, "{ERROR_DATABASE_CORRUPT}", {sstring(book->ManifestPath().c_str())});
    return false;
}

namespace {

// Whether nothing is at path (not even a link).
bool Absent(const std::string& path) {
    struct stat st;
    // Other errors, such as a denied permission, do not prove absence and give false.
    return lstat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

void FailDamagedManifest(GlobalsStruct& gs, ConfigStruct& cs, const ChecksumBook& book) {
    FailWith(gs, cs, "{ERROR_DATABASE_CORRUPT}", {sstring(book.ManifestPath().c_str())});
}

}  // namespace

bool AbsentFileAllowed_E(GlobalsStruct& gs, ConfigStruct& cs, const std::string& path) {
    ChecksumBook* book = gs.dbInfo ? gs.dbInfo->checksums : nullptr;
    if (!book) return true;
    switch (book->Lists(path)) {
        case ChecksumBook::Lookup::kNoCheck:
            return true;
        case ChecksumBook::Lookup::kFound:
            FailWith(gs, cs, "{ERROR_DATABASE_MISSING}", {sstring(path.c_str())});
            return false;
        case ChecksumBook::Lookup::kManifestDamaged:
            break;
    }
    FailDamagedManifest(gs, cs, *book);
    return false;
}

// Names are tried in sorted order, so the one reported does not depend on the order of required.
// The search stops at the first that is absent.
bool ListedFilesPresent_E(GlobalsStruct& gs, ConfigStruct& cs, const std::vector<std::string>& required) {
    ChecksumBook* book = gs.dbInfo ? gs.dbInfo->checksums : nullptr;
    if (!book) return true;
    std::vector<std::string> names;
    bool present = false;
    if (!book->StoredNames(names, present)) {
        FailDamagedManifest(gs, cs, *book);
        return false;
    }
    if (!present) return true;
    std::set<std::string> expected(names.begin(), names.end());
    expected.insert(required.begin(), required.end());
    const std::string& dir = book->Directory();
    for (const std::string& name : expected) {
        if (!Absent(dir + name)) continue;
        // A folder that is gone is named rather than the first file it held.
        size_t slash = name.rfind('/');
        // Only the folder directly above is tried: for "a/b/x" that is "a/b".
        if (slash != std::string::npos && Absent(dir + name.substr(0, slash))) {
            FailWith(gs, cs, "{ERROR_DATABASE_FOLDER_MISSING}", {sstring((dir + name.substr(0, slash)).c_str())});
            return false;
        }
        FailWith(gs, cs, "{ERROR_DATABASE_MISSING}", {sstring((dir + name).c_str())});
        return false;
    }
    return true;
}

bool WholeFileMatches_E(GlobalsStruct& gs, ConfigStruct& cs, const std::string& path, const std::string& bytes) {
    std::shared_ptr<const FileSums> expected;
    if (!ExpectedSums_E(gs, cs, path, expected)) return false;
    if (!expected) return true;
    BlockSummer summer;
    summer.Add(bytes.data(), bytes.size());
    // The sizes are compared before the blocks, so a file cut off at a block's end fails as well.
    if (summer.Finish() == *expected) return true;
    FailWith(gs, cs, "{ERROR_DATABASE_CORRUPT}", {sstring(path.c_str())});
    return false;
}
