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

int Count(const std::string& text, const std::string& piece) {
    int n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) n++;
    return n;
}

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
    void MakePasswordFile(const std::string& digest) {
        ASSERT_TRUE(WriteFile(info / "QuorvelPassword", digest));
    }
    // The browse file of a first browse page, made with the proof.
    std::string FirstBrowseFile() {
        bool given = gs.passwordGiven;
        gs.passwordGiven = true;
        Browse("/");
        gs.passwordGiven = given;
        gs.errorFlag = false;
        std::vector<std::string> files = BrowseFiles();
        return files.size() == 1 ? files[0] : "";
    }
    // A request that names a browse page's file, as its links do.
    void Reenter(const std::string& file) {
        Set(std::string("browse_for_command lp read_from_config_file \"") + file + "\"");
        gs.configFromTempConfigs = true;
    }
    // The browse files written under TempConfigs.
    std::vector<std::string> BrowseFiles() {
        std::vector<std::string> found;
        std::string temp = info / "TempConfigs";
        if (!fs::exists(temp)) return found;
        for (const auto& entry : fs::recursive_directory_iterator(temp))
            if (entry.path().filename().string().rfind("browse-", 0) == 0) found.push_back(entry.path().string());
        return found;
    }
};

// Who may list, on a first entry and coming back through the file a browse
// page wrote: the proof, a loopback client of the built-in server or a
// trusted host; anyone else gets the password page and no listing.
TEST(PathBrowser, ListsOnlyForTheAdministratorFirstAndOnReentry) {
    struct Client {
        const char* name;
        bool proof, server;
        const char* address;
        const char* trusted;
        bool lists;
    } clients[] = {
        {"outside client with the proof", true, false, "192.0.2.7", "", true},
        {"loopback client of the server", false, true, "127.0.0.1", "", true},
        {"trusted host", false, false, "192.0.2.9", "192.0.2.9", true},
        {"outside client", false, false, "192.0.2.7", "", false},
        {"CGI from this machine", false, false, "127.0.0.1", "", false},
    };
    for (const Client& c : clients) {
        for (bool reentry : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (reentry ? ", re-entry" : ", first entry"));
            BrowsePair b;
            b.MakePasswordFile("0123456789abcdef0123456789abcdef");
            std::string file;
            if (reentry) {
                file = b.FirstBrowseFile();
                ASSERT_FALSE(file.empty());
                b.Reenter(file);
            }
            b.gs.passwordGiven = c.proof;
            b.gs.serverRequest = c.server;
            b.gs.clientAddress = c.address;
            b.gs.webMode = false;
            b.Apply(std::string("trusted_hosts \"") + c.trusted + "\"");
            b.gs.webMode = true;
            std::string page = b.Browse("/");
            EXPECT_EQ(Contains(page, "Contents of /"), c.lists) << page.substr(0, 2000);
            EXPECT_EQ(Contains(page, "<input type=password"), !c.lists);
            EXPECT_TRUE(b.EndedInOrder()) << b.p.ErrorText();
            EXPECT_EQ(b.BrowseFiles().size(), (reentry ? 1u : 0u) + (c.lists ? 1u : 0u));
        }
    }
}

// A page's links name a file bound to the password: after a new password
// they list nothing, with the new proof or from this machine; a new browse does.
TEST(PathBrowser, ANewPasswordEndsOldBrowseLinks) {
    for (bool exempt : {false, true}) {
        SCOPED_TRACE(exempt ? "loopback client of the server" : "with the proof");
        BrowsePair b;
        b.MakePasswordFile("0123456789abcdef0123456789abcdef");
        std::string file = b.FirstBrowseFile();
        ASSERT_FALSE(file.empty());
        EXPECT_EQ(file.find("0123456789abcdef"), std::string::npos) << "the name holds no digest";
        b.gs.passwordGiven = !exempt;
        b.gs.serverRequest = exempt;
        b.gs.clientAddress = "127.0.0.1";
        b.Reenter(file);
        EXPECT_TRUE(Contains(b.Browse("/"), "Contents of /"));
        b.gs.errorFlag = false;

        b.MakePasswordFile("fedcba9876543210fedcba9876543210");
        b.Reenter(file);
        EXPECT_EQ(b.Browse("/"), "");
        EXPECT_TRUE(Contains(b.p.ErrorText(), "ERROR_BROWSE_PAGE_EXPIRED")) << b.p.ErrorText();
        b.gs.errorFlag = false;

        b.Set("read_from_config_file site1");
        b.gs.configFromTempConfigs = false;
        EXPECT_TRUE(Contains(b.Browse("/"), "Contents of /"));
        EXPECT_EQ(b.BrowseFiles().size(), 3u);
    }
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

    std::vector<std::string> shown = {"&lt;i&gt;x&amp;y&quot;z/</button>", "[F] A<", "[F] a2<", "[F] b<", "[F] B1<",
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
    EXPECT_TRUE(Contains(page, "[D] </button>"));
    EXPECT_TRUE(Contains(page, "&gt;&gt;</button>"));
    EXPECT_TRUE(Contains(page, "Items marked [D] are directories"));

    // Every step posts the proof, to addresses whose data bytes are twice
    // encoded, the trailing blank too.
    EXPECT_TRUE(Contains(page, "formaction=\"quorvel?rfcf+%22")) << page;
    EXPECT_TRUE(Contains(page, "+bfp+%22" + dir + "%253Ci%253Ex%2526y%2522z/%2520%22\">"));
    EXPECT_TRUE(Contains(page, "+fpfw+%22lp-cC-" + dir + "my%2520file%2520%22\">"));
    EXPECT_FALSE(Contains(page, "<a href"));
    EXPECT_EQ(Count(page, "<form "), 1);
    EXPECT_TRUE(Contains(page, "<input type=hidden name=password_checksum value=\""));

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
