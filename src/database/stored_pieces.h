// A binary file of the database directory (an items or subitems file) read a
// checksum block at a time: each block is read and checked against the
// file's sums on its first use and kept, so a page that needs a few items of
// a large field reads only the blocks that hold them. Also what the items
// and subitems files share while a field answers from their pieces: the
// answers kept, and the step to reading the file whole.
#ifndef QUORVEL_DATABASE_STORED_PIECES_H
#define QUORVEL_DATABASE_STORED_PIECES_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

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
    // Opens it (Open_E) and reads its version byte, which must lie in
    // oldest .. written (RefuseVersion_E otherwise).
    bool OpenVersion_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& path, unsigned char oldest,
                       unsigned char written, unsigned char& version);
    std::uint64_t Size() const { return size; }
    const sstring& Path() const { return path; }
    // Copies length bytes from offset; false (error set) when the file is
    // shorter, a block does not match its sum, or the read fails.
    bool Read_E(GlobalsStruct& gs, ConfigStruct& cs, std::uint64_t offset, void* out, std::uint64_t length);
    // The little-endian 32-bit number at offset.
    bool U32_E(GlobalsStruct& gs, ConfigStruct& cs, std::uint64_t offset, std::uint32_t& value);
    // The count little-endian 32-bit numbers from offset, into values.
    bool U32s_E(GlobalsStruct& gs, ConfigStruct& cs, std::uint64_t offset, std::uint32_t* values, std::uint64_t count);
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

// Refuses a binary file of the directory whose version byte is found, which
// this program does not read: the message names the version it writes.
void RefuseVersion_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& path, unsigned char written,
                     unsigned char found);

// A field's items or subitems file while the field answers from its pieces:
// the answers asked for so far by number (an item's text, an item's child
// list), kept with what was handed out until the field's table or tree is
// freed. The lock keeps apart the reads of the threads that may ask at once.
// A file's own reader derives from it, adding its sizes and Open_E, which
// opens the file and checks them.
template <class Answer>
class PiecewiseFile {
public:
    std::mutex lock;
    StoredPieces file;
    std::unordered_map<std::uint32_t, Answer> answers;

    // Whether the field has been asked for about one answer per so many
    // bytes of the file, when reading it whole costs about as much as going on.
    static constexpr std::uint64_t kBytesPerAnswer = 1024;
    bool BetterReadWhole() const { return answers.size() >= file.Size() / kBytesPerAnswer; }
};

// The pieces of a field's stored file while the field's file is not read
// (unread[field] set): the field's File (a PiecewiseFile) in stored, opened
// on first need. Null when the file is read whole: no file is stored
// (findPath_E(path) gives "") or the field is better read whole; readWhole()
// then reads it. Null too after an error, with the error set.
template <class File, class ReadWhole, class FindPath>
File* PiecesOf_E(GlobalsStruct& gs, ConfigStruct& cs, const std::vector<bool>& unread, long field, File*& stored,
                 ReadWhole readWhole, FindPath findPath_E) {
    if (field < 0 || static_cast<std::size_t>(field) >= unread.size() || !unread[static_cast<std::size_t>(field)])
        return nullptr;
    if (stored) {
        if (!stored->BetterReadWhole()) return stored;
        readWhole();
        return nullptr;
    }
    sstring path;
    if (!findPath_E(path)) return nullptr;
    if (path.length() == 0) {
        readWhole();
        return nullptr;
    }
    std::unique_ptr<File> pieces(new File);
    if (!pieces->Open_E(gs, cs, path)) return nullptr;
    stored = pieces.release();
    return stored;
}

#endif
