#include "database/folder_handle.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "foundation/platform.h"

// Owns one folder descriptor and reaches entries through calls relative to it, so they stay in the
// folder that was opened even if its path is later renamed. A descriptor of -1 means not open: a
// failed open yields such a handle, and opening a subfolder from it yields another, so a chain of
// opens can be tested once at its end. Moving passes the descriptor on and leaves -1 behind, so it
// is closed once.
FolderHandle::FolderHandle(FolderHandle&& other) noexcept : fd(other.fd) { other.fd = -1; }

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept {
    // Without this test, moving a handle onto itself would close its descriptor and leave it at
    // -1.
    if (this != &other) {
        if (fd >= 0) close(fd);
        fd = other.fd;
        other.fd = -1;
    }
    return *this;
}

FolderHandle::~FolderHandle() {
    if (fd >= 0) close(fd);
}

FolderHandle FolderHandle::Open(const std::string& path) {
    std::string folder = path;
    // Drops one trailing slash, so "data/db/" opens as "data/db"; the size test keeps "/" itself
    // from becoming empty.
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (folder.empty()) return FolderHandle();
    return FolderHandle(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

FolderHandle FolderHandle::Duplicate(int descriptor) {
    // The copy is closed separately from the caller's descriptor, but both share one read
    // position.
    return FolderHandle(descriptor < 0 ? -1 : fcntl(descriptor, F_DUPFD_CLOEXEC, 0));
}

EntryKind FolderHandle::Kind(const std::string& name) const {
    struct stat st;
    if (fd < 0 || fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::kMissing;
    if (S_ISREG(st.st_mode)) return EntryKind::kFile;
    if (S_ISDIR(st.st_mode)) return EntryKind::kFolder;
    if (S_ISLNK(st.st_mode)) return EntryKind::kLink;
    return EntryKind::kOther;
}

FolderHandle FolderHandle::Folder(const std::string& name) const {
    if (fd < 0) return FolderHandle();
    // O_NOFOLLOW refuses a link even when it points to a folder.
    return FolderHandle(openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

std::vector<FolderEntry> FolderHandle::List() const {
    std::vector<FolderEntry> entries;
    // The listing gets a descriptor of its own: reading it moves its position.
    int listed = fd < 0 ? -1 : openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0) return entries;
    DIR* listing = fdopendir(listed);
    // Once fdopendir succeeds, closedir also closes the descriptor; only on failure is it still
    // ours to close.
    if (!listing) {
        close(listed);
        return entries;
    }
    while (struct dirent* entry = readdir(listing)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        EntryKind kind;
        switch (entry->d_type) {
            case DT_REG: kind = EntryKind::kFile; break;
            case DT_DIR: kind = EntryKind::kFolder; break;
            case DT_LNK: kind = EntryKind::kLink; break;
            // Some file systems report no type while listing, so the entry is looked up by name.
            case DT_UNKNOWN: kind = Kind(name); break;
            default: kind = EntryKind::kOther; break;
        }
        entries.push_back({name, kind});
    }
    closedir(listing);
    return entries;
}

bool FolderHandle::ReadFile(const std::string& name, std::string& out) const {
    out.clear();
    int file = fd < 0 ? -1 : openat(fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (file < 0) return false;
    struct stat st;
    // A folder also opens with O_RDONLY, so the type is checked on the descriptor already open,
    // which a later rename cannot change.
    bool ok = fstat(file, &st) == 0 && S_ISREG(st.st_mode);
    char buffer[65536];
    while (ok) {
        ssize_t n = read(file, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Zero is the end of the file; a negative result fails the read, though out keeps what
            // was read before it.
            ok = n == 0;
            break;
        }
        out.append(buffer, static_cast<size_t>(n));
    }
    close(file);
    return ok;
}

bool FolderHandle::Rename(const std::string& from, const std::string& to) const {
    return fd >= 0 && renameat(fd, from.c_str(), fd, to.c_str()) == 0;
}

bool FolderHandle::RemoveFile(const std::string& name) const {
    // A missing entry counts as success, since nothing is left to remove.
    if (Kind(name) != EntryKind::kFile) return true;
    // Were it swapped for a link meanwhile, only the link itself would go.
    return unlinkat(fd, name.c_str(), 0) == 0 || errno == ENOENT;
}

bool FolderHandle::RemoveFolder(const std::string& name) const {
    // A link is no folder here: removing it as one fails.
    return fd >= 0 && unlinkat(fd, name.c_str(), AT_REMOVEDIR) == 0;
}

// EINVAL means that this descriptor does not support syncing, which is accepted as success.
bool FolderHandle::Sync() const { return fd >= 0 && (fsync(fd) == 0 || errno == EINVAL); }

bool FolderHandle::SyncFile(const std::string& name) const {
    int file = fd < 0 ? -1 : openat(fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (file < 0) return false;
    bool ok = fsync(file) == 0;
    // Closing can report a write error of its own, so it counts too.
    if (close(file) != 0) ok = false;
    return ok;
}

bool FolderHandle::SyncFileSystem() const { return fd >= 0 && SyncFileSystemOf(fd); }
