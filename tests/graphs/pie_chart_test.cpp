// The pie charts of table pages: slices, the remainder, the image map, the
// table cell, and the pies that are not drawn.
#include "graphs/pie_chart.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/post_config_setup.h"
#include "foundation/allocator.h"
#include "foundation/text_helpers.h"
#include "graphs/gif_file.h"
#include "graphs/shading.h"
#include "reports/table_fixture.h"

namespace {

// A web request over the table database whose temporary image folder is
// server/tmp/, served as /qv/tmp/.
struct PieDb : TableDb {
    TempDir server;
    long slices = 0;
    explicit PieDb(const std::string& options = "") {
        // Before the request is a web one, which may not set every option.
        Apply("quorvel_server_directory \"" + server.path() + "/\" " + options);
        PostConfigSetupGraph_E(gs, cs);
        gs.webMode = true;
        gs.programName = "q.cgi";
        cs.read_from_config_file = "/t";
        cs.server_directory = (server.path() + "/").c_str();
        cs.server_url = "/qv/";
        gs.tempImagesDirectory = (server.path() + "/tmp/").c_str();
        gs.imageFoldersMade = true;
        std::filesystem::create_directory(Image(""));
    }
    std::string Image(const std::string& name) const { return server / ("tmp/" + name); }
    // Rows of pages /p0.html, /p1.html... with these hits and ten times the bytes.
    SortedRows Rows(const std::vector<double>& hits) {
        SortedRows rows;
        for (size_t i = 0; i < hits.size(); i++)
            rows.push_back(Row(("/p" + std::to_string(i) + ".html").c_str(), hits[i], hits[i] * 10));
        return rows;
    }
    // The page text the pie writes.
    std::string Draw(const SortedRows& rows, const char* image = "hpc.gif") {
        GeneratePieGraph_E(gs, cs, Page(), kHitPage, rows, image, slices);
        return Take();
    }
    CCColor Shaded(const CCColor& colour, double x, double y, double z) {
        Vector3D normal;
        normal.x = x;
        normal.y = y;
        normal.z = z;
        return ComputeShadedColor(cs, normal, colour);
    }
};

std::string Text(const CCColor& c) {
    return std::to_string(c.red) + " " + std::to_string(c.green) + " " + std::to_string(c.blue);
}

CCColor White() {
    CCColor white;
    white.red = white.green = white.blue = 255;
    return white;
}

// The area lines of a page's image map.
std::vector<std::string> Areas(const std::string& page) {
    std::vector<std::string> areas;
    for (const std::string& line : SplitLines(page))
        if (StartsWith(line.c_str(), "<area ")) areas.push_back(line);
    return areas;
}

// The numbers of an area's coordinates.
std::vector<int> Coords(const std::string& area) {
    std::vector<int> numbers;
    size_t at = area.find("coords=\"") + 8;
    std::string list = area.substr(at, area.find('"', at) - at);
    size_t start = 0;
    for (;;) {
        size_t comma = list.find(',', start);
        numbers.push_back(std::stoi(list.substr(start, comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return numbers;
}

}  // namespace

TEST(PieChart, SlicesAreShadedAndLinkedAndTheCellNamesTheImage) {
    PieDb d;
    std::string page = d.Draw(d.Rows({3, 2, 1}));
    ASSERT_FALSE(d.gs.errorFlag) << d.db.f.p.ErrorText();
    // Half, a third and a sixth: the last ends just below the full circle and
    // stays a coloured slice.
    EXPECT_EQ(d.slices, 3);
    std::vector<std::string> areas = Areas(page);
    ASSERT_EQ(areas.size(), 3u);
    for (const std::string& area : areas)
        EXPECT_TRUE(MatchesRegex(area, "^<area shape=poly coords=\"[0-9,]+\" href=\"q\\.cgi\\?[^\"<> ]+\">$")) << area;
    // Each area starts at the centre and the rim point of its start; along the
    // front half it follows the lower edge of the side band.
    std::vector<int> first = Coords(areas[0]);
    EXPECT_EQ(std::vector<int>(first.begin(), first.begin() + 6), (std::vector<int>{100, 50, 100, 100, 100, 120}));
    EXPECT_EQ(std::vector<int>(first.end() - 2, first.end()), (std::vector<int>{100, 50}));
    EXPECT_TRUE(Contains(areas[0], ",200,70,200,50,")) << areas[0];
    EXPECT_EQ(page.rfind("<map name=hpie.map>\n", 0), 0u) << page;
    EXPECT_TRUE(EndsWith(page.c_str(),
                         "</map>\n<td>\n<table><tr><td>\n"
                         "<img border=0 width=200 height=120 src=\"/qv/tmp/hpc.gif\" usemap=#hpie.map>\n</td></tr>\n"
                         "<tr><td align=center bgcolor=d0d0ff><b>Hits</b>\n</td></tr></table>\n</td>\n"))
        << page;

    Gif gif(d.Image("hpc.gif"));
    EXPECT_EQ(gif.Version(), "GIF89a");
    EXPECT_EQ(gif.Size(), "200x120");
    EXPECT_EQ(gif.bytes.back(), '\x3b');
    EXPECT_EQ(FileMode(d.Image("hpc.gif")), 0644u);
    // Outline and line colour first, then the transparent background.
    EXPECT_EQ(gif.Colour(0), "0 0 0");
    EXPECT_EQ(gif.Colour(1), "0 0 0");
    EXPECT_EQ(gif.Colour(2), "255 255 255*");
    EXPECT_EQ(gif.Pixel(0, 0), "255 255 255*");
    EXPECT_EQ(gif.Pixel(199, 119), "255 255 255*");
    // The right half is slice 0, the left slice 1, in their colours lit from above.
    EXPECT_EQ(gif.Pixel(150, 50), Text(d.Shaded(PieSliceColour(d.cs, 0), 0, 0, 1)));
    EXPECT_EQ(gif.Pixel(50, 50), Text(d.Shaded(PieSliceColour(d.cs, 1), 0, 0, 1)));
    // The side band below the front rim faces the viewer, a little to the right.
    std::string side = gif.Pixel(120, 110);
    EXPECT_TRUE(side == Text(d.Shaded(PieSliceColour(d.cs, 0), std::sin(0.175), -std::cos(0.175), 0)) ||
                side == Text(d.Shaded(PieSliceColour(d.cs, 0), std::sin(0.225), -std::cos(0.225), 0)))
        << side;

    // Without clickable slices: no map and no usemap.
    PieDb plain("mpcsc f");
    page = plain.Draw(plain.Rows({3, 2, 1}));
    EXPECT_EQ(page.find("<map"), std::string::npos) << page;
    EXPECT_EQ(page.find("usemap"), std::string::npos) << page;
    EXPECT_EQ(page.rfind("<td>\n<table><tr><td>\n<img border=0 width=200 height=120 src=\"/qv/tmp/hpc.gif\">\n", 0),
              0u)
        << page;
}

TEST(PieChart, TheImageNameChoosesTheMeasureMapAndCaption) {
    PieDb d;
    SortedRows rows = d.Rows({3, 2, 1});
    // Bytes that differ from the hits: one row has all the bandwidth.
    rows[0].second.bytes = 0;
    rows[1].second.bytes = 0;
    rows[2].second.visitors = 4;
    std::string page = d.Draw(rows, "bpc.gif");
    EXPECT_EQ(page.rfind("<map name=bpie.map>\n", 0), 0u) << page;
    EXPECT_TRUE(Contains(page, "usemap=#bpie.map>") && Contains(page, "bgcolor=d0ffd0><b>Bandwidth</b>")) << page;
    // The first row is never the remainder; the empty second row ends the slices.
    EXPECT_EQ(d.slices, 1);

    page = d.Draw(rows, "vpc.gif");
    EXPECT_TRUE(Contains(page, "<map name=vpie.map>") && Contains(page, "<b>Visitors</b>")) << page;
    EXPECT_EQ(d.slices, 1);

    // Another name shows the hits without caption colour or label.
    page = d.Draw(rows, "other.gif");
    EXPECT_TRUE(Contains(page, "<map name=hpie.map>") && Contains(page, "src=\"/qv/tmp/other.gif\"")) << page;
    EXPECT_TRUE(Contains(page, "<tr><td align=center bgcolor=><b></b>\n")) << page;
    EXPECT_EQ(d.slices, 3);
    EXPECT_EQ(FolderNames(d.Image("")), (std::set<std::string>{"bpc.gif", "other.gif", "vpc.gif"}));
}

TEST(PieChart, TheRemainderClosesTheCircleAfterTheLastColouredSlice) {
    struct Case {
        const char* options;
        std::vector<double> hits;
        long slices;
        size_t areas;
    } cases[] = {
        // One row is the remainder: a whole disc, linked as that row.
        {"", {5}, 0, 1},
        // Thirds reach the full circle exactly: the last is the remainder, but
        // as the last row alone it keeps its area.
        {"", {1, 1, 1}, 2, 3},
        // Sixths end just below it: every row is coloured.
        {"", {1, 1, 1, 1, 1, 1}, 6, 6},
        // 30 rows, at most 20 slices: 19 coloured, the 20th stands for the rest.
        {"", std::vector<double>(30, 1), 19, 19},
        {"mpcs 3", {4, 3, 2, 1}, 2, 2},
        // Under a degree (with the default minimum), or under the cut-off,
        // ends the coloured slices, but never on the first of several rows.
        {"", {1000, 1, 1000}, 1, 1},
        {"", {1, 1000, 1}, 2, 3},
        {"pcsmd 100", {1, 1, 2}, 1, 1},
        {"hc 5", {10, 4, 10}, 1, 1},
        {"hc 5", {4, 10, 4}, 2, 3},
    };
    for (const Case& c : cases) {
        PieDb d(c.options);
        std::string page = d.Draw(d.Rows(c.hits));
        ASSERT_FALSE(d.gs.errorFlag) << c.options << d.db.f.p.ErrorText();
        std::string label = std::string(c.options) + " " + std::to_string(c.hits.size()) + " rows";
        EXPECT_EQ(d.slices, c.slices) << label;
        EXPECT_EQ(Areas(page).size(), c.areas) << label;
    }

    // The remainder is an opaque white, not the transparent background.
    PieDb d;
    d.Draw(d.Rows({5}));
    EXPECT_EQ(Gif(d.Image("hpc.gif")).Pixel(100, 50), Text(d.Shaded(White(), 0, 0, 1)));
    // Rows without an item are drawn but get no area.
    SortedRows rows = d.Rows({3, 2, 1});
    rows[1].first = 0;
    EXPECT_EQ(Areas(d.Draw(rows)).size(), 2u);
    EXPECT_EQ(d.slices, 3);
}

TEST(PieChart, SliceOutlinesEndAtTheSliceAndFlatPiesHaveNoSideBand) {
    PieDb d;
    // The first slice ends 0.04 radians before the right-hand point: its area
    // ends at its own rim point, raised there from the lower edge.
    std::vector<std::string> areas = Areas(d.Draw(d.Rows({243634, 756366})));
    ASSERT_EQ(areas.size(), 2u);
    EXPECT_TRUE(Contains(areas[0], ",199,71,199,51,100,50\" href=")) << areas[0];
    EXPECT_TRUE(Contains(areas[1], "coords=\"100,50,199,51,199,71,200,70,200,50,")) << areas[1];

    PieDb flat("u3g f");
    std::string page = flat.Draw(flat.Rows({3, 2, 1}));
    EXPECT_TRUE(Contains(page, "<img border=0 width=200 height=100 ")) << page;
    Gif gif(flat.Image("hpc.gif"));
    EXPECT_EQ(gif.Size(), "200x100");
    // Lit straight from the viewer's side: the full colour.
    EXPECT_EQ(gif.Pixel(150, 50), Text(PieSliceColour(flat.cs, 0)));
    for (const std::string& area : Areas(page)) {
        std::vector<int> coords = Coords(area);
        for (size_t i = 1; i < coords.size(); i += 2) EXPECT_LE(coords[i], 100) << area;
    }
}

TEST(PieChart, NothingIsDrawnWithoutImagesOrWithoutAPositiveFiniteTotal) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    std::vector<std::vector<double>> totals = {{0, 0}, {-3, -1}, {-2, 0}, {nan, 1}, {inf, 1}, {1, nan}};
    for (const std::vector<double>& hits : totals) {
        PieDb d;
        d.slices = 7;
        EXPECT_EQ(d.Draw(d.Rows(hits)), "") << hits[0];
        EXPECT_FALSE(d.gs.errorFlag);
        EXPECT_EQ(d.slices, 7);
        EXPECT_TRUE(FolderNames(d.Image("")).empty());
    }
    // Negative values count as nothing beside positive ones.
    PieDb d;
    EXPECT_EQ(Areas(d.Draw(d.Rows({-5, 2, 1}))).size(), 3u);
    // Visitors not counted (-1) are no visitors.
    EXPECT_EQ(d.Draw(d.Rows({3, 2, 1}), "vpc.gif"), "");

    PieDb none("quorvel_server_directory \"\"");
    EXPECT_EQ(none.Draw(none.Rows({3, 2, 1})), "");
    EXPECT_FALSE(none.gs.errorFlag) << none.db.f.p.ErrorText();
    EXPECT_TRUE(FolderNames(none.Image("")).empty());
}

TEST(PieChart, ATooLargeImageOrAFailedWriteSendsNothing) {
    PieDb d("pcw 20000");
    EXPECT_EQ(d.Draw(d.Rows({3, 2, 1})), "");
    EXPECT_EQ(d.db.f.p.ErrorText(), "{ERROR_IMAGE_TOO_LARGE}");
    EXPECT_EQ(d.db.f.p.Local("PARAM1"), "hpc.gif");
    EXPECT_EQ(d.db.f.p.Local("PARAM2"), "20000");
    EXPECT_EQ(d.db.f.p.Local("PARAM3"), "120");

    PieDb w;
    ASSERT_TRUE(WriteFile(w.Image("hpc.gif"), "old"));
    std::string page;
    {
        ScopedFileSizeLimit limit(100);
        page = w.Draw(w.Rows({3, 2, 1}));
    }
    EXPECT_EQ(page, "");
    EXPECT_EQ(w.db.f.p.ErrorText(), "{ERROR_CREATE_FILE}");
    EXPECT_EQ(w.db.f.p.Local("PARAM1"), w.Image("hpc.gif"));
    EXPECT_EQ(ReadFile(w.Image("hpc.gif")), "old");
    EXPECT_EQ(FolderNames(w.Image("")), (std::set<std::string>{"hpc.gif"}));
}
