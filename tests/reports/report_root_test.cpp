// The folder a static report owns: claimed with its marker, refused when it
// holds other files, and nothing written through links below it.
#include "reports/report_root.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

struct RootPair : TestPair {
    RootPair() {
        cs.quorvel_info_directory_permissions = 0750;
        cs.database_file_permissions = 0640;
    }
    TempDir dir;
    ReportRoot root;
    std::string Error() { return TakeReportedError(gs, cs); }
};

std::string Real(const std::string& path) { return std::filesystem::canonical(path).string() + "/"; }

}  // namespace

TEST(ReportRoot, ClaimsAMissingOrEmptyFolderAndRefusesOneInUse) {
    // A new folder: made with the folder mode, marked first, its real path kept.
    {
        RootPair p;
        std::string folder = p.dir / "r";
        ASSERT_TRUE(p.root.Claim_E(p.gs, p.cs, sstring(folder.c_str()) + " \n"));
        EXPECT_EQ(std::string(p.root.Path().c_str()), Real(folder));
        EXPECT_EQ(FolderNames(folder), std::set<std::string>{kReportMarkerName});
        EXPECT_EQ(FileMode(folder), 0750u);
        EXPECT_EQ(FileMode(folder + "/" + kReportMarkerName), 0640u);
        // Claimed again later, as a regenerated report does, with its files in it.
        WriteFile(folder + "/index.html", "old");
        RootPair again;
        EXPECT_TRUE(again.root.Claim_E(again.gs, again.cs, (folder + "/").c_str())) << again.Error();
    }
    // An empty folder, reached through a link the user chose, is claimed.
    {
        RootPair p;
        std::filesystem::create_directory(p.dir / "empty");
        std::filesystem::create_directory_symlink(p.dir / "empty", p.dir / "link");
        ASSERT_TRUE(p.root.Claim_E(p.gs, p.cs, (p.dir / "link").c_str())) << p.Error();
        EXPECT_EQ(std::string(p.root.Path().c_str()), Real(p.dir / "empty"));
        EXPECT_EQ(FolderNames(p.dir / "empty"), std::set<std::string>{kReportMarkerName});
    }
    // A folder holding anything else, a file, or a folder whose parent is
    // missing: an error naming it, and nothing written.
    struct Case {
        const char* name;
        const char* message;
    } cases[] = {
        {"used", "already holds files that no Quorvel report wrote"},
        {"file", "is a file or a link, not a folder"},
        {"no/such", "Unable to create directory "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RootPair p;
        std::filesystem::create_directory(p.dir / "used");
        WriteFile(p.dir / "used/notes.txt", "mine");
        WriteFile(p.dir / "file", "mine");
        EXPECT_FALSE(p.root.Claim_E(p.gs, p.cs, (p.dir / c.name).c_str()));
        std::string error = p.Error();
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_NE(error.find(p.dir / c.name), std::string::npos) << error;
        EXPECT_EQ(FolderNames(p.dir.path()), (std::set<std::string>{"file", "used"}));
        EXPECT_EQ(FolderNames(p.dir / "used"), std::set<std::string>{"notes.txt"});
        EXPECT_EQ(ReadFile(p.dir / "used/notes.txt"), "mine");
    }
}

TEST(ReportRoot, FoldersBelowAreRealAndFilesWrittenWhole) {
    RootPair p;
    std::string folder = p.dir / "r";
    ASSERT_TRUE(p.root.Claim_E(p.gs, p.cs, folder.c_str()));
    sstring made = p.root.MakeFolders_E(p.gs, p.cs, "1/5_7/0/", 0755);
    ASSERT_FALSE(p.gs.errorFlag) << p.Error();
    EXPECT_EQ(std::string(made.c_str()), Real(folder) + "1/5_7/0/");
    EXPECT_EQ(FileMode(folder + "/1/5_7"), 0755u);
    p.root.WriteFile_E(p.gs, p.cs, "1/5_7/0/index.html", "<html>", 0604);
    ASSERT_FALSE(p.gs.errorFlag) << p.Error();
    EXPECT_EQ(ReadFile(folder + "/1/5_7/0/index.html"), "<html>");
    EXPECT_EQ(FileMode(folder + "/1/5_7/0/index.html"), 0604u);
    p.root.WriteFile_E(p.gs, p.cs, "1/5_7/0/index.html", "<html>new", 0604);
    EXPECT_EQ(ReadFile(folder + "/1/5_7/0/index.html"), "<html>new");

    // A link below the root, even to a real folder, stops the report; so does a file.
    std::filesystem::create_directory(p.dir / "outside");
    std::filesystem::create_directory_symlink(p.dir / "outside", folder + "/2");
    WriteFile(folder + "/3", "x");
    for (const char* level : {"2", "3"}) {
        SCOPED_TRACE(level);
        EXPECT_EQ(std::string(p.root.MakeFolders_E(p.gs, p.cs, sstring(level) + "/1/0/", 0755).c_str()), "");
        std::string error = p.Error();
        EXPECT_NE(error.find(Real(folder) + level + " is a file or a link"), std::string::npos) << error;
    }
    EXPECT_TRUE(FolderNames(p.dir / "outside").empty());

    // A file that cannot be written is an error naming it.
    p.root.WriteFile_E(p.gs, p.cs, "9/index.html", "x", 0644);
    std::string error = p.Error();
    EXPECT_NE(error.find("Unable to create file " + Real(folder) + "9/index.html"), std::string::npos) << error;
}
