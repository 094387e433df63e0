// A binary file of the database directory (an items or subitems file) read a
// checksum block at a time: each block is read and checked against the
// file's sums on its first use and kept, so a page that needs a few items of
// a large field reads only the blocks that hold them.
#ifndef QUORVEL_DATABASE_STORED_PIECES_H
#define QUORVEL_DATABASE_STORED_PIECES_H

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "database/file_checksums.h"
#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;

class StoredPieces {
public:
    StoredPieces() = default;
    ~StoredPieces();
    StoredPieces(const StoredPieces&) = delete;
    StoredPieces& operator=(const StoredPieces&) = delete;

    // Opens the regular file at path with the sums the directory expects of
    // it; false (error set) when it cannot be opened.
    bool Open_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& path);
    std::uint64_t Size() const { return size; }
    const sstring& Path() const { return path; }
    // Copies length bytes from offset; false (error set) when the file is
    // shorter, a block does not match its sum, or the read fails.
    bool Read_E(GlobalsStruct& gs, ConfigStruct& cs, std::uint64_t offset, void* out, std::uint64_t length);
    // The little-endian 32-bit number at offset.
    bool U32_E(GlobalsStruct& gs, ConfigStruct& cs, std::uint64_t offset, std::uint32_t& value);
    // The checked bytes from offset to the end of its block (length set), or
    // null (error set).
    const unsigned char* From_E(GlobalsStruct& gs, ConfigStruct& cs, std::uint64_t offset, std::uint64_t& length);
    // Refuses the file as damaged, inconsistent or out of bounds.
    void Refuse_E(GlobalsStruct& gs, ConfigStruct& cs) const;

private:
    int fd = -1;
    std::uint64_t size = 0;
    sstring path;
    BlockCheck check;
    std::unordered_map<std::uint64_t, std::unique_ptr<unsigned char[]>> blocks;
};

#endif
