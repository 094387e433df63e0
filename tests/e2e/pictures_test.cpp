// make pictures: the script writes every listed sample picture with its PNG
// copy and an index page naming the request of each.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/web_request.h"
#include "graphs/gif_file.h"

TEST(PicturesE2E, EveryListedPictureIsWrittenWithItsPngCopy) {
    TempDir out;
    std::string build = QUORVEL_BINARY;
    // Cutting the program's path at its last slash leaves the build folder, which the script takes
    // as its second argument.
    build = build.substr(0, build.rfind('/'));
    // The script's output goes to a file beside the pics folder, so a failure can show it. The
    // single quotes keep paths with spaces in one piece.
    std::string command = std::string("bash '") + QUORVEL_SOURCE_DIR + "/tests/pictures.sh' '" + out.path() +
                          "/pics' '" + build + "' >'" + out.path() + "/out' 2>&1";
    ASSERT_EQ(system(command.c_str()), 0) << ReadFile(out.path() + "/out");
    std::string pics = out.path() + "/pics/";
    // A match at position 0 means that the first line of output is exactly the picture folder.
    EXPECT_EQ(ReadFile(out.path() + "/out").rfind(pics + "\n", 0), 0u) << ReadFile(out.path() + "/out");

    std::vector<std::string> names = {"date-entries", "date-all-series", "date-reverse", "date-equation",
                                      "date-flat", "pie-hits", "pie-bytes", "pie-visitors", "pie-one-row", "pie-30-rows",
                                      "pie-flat", "bar12", "bar12-gradient", "host3", "hour_of_day"};
    for (const auto& entry : std::filesystem::directory_iterator(QUORVEL_SOURCE_DIR "/data/icons"))
        if (entry.path().extension() == ".txt") names.push_back(entry.path().stem().string());
    for (int n = 0; n < 20; n++) names.push_back("box" + std::to_string(n));
    // The names are 5 date graphs, 6 pies, 2 bars, 46 icons and 20 boxes, 79 in all. The 46 are
    // host3, hour_of_day and 44 .txt files from data/icons, so adding or removing an icon there
    // means changing this number. The check also keeps an empty icon folder from passing
    // unnoticed.
    ASSERT_EQ(names.size(), 5u + 6u + 2u + 46u + 20u);
    std::string index = ReadFile(pics + "index.html");
    for (const std::string& name : names) {
        Gif gif(pics + name + ".gif");
        EXPECT_TRUE(gif.image) << name;
        EXPECT_TRUE(std::filesystem::is_regular_file(pics + name + ".png")) << name;
        EXPECT_TRUE(Contains(index, "<img src=\"" + name + ".gif\">")) << name;
    }
    // Only the width is fixed here; the height may vary.
    EXPECT_EQ(Gif(pics + "date-entries.gif").Size().rfind("564x", 0), 0u);
    EXPECT_EQ(Gif(pics + "pie-flat.gif").Size(), "200x100");
    EXPECT_EQ(Gif(pics + "pie-hits.gif").Size(), "200x120");
    EXPECT_EQ(Gif(pics + "bar12.gif").Size(), "12x12");
    EXPECT_EQ(Gif(pics + "box3.gif").Pixel(5, 5), "51 153 51");
    EXPECT_TRUE(Contains(index, "<code>./quorvel 'rfcf+pics+cm+vs+asv+%22top+pages+and+directories%22+mpcs+8'</code>"))
        << index;
}
