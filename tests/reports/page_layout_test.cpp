// The body of a statistics page: the order of its parts under the placement
// options, bookmarks, and the sort order forced by the display.
#include "reports/page_layout.h"

#include <string>

#include <gtest/gtest.h>

#include "foundation/file_util.h"
#include "table_fixture.h"

namespace {

// Builds statistics pages over a two-hit database and checks both the text that comes back and the
// state that generation leaves behind. Each case gets its own Body, which applies option text to
// the shared gs and cs, builds a page descriptor from them and hands all three to
// GenerateStatisticsPage_E. The layout is read back by searching the page for one marker text per
// part, while a forced sort order is read from cs after the run. The bookmark tests switch on web
// mode and look at the files below the info folder as well.
const char* const kSummaryBar = "This page shows hits";
const char* const kSortBar = "<b>Sort by:</b>";
const char* const kMenu = "<select name=asv>";
const char* const kTable = "<b>Total</b>";
const char* const kNavigation = "<b>Field Limits:</b>";
// The line end belongs to the marker, so the word inside a line of text does not match.
const char* const kFlatten = "bookmark\n";

struct Body : TableDb {
    Body() {
        // The name t set here returns in the file names below: Bookmarks/t-0 and Configs/t.
        Apply("nds 3 cn t");
        db.Count("/a.html", "05/Mar/2001 13:04:59", "1.2.3.4", 100);
        db.Count("/b.html", "05/Mar/2001 13:05:00", "1.2.3.4", 100);
        gs.programName = "quorvel";
    }
    std::string Write(const std::string& options = "") {
        // Options go in before the descriptor is built, since it is made from cs. A test that has
        // already called Apply passes nothing.
        if (!options.empty()) Apply(options);
        PageDescriptor page(gs, cs);
        GenerateStatisticsPage_E(gs, cs, page);
        EXPECT_FALSE(gs.errorFlag) << db.f.p.ErrorText();
        return Take();
    }
};

// The positions of the parts in text, "-" for a missing one.
std::string Order(const std::string& text, std::initializer_list<const char*> parts) {
    std::vector<std::pair<size_t, std::string>> found;
    // One letter per part, matched by position: callers pass the parts in this order and no more
    // than six.
    const char* names = "SBMTNF";
    size_t i = 0;
    for (const char* part : parts) {
        size_t at = text.find(part);
        // A part that is not found adds no letter, so an expected "SMTN" also proves that the sort
        // bar and the flatten bar are absent.
        if (at != std::string::npos) found.push_back({at, std::string(1, names[i])});
        i++;
    }
    // Pairs compare by position first, which puts the letters in page order whatever the order of
    // the search.
    std::sort(found.begin(), found.end());
    std::string order;
    for (const auto& f : found) order += f.second;
    return order;
}

// Whether a file under folder holds the text.
bool AnyFileHolds(const std::string& folder, const std::string& text) {
    std::error_code ec;
    // A missing folder sets ec and the loop never starts, so the answer is then false and nothing
    // is thrown.
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file() && Contains(ReadFile(it->path().string()), text)) return true;
    }
    return false;
}

}  // namespace

TEST(GenerateStatisticsPage, PartsFollowThePlacementOptions) {
    struct Case {
        const char* options;
        const char* order;  // S summary bar, B sort bar, M menu, T table, N navigation, F flatten bar
    } cases[] = {
        {"asv 1", "SBMTNF"},
        {"asv 1 plat t", "NBMTF"},
        {"asv 1 pvmat f", "SBTMNF"},
        {"asv 1 psbat f", "SMTBNF"},
        {"asv 1 ssht f sft f", "SMTN"},
        // The calendar has its own date controls.
        {"asv initial", "BMF"},
    };
    for (const Case& c : cases) {
        // A fresh Body per case keeps the options of one row out of the next.
        Body b;
        std::string text = b.Write(c.options);
        EXPECT_EQ(Order(text, {kSummaryBar, kSortBar, kMenu, kTable, kNavigation, kFlatten}), c.order) << c.options;
    }
}

// View 1 and the pages-and-directories view replace a chronological order, by entries or, in the
// row with ch f, by bandwidth. View 2 keeps it. The hours view turns entries into chronological
// but leaves the reverse order alone.
TEST(GenerateStatisticsPage, SortOrderFollowsTheDisplay) {
    struct Case {
        const char* options;
        const char* sort;
    } cases[] = {
        {"asv 1 sb chronological", "entries"},
        {"asv 'top pages and directories' sb reverse-chronological ch f", "bandwidth"},
        {"asv 2 sb chronological", "chronological"},
        {"asv 'top hours of the day (computed)' sb entries", "chronological"},
        {"asv 'top hours of the day (computed)' sb reverse-chronological", "reverse-chronological"},
    };
    for (const Case& c : cases) {
        Body b;
        b.gs.splitArgs = {"quorvel", "asv"};
        // The page text is dropped: generation writes the order it settles on back to cs.sort_by.
        b.Write(c.options);
        EXPECT_EQ(std::string(b.cs.sort_by.c_str()), c.sort) << c.options;
    }
}

TEST(GenerateStatisticsPage, BookmarkTakesTheNextFreeCounterAndTurnsItselfOff) {
    Body b;
    std::string folder = b.info / "Bookmarks";
    std::filesystem::create_directories(folder);
    // Counters 0 and 1 are taken, so the new bookmark must become t-2.
    WriteFile(folder + "/t-0", "");
    WriteFile(folder + "/t-1", "");
    b.Apply("asv 1 gb t");
    b.gs.webMode = true;
    // Needed in web mode: without it the request ends in the password error of the next test.
    b.gs.passwordGiven = true;
    std::string text = b.Write();
    EXPECT_EQ(FileMode(folder + "/t-2"), 0600u);
    EXPECT_NE(ReadFile(folder + "/t-2").find("generate_bookmark"), std::string::npos);
    EXPECT_NE(text.find("A bookmark of this page was created"), std::string::npos);
    // The link names the new bookmark in URL encoding, with %22 for the closing quote and + for
    // spaces.
    EXPECT_NE(text.find("t-2%22+cm+vs"), std::string::npos) << text;
    std::string temp = ReadFile(b.gs.tempConfigFilename.c_str());
    // The leading newline ties the match to the start of a line. With gb off in the temporary
    // configuration, a page rebuilt from it makes no further bookmark.
    EXPECT_NE(temp.find("\ngb f \n"), std::string::npos) << temp;
    EXPECT_EQ(temp.find("\ngb t"), std::string::npos);
    EXPECT_FALSE(b.cs.generate_bookmark);
}

TEST(GenerateStatisticsPage, BookmarkOfAWebRequestWithoutThePasswordWritesNothing) {
    Body b;
    b.Apply("asv 1 gb t");
    b.gs.webMode = true;
    PageDescriptor page(b.gs, b.cs);
    // Called directly, as Body::Write expects a run without errors.
    GenerateStatisticsPage_E(b.gs, b.cs, page);
    EXPECT_EQ(b.db.TakeError(), "{ERROR_INCORRECT_PASSWORD}");
    EXPECT_FALSE(FileExists(b.gs, b.cs, (b.info / "Bookmarks").c_str()));
}

// A bookmark is a stored configuration: it keeps the passwords of the stored
// configuration of its name, also when the page came back through a
// temporary file that holds none, and no temporary file gets them.
TEST(GenerateStatisticsPage, BookmarkKeepsTheStoredPasswordsAndTheTemporaryFilesNone) {
    struct Case {
        const char* name;
        const char* ownPasswords;
        bool stored;
        const char* kept;
    } cases[] = {
        {"read from its stored file", "cp storedpw cvsp storedview", true, "storedpw"},
        {"re-entered through a temporary file", "", true, "storedpw"},
        {"with no stored file", "cp ownpw", false, "ownpw"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Body b;
        if (c.stored) {
            std::filesystem::create_directories(b.info / "Configs");
            // Both passwords are in the stored file, so the second case can get them from nowhere
            // else.
            WriteFile(b.info / "Configs/t", "config_name t\nconfig_password storedpw\ncvsp storedview\n");
        }
        b.Apply(std::string("asv 1 gb t ") + c.ownPasswords);
        b.gs.webMode = true;
        b.gs.passwordGiven = true;
        std::string text = b.Write();
        std::string bookmark = b.info / "Bookmarks/t-0";
        EXPECT_EQ(FileMode(bookmark), 0600u);
        EXPECT_TRUE(Contains(ReadFile(bookmark), c.kept)) << ReadFile(bookmark);
        EXPECT_EQ(Contains(ReadFile(bookmark), "storedview"), c.stored);
        for (const char* secret : {"storedpw", "storedview", "ownpw"})
            EXPECT_FALSE(AnyFileHolds(b.info / "TempConfigs", secret)) << secret;
        // The run goes on with the record's own passwords.
        sstring own = std::string(c.ownPasswords).empty() ? "" : c.kept;
        // In the re-entered case own is empty although the bookmark holds storedpw: passwords
        // added for the bookmark must not stay in cs.
        EXPECT_EQ(b.cs.config_password, own);
        const char* value = GetStringConfigVar_E(b.gs, b.cs, "config_password", 0);
        // A null value counts as an empty password.
        EXPECT_EQ(sstring(value ? value : ""), own);
    }
}
