// A folder of the database held open by its descriptor, its entries named
// relative to it. No name is ever resolved through a symbolic link: an entry
// that is a link is seen as a link, renamed or removed as itself, and never
// opened as the folder or file it points to, so a folder swapped for a link
// cannot lead a run outside the database directory.
#ifndef QUORVEL_DATABASE_FOLDER_HANDLE_H
#define QUORVEL_DATABASE_FOLDER_HANDLE_H

#include <string>
#include <vector>

enum class EntryKind { kMissing, kFile, kFolder, kLink, kOther };

struct FolderEntry {
    std::string name;
    EntryKind kind;
};

class FolderHandle {
public:
    FolderHandle() = default;
    FolderHandle(FolderHandle&& other) noexcept;
    FolderHandle& operator=(FolderHandle&& other) noexcept;
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;
    ~FolderHandle();

    // The folder at path (a trailing "/" is fine); path itself is the
    // caller's, so a link there is followed. Not open when it is no folder.
    static FolderHandle Open(const std::string& path);
    // A handle of its own on an open folder descriptor.
    static FolderHandle Duplicate(int fd);

    bool IsOpen() const { return fd >= 0; }

    // What the entry name is, the entry itself and not what a link points to.
    EntryKind Kind(const std::string& name) const;
    // The entry name opened as a folder, only when it really is one.
    FolderHandle Folder(const std::string& name) const;
    // Every entry except "." and "..", hidden ones included, in listing order.
    std::vector<FolderEntry> List() const;
    // The whole content of the entry name when it is a regular file.
    bool ReadFile(const std::string& name, std::string& out) const;

    // Renames from to to inside this folder.
    bool Rename(const std::string& from, const std::string& to) const;
    // Removes the entry name when it is a regular file and leaves anything
    // else alone; false only when the removal failed.
    bool RemoveFile(const std::string& name) const;
    // Removes the folder name when it is a real, empty folder.
    bool RemoveFolder(const std::string& name) const;
    // Makes the folder's entries durable.
    bool Sync() const;
    // Makes the regular file name (never a link) durable.
    bool SyncFile(const std::string& name) const;
    // Makes everything written to the file system that holds the folder
    // durable (syncfs): one disk flush for any number of files and folders.
    // False where that cannot be had (SyncFileSystemOf).
    bool SyncFileSystem() const;

private:
    explicit FolderHandle(int descriptor) : fd(descriptor) {}
    int fd = -1;
};

#endif
