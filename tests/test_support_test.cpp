#include "test_support.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// Runs body in a forked child and returns its exit status (-1 when it did not exit).
template <typename Body>
int InChild(Body body) {
    fflush(nullptr);  // nothing buffered is written twice
    pid_t pid = fork();
    if (pid == 0) body();
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A process that ends through exit() with a folder whose destructor never
// ran, as the code under a death test does, removes it; the folders of the
// process it was forked from stay, though its exit runs their holders'
// static destructors too.
TEST(TempDirTest, ExitRemovesTheProcessOwnFoldersOnly) {
    TempDir parent;
    int status = InChild([&] {
        TempDir* kept = new TempDir;
        if (!WriteFile(parent / "child", kept->path()) || !fs::is_directory(kept->path())) _exit(2);
        std::exit(0);
    });
    ASSERT_EQ(status, 0);
    EXPECT_TRUE(fs::is_directory(parent.path()));
    const std::string child = ReadFile(parent / "child");
    ASSERT_FALSE(child.empty());
    EXPECT_FALSE(fs::exists(child)) << child;
}

// A test that took permissions away and failed before giving them back still
// has its folder removed. The permissions bind only a user other than root.
TEST(TempDirTest, RemovesAFolderWhosePermissionsWereTakenAway) {
    TempDir base;
    ASSERT_EQ(chmod(base.path().c_str(), 0777), 0);
    int status = InChild([&] {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
        setenv("TMPDIR", base.path().c_str(), 1);
        std::string made;
        {
            TempDir t;
            made = t.path();
            std::error_code ec;
            fs::create_directories(t / "shut/inner", ec);
            if (made.empty() || ec || !WriteFile(t / "shut/inner/file", "x")) _exit(3);
            if (chmod((t / "shut/inner").c_str(), 0) != 0 || chmod((t / "shut").c_str(), 0) != 0 ||
                chmod(made.c_str(), 0500) != 0)
                _exit(4);
        }
        _exit(access(made.c_str(), F_OK) == 0 ? 1 : 0);
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(FolderNames(base.path()).empty());
}

}  // namespace
