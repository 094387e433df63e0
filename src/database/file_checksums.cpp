#include "database/file_checksums.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
            for (int k = 0; k < 8; k++) c = c & 1 ? (c >> 1) ^ 0x82F63B78u : c >> 1;
            entries[i] = c;
        }
    }
};

std::uint32_t Crc32cPortable(std::uint32_t crc, const unsigned char* p, std::size_t length) {
    static const CrcTable table;
    for (std::size_t i = 0; i < length; i++) crc = table.entries[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

#if defined(__x86_64__)
// The processor's own instruction: checking a page's blocks costs next to
// nothing beside reading them.
__attribute__((target("sse4.2"))) std::uint32_t Crc32cHardware(std::uint32_t crc, const unsigned char* p,
                                                               std::size_t length) {
    std::uint64_t c = crc;
    while (length >= 8) {
        std::uint64_t word;
        memcpy(&word, p, 8);
        c = _mm_crc32_u64(c, word);
        p += 8;
        length -= 8;
    }
    std::uint32_t c32 = static_cast<std::uint32_t>(c);
    while (length-- > 0) c32 = _mm_crc32_u8(c32, *p++);
    return c32;
}

bool HaveHardwareCrc() {
    static const bool have = __builtin_cpu_supports("sse4.2");
    return have;
}
#endif

const char kHex[] = "0123456789abcdef";

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The relative path of a file inside dir; false when it is not inside.
bool Relative(const std::string& dir, const std::string& path, std::string& relative) {
    if (dir.empty() || path.size() <= dir.size() || path.compare(0, dir.size(), dir) != 0) return false;
    relative = path.substr(dir.size());
    return true;
}

}  // namespace

std::uint32_t Crc32c(std::uint32_t crc, const void* data, std::size_t length) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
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
    if (filled > 0) sums.blocks.push_back(crc);
    FileSums done = std::move(sums);
    sums = FileSums();
    crc = 0;
    filled = 0;
    return done;
}

// ---- Checked reading

long long ReadAt(int fd, unsigned char* data, std::uint64_t length, std::uint64_t offset) {
    std::uint64_t got = 0;
    while (got < length) {
        std::uint64_t want = length - got;
        std::size_t step = want > (1u << 30) ? (1u << 30) : static_cast<std::size_t>(want);
        ssize_t n = pread(fd, data + got, step, static_cast<off_t>(offset + got));
        if (n < 0) {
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
    checked.assign(expected ? expected->blocks.size() : 0, false);
    wrong_size = expected && (file_size != expected->size ||
                              expected->blocks.size() != (expected->size + kChecksumBlock - 1) / kChecksumBlock);
}

bool BlockCheck::CheckBlock(int fd, std::uint64_t block, const unsigned char* data, std::uint64_t data_offset,
                            std::uint64_t data_length) {
    std::uint64_t start = block * kChecksumBlock;
    std::uint64_t length = std::min(kChecksumBlock, expected->size - start);
    const unsigned char* bytes;
    if (start >= data_offset && start + length <= data_offset + data_length) {
        bytes = data + (start - data_offset);
    } else {
        // A block the read covers only in part is read whole for its check.
        scratch.resize(kChecksumBlock);
        if (ReadAt(fd, scratch.data(), length, start) != static_cast<long long>(length)) return false;
        bytes = scratch.data();
    }
    return Crc32c(0, bytes, static_cast<std::size_t>(length)) == expected->blocks[block];
}

long long BlockCheck::Read(int fd, unsigned char* data, std::uint64_t length, std::uint64_t offset) {
    if (expected && wrong_size) return kDamaged;
    long long got = ReadAt(fd, data, length, offset);
    if (!expected || got <= 0) return got;
    std::uint64_t end = offset + static_cast<std::uint64_t>(got);
    for (std::uint64_t block = offset / kChecksumBlock; block * kChecksumBlock < end; block++) {
        if (block >= checked.size()) return kDamaged;
        if (checked[block]) continue;
        if (!CheckBlock(fd, block, data, offset, static_cast<std::uint64_t>(got))) return kDamaged;
        checked[block] = true;
    }
    return got;
}

// ---- Manifest text

std::string SumsText(const FileSums& sums) {
    std::string text = std::to_string(sums.size) + "\t";
    text.reserve(text.size() + 8 * sums.blocks.size());
    for (std::uint32_t crc : sums.blocks)
        for (int shift = 28; shift >= 0; shift -= 4) text += kHex[(crc >> shift) & 0xF];
    return text;
}

bool ParseSums(const std::string& text, FileSums& sums) {
    size_t tab = text.find('\t');
    if (tab == std::string::npos || tab == 0 || tab > 19) return false;
    std::uint64_t size = 0;
    for (size_t i = 0; i < tab; i++) {
        if (text[i] < '0' || text[i] > '9') return false;
        size = size * 10 + static_cast<std::uint64_t>(text[i] - '0');
    }
    size_t digits = text.size() - tab - 1;
    if (digits % 8 != 0 || digits / 8 != (size + kChecksumBlock - 1) / kChecksumBlock) return false;
    sums.size = size;
    sums.blocks.assign(digits / 8, 0);
    const char* p = text.data() + tab + 1;
    for (size_t b = 0; b < sums.blocks.size(); b++) {
        std::uint32_t crc = 0;
        for (int k = 0; k < 8; k++) {
            int v = HexValue(*p++);
            if (v < 0) return false;
            crc = crc << 4 | static_cast<std::uint32_t>(v);
        }
        sums.blocks[b] = crc;
    }
    return true;
}

std::string ManifestTextOf(const std::map<std::string, std::string>& entries) {
    std::string text = std::string(kManifestHeader) + "\n";
    for (const auto& entry : entries) text += EscapeListPath(entry.first) + "\t" + entry.second + "\n";
    return text + "end\n";
}

bool ParseManifest(const std::string& text, std::map<std::string, std::string>& entries) {
    entries.clear();
    size_t start = 0;
    bool first = true, ended = false;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos || ended) return false;
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (first) {
            if (line != kManifestHeader) return false;
            first = false;
            continue;
        }
        if (line == "end") {
            ended = true;
            continue;
        }
        size_t tab = line.find('\t');
        std::string name;
        if (tab == std::string::npos || !UnescapeListPath(line.substr(0, tab), name) || name.empty()) return false;
        entries[name] = line.substr(tab + 1);
    }
    return ended;
}

// ---- The book

ChecksumBook::ChecksumBook(std::string directory)
    : dir(std::move(directory)), manifest_path(dir + kChecksumsName) {}

bool ChecksumBook::RefreshLocked() {
    struct stat st;
    if (lstat(manifest_path.c_str(), &st) != 0) {
        // No manifest: nothing is checked (a database from before manifests).
        stored_lines.clear();
        stored.clear();
        damaged = false;
        loaded = true;
        inode = 0;
        changed_ns = -1;
        return true;
    }
    std::int64_t changed = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    if (loaded && st.st_dev == device && st.st_ino == inode && changed == changed_ns) return !damaged;
    loaded = true;
    device = st.st_dev;
    inode = st.st_ino;
    changed_ns = changed;
    stored.clear();
    stored_lines.clear();
    std::string text;
    int fd = S_ISREG(st.st_mode) ? open(manifest_path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC) : -1;
    bool ok = fd >= 0;
    if (ok) {
        text.resize(static_cast<size_t>(st.st_size));
        ok = ReadAt(fd, reinterpret_cast<unsigned char*>(&text[0]), text.size(), 0) ==
             static_cast<long long>(text.size());
        close(fd);
    }
    damaged = !ok || !ParseManifest(text, stored_lines);
    return !damaged;
}

ChecksumBook::Lookup ChecksumBook::Expected(const std::string& path, std::shared_ptr<const FileSums>& sums) {
    sums.reset();
    std::string name;
    if (!Relative(dir, path, name)) return Lookup::kNoCheck;
    std::lock_guard<std::mutex> hold(mutex);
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
        if (!ParseSums(line->second, parsed)) {
            damaged = true;
            return Lookup::kManifestDamaged;
        }
        made = stored.emplace(name, std::make_shared<const FileSums>(std::move(parsed))).first;
    }
    sums = made->second;
    return Lookup::kFound;
}

void ChecksumBook::Written(const std::string& path, FileSums sums) {
    std::string name;
    if (!Relative(dir, path, name)) return;
    std::lock_guard<std::mutex> hold(mutex);
    written[name] = std::make_shared<const FileSums>(std::move(sums));
}

bool ChecksumBook::ManifestText(bool carry, const std::set<std::string>& renamed, std::string& text) {
    std::lock_guard<std::mutex> hold(mutex);
    std::map<std::string, std::string> entries;
    if (carry) {
        if (!RefreshLocked()) return false;
        for (const auto& line : stored_lines)
            if (!renamed.count(line.first)) entries[line.first] = line.second;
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
    if (!book || book->Expected(path, sums) != ChecksumBook::Lookup::kManifestDamaged) return true;
    FailWith(gs, cs, "{ERROR_DATABASE_CORRUPT}", {sstring(book->ManifestPath().c_str())});
    return false;
}
