// Image files on demand: built-in icons, the spacer, legend boxes, table bars
// and caps, and the tool that makes the icons.
#include "graphs/image_files.h"

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include <gd.h>
#include <gtest/gtest.h>

#include "config/post_config_setup.h"
#include "graphs/builtin_icons.h"
#include "graphs/gif_file.h"
#include "initialised_pair.h"

namespace {

// A pair with the default options and image folders under a
// temporary server directory: picts/ and SharedImages/.
struct ImageFolders : InitialisedPair {
    TempDir server;
    // The order matters: options go in first, PostConfigSetupGraph_E works from them, and the
    // folder paths are set last, straight in the record. Both folders start empty, so what a test
    // finds there its own calls wrote.
    explicit ImageFolders(const std::string& options = "") {
        Apply("quorvel_server_directory \"" + server.path() + "/\" " + options);
        PostConfigSetupGraph_E(gs, cs);
        gs.pictsDirectory = (server.path() + "/picts/").c_str();
        gs.sharedImagesDirectory = (server.path() + "/SharedImages/").c_str();
        std::filesystem::create_directory(Picts(""));
        std::filesystem::create_directory(Shared(""));
    }
    std::string Picts(const std::string& name) const { return server / ("picts/" + name); }
    std::string Shared(const std::string& name) const { return server / ("SharedImages/" + name); }
    void Create(const char* name) { CreateImage_E(gs, cs, name); }
};

}  // namespace

TEST(ImageFiles, EveryIconNameWritesItsPictureOnceAndLeavesOtherFilesAlone) {
    ImageFolders f;
    // The folder counts below use the same literal 46, so a new icon has to change them together.
    ASSERT_EQ(kBuiltInIconCount, 46u);
    // These four must be GIF87a, the other icons GIF89a. The version goes with the transparent
    // colour: the icon tool, tested below, refuses day.txt with one and year.txt without.
    const std::set<std::string> opaque = {"day.gif", "month.gif", "defbbarr.gif", "defbbaru.gif"};
    for (size_t i = 0; i < kBuiltInIconCount; i++) {
        std::string name = kBuiltInIcons[i].name;
        f.Create(name.c_str());
        // The message is built when the check fails, so Reported, which clears the pending error,
        // is not called in a passing run.
        ASSERT_FALSE(f.gs.errorFlag) << name << ": " << f.Reported();
        Gif gif(f.Picts(name));
        // Stops the test on a file without content, since back() on empty bytes is undefined.
        ASSERT_TRUE(gif.image) << name;
        EXPECT_EQ(gif.Version(), opaque.count(name) ? "GIF87a" : "GIF89a") << name;
        EXPECT_EQ(gif.bytes.back(), '\x3b') << name;
        EXPECT_EQ(FileMode(f.Picts(name)), 0644u) << name;
    }
    EXPECT_EQ(FolderNames(f.Picts("")).size(), 46u);
    EXPECT_EQ(ReadFile(f.Picts("host3.gif")), ReadFile(f.Picts("host.gif")));
    EXPECT_EQ(ReadFile(f.Picts("hour_of_day.gif")), ReadFile(f.Picts("time.gif")));
    struct Size {
        const char* name;
        const char* size;
    } sizes[] = {{"day.gif", "14x12"},     {"uncheck.gif", "9x9"},   {"downarrow.gif", "9x12"},
                 {"uparrow.gif", "12x12"}, {"right.gif", "6x11"},    {"down.gif", "11x6"},
                 {"lock.gif", "12x12"},    {"defbbarl.gif", "2x12"}, {"defbbarr.gif", "3x12"},
                 {"defbbaru.gif", "1x12"}};
    for (const Size& s : sizes) EXPECT_EQ(Gif(f.Picts(s.name)).Size(), s.size) << s.name;

    // A file of that name, whoever wrote it, is never rewritten; a deleted one comes back.
    ASSERT_TRUE(WriteFile(f.Picts("day.gif"), "my own day"));
    // The text is not even a GIF, so what counts is that the file exists, not what it holds.
    f.Create("day.gif");
    EXPECT_EQ(ReadFile(f.Picts("day.gif")), "my own day");
    std::filesystem::remove(f.Picts("day.gif"));
    f.Create("day.gif");
    EXPECT_EQ(Gif(f.Picts("day.gif")).Size(), "14x12");

    // Names of no image make nothing and are no error.
    f.Create("nothing.gif");
    // Names are matched with their case: a DAY.GIF beside day.gif would raise the count to 47.
    f.Create("DAY.GIF");
    EXPECT_FALSE(f.gs.errorFlag);
    EXPECT_EQ(FolderNames(f.Picts("")).size(), 46u);
    EXPECT_TRUE(FolderNames(f.Shared("")).empty());
}

TEST(ImageFiles, BlankIsATransparentSpacerMadeOnce) {
    ImageFolders f;
    f.Create("blank.gif");
    Gif gif(f.Picts("blank.gif"));
    EXPECT_EQ(gif.Version(), "GIF89a");
    EXPECT_EQ(gif.Size(), "14x12");
    EXPECT_EQ(gif.Pixel(0, 0), "255 255 255*");
    EXPECT_EQ(gif.Pixel(13, 11), "255 255 255*");
    ASSERT_TRUE(WriteFile(f.Picts("blank.gif"), "kept"));
    f.Create("blank.gif");
    EXPECT_EQ(ReadFile(f.Picts("blank.gif")), "kept");
}

TEST(ImageFiles, BoxesAreOutlinedSquaresInTheirSliceColourDrawnEachTime) {
    ImageFolders f;
    f.Create("box3.gif");
    // The file is named after the number read, not the name asked for: box.gif is written as
    // box0.gif.
    f.Create("box.gif");
    ASSERT_FALSE(f.gs.errorFlag) << f.Reported();
    Gif box3(f.Shared("box3.gif"));
    EXPECT_EQ(box3.Version(), "GIF87a");
    EXPECT_EQ(box3.Size(), "14x12");
    EXPECT_EQ(box3.Pixel(5, 5), "51 153 51");  // table entry 3, unshaded
    // Three corners and a point on the right edge of the black outline, which encloses a 12x12
    // square in the 14 pixels of width.
    for (auto xy : {std::make_pair(0, 0), std::make_pair(11, 0), std::make_pair(0, 11), std::make_pair(11, 6)})
        EXPECT_EQ(box3.Pixel(xy.first, xy.second), "0 0 0");
    for (int y : {0, 6, 11})
        for (int x : {12, 13}) EXPECT_EQ(box3.Pixel(x, y), "255 255 255");
    // No number reads as 0: the square of entry 0.
    EXPECT_EQ(Gif(f.Shared("box0.gif")).Pixel(5, 5), "102 102 255");

    // Colours follow the options, so an existing box is drawn again.
    f.Apply("pie_chart_slice_color 4 1 2 3");
    // The option counts slices from 1 and the box name from 0, so slice 4 is the colour of
    // box3.gif. The setup runs again after the change, as in the constructor.
    PostConfigSetupGraph_E(f.gs, f.cs);
    f.Create("box3.gif");
    EXPECT_EQ(Gif(f.Shared("box3.gif")).Pixel(5, 5), "1 2 3");
    // A number beyond the table reads no further than it.
    f.Create("box500.gif");
    EXPECT_EQ(Gif(f.Shared("box500.gif")).Size(), "14x12");
    EXPECT_FALSE(f.gs.errorFlag) << f.Reported();
}

TEST(ImageFiles, BarsAreCopiesOfTheUnitDrawnAnewEachTime) {
    ImageFolders f;
    f.Create("bar12.gif");
    ASSERT_FALSE(f.gs.errorFlag) << f.Reported();
    // Nothing asked for this icon: making the bar wrote the unit to picts/ as well.
    Gif unit(f.Picts("defbbaru.gif"));
    Gif bar(f.Shared("bar12.gif"));
    EXPECT_EQ(bar.Size(), "12x12");
    // Each column must equal column 0 of the unit. Pixel gives "none" for a missing image, but the
    // size check above rules that out for the bar.
    for (int x = 0; x < 12; x++)
        for (int y = 0; y < 12; y++) EXPECT_EQ(bar.Pixel(x, y), unit.Pixel(0, y)) << x << "," << y;
    // The caps are written beside the bars.
    EXPECT_EQ(Gif(f.Shared("leftcap.gif")).Size(), "2x12");
    EXPECT_EQ(Gif(f.Shared("rightcap.gif")).Size(), "3x12");

    ASSERT_TRUE(WriteFile(f.Shared("bar12.gif"), "old"));
    f.Create("bar12.gif");
    EXPECT_EQ(Gif(f.Shared("bar12.gif")).Size(), "12x12");
    // Fewer than one unit is drawn as one.
    f.Create("bar0.gif");
    f.Create("bar-3.gif");
    EXPECT_EQ(Gif(f.Shared("bar0.gif")).Size(), "1x12");
    EXPECT_EQ(Gif(f.Shared("bar-3.gif")).Size(), "1x12");
    // An image tag that came before the image folders loaded nothing: the bar loads it.
    ImageFolders early;
    // Needs a pair of its own, as f has its unit by now. The flag claims a loaded unit while none
    // is held, so the bar must not rely on the flag alone.
    early.gs.barInfoLoaded = true;
    early.Create("bar2.gif");
    EXPECT_EQ(Gif(early.Shared("bar2.gif")).Pixel(1, 1), unit.Pixel(0, 1));
    // A bar too wide for any image is refused, not drawn.
    f.Create("bar20000.gif");
    EXPECT_EQ(f.p.ErrorText(), "{ERROR_IMAGE_TOO_LARGE}");
    EXPECT_EQ(f.p.Local("PARAM1"), "bar20000.gif");
}

TEST(ImageFiles, WithoutAUnitImageBarsAreAColourRampOfTheBarHeight) {
    {
        ImageFolders f("bui \"\"");
        f.Create("bar12.gif");
        ASSERT_FALSE(f.gs.errorFlag) << f.Reported();
        Gif bar(f.Shared("bar12.gif"));
        EXPECT_EQ(bar.Size(), "12x12");
        EXPECT_EQ(bar.Pixel(0, 0), "0 0 0");          // bar_top_color
        EXPECT_EQ(bar.Pixel(11, 6), "255 255 255");    // bar_middle_color at k = 6
        EXPECT_EQ(bar.Pixel(5, 9), "128 128 255");     // half-way to bar_bottom_color
        // Below the middle, red and green fall 42.5 a row: 255 at row 6, 127.5 at row 9, 42.5 at
        // row 11, with the halves going up. The full bottom colour would come at row 12, one past
        // the last.
        EXPECT_EQ(bar.Pixel(5, 11), "43 43 255");
    }
    // So few rows leave a half of the ramp with one row or none: half of 1 is 0 in whole numbers.
    // Row 0 must still be the top colour.
    for (const char* height : {"1", "2", "3"}) {
        ImageFolders f(std::string("bui \"\" tbh ") + height);
        f.Create("bar12.gif");
        ASSERT_FALSE(f.gs.errorFlag) << f.Reported();
        Gif bar(f.Shared("bar12.gif"));
        EXPECT_EQ(bar.Size(), std::string("12x") + height);
        EXPECT_EQ(bar.Pixel(0, 0), "0 0 0");
    }
}

TEST(ImageFiles, NothingIsMadeWhenImagesAreUnavailable) {
    ImageFolders f;
    // The folders exist by now, so if they stay empty that shows a choice not to write rather than
    // a failed write.
    f.Apply("quorvel_server_directory \"\"");
    for (const char* name : {"day.gif", "blank.gif", "box3.gif", "bar12.gif"}) f.Create(name);
    GetBarInfo_E(f.gs, f.cs);
    EXPECT_FALSE(f.gs.errorFlag);
    EXPECT_TRUE(FolderNames(f.Picts("")).empty());
    EXPECT_TRUE(FolderNames(f.Shared("")).empty());
}

TEST(ImageFiles, ABarImageThatCannotBeReadIsAnError) {
    ImageFolders f;
    f.cs.bar_unit_image = "no-such-unit.gif";
    GetBarInfo_E(f.gs, f.cs);
    EXPECT_EQ(f.p.ErrorText(), "{ERROR_READ_FILE}");
    EXPECT_EQ(f.p.Local("PARAM1"), f.Picts("no-such-unit.gif"));
    EXPECT_FALSE(f.gs.holdsGraphicsLock);
}

// The icon tool fails the build on a picture of the wrong shape or version.
TEST(MakeIcons, RefusesPicturesOfTheWrongSizeOrVersion) {
    // Each case replaces the text from with to in one icon file and expects complaint on the error
    // output. The first case names no file: it runs the tool on unchanged icons and expects
    // success, and its empty complaint is found in any output.
    struct Case {
        const char* file;
        const char* from;
        const char* to;
        const char* complaint;
    } cases[] = {
        {"", "", "", ""},
        {"go.txt", "\n.....nnnn.....\n", "\n.....nnnn....\n", "is not 14 pixels wide"},
        {"year.txt", " transparent", "", "must be a GIF89a"},
        {"day.txt", "k 0 0 0", "k 0 0 0 transparent", "must be a GIF87a"},
        {"lock.txt", "--\n", "--\n............\n", "has 13 rows, not 12"},
        {"info.txt", "kbbbbbbbbbbk", "kbbbbbbbbbbq", "is not in the legend"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        // Works on a copy in a fresh directory, so the edits neither touch the source icons nor
        // carry over to the next case.
        std::filesystem::copy(std::string(QUORVEL_SOURCE_DIR) + "/data/icons", dir / "icons");
        if (*c.file) {
            std::string text = ReadFile(dir / ("icons/" + std::string(c.file)));
            size_t at = text.find(c.from);
            // Without this, a pattern that no longer occurs in the icon would leave npos, and
            // replace would throw.
            ASSERT_NE(at, std::string::npos) << c.file;
            ASSERT_TRUE(WriteFile(dir / ("icons/" + std::string(c.file)), text.replace(at, strlen(c.from), c.to)));
        }
        std::string command = std::string(QUORVEL_MAKE_ICONS) + " " + (dir / "icons") + " " + (dir / "out.cpp") +
                              " 2>" + (dir / "err");
        int status = system(command.c_str());
        // system returns a wait status, so the exit code may be read only once WIFEXITED holds.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), *c.file ? 1 : 0) << c.file;
        EXPECT_NE(ReadFile(dir / "err").find(c.complaint), std::string::npos) << ReadFile(dir / "err");
        EXPECT_EQ(std::filesystem::exists(dir / "out.cpp"), !*c.file);
    }
}
