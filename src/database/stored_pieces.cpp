/*
 * Serves byte ranges of a database file from checksummed blocks that are loaded on first use and
 * then kept in memory. Open_E must succeed first, since it sets the descriptor, size and expected
 * sums that reading depends on. The number and version reads go through Read_E, which bounds the
 * range and copies it block by block from From_E, where blocks are loaded and checked. Failures
 * come back as false or null.
 */
#include "database/stored_pieces.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "foundation/config_struct.h"
#include "foundation/errors.h"
#include "foundation/globals_struct.h"
#include "foundation/le_coding.h"

StoredPieces::~StoredPieces() {
    if (fd >= 0) close(fd);
}

bool StoredPieces::Open_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& name) {
    path = name;
    std::shared_ptr<const FileSums> sums;
    if (!ExpectedSums_E(gs, cs, path.c_str(), sums)) return false;
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info;
    // A directory can be opened read-only too, so the file type is tested as well. A descriptor
    // left open by a failure here is closed by the destructor.
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        FailWith(gs, cs, "{ERROR_READ_FILE}", {path});
        return false;
    }
    size = static_cast<std::uint64_t>(info.st_size);
    check.Reset(std::move(sums), size);
    return true;
}

void StoredPieces::Refuse_E(GlobalsStruct& gs, ConfigStruct& cs) const {
    FailWith(gs, cs, "{ERROR_DATABASE_CORRUPT}", {path});
}

// The pointer stays good while this object lives: blocks are not dropped, and a rehash of the map
// moves only the owning pointers. The map changes here without a lock, so threads sharing the
// object must take turns.
const unsigned char* StoredPieces::From_E(GlobalsStruct& gs, ConfigStruct& cs, std::uint64_t offset,
                                          std::uint64_t& length) {
    if (fd < 0 || offset >= size) {
        Refuse_E(gs, cs);
        return nullptr;
    }
    const std::uint64_t index = offset / kChecksumBlock;
    const std::uint64_t start = index * kChecksumBlock;
    const std::uint64_t blockLength = std::min(kChecksumBlock, size - start);
    auto found = blocks.find(index);
    if (found == blocks.end()) {
        std::unique_ptr<unsigned char[]> bytes(new unsigned char[blockLength]);
        long long got = check.Read(fd, bytes.get(), blockLength, start);
        // A block enters the map only after a full, matching read, so a failed one is read again
        // when next asked for.
        if (got != static_cast<long long>(blockLength)) {
            FailWith(gs, cs, got == -1 ? "{ERROR_READ_FILE}" : "{ERROR_DATABASE_CORRUPT}", {path});
            return nullptr;
        }
        found = blocks.emplace(index, std::move(bytes)).first;
    }
    length = start + blockLength - offset;
    return found->second.get() + (offset - start);
}

bool StoredPieces::Read_E(GlobalsStruct& gs, ConfigStruct& cs, std::uint64_t offset, void* out,
                          std::uint64_t length) {
    // Testing length first keeps size - length from wrapping. With size 100 and length 8, offset
    // 92 passes and 95 is refused.
    if (length > size || offset > size - length) {
        Refuse_E(gs, cs);
        return false;
    }
    unsigned char* to = static_cast<unsigned char*>(out);
    while (length > 0) {
        std::uint64_t available = 0;
        const unsigned char* bytes = From_E(gs, cs, offset, available);
        if (!bytes) return false;
        const std::uint64_t step = std::min(available, length);
        memcpy(to, bytes, step);
        to += step;
        offset += step;
        length -= step;
    }
    return true;
}

bool StoredPieces::U32_E(GlobalsStruct& gs, ConfigStruct& cs, std::uint64_t offset, std::uint32_t& value) {
    unsigned char b[4];
    if (!Read_E(gs, cs, offset, b, 4)) return false;
    value = ReadU32(b);
    return true;
}

bool StoredPieces::U32s_E(GlobalsStruct& gs, ConfigStruct& cs, std::uint64_t offset, std::uint32_t* values,
                          std::uint64_t count) {
    // Bounding count by division keeps 4 * count from wrapping to a small length that Read_E would
    // accept.
    if (count > size / 4) {
        Refuse_E(gs, cs);
        return false;
    }
    if (!Read_E(gs, cs, offset, values, 4 * count)) return false;
    // Decoded in place: each word's bytes are read before it is stored.
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(values);
    for (std::uint64_t i = 0; i < count; i++) values[i] = ReadU32(bytes + 4 * i);
    return true;
}

bool StoredPieces::OpenVersion_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& name, unsigned char oldest,
                                 unsigned char written, unsigned char& version) {
    if (!Open_E(gs, cs, name) || !Read_E(gs, cs, 0, &version, 1)) return false;
    if (version < oldest || version > written) {
        RefuseVersion_E(gs, cs, path, written, version);
        return false;
    }
    return true;
}

void RefuseVersion_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& path, unsigned char written,
                     unsigned char found) {
    // to_string takes the bytes as integers, so version 12 appears as the digits 12, not as a
    // character.
    FailWith(gs, cs, "{ERROR_DATABASE_VERSION}",
             {path, sstring(std::to_string(written).c_str()), sstring(std::to_string(found).c_str())});
}
