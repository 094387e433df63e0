/*
 * Runs the file and folder helpers against real files in a scratch folder and checks both what is
 * on disk and which errors were recorded. The base fixture supplies a record pair, a scratch
 * folder and a fixed umask; other fixtures build on it with a ready tree, a redirected info
 * directory or server image folders. A failed call leaves its text and PARAM1 in the shared pair,
 * so a test that provokes several failures clears them in between. The link tests stand apart and
 * swap the global master pointers instead. Umask, info directory and those pointers belong to the
 * whole process, so they are restored after the tests that change them.
 */
#include "foundation/file_util.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/errors.h"
#include "foundation/process_globals.h"
#include "foundation/resolver.h"
#include "test_support.h"

namespace {

// Looks at a symbolic link itself, not its target. The result holds the permission bits with
// setuid, setgid and sticky, and is 0 for a missing path, which therefore looks the same as an
// entry with mode 0.
mode_t ModeOf(const std::string& path) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 07777;
}

// Uses lstat, so a link whose target is gone still counts as existing. The tests for removed links
// depend on that.
bool Exists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// A symbolic link to a folder is not a folder here, because lstat describes the link.
bool IsDir(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The mask can only be read by setting it, so it is 0 between the two calls and then put back.
// Nothing may create files in that moment.
mode_t CurrentMask() {
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// Every name in a folder, dot names included, sorted.
std::vector<std::string> AllNames(const std::string& dir) {
    std::set<std::string> names = FolderNames(dir);
    return std::vector<std::string>(names.begin(), names.end());
}

class FileUtilTest : public ::testing::Test {
protected:
    // Expected modes below are worked out from mask 022, so the mask of the calling shell must not
    // leak in. Derived fixtures that override SetUp have to call this one first.
    void SetUp() override { savedMask = umask(022); }
    void TearDown() override { umask(savedMask); }

    // Drops the flag, the text and the PARAM values together. Without the last step a PARAM1 left
    // by an earlier failure could satisfy, or spoil, the check of the next one.
    void ClearError() {
        p.gs.errorFlag = false;
        ResetErrorStream(p.gs, p.cs);
        p.gs.languageLocals.clear();
    }

    TestPair p;
    TempDir dir;
    mode_t savedMask = 022;
};

TEST_F(FileUtilTest, ExistenceAndDirectoryTests) {
    ASSERT_TRUE(WriteFile(dir / "f", "x"));
    EXPECT_TRUE(FileExists(p.gs, p.cs, (dir / "f").c_str()));
    EXPECT_FALSE(IsDirectory(p.gs, p.cs, (dir / "f").c_str()));
    // A folder counts as an existing file too, so FileExists alone does not tell the two apart. An
    // empty path is neither.
    EXPECT_TRUE(FileExists(p.gs, p.cs, dir.path().c_str()));
    EXPECT_TRUE(IsDirectory(p.gs, p.cs, dir.path().c_str()));
    EXPECT_FALSE(FileExists(p.gs, p.cs, (dir / "missing").c_str()));
    EXPECT_FALSE(IsDirectory(p.gs, p.cs, (dir / "missing").c_str()));
    EXPECT_FALSE(FileExists(p.gs, p.cs, ""));
    EXPECT_FALSE(IsDirectory(p.gs, p.cs, ""));
}

TEST_F(FileUtilTest, SetPermissionsSetsTheComplementMask) {
    // The mask becomes the bits of 0777 that the wanted mode lacks: 0666 gives 0111 and 0600 gives
    // 0177. The sticky bit in 01777 has no place in the mask, so it gives 0 just as 0777 does.
    SetPermissions(p.gs, p.cs, 0666);
    EXPECT_EQ(0111u, CurrentMask());
    SetPermissions(p.gs, p.cs, 0777);
    EXPECT_EQ(0u, CurrentMask());
    SetPermissions(p.gs, p.cs, 01777);
    EXPECT_EQ(0u, CurrentMask());
    SetPermissions(p.gs, p.cs, 0600);
    EXPECT_EQ(0177u, CurrentMask());
}

TEST_F(FileUtilTest, MakeDirectoryLeavesExistingEntriesAlone) {
    ASSERT_EQ(0, mkdir((dir / "d").c_str(), 0700));
    ASSERT_TRUE(WriteFile(dir / "f", "keep"));
    // Success means that something exists at the path. The folder keeps its 0700 although 0777 is
    // asked for, and a plain file of that name also yields true and keeps its text.
    EXPECT_TRUE(MakeDirectory_E(p.gs, p.cs, (dir / "d/").c_str(), true, 0777));
    EXPECT_EQ(0700u, ModeOf(dir / "d"));
    EXPECT_TRUE(MakeDirectory_E(p.gs, p.cs, (dir / "f").c_str(), true, 0777));
    EXPECT_EQ("keep", ReadFile(dir / "f"));
    EXPECT_FALSE(p.gs.errorFlag);
}

TEST_F(FileUtilTest, MakeDirectorySucceedsWhenARunBesideItMakesTheSameFolder) {
    // Processes making the same folders at once: each folder is there for
    // every one of them, whoever made it.
    const int kRuns = 8, kFolders = 1000;
    std::vector<pid_t> runs;
    // The children walk the same names in the same order, so they keep colliding between finding a
    // folder absent and creating it. Losing that race has to count as success.
    for (int r = 0; r < kRuns; r++) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int failed = 0;
            for (int i = 0; i < kFolders; i++)
                if (!MakeDirectory_E(p.gs, p.cs, (dir / std::to_string(i)).c_str(), false, 0755)) failed++;
            // A child reports through its exit status, because a failed expectation there would
            // not reach the parent. _exit skips destructors and exit handlers, so a child cannot
            // remove the shared scratch folder while others still work in it.
            _exit(failed > 0 ? 1 : 0);
        }
        runs.push_back(pid);
    }
    for (pid_t pid : runs) {
        int status = 0;
        // Waiting for each child by its pid leaves no process running when the scratch folder goes
        // away. A child killed by a signal fails the WIFEXITED part.
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_TRUE(IsDir(dir / std::to_string(kFolders - 1)));
}

TEST_F(FileUtilTest, MakeDirectoryCreatesOneLevelOnly) {
    ASSERT_EQ(0, mkdir((dir / "a").c_str(), 0755));
    EXPECT_TRUE(MakeDirectory_E(p.gs, p.cs, (dir / "a/b/").c_str(), true, 0755));
    EXPECT_TRUE(IsDir(dir / "a/b"));

    // Silent failure: no error, no directory.
    EXPECT_FALSE(MakeDirectory_E(p.gs, p.cs, (dir / "c/d/").c_str(), false, 0755));
    EXPECT_FALSE(p.gs.errorFlag);
    EXPECT_FALSE(Exists(dir / "c"));

    // The same missing parent, now with reporting on. PARAM1 names the path without the trailing
    // slash that was passed in.
    EXPECT_FALSE(MakeDirectory_E(p.gs, p.cs, (dir / "c/d/").c_str(), true, 0755));
    EXPECT_TRUE(p.gs.errorFlag);
    EXPECT_EQ("{ERROR_CREATE_DIRECTORY}", p.ErrorText());
    EXPECT_EQ(dir / "c/d", p.Local("PARAM1"));
    ClearError();

    // No path is no folder to name: never "Unable to create directory" with nothing after it.
    EXPECT_FALSE(MakeDirectory_E(p.gs, p.cs, "", true, 0755));
    EXPECT_EQ("{ERROR_INTERNAL_MISC}", p.ErrorText());
}

TEST_F(FileUtilTest, MakeDirectoryAppliesTheExactMode) {
    // The sticky bit survives a restrictive mask.
    for (int mode : {01777, 0700, 0775, 0755}) {
        // A plain mkdir under mask 022 would turn 0775 into 0755 and 01777 into 01755, so the
        // helper must get past the mask to reach the exact mode.
        umask(022);
        // The name carries the mode in decimal, 0700 giving "m448", which keeps the four folders
        // apart.
        std::string path = dir / ("m" + std::to_string(mode));
        EXPECT_TRUE(MakeDirectory_E(p.gs, p.cs, path.c_str(), true, mode));
        EXPECT_EQ(static_cast<mode_t>(mode), ModeOf(path)) << std::oct << mode;
    }
}

TEST_F(FileUtilTest, MakeDirectoryLeavesTheMaskAlone) {
    // Mask 027 would reduce 0755 to 0750. The folder must still get 0755, and the mask must read
    // 027 afterwards, on the failing path as well as on success.
    umask(027);
    EXPECT_TRUE(MakeDirectory_E(p.gs, p.cs, (dir / "ok").c_str(), false, 0755));
    EXPECT_EQ(0755u, ModeOf(dir / "ok"));
    EXPECT_EQ(027u, CurrentMask());
    EXPECT_FALSE(MakeDirectory_E(p.gs, p.cs, (dir / "no/such").c_str(), false, 0700));
    EXPECT_EQ(027u, CurrentMask());
}

TEST_F(FileUtilTest, MakeDirectoryTakesLongPaths) {
    std::string path = dir.path();
    // Six levels of a slash and 200 letters add 1206 characters to the scratch path. Each single
    // name stays below the usual limit of 255, so only the total length is put to the test.
    for (int level = 0; level < 6; level++) {
        path += "/" + std::string(200, static_cast<char>('a' + level));
        ASSERT_TRUE(MakeDirectory_E(p.gs, p.cs, (path + "/").c_str(), true, 0755)) << path.size();
    }
    EXPECT_GT(path.size(), 1000u);
    EXPECT_TRUE(IsDir(path));
}

TEST_F(FileUtilTest, DeleteFileAndDirectoryReportOnlyWhenAsked) {
    ASSERT_TRUE(WriteFile(dir / "f", "x"));
    DeleteFile_E(p.gs, p.cs, (dir / "f").c_str());
    EXPECT_FALSE(Exists(dir / "f"));
    EXPECT_FALSE(p.gs.errorFlag);

    // The file is already gone: with false the failure is silent, while the next call leaves the
    // argument out and reports it, so reporting is the default.
    DeleteFile_E(p.gs, p.cs, (dir / "f").c_str(), false);
    EXPECT_FALSE(p.gs.errorFlag);
    DeleteFile_E(p.gs, p.cs, (dir / "f").c_str());
    EXPECT_EQ("{ERROR_DELETE_FILE}", p.ErrorText());
    EXPECT_EQ(dir / "f", p.Local("PARAM1"));
    ClearError();

    ASSERT_EQ(0, mkdir((dir / "d").c_str(), 0755));
    ASSERT_TRUE(WriteFile(dir / "d/x", "x"));
    // A folder with something in it is not removed, whether or not the failure is reported; its
    // file is still there after both attempts.
    DeleteDirectory_E(p.gs, p.cs, (dir / "d").c_str(), false);
    EXPECT_FALSE(p.gs.errorFlag);
    DeleteDirectory_E(p.gs, p.cs, (dir / "d").c_str(), true);
    EXPECT_EQ("{ERROR_DELETE_DIRECTORY}", p.ErrorText());
    EXPECT_EQ(dir / "d", p.Local("PARAM1"));
    EXPECT_TRUE(Exists(dir / "d/x"));
    ClearError();

    ASSERT_EQ(0, unlink((dir / "d/x").c_str()));
    DeleteDirectory_E(p.gs, p.cs, (dir / "d").c_str(), true);
    EXPECT_FALSE(Exists(dir / "d"));
    EXPECT_FALSE(p.gs.errorFlag);
}

class FileUtilTreeTest : public FileUtilTest {
protected:
    // Builds two levels of subfolders with a file at each level and a dot name at the top, so that
    // a deletion which stops early or skips hidden names leaves something to find.
    void SetUp() override {
        FileUtilTest::SetUp();
        top = dir / "top";
        ASSERT_EQ(0, mkdir(top.c_str(), 0755));
        ASSERT_EQ(0, mkdir((top + "/sub").c_str(), 0755));
        ASSERT_EQ(0, mkdir((top + "/sub/deeper").c_str(), 0755));
        ASSERT_TRUE(WriteFile(top + "/a", "a"));
        ASSERT_TRUE(WriteFile(top + "/.hidden", "h"));
        ASSERT_TRUE(WriteFile(top + "/sub/b", "b"));
        ASSERT_TRUE(WriteFile(top + "/sub/deeper/c", "c"));
    }
    std::string top;
};

TEST_F(FileUtilTreeTest, DeletesTheWholeTree) {
    // The first flag says whether the top folder itself goes as well; the second makes the call
    // refuse a folder that has subfolders.
    DeleteRecursively_E(p.gs, p.cs, top.c_str(), true, false);
    EXPECT_FALSE(p.gs.errorFlag) << p.ErrorText();
    EXPECT_FALSE(Exists(top));
}

TEST_F(FileUtilTreeTest, KeepsTheTopWhenAsked) {
    // A trailing slash on the path is accepted. Emptying the folder includes .hidden, which
    // AllNames would list.
    DeleteRecursively_E(p.gs, p.cs, (top + "/").c_str(), false, false);
    EXPECT_FALSE(p.gs.errorFlag) << p.ErrorText();
    EXPECT_TRUE(IsDir(top));
    EXPECT_TRUE(AllNames(top).empty());
}

TEST_F(FileUtilTreeTest, MissingPathAndPlainFile) {
    // A missing path is no error, since there is nothing left to delete. A plain file is simply
    // removed, even with the flag that refuses subfolders.
    DeleteRecursively_E(p.gs, p.cs, (dir / "missing").c_str(), true, false);
    EXPECT_FALSE(p.gs.errorFlag);
    DeleteRecursively_E(p.gs, p.cs, (top + "/a").c_str(), true, true);
    EXPECT_FALSE(p.gs.errorFlag);
    EXPECT_FALSE(Exists(top + "/a"));
}

TEST_F(FileUtilTreeTest, RefusedSubdirectoryDeletesNothing) {
    // The subfolder has to be noticed before the first removal. Folder listings come in no fixed
    // order, so deleting while looking could lose "a" or ".hidden" before "sub" turns up.
    DeleteRecursively_E(p.gs, p.cs, top.c_str(), true, true);
    EXPECT_EQ("{ERROR_SUBDIRECTORIES_FOUND}", p.ErrorText());
    EXPECT_EQ(top + "/sub", p.Local("PARAM1"));
    EXPECT_EQ((std::vector<std::string>{".hidden", "a", "sub"}), AllNames(top));
    EXPECT_EQ("c", ReadFile(top + "/sub/deeper/c"));
}

TEST_F(FileUtilTreeTest, SymbolicLinksAreRemovedNotFollowed) {
    std::string outside = dir / "outside";
    ASSERT_EQ(0, mkdir(outside.c_str(), 0755));
    ASSERT_TRUE(WriteFile(outside + "/precious", "p"));
    // One link leads to a folder and sits a level down, the other leads to a file and sits at the
    // top, so both kinds are met during the recursion.
    ASSERT_EQ(0, symlink(outside.c_str(), (top + "/sub/link").c_str()));
    ASSERT_EQ(0, symlink((outside + "/precious").c_str(), (top + "/filelink").c_str()));

    // A link given as the folder to empty is refused.
    DeleteRecursively_E(p.gs, p.cs, (top + "/sub/link").c_str(), false, false);
    EXPECT_EQ("{ERROR_READ_DIR_CONTENTS}", p.ErrorText());
    EXPECT_EQ("p", ReadFile(outside + "/precious"));
    ClearError();

    // Below the top the links are removed as entries of their own. Following the folder link would
    // have deleted "precious" outside the tree.
    DeleteRecursively_E(p.gs, p.cs, top.c_str(), true, false);
    EXPECT_FALSE(p.gs.errorFlag) << p.ErrorText();
    EXPECT_FALSE(Exists(top));
    EXPECT_EQ("p", ReadFile(outside + "/precious"));
}

TEST_F(FileUtilTest, ListingSkipsDotNamesAndJoinsPaths) {
    ASSERT_EQ(0, mkdir((dir / "d").c_str(), 0755));
    for (const char* name : {"x", "y", ".profile"}) ASSERT_TRUE(WriteFile(dir / ("d/" + std::string(name)), name));
    // With and without the trailing slash the joined paths must be the same, with one slash
    // between folder and name. With join 0 the bare names come back.
    for (const std::string& base : {dir / "d", dir / "d/"}) {
        for (char join : {0, 1}) {
            DIR* listing = OpenDirectory(base.c_str());
            ASSERT_NE(nullptr, listing);
            std::vector<std::string> items;
            // The loop ends on a null item. Each name is copied into a string before the next
            // call, so the test does not depend on how long a returned pointer stays valid.
            while (const char* item = GetNextDirectoryItem_E(p.gs, p.cs, listing, base.c_str(), join))
                items.push_back(item);
            CloseDirectory(listing);
            // The system returns folder entries in no fixed order, so they are sorted before
            // comparing.
            std::sort(items.begin(), items.end());
            std::vector<std::string> expected = {"x", "y"};
            if (join) expected = {dir / "d/x", dir / "d/y"};
            EXPECT_EQ(expected, items) << base << " join " << int(join);
        }
    }
    EXPECT_EQ(nullptr, OpenDirectory((dir / "missing").c_str()));
    EXPECT_EQ(nullptr, GetNextDirectoryItem_E(p.gs, p.cs, nullptr, "/", 1));
}

TEST_F(FileUtilTest, ReadStringAppendsAndDropsNulBytes) {
    // The length 7 is needed because the literal holds NUL bytes that would otherwise end it.
    // Three of the seven bytes are NUL, so four are added to the six of "start:", making 10.
    ASSERT_TRUE(WriteFile(dir / "f", std::string("ab\0c\0\0d", 7)));
    sstring text("start:");
    ReadStringFromFile_E(p.gs, p.cs, text, (dir / "f").c_str());
    EXPECT_FALSE(p.gs.errorFlag);
    EXPECT_EQ(sstring("start:abcd"), text);
    EXPECT_EQ(10u, text.length());

    // Large enough to show that reading goes on to the end of the file and does not stop after a
    // first block.
    std::string big(200000, 'z');
    ASSERT_TRUE(WriteFile(dir / "big", big));
    sstring all;
    ReadStringFromFile_E(p.gs, p.cs, all, (dir / "big").c_str());
    EXPECT_EQ(big.size(), all.length());
}

TEST_F(FileUtilTest, ReadStringFailuresLeaveTextUnchanged) {
    // A missing file fails to open; a directory opens but fails to read.
    for (const std::string& path : {dir / "missing", dir.path()}) {
        sstring text("unchanged");
        ReadStringFromFile_E(p.gs, p.cs, text, path.c_str());
        EXPECT_EQ("{ERROR_READ_FILE}", p.ErrorText()) << path;
        EXPECT_EQ(path, p.Local("PARAM1"));
        EXPECT_EQ(sstring("unchanged"), text);
        ClearError();
    }
}

TEST_F(FileUtilTest, CreateFileWritesPiecesAndReplacesWhole) {
    std::string path = dir / "out.txt";
    ASSERT_TRUE(WriteFile(path, "a much longer old content that must vanish"));
    // Null pieces are skipped and neither they nor an empty piece end the list: "twelve" is the
    // twelfth piece and still arrives. The old text is longer than the new one, so any remainder
    // of it would show.
    CreateFileFromString_E(p.gs, p.cs, path.c_str(), "one", nullptr, "two", "", nullptr, nullptr,
                           nullptr, nullptr, nullptr, nullptr, nullptr, "twelve");
    EXPECT_FALSE(p.gs.errorFlag);
    EXPECT_EQ("onetwotwelve", ReadFile(path));
    // The folder holds nothing but the target, so no helper file from the replacement is left
    // behind.
    EXPECT_EQ(std::vector<std::string>{"out.txt"}, AllNames(dir.path()));

    // Without any pieces the file is still replaced and ends up empty.
    CreateFileFromString_E(p.gs, p.cs, path.c_str());
    EXPECT_FALSE(p.gs.errorFlag);
    EXPECT_EQ("", ReadFile(path));
}

TEST_F(FileUtilTest, CreateFileModeFollowsTheMask) {
    std::string path = dir / "f";
    // New files start from 0666, and mask 022 leaves 0644. SetPermissions with 0600 sets mask
    // 0177, and 0666 without those bits is 0600, so the replacement does not inherit the 0644 of
    // the old file.
    umask(022);
    CreateFileFromString_E(p.gs, p.cs, path.c_str(), "x");
    EXPECT_EQ(0644u, ModeOf(path));
    // A replacement takes the mask of its own writer.
    SetPermissions(p.gs, p.cs, 0600);
    CreateFileFromString_E(p.gs, p.cs, path.c_str(), "y");
    EXPECT_EQ(0600u, ModeOf(path));
    EXPECT_FALSE(p.gs.errorFlag);
}

TEST_F(FileUtilTest, CreateFileFailuresLeaveNothingBehind) {
    std::string folder = dir / "d";
    ASSERT_EQ(0, mkdir(folder.c_str(), 0755));
    ASSERT_TRUE(WriteFile(folder + "/inside", "i"));

    // Onto a directory: the directory stays as it was.
    CreateFileFromString_E(p.gs, p.cs, folder.c_str(), "text");
    EXPECT_EQ("{ERROR_CREATE_FILE}", p.ErrorText());
    EXPECT_EQ(folder, p.Local("PARAM1"));
    EXPECT_TRUE(IsDir(folder));
    EXPECT_EQ("i", ReadFile(folder + "/inside"));
    // The attempt is also not visible beside the folder: no half-written file stays next to it.
    EXPECT_EQ((std::vector<std::string>{"d"}), AllNames(dir.path()));
    ClearError();

    CreateFileFromString_E(p.gs, p.cs, (dir / "no/such/file").c_str(), "text");
    EXPECT_EQ("{ERROR_CREATE_FILE}", p.ErrorText());
    EXPECT_EQ(dir / "no/such/file", p.Local("PARAM1"));
    ClearError();

    // A folder that refuses new files keeps the old file intact.
    if (geteuid() != 0) {
        // The file itself remains writable; only its folder refuses new entries. The call fails
        // all the same, so the new text goes into a fresh file in that folder and is not written
        // over the old one. The superuser ignores these permissions, hence the check above.
        ASSERT_EQ(0, chmod(folder.c_str(), 0555));
        CreateFileFromString_E(p.gs, p.cs, (folder + "/inside").c_str(), "new");
        EXPECT_EQ("{ERROR_CREATE_FILE}", p.ErrorText());
        EXPECT_EQ("i", ReadFile(folder + "/inside"));
        EXPECT_EQ(std::vector<std::string>{"inside"}, AllNames(folder));
        // Gives back the write permission, without which the file inside could not be deleted when
        // the scratch folder is cleared away.
        ASSERT_EQ(0, chmod(folder.c_str(), 0755));
    }
}

TEST_F(FileUtilTest, PathTexts) {
    // The folder must exist, because StandardizePathname looks at the disk: after dropping
    // trailing white space it adds a slash to the path of an existing folder and leaves a missing
    // one without.
    ASSERT_EQ(0, mkdir((dir / "real").c_str(), 0755));
    struct Case {
        std::string in, out;
    } standardize[] = {
        {dir / "real \r\n", dir / "real/"},
        {dir / "real/\t", dir / "real/"},
        {"/no/such/dir ", "/no/such/dir"},
        {" \n", ""},
        {"", ""},
    };
    for (const Case& c : standardize)
        EXPECT_EQ(sstring(c.out.c_str()), StandardizePathname(p.gs, p.cs, c.in.c_str())) << c.in;

    EXPECT_EQ(sstring("c.cfg"), GetFilenameFromPathname(p.gs, p.cs, "/a/b/c.cfg"));
    EXPECT_EQ(sstring("c.cfg"), GetFilenameFromPathname(p.gs, p.cs, "c.cfg"));
    // Everything after the last slash is the file name, so a path that ends in a slash has an
    // empty one.
    EXPECT_EQ(sstring(""), GetFilenameFromPathname(p.gs, p.cs, "/a/b/"));

    EXPECT_EQ(sstring("a_b_c"), MakeSafeFilename("a:b/c"));
    // Each space becomes a plus sign of its own; a run of two is not merged.
    EXPECT_EQ(sstring("a+b++c"), CleanUpForCommandLine("a b  c"));
    EXPECT_EQ(sstring("_a_b"), MakeFilename("a.b"));
    // MakeFilename puts an underscore in front and replaces every byte that is not a letter or
    // digit. The space, the slash and the two bytes of the last character give the four
    // underscores at the end.
    EXPECT_EQ(sstring("_Az09____"), MakeFilename("Az09 /\xc3\xa9"));

    // Long names keep their last 249 characters.
    std::string shortName(249, 'x'), longName = std::string(51, 'a') + std::string(249, 'b');
    // 249 characters fit whole and come to 250 with the leading underscore. The 300 of longName
    // lose the 51 a's at the front, so two long names with the same ending give the same result.
    EXPECT_EQ(sstring(("_" + shortName).c_str()), MakeFilename(shortName.c_str()));
    EXPECT_EQ(sstring(("_" + std::string(249, 'b')).c_str()), MakeFilename(longName.c_str()));
    // One character over the limit: it is cut to 249, and the underscore brings it back to 250.
    std::string exactly250(250, 'c');
    EXPECT_EQ(250u, MakeFilename(exactly250.c_str()).length());
}

class FileUtilPlacesTest : public FileUtilTest {
protected:
    void SetUp() override {
        FileUtilTest::SetUp();
        // The info directory is one setting for the whole process. It is saved here and pointed at
        // the scratch folder, so that TempConfigs is created there.
        savedInfo = GetQuorvelInfoDirectory();
        SetQuorvelInfoDirectory((dir.path() + "/").c_str());
    }
    void TearDown() override {
        SetQuorvelInfoDirectory(savedInfo);
        FileUtilTest::TearDown();
    }
    sstring savedInfo;
};

TEST_F(FileUtilPlacesTest, BuildServerDirectoriesAddsTrailingSlashes) {
    SetQuorvelInfoDirectory("/info");
    p.cs.server_directory = "/srv/root";
    p.cs.server_url = "/";
    BuildServerDirectories_E(p.gs, p.cs);
    EXPECT_EQ(sstring("/info/"), GetQuorvelInfoDirectory());
    EXPECT_EQ(sstring("/srv/root/"), p.cs.server_directory);
    EXPECT_EQ(sstring("/"), p.cs.server_url);

    p.cs.server_directory = "";
    // On this second call the info directory already ends in a slash and gets no other. An empty
    // server directory stays empty, as a slash alone would turn it into the root folder.
    BuildServerDirectories_E(p.gs, p.cs);
    EXPECT_EQ(sstring("/info/"), GetQuorvelInfoDirectory());
    EXPECT_EQ(sstring(""), p.cs.server_directory);
    EXPECT_FALSE(p.gs.errorFlag);
}

TEST_F(FileUtilPlacesTest, TempConfigFilenameIsTimeThenHostThenRandom) {
    p.cs.configuration_directory_permissions = 0700;
    // Each host text is paired with the folder name expected from it. Other characters become
    // underscores one by one, "." and ".." become a single underscore because they would name
    // existing folders, an empty host gets one too, and 300 letters are cut to 249.
    struct Case {
        std::string host, component;
    } cases[] = {
        {"10.0.0.1", "10.0.0.1"},
        {"a/b", "a_b"},
        {"..", "_"},
        {".", "_"},
        {"", "_"},
        {std::string(300, 'h'), std::string(249, 'h')},
        // Only letters, digits and ".-:_" reach a folder name, and the page links that name it.
        {"h\"><b>x", "h___b_x"},
        {"::1", "::1"},
        {"My-Host_2.example", "My-Host_2.example"},
        {"a b\\c%d\xff", "a_b_c_d_"},
    };
    std::set<std::string> randomLevels;
    for (const Case& c : cases) {
        p.gs.remoteHost = c.host.c_str();
        // The clock is read on both sides of the call, so the time in the folder name can be
        // checked as a range even when a second passes in between.
        unsigned long before = static_cast<unsigned long>(time(nullptr));
        sstring made = GetTempConfigFilename_E(p.gs, p.cs, "my.cfg");
        unsigned long after = static_cast<unsigned long>(time(nullptr));
        ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
        EXPECT_EQ(made, p.gs.tempConfigFilename);

        std::string path = made.c_str();
        std::string prefix = dir.path() + "/TempConfigs/";
        ASSERT_EQ(prefix, path.substr(0, prefix.size())) << path;
        std::string rest = path.substr(prefix.size());
        // What follows TempConfigs is time, host, 32 hexadecimal digits and the file name. It is
        // taken apart from the left, one level at a time.
        size_t slash = rest.find('/');
        unsigned long stamp = strtoul(rest.substr(0, slash).c_str(), nullptr, 10);
        EXPECT_GE(stamp, before);
        EXPECT_LE(stamp, after);
        std::string afterTime = rest.substr(slash + 1);
        ASSERT_EQ(c.component + "/", afterTime.substr(0, c.component.size() + 1)) << c.host;
        std::string last = afterTime.substr(c.component.size() + 1);
        EXPECT_TRUE(MatchesRegex(last, "^[0-9a-f]{32}/my\\.cfg$")) << last;
        randomLevels.insert(last);
        std::string hostDir = prefix + rest.substr(0, slash) + "/" + c.component;
        EXPECT_TRUE(IsDir(hostDir));
        // The configured 0700 must hold at every level checked here: host folder, random folder
        // and TempConfigs itself.
        EXPECT_EQ(0700u, ModeOf(hostDir));
        EXPECT_EQ(0700u, ModeOf(hostDir + "/" + last.substr(0, 32)));
        EXPECT_EQ(0700u, ModeOf(prefix));
    }
    // The set drops duplicates, so its size equals the number of cases only if no random part came
    // up twice.
    EXPECT_EQ(sizeof cases / sizeof cases[0], randomLevels.size()) << "each file gets a level of its own";
}

// A request without the administrative proof gets a folder of its own, named
// by its time and a random part; making one leaves at most 300 such folders
// and none older than half an hour, and never touches the folders of
// requests with the proof.
TEST_F(FileUtilPlacesTest, TempConfigsOfRequestsWithoutTheProofAreFewAndYoung) {
    std::string folder = dir / "TempConfigs";
    long now = static_cast<long>(time(nullptr));
    auto make = [&](const std::string& entry) {
        std::filesystem::create_directories(folder + "/" + entry);
        WriteFile(folder + "/" + entry + "/t", "x");
    };
    // Builds the flat name of such a folder: time, a hyphen and 32 hexadecimal digits. The buffer
    // has one more place for the closing NUL. Using n as the digits keeps entries distinct.
    auto anonymous = [](long made, int n) {
        char random[33];
        snprintf(random, sizeof random, "%032x", n);
        return std::to_string(made) + "-" + random;
    };
    // Oldest first: 350 of the last ten minutes, one from 31 minutes ago,
    // one made by a request with the proof two hours ago.
    std::vector<std::string> recent;
    for (int i = 0; i < 350; i++) recent.push_back(anonymous(now - 600 + i, i));
    for (const std::string& entry : recent) make(entry);
    // 1860 seconds are 31 minutes, just past the limit, so this folder has to go for its age. The
    // other old one, at 7200 seconds, must survive because its top level is a bare time without a
    // hyphen.
    std::string aged = anonymous(now - 1860, 999);
    std::string withProof = std::to_string(now - 7200) + "/unknown/0123456789abcdef0123456789abcdef";
    make(aged);
    make(withProof);

    // Web mode without passwordGiven is what makes this a request without the proof.
    p.gs.webMode = true;
    sstring made = GetTempConfigFilename_E(p.gs, p.cs, "t");
    ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
    std::string path = made.c_str();
    ASSERT_TRUE(MatchesRegex(path.substr(folder.size() + 1), "^[0-9]+-[0-9a-f]{32}/t$")) << path;
    // Taking off three characters besides the folder's length removes the slash in front and the
    // "/t" at the end, leaving the name of the new folder.
    std::string own = path.substr(folder.size() + 1, path.size() - folder.size() - 3);

    // The new folder counts towards the 300, so 299 of the 350 recent ones may stay. The 51 oldest
    // of them are deleted.
    std::set<std::string> expected(recent.end() - 299, recent.end());
    expected.insert(own);
    expected.insert(std::to_string(now - 7200));
    EXPECT_EQ(FolderNames(folder), expected);

    // With the proof: the folders by time, host and random part, and no pruning.
    p.gs.passwordGiven = true;
    made = GetTempConfigFilename_E(p.gs, p.cs, "t");
    ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
    EXPECT_TRUE(MatchesRegex(std::string(made.c_str()).substr(folder.size() + 1), "^[0-9]+/[^/]+/[0-9a-f]{32}/t$"))
        << made.c_str();
    // This run adds a folder named by its time, so the check asks that all earlier names are still
    // present, not that the sets are equal. Both sets are sorted, as std::includes requires.
    std::set<std::string> after = FolderNames(folder);
    EXPECT_TRUE(std::includes(after.begin(), after.end(), expected.begin(), expected.end()));
}

class FileUtilImagesTest : public FileUtilTest {
protected:
    void SetUp() override {
        FileUtilTest::SetUp();
        // This folder is only named, not created: making the image folders has to create the
        // server directory on the way.
        server = dir / "root/";
        p.cs.server_directory = server.c_str();
        p.cs.server_url = "/qv/";
        p.cs.image_directory_permissions = 0755;
        p.cs.server_directory_permissions = 0755;
        p.gs.remoteHost = "a/b";
    }
    std::string server;
};

TEST_F(FileUtilImagesTest, OnlineMakesPerRequestFolders) {
    MakeTempImagesDirectories_E(p.gs, p.cs);
    ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
    EXPECT_TRUE(p.gs.imageFoldersMade);
    EXPECT_EQ(sstring((server + "picts/").c_str()), p.gs.pictsDirectory);
    EXPECT_TRUE(IsDir(server + "picts"));

    std::string temp = p.gs.tempImagesDirectory.c_str();
    // "TempImages/" is 11 characters long, which is where the 11 here and in the next line comes
    // from.
    ASSERT_EQ(server + "TempImages/", temp.substr(0, server.size() + 11));
    std::string below = temp.substr(server.size() + 11);
    // time / host / random id
    size_t first = below.find('/');
    EXPECT_NE(0UL, strtoul(below.substr(0, first).c_str(), nullptr, 10));
    EXPECT_EQ("a_b/", below.substr(first + 1, 4));
    // After the time with its slash and the four characters of "a_b/" there remain 32 characters
    // of random id and the closing slash.
    EXPECT_EQ(32u + 1, below.size() - first - 1 - 4);
    EXPECT_TRUE(IsDir(temp));
    // Without share_bar_box_images there is no separate shared folder, and both fields name the
    // folder of this request.
    EXPECT_EQ(p.gs.tempImagesDirectory, p.gs.sharedImagesDirectory);

    // Once per record: a second call changes nothing.
    sstring keep = p.gs.tempImagesDirectory;
    MakeTempImagesDirectories_E(p.gs, p.cs);
    EXPECT_EQ(keep, p.gs.tempImagesDirectory);

    // Another record of the same client in the same second gets its own folder.
    TestPair other;
    other.cs.server_directory = p.cs.server_directory;
    other.cs.server_url = p.cs.server_url;
    other.gs.remoteHost = "a/b";
    MakeTempImagesDirectories_E(other.gs, other.cs);
    // Time and host can be equal for the two records, so it is the random part that keeps their
    // images apart.
    EXPECT_NE(keep, other.gs.tempImagesDirectory);
}

TEST_F(FileUtilImagesTest, SharedImagesHaveTheirOwnFolder) {
    p.cs.share_bar_box_images = true;
    MakeTempImagesDirectories_E(p.gs, p.cs);
    ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
    EXPECT_EQ(sstring((server + "SharedImages/").c_str()), p.gs.sharedImagesDirectory);
    EXPECT_TRUE(IsDir(server + "SharedImages"));
    EXPECT_TRUE(p.gs.imageFoldersMade);
}

TEST_F(FileUtilImagesTest, OfflineUsesThePictsFolder) {
    // An offline run has no per-request folders: all three fields name the picts folder,
    // TempImages is not created and imageFoldersMade stays false.
    p.gs.online = false;
    MakeTempImagesDirectories_E(p.gs, p.cs);
    EXPECT_FALSE(p.gs.errorFlag);
    EXPECT_FALSE(p.gs.imageFoldersMade);
    EXPECT_EQ(p.gs.pictsDirectory, p.gs.tempImagesDirectory);
    EXPECT_EQ(p.gs.pictsDirectory, p.gs.sharedImagesDirectory);
    EXPECT_FALSE(Exists(server + "TempImages"));
}

TEST_F(FileUtilImagesTest, NoServerDirectoryDoesNothing) {
    // An empty server directory means there is no place for images. The call returns without an
    // error and leaves the fields empty, so callers must look at them or at imageFoldersMade.
    p.cs.server_directory = "";
    MakeTempImagesDirectories_E(p.gs, p.cs);
    EXPECT_FALSE(p.gs.errorFlag);
    EXPECT_FALSE(p.gs.imageFoldersMade);
    EXPECT_EQ(sstring(""), p.gs.pictsDirectory);
    EXPECT_EQ(sstring(""), p.gs.tempImagesDirectory);
}

class FileUtilLinkTest : public ::testing::Test {
protected:
    // Links take their host settings from the global master, so the test's own master pair is
    // installed here. TearDown puts the old pointers back before that pair is destroyed with the
    // fixture.
    void SetUp() override {
        savedGS = topGS;
        savedCS = topCS;
        topGS = &master.gs;
        topCS = &master.cs;
        p.cs.cgi_directory = "/cgi-bin/";
        p.gs.programName = "prog";
    }
    void TearDown() override {
        topGS = savedGS;
        topCS = savedCS;
    }
    TestPair master;
    TestPair p;
    GlobalsStruct* savedGS = nullptr;
    ConfigStruct* savedCS = nullptr;
};

TEST_F(FileUtilLinkTest, HostAndPortRules) {
    // A configured hostname comes first; otherwise the host is taken from server_url. While
    // serving, the port in use is added unless it is 80 and replaces one from the URL, and the
    // https URL gives an http link on port 9000. When not serving, port 8987 is ignored but the
    // URL's own 81 is kept.
    struct Case {
        const char* hostname;
        const char* serverURL;
        bool serving;
        long port;
        const char* url;
    } cases[] = {
        {"stats.example.com", "", false, 8987, "http://stats.example.com/cgi-bin/prog?x"},
        {"stats.example.com", "", true, 8987, "http://stats.example.com:8987/cgi-bin/prog?x"},
        {"stats.example.com", "", true, 80, "http://stats.example.com/cgi-bin/prog?x"},
        {"", "http://web.example:81/qv/", false, 0, "http://web.example:81/cgi-bin/prog?x"},
        {"", "https://web.example/", true, 9000, "http://web.example:9000/cgi-bin/prog?x"},
    };
    for (const Case& c : cases) {
        master.cs.server_hostname = c.hostname;
        master.cs.server_url = c.serverURL;
        // The record's own host settings do not count; the master's do.
        p.cs.server_hostname = "ignored.example";
        p.gs.serving = p.gs.serverRequest = c.serving;
        p.gs.serverPort = c.port;
        std::string url = c.url;
        std::string expected = "<a href=\"" + url + "\">" + url + "</a>";
        EXPECT_EQ(sstring(expected.c_str()), FullQuorvelLink_E(p.gs, p.cs, "?x")) << c.url;
    }
    EXPECT_FALSE(p.gs.errorFlag);
}

TEST_F(FileUtilLinkTest, FallsBackToThisMachinesAddress) {
    master.cs.server_hostname = "";
    // None of these yields a host: the first is a bare path, the second has no scheme and the
    // third has no slash after the host.
    for (const char* serverURL : {"/qv/", "://x/", "http://no-slash-after-host"}) {
        master.cs.server_url = serverURL;
        // The expected address comes from the same helper, so the test holds on any machine.
        std::string ip = GetLocalIPNumber_E(p.gs, p.cs);
        std::string url = "http://" + ip + "/cgi-bin/prog?x";
        EXPECT_EQ(sstring(("<a href=\"" + url + "\">" + url + "</a>").c_str()),
                  FullQuorvelLink_E(p.gs, p.cs, "?x"))
            << serverURL;
    }
}

TEST_F(FileUtilLinkTest, ALinkOfTheBuiltInServerNamesTheAddressItListensOn) {
    master.gs.serving = true;
    // While the master is serving, the address it listens on stands in for a missing hostname, in
    // place of the machine's own address used in the test above.
    master.gs.serverHostText = "127.0.0.1";
    master.cs.server_url = "/";
    p.gs.serverRequest = true;
    p.gs.serverPort = 8987;
    EXPECT_EQ(sstring("<a href=\"http://127.0.0.1:8987/cgi-bin/prog?x\">http://127.0.0.1:8987/cgi-bin/prog?x</a>"),
              FullQuorvelLink_E(p.gs, p.cs, "?x"));
}

TEST_F(FileUtilLinkTest, QueryIsEscapedForTheAttribute) {
    master.cs.server_hostname = "h";
    // The ampersand and the quotes become entities in both the attribute and the visible text. A
    // bare quote would end the attribute early.
    sstring link = FullQuorvelLink_E(p.gs, p.cs, "?a=1&b=\"2\"");
    EXPECT_EQ(sstring("<a href=\"http://h/cgi-bin/prog?a=1&amp;b=&quot;2&quot;\">"
                      "http://h/cgi-bin/prog?a=1&amp;b=&quot;2&quot;</a>"),
              link);
}

}  // namespace
