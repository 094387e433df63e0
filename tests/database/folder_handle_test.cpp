// An open folder whose entries are named relative to it: links are seen as
// links and never gone through, whatever they point to.
#include "database/folder_handle.h"

#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "foundation/platform.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

}  // namespace

TEST(FolderHandle, SeesLinksAsLinksAndNeverGoesThroughThem) {
    TempDir d, outside;
    WriteFile(outside / "file", "outside");
    fs::create_directories(outside / "folder");
    WriteFile(outside / "folder/db0", "outside");
    WriteFile(d / "file", "mine");
    fs::create_directories(d / "folder");
    fs::create_symlink(outside / "file", d / "file_link");
    fs::create_symlink(outside / "folder", d / "folder_link");
    fs::create_symlink(outside / "gone", d / "dangling");

    FolderHandle h = FolderHandle::Open(d.path() + "/");
    ASSERT_TRUE(h.IsOpen());
    const std::map<std::string, EntryKind> kinds = {{"file", EntryKind::kFile},
                                                    {"folder", EntryKind::kFolder},
                                                    {"file_link", EntryKind::kLink},
                                                    {"folder_link", EntryKind::kLink},
                                                    {"dangling", EntryKind::kLink}};
    std::map<std::string, EntryKind> listed;
    for (const FolderEntry& entry : h.List()) listed[entry.name] = entry.kind;
    EXPECT_EQ(listed, kinds);
    for (const auto& entry : kinds) EXPECT_EQ(h.Kind(entry.first), entry.second) << entry.first;
    EXPECT_EQ(h.Kind("missing"), EntryKind::kMissing);

    EXPECT_TRUE(h.Folder("folder").IsOpen());
    EXPECT_FALSE(h.Folder("folder_link").IsOpen());
    EXPECT_FALSE(h.Folder("file").IsOpen());
    std::string text;
    EXPECT_TRUE(h.ReadFile("file", text));
    EXPECT_EQ(text, "mine");
    EXPECT_FALSE(h.ReadFile("file_link", text));
    EXPECT_FALSE(h.ReadFile("folder", text));

    // Only regular files are removed; links and folders stay, and so does
    // everything they point to.
    for (const char* name : {"file_link", "folder_link", "dangling", "folder", "missing"})
        EXPECT_TRUE(h.RemoveFile(name)) << name;
    EXPECT_FALSE(h.RemoveFolder("folder_link"));
    for (const char* name : {"file_link", "folder_link", "dangling"}) EXPECT_TRUE(fs::is_symlink(d / name)) << name;
    EXPECT_TRUE(fs::is_directory(d / "folder"));
    EXPECT_TRUE(h.RemoveFile("file"));
    EXPECT_FALSE(fs::exists(d / "file"));
    EXPECT_TRUE(h.RemoveFolder("folder"));
    EXPECT_FALSE(fs::exists(d / "folder"));
    EXPECT_EQ(ReadFile(outside / "file"), "outside");
    EXPECT_EQ(ReadFile(outside / "folder/db0"), "outside");

    // A rename inside the folder moves the link itself.
    EXPECT_TRUE(h.Rename("file_link", "renamed"));
    EXPECT_TRUE(fs::is_symlink(d / "renamed"));
    EXPECT_TRUE(h.Sync());

    // Files are synced by name, never through a link; the file system as a
    // whole through the folder.
    WriteFile(d / "written", "data");
    EXPECT_TRUE(h.SyncFile("written"));
    EXPECT_FALSE(h.SyncFile("renamed"));
    EXPECT_FALSE(h.SyncFile("missing"));
    // A portable build has no sync of a whole file system: its callers sync
    // each file and folder instead.
    EXPECT_EQ(h.SyncFileSystem(), kFileSystemCallsBuilt);
    EXPECT_FALSE(FolderHandle().SyncFileSystem());
}
