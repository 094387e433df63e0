// The path browser: who may list, the folder shown, the rows and their links,
// and the temporary configuration each page writes.
#include "admin/path_browser.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/file_util.h"
#include "page_text_pair.h"

namespace {

namespace fs = std::filesystem;

// A browse for the log path option of a web request; images off so rows
// carry the text marks.
struct BrowsePair : PageTextPair<> {
    TempDir tree;
    BrowsePair() {
        gs.webMode = true;
        gs.passwordGiven = true;
        cs.quorvel_server_directory = "";
        Set("browse_for_command lp");
    }
    // Applies option text as the program's own steps do.
    void Set(const std::string& text) {
        ReadConfigString_E(gs, cs, sstring(text.c_str()), "test", false, false, false, false);
        if (!gs.errorFlag) CopyConfigToGlobals_E(gs, cs);
    }
    // Runs the browser; the page it sent, or "" after a real error.
    std::string Browse(const std::string& path) {
        Set("browse_for_pathname \"" + path + "\"");
        BrowseForPathname_E(gs, cs);
        return Take();
    }
    bool EndedInOrder() { return gs.errorFlag && Contains(p.ErrorText(), kNoErrorExit); }
    // The browse files written under TempConfigs.
    std::vector<std::string> BrowseFiles() {
        std::vector<std::string> found;
        std::string temp = info / "TempConfigs";
        if (!fs::exists(temp)) return found;
        for (const auto& entry : fs::recursive_directory_iterator(temp))
            if (entry.path().filename() == "browse") found.push_back(entry.path().string());
        return found;
    }
};

TEST(PathBrowser, RefusesWithoutProofAndWritesNothing) {
    BrowsePair b;
    b.gs.passwordGiven = false;
    EXPECT_EQ(b.Browse("/etc/"), "");
    EXPECT_TRUE(b.gs.errorFlag);
    EXPECT_FALSE(b.EndedInOrder());
    EXPECT_FALSE(fs::exists(b.info / "TempConfigs"));
}

TEST(PathBrowser, ReentryOnlyThroughABrowseFile) {
    for (const char* name : {"browse", "interview", "site1"}) {
        BrowsePair b;
        b.gs.passwordGiven = false;
        b.gs.configFromTempConfigs = true;
        b.Set(std::string("read_from_config_file \"") + (b.info / "TempConfigs/x/") + name + "\"");
        std::string page = b.Browse("/");
        bool browse = std::string(name) == "browse";
        EXPECT_EQ(Contains(page, "Contents of /"), browse) << name;
        if (browse) {
            EXPECT_TRUE(b.EndedInOrder());
        }
    }
    // Read from a saved file of that name, the flag is not set: no listing.
    BrowsePair saved;
    saved.gs.passwordGiven = false;
    saved.Set("read_from_config_file browse");
    EXPECT_EQ(saved.Browse("/"), "");
}

TEST(PathBrowser, ListsSortedEscapedWithSizesAndLinks) {
    BrowsePair b;
    b.Set("config_password secretpw");
    std::string dir = b.tree.path() + "/b/";
    fs::create_directories(dir + "<i>x&y\"z");
    for (const char* name : {"b", "A", "a2", "B1", ".h"}) ASSERT_TRUE(WriteFile(dir + name, "x"));
    ASSERT_TRUE(WriteFile(dir + "my file", std::string(5000, 'q')));
    chmod((dir + "my file").c_str(), 0);  // never opened, only looked up

    std::string page = b.Browse(dir);
    ASSERT_TRUE(b.EndedInOrder());
    EXPECT_TRUE(Contains(page, "Contents of " + dir + "</b>"));
    EXPECT_TRUE(Contains(page, "Browsing for")) << page.substr(0, 600);

    std::vector<std::string> shown = {"&lt;i&gt;x&amp;y&quot;z/</a>", "[F] A<", "[F] a2<", "[F] b<", "[F] B1<",
                                      "[F] my file<"};
    size_t at = 0;
    for (const std::string& row : shown) {
        size_t next = page.find(row, at);
        ASSERT_NE(next, std::string::npos) << row;
        at = next;
    }
    EXPECT_FALSE(Contains(page, ".h<"));
    EXPECT_FALSE(Contains(page, "<i>"));
    EXPECT_TRUE(Contains(page, ">4k</td></tr>"));
    EXPECT_TRUE(Contains(page, ">-</td></tr>"));
    EXPECT_TRUE(Contains(page, "[D] </a>"));
    EXPECT_TRUE(Contains(page, "&gt;&gt;</a>"));
    EXPECT_TRUE(Contains(page, "Items marked [D] are directories"));

    // Links: data bytes twice encoded, the trailing blank too.
    EXPECT_TRUE(Contains(page, "+bfp+%22" + dir + "%253Ci%253Ex%2526y%2522z/%2520%22\""));
    EXPECT_TRUE(Contains(page, "+fpfw+%22lp-cC-" + dir + "my%2520file%2520%22\""));
    EXPECT_TRUE(Contains(page, "?rfcf+%22"));

    // One fresh browse file, private, with no password in it.
    std::vector<std::string> files = b.BrowseFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(FileMode(files[0]) & 0777, 0600u);
    std::string text = ReadFile(files[0]);
    EXPECT_TRUE(Contains(text, "bfc lp") || Contains(text, "browse_for_command lp")) << text;
    EXPECT_FALSE(Contains(text, "secretpw"));
}

TEST(PathBrowser, FolderShownForStartAndButtons) {
    TempDir t;
    fs::create_directories(t.path() + "/usr/local");
    std::string root = t.path();
    struct Case {
        std::string start;
        const char* button;
        std::string shown;
    } cases[] = {
        {"", nullptr, "/"},
        {"noslash", nullptr, "/"},
        {root + "/usr/local", nullptr, root + "/usr/local/"},
        {root + "/usr/local   ", nullptr, root + "/usr/local/"},
        {root + "/usr/a.log", nullptr, root + "/usr/"},
        {root + "/usr/local/", "upone", root + "/usr/"},
        {"/", "upone", "/"},
        {root + "/usr/local/", "uptotop", "/"},
    };
    for (const Case& c : cases) {
        BrowsePair b;
        if (c.button) b.gs.cgiVariables[c.button] = "x";
        std::string page = b.Browse(c.start);
        EXPECT_TRUE(Contains(page, "Contents of " + c.shown + "</b>")) << c.start << " " << (c.button ? c.button : "");
        b.gs.errorFlag = false;
    }
}

TEST(PathBrowser, StartTakesTheFormField) {
    BrowsePair b;
    b.gs.cgiVariables["lp"] = sstring((b.tree.path() + "/x.log").c_str());
    std::string page = b.Browse("__start__");
    EXPECT_TRUE(Contains(page, "Contents of " + b.tree.path() + "/</b>"));
    EXPECT_EQ(b.cs.browse_for_pathname, sstring((b.tree.path() + "/").c_str()));
}

TEST(PathBrowser, UnreadableFolderStillSendsThePage) {
    BrowsePair b;
    std::string page = b.Browse(b.tree.path() + "/missing/");
    EXPECT_TRUE(b.EndedInOrder());
    EXPECT_TRUE(Contains(page, "(unable to read contents)"));
    EXPECT_FALSE(Contains(page, "<b>Name</b>"));
}

TEST(PathBrowser, ChosenPathEndsBrowsingWithoutAPage) {
    BrowsePair b;
    b.Set("browse_for_interview_page lp fill_pathname_fields_with \"lp-cC-/tmp/a \"");
    EXPECT_EQ(b.Browse("/tmp/"), "");
    EXPECT_FALSE(b.gs.errorFlag);
    EXPECT_EQ(b.cs.browse_for_command, sstring(""));
    EXPECT_EQ(b.cs.browse_for_interview_page, sstring(""));
    EXPECT_EQ(b.cs.interview_page, sstring("lp"));
    EXPECT_TRUE(b.BrowseFiles().empty());
}

}  // namespace
