/*
 * Appends write buffers to a segment's cache file and reads them back, keeping in memory the list
 * that says where each buffer lies and how it is laid out. Write_E puts a buffer at end and adds
 * its entry to kept; Load_E and Stored find the buffer again through that entry. The member where
 * doubles as the state: while it is empty the next write starts a new file, and DeleteAll_E
 * returns the object to that point. Load_E keeps one descriptor open from call to call, which
 * CloseReading ends.
 */
#include "database/cache_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "database/whole_file.h"
#include "foundation/config_struct.h"
#include "foundation/database_info.h"
#include "foundation/errors.h"
#include "foundation/globals_struct.h"

using dbtable::Num;

namespace {

// bench/db_build.sh times builds with the hand-over of blocks (HandOverBlocks)
// against builds without it: QUORVEL_BENCH_WITHOUT=handover leaves it out,
// read once at start-up. No database changes by a byte.
bool ReadWithoutHandOver() {
    const char* names = getenv("QUORVEL_BENCH_WITHOUT");
    return names && strcmp(names, "handover") == 0;
}

const bool kWithoutHandOver = ReadWithoutHandOver();

}  // namespace

CacheFiles::~CacheFiles() { CloseReading(); }

// Setting reading back to -1 makes a second call do nothing, so callers need not know whether the
// file is open.
void CacheFiles::CloseReading() const {
    if (reading >= 0) close(reading);
    reading = -1;
}

void CacheFiles::Write_E(GlobalsStruct& gs, ConfigStruct& cs, const char* segment_path, WriteBuffer& buffer) {
    sstring name = sstring(segment_path) + "_cache_0";
    DatabaseInfo* info = gs.dbInfo;
    sstring target = info && info->fileTarget ? info->fileTarget->WritePath(gs, cs, name) : name;
    if (gs.errorFlag) return;
    const bool fresh = where.length() == 0;
    // One name goes to one place for the whole run.
    if (!fresh && target != where) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    // A fresh file replaces whatever an earlier run left under the name. A
    // buffer goes where the last one ended: whatever a failed write left
    // beyond it is never read and is written over.
    int flags = O_WRONLY | O_CLOEXEC | O_NOFOLLOW | (fresh ? O_CREAT | O_TRUNC : 0);
    int fd = open(target.c_str(), flags, 0600);
    if (fd < 0) {
        FailWith(gs, cs, "{ERROR_WRITE_FILE}", {target});
        return;
    }
    StoredBuffer written;
    written.offset = fresh ? 0 : end;
    // A new file gets the configured mode through fchmod, which the umask does not cut as it cuts
    // the mode given to open.
    bool ok = (!fresh || fchmod(fd, static_cast<mode_t>(cs.database_file_permissions & 07777)) == 0) &&
              lseek(fd, static_cast<off_t>(written.offset), SEEK_SET) >= 0;
    if (!ok) FailWith(gs, cs, "{ERROR_WRITE_FILE}", {target});
    if (ok) buffer.WriteFile_E(gs, cs, fd, target.c_str(), written);
    ok = ok && !gs.errorFlag;
    const std::uint64_t length = static_cast<std::uint64_t>(written.stored) * buffer.EntrySize();
    const std::uint64_t next = written.offset + length;
    // close can still report a write that failed late, so nothing is recorded before it succeeds.
    // After a failure where, end and kept still describe the earlier buffers, and the next write
    // begins at the same offset.
    if (close(fd) != 0) ok = false;
    if (!ok) {
        if (!gs.errorFlag) FailWritingShort(gs, cs, target, Num(length));
        if (fresh) unlink(target.c_str());
        return;
    }
    if (fresh) where = target;
    end = next;
    const std::size_t width = buffer.Fields() + 2u;
    // A buffer with the same widths as the one before shares its layout. With 3 fields the width
    // is 5: the first buffer adds 5 bytes at 0, and an equal second one adds none and also gets
    // layout 0.
    if (layouts.size() < width || memcmp(layouts.data() + layouts.size() - width, written.widths, width) != 0)
        layouts.insert(layouts.end(), written.widths, written.widths + width);
    kept.push_back({written.offset, written.slots, written.entries, written.stored,
                    static_cast<std::uint32_t>(layouts.size() - width)});
    bytes += buffer.TableBytes();
    buffer.Recycle_E(gs, cs);
}

void CacheFiles::Load_E(GlobalsStruct& gs, ConfigStruct& cs, unsigned long k, WriteBuffer& loader) const {
    if (k >= kept.size() || where.length() == 0) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    StoredBuffer buffer;
    if (!Stored(k, loader.Fields(), buffer)) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    if (reading < 0) {
        reading = open(where.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        reading_at = 0;
        if (reading < 0) {
            FailWith(gs, cs, "{ERROR_READ_FILE}", {where});
            return;
        }
    }
    // Buffers lie back to back, so after buffer k the position is already the offset of buffer k +
    // 1 and reading in order needs no seek. Any other order seeks first.
    if (reading_at != buffer.offset && lseek(reading, static_cast<off_t>(buffer.offset), SEEK_SET) < 0) {
        CloseReading();
        FailWith(gs, cs, "{ERROR_READ_FILE}", {where});
        return;
    }
    loader.ReadFile_E(gs, cs, reading, where.c_str(), buffer);
    if (gs.errorFlag || k + 1 == kept.size()) {
        CloseReading();
        return;
    }
    reading_at = kept[k + 1].offset;
}

bool CacheFiles::Stored(unsigned long k, unsigned fields, StoredBuffer& buffer) const {
    if (k >= kept.size()) return false;
    const Kept& compact = kept[k];
    const std::size_t width = fields + 2u;
    // The widths go into an array of fixed size, so a field count whose layout would not fit
    // there, or would run past layouts, gives false.
    if (width > sizeof buffer.widths || compact.layout + width > layouts.size()) return false;
    buffer.offset = compact.offset;
    buffer.slots = compact.slots;
    buffer.entries = compact.entries;
    buffer.stored = compact.stored;
    memcpy(buffer.widths, layouts.data() + compact.layout, width);
    return true;
}

sstring CacheFiles::HandOverBlocks() const {
    CloseReading();
    if (where.length() == 0 || kWithoutHandOver) return sstring();
    const int fd = open(where.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return sstring();
    // The new file keeps only the start that has blocks (WriteFileWhole).
    const std::uint64_t start = LengthOnDisk(fd);
    close(fd);
    return start > 0 ? where : sstring();
}

void CacheFiles::DeleteAll_E(GlobalsStruct& gs, ConfigStruct& cs) {
    CloseReading();
    // After a failed deletion the list and where stay as they were, so the object still knows its
    // file and the call can be repeated.
    if (where.length() > 0 && unlink(where.c_str()) != 0 && errno != ENOENT) {
        FailWith(gs, cs, "{ERROR_DELETE_FILE}", {where});
        return;
    }
    // A segment written in the final write needs its list no more.
    std::vector<Kept>().swap(kept);
    std::vector<unsigned char>().swap(layouts);
    where = sstring();
    end = 0;
    bytes = 0;
}
