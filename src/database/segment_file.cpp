// Segment files and cache files: header checks, whole-table and access-chunk
// reads, whole-file writes, and the open-file budget.
#include "database/segment_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/config_struct.h"
#include "database/segment_table.h"
#include "database/entry_codec.h"
#include "foundation/database_info.h"
#include "foundation/allocator.h"
#include "foundation/errors.h"
#include "foundation/globals_struct.h"
#include "foundation/language_module.h"
#include "foundation/markup.h"

using namespace dbcodec;

// Temporary files get this prefix in the target's own folder, so one left behind by a killed
// process can be told from a finished file by its name.
const char* const kWholeFileTemporaryPrefix = ".qvtmp-";

namespace {

// Loops because write may take fewer bytes than asked. Each step is capped at 1 GiB, which keeps
// the count within what one call accepts and returns.
bool WriteAllBytes(int fd, const unsigned char* data, std::uint64_t length) {
    while (length > 0) {
        std::size_t step = length > (1u << 30) ? (1u << 30) : static_cast<std::size_t>(length);
        ssize_t written = write(fd, data, step);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // No progress on a non-empty request counts as failure; otherwise the loop would never
        // end.
        if (written == 0) return false;
        data += written;
        length -= static_cast<std::uint64_t>(written);
    }
    return true;
}

// A durable file of this size or more is written around the page cache: it
// must reach the disk anyway, and copying it into the cache first costs more
// than the disk write itself.
const std::uint64_t kDirectWriteMinimum = 1u << 20;
// The chunk is a multiple of the alignment (4 MiB is 1024 blocks of 4096), so a full chunk has no
// tail and direct writing can go on to the next one.
const std::size_t kDirectChunk = 4u << 20, kDirectAlignment = 4096;

// Writes length bytes of a chunk: while direct, the largest whole-block
// prefix goes straight to the disk; the rest, or everything once a direct
// write was refused, goes through the page cache.
bool WriteChunk(int fd, const unsigned char* data, std::size_t length, bool& direct, int flags) {
    std::size_t done = 0;
    if (direct) {
        // For a last chunk of 10000 bytes, blocks is 8192 and the remaining 1808 bytes go through
        // the page cache.
        std::size_t blocks = length - length % kDirectAlignment;
        while (done < blocks) {
            ssize_t written = write(fd, data + done, blocks - done);
            if (written < 0 && errno == EINTR) continue;
            if (written > 0) done += static_cast<std::size_t>(written);
            // After a short write that ends inside a block, the next address and file offset would
            // be unaligned, so direct writing stops there. A refused write leaves done where it
            // was, and WriteAllBytes tries the same bytes again; a lasting error is reported from
            // there.
            if (written <= 0 || done % kDirectAlignment != 0) break;
        }
        if (done < length) {
            // direct belongs to the caller, so later chunks stay on the page cache too. The
            // original flags must be back before the tail is written, since O_DIRECT may refuse a
            // partial block.
            direct = false;
            if (fcntl(fd, F_SETFL, flags) != 0) return false;
        }
    }
    return WriteAllBytes(fd, data + done, length - done);
}

// Writes the pieces back to back. Large durable files are gathered into aligned chunks for direct
// writing; other files go out piece by piece without a copy.
bool WritePieces(int fd, const FilePiece* pieces, std::size_t count, bool durable) {
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < count; i++) total += pieces[i].length;
    // The value -1 stands both for "direct writing not wanted" and for a failed fcntl; either way
    // the next test skips the allocation and the plain path is taken.
    int flags = durable && total >= kDirectWriteMinimum ? fcntl(fd, F_GETFL) : -1;
    void* chunk = nullptr;
    // posix_memalign does not promise a usable pointer on failure, so chunk is set to null for the
    // test and the free below.
    if (flags < 0 || posix_memalign(&chunk, kDirectAlignment, kDirectChunk) != 0) chunk = nullptr;
    // Where direct writes are not to be had, the file is written as usual.
    if (!chunk || fcntl(fd, F_SETFL, flags | O_DIRECT) != 0) {
        free(chunk);
        for (std::size_t i = 0; i < count; i++)
            if (!WriteAllBytes(fd, static_cast<const unsigned char*>(pieces[i].data), pieces[i].length)) return false;
        return true;
    }
    // The pieces are gathered into aligned chunks, as direct writes need.
    unsigned char* buffer = static_cast<unsigned char*>(chunk);
    bool direct = true, ok = true;
    std::size_t fill = 0;
    for (std::size_t i = 0; ok && i < count; i++) {
        const unsigned char* data = static_cast<const unsigned char*>(pieces[i].data);
        std::uint64_t left = pieces[i].length;
        while (ok && left > 0) {
            // A step ends at the end of the piece or of the chunk, whichever comes first, so the
            // length byte, the header and the start of the table can share one chunk.
            std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(left, kDirectChunk - fill));
            memcpy(buffer + fill, data, step);
            fill += step;
            data += step;
            left -= step;
            // Only full chunks are written inside the loop. That keeps the file offset at a
            // multiple of 4 MiB when the next direct write starts; the partial chunk has to come
            // last.
            if (fill == kDirectChunk) {
                ok = WriteChunk(fd, buffer, fill, direct, flags);
                fill = 0;
            }
        }
    }
    if (ok && fill > 0) ok = WriteChunk(fd, buffer, fill, direct, flags);
    free(chunk);
    return ok;
}

// Writes the pieces, sets the mode, syncs when durable and closes fd.
bool WritePiecesAndClose(int fd, const FilePiece* pieces, std::size_t count, unsigned long mode, bool durable) {
    bool ok = WritePieces(fd, pieces, count, durable);
    // The mode is set after the contents and before the sync, so a file opened as 0600 gets its
    // final permissions only once complete, and fsync covers them too. fchmod is not subject to
    // the umask.
    if (ok && fchmod(fd, static_cast<mode_t>(mode & 07777)) != 0) ok = false;
    if (ok && durable && fsync(fd) != 0) ok = false;
    // The descriptor is closed after a failure as well, and an error from close fails the write,
    // since some file systems report a lost write only there.
    if (close(fd) != 0) ok = false;
    return ok;
}

// Reads up to length bytes at offset; the bytes read, or -1 on a read error.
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
        // End of file is not an error here: the caller gets a count below length and decides what
        // a short read means.
        if (n == 0) break;
        got += static_cast<std::uint64_t>(n);
    }
    return static_cast<long long>(got);
}

std::uint32_t ReadLE32(const unsigned char* p) { return static_cast<std::uint32_t>(ReadUnsigned(p, 4)); }

// The path is put in PARAM1 and the message expanded only if the trace level yields a stream;
// otherwise the call costs just that check.
void ShowPathMessage(GlobalsStruct& gs, ConfigStruct& cs, long level, const char* key, const char* path) {
    if (std::ostream* out = TraceStream(gs, cs, level)) {
        SetLanguageModuleLocalVariable_E(gs, cs, "PARAM1", path);
        *out << ProcessDocPage_E(gs, cs, key);
    }
}

}  // namespace

// Without in_place the target keeps its old contents until a complete new file is renamed over it,
// so a failed write leaves it untouched. With in_place the target is truncated at once, and a
// failed write removes it. The result tells a file that could not be created from one that could
// not be completed.
WholeFileResult WriteFileWhole(const char* target, const FilePiece* pieces, std::size_t count,
                               unsigned long mode, bool durable, bool in_place) {
    std::string path(target ? target : "");
    if (path.empty()) return kWholeFileNotCreated;
    if (in_place) {
        // O_NOFOLLOW makes the open fail if the last part of the path is a symbolic link, instead
        // of truncating the file it points to.
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) return kWholeFileNotCreated;
        if (!WritePiecesAndClose(fd, pieces, count, mode, durable)) {
            unlink(path.c_str());
            return kWholeFileWriteFailed;
        }
        return kWholeFileWritten;
    }
    std::size_t slash = path.rfind('/');
    // The folder keeps its slash, and is empty for a bare file name. The temporary file must share
    // the target's folder because rename cannot move a file between file systems.
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    static unsigned long counter = 0;
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; attempt++) {
        temporary = folder + kWholeFileTemporaryPrefix + std::to_string(static_cast<long>(getpid())) + "-" +
                    std::to_string(++counter);
        // O_EXCL refuses a name that exists already, so another process's file is never
        // overwritten; the next attempt uses a higher counter.
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        // Only a name collision is worth another attempt. Errors such as a missing folder would
        // recur, so they end the loop at once.
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return kWholeFileNotCreated;
    bool ok = WritePiecesAndClose(fd, pieces, count, mode, durable);
    // The rename comes after the contents are written, synced if durable, and closed; a reader
    // opening the path finds either the old file or the whole new one.
    if (ok && rename(temporary.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) {
        unlink(temporary.c_str());
        return kWholeFileWriteFailed;
    }
    return kWholeFileWritten;
}

// ---- Positions

unsigned long Database::ChunkSlots() const {
    // The configured size is held between 1 and the table's slots: 0 gives 1, and 1024 gives 500
    // for a table of 500 slots. While num_slots is still 0 the upper limit is not applied, so
    // callers load the header first.
    long wanted = info ? info->database_access_chunk_size : 1024;
    unsigned long slots = wanted < 1 ? 1 : static_cast<unsigned long>(wanted);
    if (num_slots > 0 && slots > num_slots) slots = num_slots;
    return slots;
}

// The extra 1 is the length byte before the header. With a header of 16 bytes and entries of 14,
// slot 3 starts at 16 + 1 + 42 = 59.
std::uint64_t Database::FileOffsetOfSlot(unsigned long slot) const {
    return static_cast<std::uint64_t>(header_length) + 1 + static_cast<std::uint64_t>(slot) * entry_size;
}

// path is the name the table keeps, data_path the file its data is read from; they differ after a
// write to another target. Both copies are made before either old string is freed, so a failed
// allocation leaves the old pair in force.
bool Database::SetPaths_E(GlobalsStruct& gs, ConfigStruct& cs, const char* name, const char* where) {
    unsigned long nameLength = strlen(name) + 1, whereLength = strlen(where) + 1;
    char* newPath = static_cast<char*>(QV_MALLOC(gs, cs, nameLength, "initializing database"));
    char* newDataPath = static_cast<char*>(QV_MALLOC(gs, cs, whereLength, "initializing database"));
    if (!newPath || !newDataPath) {
        quorvel_free(newPath);
        quorvel_free(newDataPath);
        return false;
    }
    memcpy(newPath, name, nameLength);
    memcpy(newDataPath, where, whereLength);
    quorvel_free(path);
    quorvel_free(data_path);
    path = newPath;
    data_path = newDataPath;
    return true;
}

// ---- Files

void Database::OpenDBFile_E(GlobalsStruct& gs, ConfigStruct& cs, bool) {
    if (file >= 0 || !Usable()) return;
    int fd = open(data_path, O_RDONLY | O_CLOEXEC);
    struct stat st;
    // A directory can also be opened for reading, so the type is checked here rather than left to
    // a confusing read error later.
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0) close(fd);
        FailWith(gs, cs, "{ERROR_READ_FILE}", {sstring(data_path)});
        return;
    }
    file = fd;
    // Only segments count against the open-file budget. One open adds one file, so closing one
    // other is enough to get back to the cap; a cap below 1 is taken as 1.
    if (IsSegment() && info) {
        info->openSegmentFiles++;
        long cap = cs.max_open_files < 1 ? 1 : cs.max_open_files;
        if (info->openSegmentFiles > cap) CloseOldestDBFile(gs, cs);
    }
}

void Database::DoneWithDBFile(GlobalsStruct& gs, ConfigStruct& cs) {
    // A segment's file stays open for further chunk reads until the budget or a write closes it;
    // other tables close theirs after each load.
    if (!IsSegment()) CloseDBFile(gs, cs);
}

void Database::CloseDBFile(GlobalsStruct&, ConfigStruct&) {
    if (file < 0) return;
    close(file);
    file = -1;
    if (IsSegment() && info && info->openSegmentFiles > 0) info->openSegmentFiles--;
}

void Database::CloseOldestDBFile(GlobalsStruct& gs, ConfigStruct& cs) {
    Database* oldest = nullptr;
    ForEachSegment(info, [&](Database* segment) {
        // The calling segment is passed over because it has just opened its file and is about to
        // read it. If no other segment has a file open, nothing is closed.
        if (segment == this || segment->file < 0) return;
        if (!oldest || segment->use_stamp < oldest->use_stamp) oldest = segment;
    });
    if (oldest) oldest->CloseDBFile(gs, cs);
}

void Database::UseCommittedFile(GlobalsStruct& gs, ConfigStruct& cs) {
    if (!Usable()) return;
    // The open descriptor belongs to the file at data_path, so it is dropped before both names
    // become path; the next read then opens the file found there.
    CloseDBFile(gs, cs);
    sstring name(path);
    SetPaths_E(gs, cs, name.c_str(), name.c_str());
}

// ---- Reading

void Database::LoadHeaderFromDisk_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (memory_only) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    if (!Usable()) return;
    if (header_saved && header_loaded && !entry_changes) return;
    // A segment in memory is newer than its file.
    if (resident && !entry_changes) return;
    if (file < 0) {
        struct stat st;
        // Only a file that does not exist counts as an empty segment. Other stat failures go on to
        // OpenDBFile_E, which reports them, as does a missing file while entry_changes is set.
        if (!entry_changes && stat(data_path, &st) != 0 && errno == ENOENT) {
            // A segment never written holds nothing yet.
            CreateEmptyDB_E(gs, cs);
            return;
        }
        OpenDBFile_E(gs, cs, false);
        if (gs.errorFlag) return;
    }
    ShowPathMessage(gs, cs, 2, "{MSG_READING_DATABASE_HEADER}", data_path);
    const long shownNumber = SegmentNumber();
    const unsigned L = header_length;
    const unsigned char F = num_database_fields;
    struct stat st;
    if (fstat(file, &st) != 0) {
        FailWith(gs, cs, "{ERROR_READ_FILE}", {sstring(data_path)});
        return;
    }
    std::uint64_t fileSize = static_cast<std::uint64_t>(st.st_size);

    unsigned char image[256];
    long long got = ReadAt(file, image, 1, 0);
    if (got < 0) {
        FailWith(gs, cs, "{ERROR_READ_FILE}", {sstring(data_path)});
        return;
    }
    if (got == 0) {
        FailWith(gs, cs, "{ERROR_DB_SEGMENT_TOO_SHORT}", {SignedNum(shownNumber), Num(1), Num(0)});
        return;
    }
    // The file's first byte gives its header length, which must match this table's; the offsets of
    // the header fields and of the slots depend on it.
    if (image[0] != L) {
        FailWith(gs, cs, "{ERROR_DATABASE_CORRUPT}", {sstring(data_path)});
        return;
    }
    got = ReadAt(file, image + 1, L, 1);
    if (got < 0) {
        FailWith(gs, cs, "{ERROR_READ_FILE}", {sstring(data_path)});
        return;
    }
    if (static_cast<unsigned long long>(got) < L) {
        FailWith(gs, cs, "{ERROR_DB_SEGMENT_TOO_SHORT}",
                 {SignedNum(shownNumber), Num(L), Num(static_cast<std::uint64_t>(got))});
        return;
    }
    const unsigned char* head = image + 1;
    unsigned version = head[0];
    unsigned fields = head[1];
    // Layout after the length byte: version at 0, field count at 1, two zero bytes, entries at 4,
    // slots at 8, and from 12 the F + 2 column widths. WriteWholeFile_E writes the same order.
    std::uint32_t entriesCount = ReadLE32(head + 4);
    std::uint32_t slots = ReadLE32(head + 8);
    if (std::ostream* out = TraceStream(gs, cs, 3)) {
        *out << "Read db " << number << " header: version=" << version << "; num_entries=" << entriesCount
             << "; num_database_fields=" << fields << "; num_slots=" << slots << std::endl;
    }
    if (version != kDatabaseFileVersion) {
        FailWith(gs, cs, "{ERROR_DATABASE_VERSION}",
                 {sstring(data_path), Num(kDatabaseFileVersion), Num(version)});
        return;
    }
    if (fields != F) {
        FailWith(gs, cs, "{ERROR_DATABASE_CORRUPT}", {sstring(data_path)});
        return;
    }
    // Every field is checked before the table relies on it.
    const unsigned char* widths = head + 12;
    // A slot takes one byte besides its columns, so size starts at 1. F item widths and two count
    // widths follow: for F = 2, widths 2, 3, 4 and 4 would give 14.
    std::uint64_t size = 1;
    bool widthsOk = true;
    for (unsigned i = 0; i < F + 2u; i++) {
        widthsOk = widthsOk && (i < F ? ValidItemWidth(widths[i]) : ValidCountWidth(widths[i]));
        size += widths[i];
    }
    // A table needs at least one slot, since positions are looked up within num_slots, and it
    // cannot hold more entries than slots.
    if (!widthsOk || slots == 0 || entriesCount > slots) {
        FailWith(gs, cs, "{ERROR_HEADER_CORRUPT}", {SignedNum(shownNumber)});
        return;
    }
    // The length must match exactly. With L = 16, 1000 slots of 14 bytes need 14017 bytes: a
    // shorter file is reported as too short, a longer one as a corrupt header. The product is
    // formed in 64 bits, as slots alone can fill 32.
    std::uint64_t expected = static_cast<std::uint64_t>(L) + 1 + static_cast<std::uint64_t>(slots) * size;
    if (fileSize < expected) {
        FailWith(gs, cs, "{ERROR_DB_SEGMENT_TOO_SHORT}", {SignedNum(shownNumber), Num(expected), Num(fileSize)});
        return;
    }
    if (fileSize > expected) {
        FailWith(gs, cs, "{ERROR_HEADER_CORRUPT}", {SignedNum(shownNumber)});
        return;
    }
    // A loader's previous table had another layout.
    if (resident) ReleaseTable();
    memcpy(header, head, L);
    SetLayout(widths);
    num_entries = entriesCount;
    num_slots = slots;
    header_loaded = true;
    header_saved = true;
    existence_checked = true;
    file_exists = true;
    dirty = false;
    scratch_hash_valid = false;
    DoneWithDBFile(gs, cs);
}

void Database::LoadEntriesFromDisk_E(GlobalsStruct& gs, ConfigStruct& cs, bool) {
    if (memory_only) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    if (!Usable()) return;
    if (!header_loaded) {
        LoadHeaderFromDisk_E(gs, cs);
        if (gs.errorFlag) return;
    }
    if (resident) return;
    OpenDBFile_E(gs, cs, false);
    if (gs.errorFlag) return;
    ShowPathMessage(gs, cs, 2, "{MSG_READING_DATABASE}", data_path);
    std::uint64_t size = static_cast<std::uint64_t>(num_slots) * entry_size;
    // The table is read into a fresh block, and the object takes it over only after a complete
    // read; each failure below frees the block and leaves the object's entries alone.
    unsigned char* table = static_cast<unsigned char*>(QV_MALLOC(gs, cs, size, "reading database entries table"));
    if (!table) return;
    long long got = ReadAt(file, table, size, FileOffsetOfSlot(0));
    if (got < 0) {
        quorvel_free(table);
        FailWith(gs, cs, "{ERROR_READ_FILE}", {sstring(data_path)});
        return;
    }
    if (static_cast<std::uint64_t>(got) < size) {
        quorvel_free(table);
        FailWith(gs, cs, "{ERROR_DB_SEGMENT_TOO_SHORT}",
                 {SignedNum(SegmentNumber()), Num(size), Num(static_cast<std::uint64_t>(got))});
        return;
    }
    // Must come before entries is set, or the table just read would be released instead of the old
    // one.
    ReleaseTable();
    entries = table;
    resident = true;
    dirty = false;
    DoneWithDBFile(gs, cs);
}

void Database::LoadWhole_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (!Usable() || resident) return;
    // A memory-only table has no file, and the loaders below treat such a call as an internal
    // error, so it is given an empty table here.
    if (memory_only) {
        CreateEmptyDB_E(gs, cs);
        return;
    }
    if (!header_loaded) {
        LoadHeaderFromDisk_E(gs, cs);
        // Loading the header can already make the table resident, when a segment without a file is
        // created empty; there is then nothing left to read.
        if (gs.errorFlag || resident) return;
    }
    LoadEntriesFromDisk_E(gs, cs, false);
}

void Database::LoadAccessChunk_E(GlobalsStruct& gs, ConfigStruct& cs, unsigned long first_slot) {
    if (memory_only) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    if (!Usable()) return;
    if (std::ostream* out = TraceStream(gs, cs, 5)) *out << "Loading access chunk for db " << number << std::endl;
    if (!header_loaded) {
        LoadHeaderFromDisk_E(gs, cs);
        if (gs.errorFlag) return;
    }
    if (first_slot >= num_slots) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    // Taken after the header is loaded, because the limit depends on num_slots. The buffer is
    // allocated once at this size and reused by later loads.
    unsigned long slots = ChunkSlots();
    if (!chunk) {
        chunk = static_cast<unsigned char*>(
            QV_MALLOC(gs, cs, static_cast<std::uint64_t>(slots) * entry_size, "allocating database access chunk"));
        if (!chunk) return;
    }
    OpenDBFile_E(gs, cs, false);
    if (gs.errorFlag) return;
    // The last chunk is cut at the end of the table: with 2500 slots and chunks of 1024, a load
    // from slot 2048 asks for 452.
    unsigned long wanted = num_slots - first_slot < slots ? num_slots - first_slot : slots;
    // The old range is given up before its bytes are overwritten, so a failed read cannot leave
    // slots marked as loaded that no longer hold their entries.
    DropChunk();
    long long got = ReadAt(file, chunk, static_cast<std::uint64_t>(wanted) * entry_size, FileOffsetOfSlot(first_slot));
    if (got < 0) {
        FailWith(gs, cs, "{ERROR_READ_FILE}", {sstring(data_path)});
        return;
    }
    chunk_start = static_cast<long>(first_slot);
    // The end is exclusive and counts complete entries only: 100 bytes of 14-byte entries make 7
    // slots. A short read narrows the range instead of failing.
    chunk_end = static_cast<long>(first_slot + static_cast<std::uint64_t>(got) / entry_size);
}

// ---- Writing

void Database::WriteWholeFile_E(GlobalsStruct& gs, ConfigStruct& cs, bool durable) {
    if (num_slots > kMaxSlots || num_entries > num_slots || !entries) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    const unsigned char F = num_database_fields;
    header[0] = kDatabaseFileVersion;
    header[1] = F;
    header[2] = 0;
    header[3] = 0;
    WriteUnsigned(header + 4, 4, num_entries);
    WriteUnsigned(header + 8, 4, num_slots);
    memcpy(header + 12, field_bytes, F + 2u);
    if (std::ostream* out = TraceStream(gs, cs, 3)) {
        *out << "Writing db " << number << " header: version=" << static_cast<unsigned>(kDatabaseFileVersion)
             << "; num_entries=" << num_entries << "; num_database_fields=" << static_cast<unsigned>(F)
             << "; num_slots=" << num_slots << std::endl;
    }
    // The file target may send the write to another path than the table's own name. data_path then
    // follows it, while path stays.
    sstring target = info && info->fileTarget ? info->fileTarget->WritePath(gs, cs, sstring(path)) : sstring(path);
    if (gs.errorFlag) return;
    unsigned char lengthByte = header_length;
    std::uint64_t tableSize = static_cast<std::uint64_t>(num_slots) * entry_size;
    // Length byte, header, table: the order FileOffsetOfSlot and the header check count on.
    FilePiece pieces[3] = {{&lengthByte, 1}, {header, header_length}, {entries, tableSize}};
    // With defer_sync the write is not synced here; synced then stays false below, which tells
    // SyncFile_E that there is work left.
    durable = durable && !defer_sync;
    bool inPlace = info && info->fileTarget && info->fileTarget->Unseen();
    WholeFileResult result =
        WriteFileWhole(target.c_str(), pieces, 3, cs.database_file_permissions, durable, inPlace);
    if (result == kWholeFileNotCreated) {
        FailWith(gs, cs, "{ERROR_WRITE_FILE}", {target});
        return;
    }
    if (result == kWholeFileWriteFailed) {
        FailWith(gs, cs, "{ERROR_WRITE_SHORT}", {target, Num(1 + header_length + tableSize)});
        return;
    }
    // An open descriptor still shows the replaced file.
    CloseDBFile(gs, cs);
    // A copy, because SetPaths_E replaces path itself.
    sstring name(path);
    if (!SetPaths_E(gs, cs, name.c_str(), target.c_str())) return;
    file_exists = true;
    existence_checked = true;
    // While entry_changes is set the header still counts as unsaved, so a later SaveHeaderToDisk_E
    // writes the file again.
    header_saved = !entry_changes;
    dirty = false;
    synced = durable;
}

void Database::SyncFile_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (synced || !Usable()) return;
    // A descriptor of its own is enough, even if the write used another one: fsync flushes the
    // file's data whichever descriptor wrote it. After a failure synced stays false, so a later
    // call tries again.
    int fd = open(data_path, O_RDONLY | O_CLOEXEC);
    bool ok = fd >= 0 && fsync(fd) == 0;
    if (fd >= 0 && close(fd) != 0) ok = false;
    if (!ok) {
        FailWith(gs, cs, "{ERROR_WRITE_FILE}", {sstring(data_path)});
        return;
    }
    synced = true;
}

void Database::SaveHeaderToDisk_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (memory_only) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    if (!Usable() || header_saved || !header_loaded) return;
    ShowPathMessage(gs, cs, 2, "{MSG_WRITING_DATABASE_HEADER}", path);
    // The header is never patched in place: the file is written whole.
    bool wasResident = resident;
    // Writing the whole file needs the entries, so they are loaded if absent and released again
    // afterwards; a table that was resident before stays so.
    if (!wasResident) {
        LoadEntriesFromDisk_E(gs, cs, false);
        if (gs.errorFlag) return;
    }
    WriteWholeFile_E(gs, cs, !entry_changes);
    if (!wasResident && !entry_changes) ReleaseTable();
}

void Database::SaveEntriesToDisk_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (memory_only) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    if (!Usable() || !resident) return;
    // A clean table is still written if its file does not exist yet, as with a segment created
    // empty.
    bool unchanged = !entry_changes && !dirty && header_saved && file_exists;
    if (!unchanged) {
        ShowPathMessage(gs, cs, 2, "{MSG_WRITING_DATABASE}", path);
        WriteWholeFile_E(gs, cs, !entry_changes);
        // Returning before the release keeps the only copy of the changes in memory when the write
        // failed.
        if (gs.errorFlag) return;
    }
    if (!entry_changes) ReleaseTable();
}

void Database::Purge_E(GlobalsStruct& gs, ConfigStruct& cs, bool save_header) {
    if (!Usable()) return;
    if (TraceStream(gs, cs, 3)) {
        SetLanguageModuleLocalVariable_E(gs, cs, "PARAM1", SignedNum(number));
        *TraceStream(gs, cs, 3) << ProcessDocPage_E(gs, cs, "{MSG_PURGING_DATABASE_SEGMENT}");
    }
    SaveEntriesToDisk_E(gs, cs);
    if (gs.errorFlag) return;
    if (save_header) {
        // SaveEntriesToDisk_E has normally written the header along with the table, and this call
        // then returns at once. It writes when the header is still unsaved, as while entry_changes
        // is set.
        SaveHeaderToDisk_E(gs, cs);
        if (gs.errorFlag) return;
    }
    // Needed for tables SaveEntriesToDisk_E keeps in memory while entry_changes is set. An error
    // above returns first, so unsaved entries are not dropped.
    ReleaseTable();
}
