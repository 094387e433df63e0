// The path browser over real HTTP: no listing without the proof, a listing
// with it, and a folder button that re-enters through the page's browse file.
#include <filesystem>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "e2e/admin_site.h"

namespace {

// A site fixture that can also tell whether the path browser has left a file of its own on disk,
// so a test can check what a request wrote as well as what it answered.
class PathBrowserSite : public AdminSite {
protected:
    // Searches TempConfigs at any depth for a name starting with "browse-". A missing folder
    // counts as no file; without that check the directory iterator would throw.
    bool BrowseFileExists() {
        std::string temp = t / "QuorvelInfo/TempConfigs";
        if (!std::filesystem::exists(temp)) return false;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(temp))
            if (entry.path().filename().string().rfind("browse-", 0) == 0) return true;
        return false;
    }
};

TEST_F(PathBrowserSite, ListsOnlyWithProofAndReentersThroughItsFile) {
    std::string menu = ChoosePassword();
    std::string proof = MenuProof(menu);
    ASSERT_FALSE(proof.empty());

    std::string form = "i=quickstart&ip=lp&browsefor_lp=Browse&lp=/etc/../etc";
    std::string refused = Post("/", form);
    EXPECT_FALSE(Contains(refused, "Contents of"));
    EXPECT_FALSE(Contains(Get("/?bfc+lp+bfp+/etc/"), "Contents of"));
    // Must come before the request with the proof, since that one does create the file.
    EXPECT_FALSE(BrowseFileExists());

    std::string listed = Post("/", form + "&password_checksum=" + proof);
    // The path comes back as it was typed, with a slash added: ".." is not resolved in the
    // heading.
    EXPECT_TRUE(Contains(listed, "Contents of /etc/../etc/")) << listed.substr(0, 2000);
    EXPECT_TRUE(Contains(listed, "[F] passwd</td>") || Contains(listed, "passwd</td>"));
    EXPECT_TRUE(BrowseFileExists());

    std::filesystem::create_directories(t / "b/<i>x&y\"z");
    std::string folder = Post("/", "i=quickstart&ip=lp&browsefor_lp=Browse&password_checksum=" + proof +
                                       "&lp=" + t.path() + "/b/");
    EXPECT_FALSE(Contains(folder, "<i>"));
    std::smatch link;
    // The folder name sits percent-encoded twice inside the address, so "<" becomes %3C and then
    // %253C, and "&" becomes %26 and then %2526.
    ASSERT_TRUE(std::regex_search(folder, link, std::regex("formaction=\"([^\"]*bfp\\+%22[^\"]*%253Ci%253Ex%2526y%2522z[^\"]*)\"")));
    // The address was read out of an HTML attribute, so its &amp; must be turned back into &
    // before it can serve as a request target, as a browser would do.
    std::string target = std::regex_replace(link[1].str(), std::regex("&amp;"), "&");
    std::string inside = Post("/" + target, "password_checksum=" + proof);
    EXPECT_TRUE(Contains(inside, "Contents of " + t.path() + "/b/&lt;i&gt;x&amp;y&quot;z/")) << inside.substr(0, 2000);
    // This machine may follow it without the proof, as a link.
    EXPECT_TRUE(Contains(Get("/" + target), "Contents of " + t.path() + "/b/"));
}

}  // namespace
