// The category buttons: which show on each page, their markup, and their
// pictures drawn once in the server directory's icon folder.
#include "admin/category_buttons.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "config/post_config_setup.h"
#include "foundation/page_buffer.h"
#include "initialised_pair.h"

namespace {

// Each pair has a server directory of its own, so a test starts with no pictures drawn and can
// tell which ones a page has added.
struct ButtonPair : InitialisedPair {
    TempDir server;

    ButtonPair() {
        // The server directory and its URL must be set before PostConfigSetupDirectories_E runs,
        // as the picture paths and the src attributes checked below rest on them.
        Apply("ssd \"" + server.path() + "/\" ssu /qv/");
        gs.webMode = true;
        PostConfigSetupDirectories_E(gs, cs);
    }
    // Draws the buttons into a buffer of its own and returns the markup. The pointer in gs is
    // cleared before the buffer goes out of scope, so no later write can reach it.
    std::string Draw(const char* active, bool preferences, bool defaultConfig) {
        PageBuffer page(gs, cs, 10000);
        gs.currentPageBuffer = &page;
        cs.active_category = active;
        GenerateCategoryButtons_E(gs, cs, preferences, defaultConfig);
        gs.currentPageBuffer = nullptr;
        return page.GetString();
    }
    std::string Picture(const std::string& name) { return server.path() + "/picts/" + name; }
};

// Read in binary so that the picture's bytes arrive unchanged. A file that cannot be opened gives
// an empty string.
std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int Count(const std::string& text, const std::string& piece) {
    int n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) n++;
    return n;
}

}  // namespace

TEST(GenerateCategoryButtons, ButtonsOfEachPage) {
    struct Case {
        bool preferences, defaultConfig;
        int count;
        const char* first;
        const char* last;
    } cases[] = {
        {false, false, 19, "menu", "statsmisc"},
        {true, false, 4, "global_server", "global_misc"},
        {false, true, 17, "logsource", "statsmisc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        ButtonPair p;
        std::string html = p.Draw("nothing", c.preferences, c.defaultConfig);
        EXPECT_FALSE(p.gs.errorFlag) << p.Reported();
        EXPECT_EQ(Count(html, "<input type=image\n name=gotocat"), c.count);
        // The text from the start of the tag up to the category name is 24 characters long, line
        // feed included, so the two positions agree only when the expected first button really is
        // the first on the page.
        EXPECT_EQ(html.find("<input type=image\n name=gotocat"), html.find(std::string("gotocat") + c.first) - 24);
        EXPECT_NE(html.find(std::string("name=gotocat") + c.last + " "), std::string::npos);
        for (const char* never : {"commandline", "internal", "obsolete"})
            EXPECT_EQ(html.find(std::string("gotocat") + never), std::string::npos);
    }
}

TEST(GenerateCategoryButtons, MarkupAndPicturesDrawnOnce) {
    ButtonPair p;
    std::string html = p.Draw("logsource", false, false);
    EXPECT_FALSE(p.gs.errorFlag) << p.Reported();
    EXPECT_NE(html.find("<input type=image\n name=gotocatlogsource alt=\"Log Source\" border=0 width=104 height=19 "
                        "src=\"/qv/picts/logsource_act_button.gif\"><br>\n"),
              std::string::npos)
        << html;
    EXPECT_NE(html.find("name=gotocatstatsshow alt=\"Stats Show/Hide\""), std::string::npos);
    EXPECT_NE(html.find("src=\"/qv/picts/menu_button.gif\""), std::string::npos);

    // GIF files of 104 by 19 pixels; the active one beside the inactive ones.
    for (const char* name : {"logsource_act_button.gif", "menu_button.gif", "overview_button.gif"}) {
        std::string gif = Bytes(p.Picture(name));
        // The checks below read up to byte 9, so a shorter file must stop the test here.
        ASSERT_GT(gif.size(), 10u) << name;
        EXPECT_EQ(gif.substr(0, 3), "GIF");
        // A GIF header holds the width in bytes 6 and 7 and the height in bytes 8 and 9, low byte
        // first. The casts keep a byte above 127 from turning negative before the two are joined.
        EXPECT_EQ(static_cast<unsigned char>(gif[6]) | static_cast<unsigned char>(gif[7]) << 8, 104);
        EXPECT_EQ(static_cast<unsigned char>(gif[8]) | static_cast<unsigned char>(gif[9]) << 8, 19);
        struct stat info;
        ASSERT_EQ(stat(p.Picture(name).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, p.cs.image_file_permissions & 0777);
    }
    // Only the picture a page needs is drawn: logsource was the active button, so its inactive
    // picture is not there yet.
    EXPECT_FALSE(std::filesystem::exists(p.Picture("logsource_button.gif")));

    // A picture that exists is kept as it is.
    std::ofstream(p.Picture("menu_button.gif"), std::ios::trunc) << "kept";
    // With menu active the two change places: menu now needs its active picture and logsource its
    // inactive one. The active picture of logsource stays from the first page.
    p.Draw("menu", false, false);
    EXPECT_FALSE(p.gs.errorFlag) << p.Reported();
    EXPECT_EQ(Bytes(p.Picture("menu_button.gif")), "kept");
    EXPECT_TRUE(std::filesystem::exists(p.Picture("menu_act_button.gif")));
    EXPECT_TRUE(std::filesystem::exists(p.Picture("logsource_button.gif")));
    EXPECT_TRUE(std::filesystem::exists(p.Picture("logsource_act_button.gif")));
}

TEST(GenerateCategoryButtons, ActiveAndInactivePicturesDiffer) {
    ButtonPair p;
    // It takes two pages to get both pictures of one button: the first draws menu as active, the
    // second, with overview active, draws it as inactive.
    p.Draw("menu", false, false);
    p.Draw("overview", false, false);
    EXPECT_FALSE(p.gs.errorFlag) << p.Reported();
    EXPECT_NE(Bytes(p.Picture("menu_button.gif")), Bytes(p.Picture("menu_act_button.gif")));
}
