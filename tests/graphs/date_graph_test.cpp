// The date graph of a page: when it is drawn, its image and size, the page
// text around it, its time axis, and its failures.
#include "graphs/date_graph.h"

#include <limits>
#include <regex>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "graphs/date_graph_fixture.h"
#include "graphs/gif_file.h"

namespace {

const char kNotEnoughToPlot[] = "<center>[ Not enough data points to plot line graph ]</center>\n";
const char kNotEnoughForEquation[] = "<center>[ Not enough data points to compute equation ]</center>\n";

// The coords of each image map area, in page order.
std::vector<std::string> AreaCoords(const std::string& page) {
    std::vector<std::string> coords;
    std::regex area("<area shape=poly coords=\"([-0-9,]*)\" href=\"[^\"]*\">\n");
    for (std::sregex_iterator it(page.begin(), page.end(), area), end; it != end; ++it)
        coords.push_back((*it)[1]);
    return coords;
}

// Whether each part appears after the one before it.
bool InOrder(const std::string& page, const std::vector<std::string>& parts) {
    size_t at = 0;
    for (const std::string& part : parts) {
        at = page.find(part, at);
        if (at == std::string::npos) return false;
        at += part.size();
    }
    return true;
}

// Pixels in the rectangle that are not the transparent background.
int DrawnPixels(const Gif& gif, int x1, int y1, int x2, int y2) {
    int drawn = 0;
    for (int x = x1; x <= x2; x++)
        for (int y = y1; y <= y2; y++) drawn += gif.Pixel(x, y).back() != '*';
    return drawn;
}

}  // namespace

TEST(DateGraph, RowsNeededFollowTheIgnoredLatestPoints) {
    const long kHuge = std::numeric_limits<long>::max();
    struct Case {
        long ignored;
        size_t days;
        bool drawn;
    } cases[] = {
        {1, 1, false}, {1, 2, true},  {0, 2, false}, {0, 3, true},
        // However many points the equation leaves out, the graph is drawn.
        {3, 1, true},  {4, 1, true},  {kHuge, 1, true},
    };
    for (const Case& c : cases) {
        DateGraphDb d;
        d.Set("ilpfe " + std::to_string(c.ignored));
        std::string page = d.Draw(d.Days(std::vector<double>(c.days, 4)));
        ASSERT_FALSE(d.gs.errorFlag) << d.db.TakeError();
        EXPECT_EQ(page == kNotEnoughToPlot, !c.drawn) << c.ignored << " " << c.days << page;
        EXPECT_EQ(Contains(page, "lg.gif"), c.drawn) << c.ignored << " " << c.days;
    }
}

TEST(DateGraph, PageHoldsTheMapTheImageAndTheEquationSwitch) {
    DateGraphDb d;
    std::string page = d.Draw(d.Days({3, 5, 7, 4, 6}));
    ASSERT_FALSE(d.gs.errorFlag) << d.db.TakeError();

    // Five days on a 387-pixel axis inset by the bar depth, a pixel's gap on
    // each side; bar heights scaled to the largest day (7) in 34 pixels.
    std::vector<std::string> coords = AreaCoords(page);
    ASSERT_EQ(coords.size(), 5u) << page;
    EXPECT_EQ(coords[0], "84,160,159,160,164,165,164,179,89,179,84,174");
    EXPECT_EQ(coords[2], "238,140,314,140,319,145,319,179,243,179,238,174");
    EXPECT_TRUE(InOrder(page, {"<map name=linegraph.map>\n", "</map>\n",
                               "<center></b><p><img border=0 width=564 height=250 usemap=#linegraph.map "
                               "src=\"/img/lg.gif\">\n<br>\n</center>",
                               "+gdlge+t\">", "right.gif", "<br>\n", "<p>\n"}))
        << page;
    EXPECT_EQ(page.substr(page.size() - 4), "<p>\n");
    EXPECT_EQ(std::string(d.gs.lastDateGraphImagePath.c_str()), d.ImagePath());

    Gif gif(d.ImagePath());
    EXPECT_EQ(gif.Version(), "GIF89a");
    EXPECT_EQ(gif.Size(), "564x250");
    EXPECT_EQ(gif.Pixel(0, 0), "255 255 255*");
    // The front face of the third bar in the base colour 100 100 255 shaded
    // for a face toward the viewer; its top face in the lighter top shade.
    EXPECT_EQ(gif.Pixel(280, 170), "65 65 167");
    EXPECT_EQ(gif.Pixel(280, 142), "84 84 214");
    // The cumulative area under the last point.
    EXPECT_EQ(gif.Pixel(440, 120), "65 65 167");
    EXPECT_EQ(FileMode(d.ImagePath()), 0644u);
}

TEST(DateGraph, ReverseOrderMirrorsTheAxisAndEndsWithTheImage) {
    DateGraphDb d;
    d.Set("sb reverse-chronological");
    std::string page = d.Draw(d.Days({3, 5, 7, 4, 6}), d.Page(), "rclg.gif");
    ASSERT_FALSE(d.gs.errorFlag) << d.db.TakeError();
    std::vector<std::string> coords = AreaCoords(page);
    ASSERT_EQ(coords.size(), 5u) << page;
    // The earliest day (3 hits) now stands at the right, the latest (6) at the left.
    EXPECT_EQ(coords[0], "393,160,469,160,474,165,474,179,398,179,393,174");
    EXPECT_EQ(coords[4], "84,145,159,145,164,150,164,179,89,179,84,174");
    EXPECT_EQ(page.substr(page.size() - 9), "</center>");
    EXPECT_FALSE(Contains(page, "gdlge"));
    EXPECT_EQ(Gif(d.ImagePath("rclg.gif")).Size(), "564x250");
}

TEST(DateGraph, NothingAtAllWithoutHitsOrBytesOrOnTheConsole) {
    DateGraphDb d;
    EXPECT_EQ(d.Draw(d.Days({0, 0, 0})), "");
    d.gs.webMode = false;
    EXPECT_EQ(d.Draw(d.Days({1, 2, 3})), "");
    EXPECT_FALSE(d.gs.errorFlag);
    EXPECT_EQ(FolderNames(d.images.path()), std::set<std::string>{});
}

TEST(DateGraph, AMonthPageStartsItsAxisOnTheFirstOfTheMonth) {
    DateGraphDb d;
    SortedRows rows = {d.Row("10/Mar/2001 __:__:__", 2, 200), d.Row("20/Mar/2001 __:__:__", 2, 200)};
    d.db.f.Num(kHitDate, "__/Mar/2001 __:__:__");
    std::string month = d.Draw(rows, d.Page({{kHitDate, "__/Mar/2001 __:__:__"}}));
    std::string root = d.Draw(rows);
    // The page of all the data, narrowed by its view to the only month.
    std::string narrowed = d.Draw(rows, d.Page({{kHitDate, "__/Mar/2001 __:__:__"}}), "lg.gif", true);
    ASSERT_FALSE(d.gs.errorFlag) << d.db.TakeError();
    // Twenty days from 1 March: the 10th starts nine days (174 pixels) in.
    EXPECT_EQ(AreaCoords(month).at(0).substr(0, 4), "258,");
    // On the root page the axis starts with the first row, also when the
    // view narrowed it.
    EXPECT_EQ(AreaCoords(root).at(0).substr(0, 3), "84,");
    EXPECT_EQ(AreaCoords(narrowed).at(0).substr(0, 3), "84,");
    EXPECT_EQ(AreaCoords(narrowed).at(1), AreaCoords(root).at(1));
}

TEST(DateGraph, EquationNotesUnderTheSwitch) {
    struct Case {
        const char* options;
        const char* note;
    } cases[] = {
        {"gdlge t", kNotEnoughForEquation},
        {"gdlge t ss f", "<center>[Date graph equations suppressed because Show Stats is unchecked]</center>\n"},
        {"gdlge f", nullptr},
    };
    for (const Case& c : cases) {
        DateGraphDb d;
        d.Set(c.options);
        std::string page = d.Draw(d.Days({2, 3}));
        ASSERT_FALSE(d.gs.errorFlag) << d.db.TakeError();
        EXPECT_EQ(Contains(page, c.note ? "down.gif" : "right.gif"), true) << c.options;
        if (c.note)
            EXPECT_TRUE(InOrder(page, {"</center>", "<br>\n", c.note, "<p>\n"})) << c.options << page;
        else
            EXPECT_FALSE(Contains(page, "Not enough")) << c.options;
    }
}

TEST(DateGraph, TheSeriesInTheirPanels) {
    struct Case {
        const char* options;
        const char* size;
        size_t maps;
    } cases[] = {
        {"", "564x250", 1},
        // The visitors share the entries panels: no higher, a second map.
        {"svcg t svbg t", "564x250", 2},
        {"secg f sebg f svcg t svbg t", "564x250", 1},
        {"sbcg t sbbg t", "564x430", 2},
        {"svcg t svbg t sbcg t sbbg t", "564x430", 3},
        {"sebg f", "564x200", 0},
        {"secg f", "564x120", 1},
        {"ch f", "564x70", 0},
    };
    for (const Case& c : cases) {
        DateGraphDb d;
        d.Set(c.options);
        std::string page = d.Draw(d.Days({3, 5, 7, 4, 6}));
        ASSERT_FALSE(d.gs.errorFlag) << c.options << d.db.TakeError();
        EXPECT_EQ(Gif(d.ImagePath()).Size(), c.size) << c.options;
        EXPECT_EQ(Occurrences(page, "<map name=linegraph.map>"), c.maps) << c.options;
    }

    // Visitors in the entries bars stand a bar depth to the right.
    DateGraphDb d;
    d.Set("svbg t");
    std::vector<std::string> coords = AreaCoords(d.Draw(d.Days({3, 5, 7, 4, 6})));
    ASSERT_EQ(coords.size(), 10u);
    EXPECT_EQ(coords[0], "84,155,159,155,164,160,164,174,89,174,84,169");
    EXPECT_EQ(coords[5], "89,160,164,160,169,165,169,179,94,179,89,174");
}

TEST(DateGraph, EveryDayOfAMonthInEverySeriesFillsThePaletteWithoutFailing) {
    DateGraphDb d;
    d.Set("svcg t svbg t sbcg t sbbg t");
    std::vector<double> hits;
    for (int day = 1; day <= 31; day++) hits.push_back(day % 7 + 1);
    d.Draw(d.Days(hits));
    ASSERT_FALSE(d.gs.errorFlag) << d.db.TakeError();
    Gif gif(d.ImagePath());
    EXPECT_EQ(gif.Size(), "564x430");
    EXPECT_EQ(gdImageColorsTotal(gif.image), 256);
}

TEST(DateGraph, SeriesOfNoValueDrawsNoHeightsAndNoLabels) {
    DateGraphDb d;
    d.Set("sbcg t sbbg t");
    // Bytes but no hits: the entries scales are 0.
    std::string page = d.Draw({d.Row("01/Mar/2001 __:__:__", 0, 500), d.Row("02/Mar/2001 __:__:__", 0, 700)});
    ASSERT_FALSE(d.gs.errorFlag) << d.db.TakeError();
    EXPECT_EQ(AreaCoords(page).at(0), "84,174,275,174,280,179,280,179,89,179,84,174");
    Gif gif(d.ImagePath());
    EXPECT_EQ(DrawnPixels(gif, 0, 0, 78, 179), 0);
    // The bandwidth panels below still have their labels.
    EXPECT_GT(DrawnPixels(gif, 0, 180, 78, 359), 0);
}

TEST(DateGraph, AnImageTooLargeIsRefusedBeforeAnythingIsDrawn) {
    struct Case {
        const char* options;
        const char* size;
    } cases[] = {
        {"dlgw 100000", "100164 250"},
        {"dlgh 9223372036854775807 dbgh 9223372036854775807", nullptr},
    };
    for (const Case& c : cases) {
        DateGraphDb d;
        d.Set(c.options);
        std::string page = d.Draw(d.Days({1, 2}));
        EXPECT_EQ(page, "") << c.options;
        EXPECT_EQ(d.db.f.p.Local("PARAM1"), "lg.gif");
        if (c.size) {
            EXPECT_EQ(d.db.f.p.Local("PARAM2") + " " + d.db.f.p.Local("PARAM3"), c.size);
        }
        EXPECT_EQ(d.db.TakeError(), "{ERROR_IMAGE_TOO_LARGE}") << c.options;
        EXPECT_EQ(FolderNames(d.images.path()), std::set<std::string>{});
    }
}

TEST(DateGraph, AFailedWriteNamesTheImageAndKeepsTheOldFile) {
    DateGraphDb d;
    d.Draw(d.Days({1, 2}));
    ASSERT_FALSE(d.gs.errorFlag) << d.db.TakeError();
    std::string before = ReadFile(d.ImagePath());
    std::string page;
    {
        ScopedFileSizeLimit limit(16);
        page = d.Draw(d.Days({5, 1, 4}));
    }
    EXPECT_EQ(d.db.f.p.Local("PARAM1"), "lg.gif");
    EXPECT_EQ(d.db.TakeError(), "{ERROR_CREATE_FILE}");
    EXPECT_FALSE(Contains(page, "<img"));
    EXPECT_EQ(ReadFile(d.ImagePath()), before);
    EXPECT_EQ(FolderNames(d.images.path()), std::set<std::string>{"lg.gif"});
}
