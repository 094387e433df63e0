// The calls of the platform layer on the road this build took: the Linux
// one, or the plain POSIX one of a portable build (the sanitizer build).
#include "foundation/platform.h"

#include <unistd.h>

#include <cerrno>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "test_support.h"

TEST(Platform, RenamingWithoutReplacingNeverReplacesAnything) {
    TempDir d;
    const std::string a = d / "a", b = d / "b", c = d / "c";
    ASSERT_TRUE(WriteFile(a, "first"));
    EXPECT_TRUE(RenameNoReplace(a.c_str(), b.c_str()));
    EXPECT_EQ(FolderNames(d.path()), (std::set<std::string>{"b"}));
    EXPECT_EQ(ReadFile(b), "first");
    // An existing name stays as it was, and so does the one to be moved.
    ASSERT_TRUE(WriteFile(c, "second"));
    errno = 0;
    EXPECT_FALSE(RenameNoReplace(c.c_str(), b.c_str()));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(ReadFile(b), "first");
    EXPECT_EQ(ReadFile(c), "second");
    // So does a link there, even one that leads nowhere.
    const std::string dangling = d / "dangling";
    ASSERT_EQ(symlink((d / "none").c_str(), dangling.c_str()), 0);
    EXPECT_FALSE(RenameNoReplace(c.c_str(), dangling.c_str()));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_NE(access((d / "none").c_str(), F_OK), 0);
    // A link moves as itself, never as what it points to.
    const std::string link = d / "link", moved = d / "moved";
    ASSERT_EQ(symlink(b.c_str(), link.c_str()), 0);
    EXPECT_TRUE(RenameNoReplace(link.c_str(), moved.c_str()));
    char target[256] = {};
    ASSERT_GT(readlink(moved.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), b);
    EXPECT_EQ(ReadFile(b), "first");
    // Nothing to move.
    EXPECT_FALSE(RenameNoReplace((d / "gone").c_str(), (d / "else").c_str()));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(FolderNames(d.path()), (std::set<std::string>{"b", "c", "dangling", "moved"}));
}
