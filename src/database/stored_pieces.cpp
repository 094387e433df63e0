#include "database/stored_pieces.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "foundation/config_struct.h"
#include "foundation/errors.h"
#include "foundation/globals_struct.h"

StoredPieces::~StoredPieces() {
    if (fd >= 0) close(fd);
}

bool StoredPieces::Open_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& name) {
    path = name;
    std::shared_ptr<const FileSums> sums;
    if (!ExpectedSums_E(gs, cs, path.c_str(), sums)) return false;
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info;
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
    value = static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
            static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    return true;
}
