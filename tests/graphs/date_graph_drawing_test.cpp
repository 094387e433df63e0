// One series of a date graph: values and positions, label steps, bars that
// meet, ticks that crowd, and the flat look without 3-D.
#include "graphs/date_graph_drawing.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "graphs/date_graph_fixture.h"
#include "graphs/gd_layer.h"

namespace {

// Points with those hits and x values, a panel pair 100 wide at (82, 0).
DateGraphFrame Frame(const std::vector<double>& hits, const std::vector<int>& startX, const std::vector<int>& endX,
                     bool reverse) {
    DateGraphFrame frame;
    frame.reverse = reverse;
    frame.barDx = frame.barDy = 5;
    frame.lineDx = frame.lineDy = 3;
    for (size_t i = 0; i < hits.size(); i++) {
        SortedInfo counts;
        counts.hits = hits[i];
        frame.counts.push_back(counts);
        frame.startX.push_back(startX[i]);
        frame.endX.push_back(endX[i]);
        frame.middleX.push_back((startX[i] + endX[i]) / 2);
        frame.names.push_back("x");
        frame.items.push_back(1);
    }
    return frame;
}

DateGraphSeries Series(double scale, double most) {
    DateGraphSeries series;
    series.cumulative = series.drawnCumulative = GraphPanel{82, 0, 100, 130};
    series.bars = series.drawnBars = GraphPanel{82, 130, 100, 50};
    series.cumulativeScale = scale;
    series.barScale = most;
    return series;
}

std::string Rgb(int red, int green, int blue) {
    return std::to_string(red) + " " + std::to_string(green) + " " + std::to_string(blue);
}

std::string Pixel(gdImagePtr image, int x, int y) {
    int c = gdImageGetPixel(image, x, y);
    return Rgb(image->red[c], image->green[c], image->blue[c]);
}

template <typename T>
std::string Join(const std::vector<T>& values) {
    std::string text;
    for (const T& v : values) text += (text.empty() ? "" : " ") + std::to_string(static_cast<long>(v));
    return text;
}

}  // namespace

TEST(DateGraphDrawing, ValuesRunningTotalsHeightsAndBars) {
    struct Case {
        bool reverse;
        double scale, most;
        const char* running;
        const char* heights;
        const char* tops;
        const char* lefts;
    } cases[] = {
        // Heights of 130 - 6 - 3 = 121 pixels for the total, bars of 50 - 10 - 6 = 34 for the largest.
        {false, 10, 5, "2 5 10", "24 60 121", "166 159 145", "83 92 102"},
        // Reverse: the running value starts at the total and loses each value first.
        {true, 10, 5, "8 5 0", "96 60 0", "166 159 145", "91 101 112"},
        // A scale of 0 draws no heights; nothing divides by it.
        {false, 0, 0, "2 5 10", "0 0 0", "179 179 179", "83 92 102"},
        {false, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), "2 5 10", "0 0 0",
         "179 179 179", "83 92 102"},
    };
    for (const Case& c : cases) {
        DateGraphFrame frame = Frame({2, 3, 5}, {1, 10, 20}, {9, 19, 30}, c.reverse);
        DateGraphSeries series = Series(c.scale, c.most);
        ComputeGraphPositionValues(frame, series);
        EXPECT_EQ(Join(series.running), c.running) << c.reverse << c.scale;
        EXPECT_EQ(Join(series.cumulativeHeights), c.heights) << c.reverse << c.scale;
        EXPECT_EQ(Join(series.barTop), c.tops) << c.reverse << c.scale;
        EXPECT_EQ(Join(series.barBottom), "179 179 179");
        EXPECT_EQ(Join(series.barLeft), c.lefts) << c.reverse;
    }

    // Without a cumulative panel only the bar lists are made, and the reverse.
    DateGraphFrame frame = Frame({2, 3}, {1, 10}, {9, 19}, false);
    DateGraphSeries bars = Series(5, 3);
    bars.cumulative = GraphPanel();
    ComputeGraphPositionValues(frame, bars);
    EXPECT_TRUE(bars.cumulativeHeights.empty());
    EXPECT_EQ(bars.barTop.size(), 2u);
    DateGraphSeries cumulative = Series(5, 3);
    cumulative.bars = GraphPanel();
    ComputeGraphPositionValues(frame, cumulative);
    EXPECT_EQ(cumulative.cumulativeHeights.size(), 2u);
    EXPECT_TRUE(cumulative.barTop.empty());
}

TEST(DateGraphDrawing, LabelStepsArePowersOfTenOrOfTwoForBandwidth) {
    const double kNaN = std::numeric_limits<double>::quiet_NaN();
    const double kInf = std::numeric_limits<double>::infinity();
    struct Case {
        GraphType type;
        double scale, step;
    } cases[] = {
        {kGraphEntries, 2, 1},        {kGraphEntries, 19.9, 1},  {kGraphEntries, 20, 10},
        {kGraphEntries, 199, 10},     {kGraphEntries, 200, 100}, {kGraphVisitors, 0.5, 1},
        {kGraphBandwidth, 1.5, 1},    {kGraphBandwidth, 3.9, 1}, {kGraphBandwidth, 4, 2},
        {kGraphBandwidth, 7.9, 2},    {kGraphBandwidth, 8, 4},   {kGraphBandwidth, 3e12, 1099511627776.0},
        // No finite positive step: no labels.
        {kGraphEntries, 0, 0},        {kGraphEntries, -5, 0},    {kGraphEntries, kNaN, 0},
        {kGraphBandwidth, kInf, 0},   {kGraphEntries, 1e308 * 10, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(LabelStep(c.type, c.scale), c.step) << c.type << " " << c.scale;
}

TEST(DateGraphDrawing, BarsStartingAtOnePixelDrawOnceButEachGetsAnArea) {
    DateGraphDb d;
    DateGraphFrame frame = Frame({4, 2}, {20, 20}, {21, 21}, false);
    frame.items = {static_cast<long>(d.db.f.Num(kHitDate, "01/Mar/2001 __:__:__")),
                   static_cast<long>(d.db.f.Num(kHitDate, "01/Mar/2001 01:__:__"))};
    DateGraphSeries series = Series(6, 4);
    series.color = d.cs.html_table_bar_color;
    ComputeGraphPositionValues(frame, series);
    ImageHolder image(gdImageCreate(300, 250));
    AllocateColor(image.get(), 255, 255, 255);
    DrawDateGraph_E(d.gs, d.cs, d.Page(), kHitDate, image.get(), frame, series);
    ASSERT_FALSE(d.gs.errorFlag) << d.db.TakeError();
    std::string page = d.Take();
    EXPECT_EQ(Occurrences(page, "<area shape=poly"), 2u) << page;
    // The later bar (2 of 4) is drawn first from the right; the earlier one
    // at the same x is left out, so the front face stops at half height.
    CCColor front = ComputeShadedColor(d.cs, Vector3D{0, -1, 0}, d.cs.html_table_bar_color);
    std::string shade = Rgb(front.red, front.green, front.blue);
    EXPECT_EQ(Pixel(image.get(), 102, 178), shade);
    EXPECT_NE(Pixel(image.get(), 102, 150), shade);
}

TEST(DateGraphDrawing, TicksAndNamesKeepElevenPixelsApart) {
    DateGraphDb d;
    DateGraphFrame frame = Frame({1, 1, 1, 1}, {9, 17, 29, 39}, {11, 19, 31, 41}, false);
    frame.labelSpace = 10;
    DateGraphSeries series = Series(4, 1);
    series.writesNames = false;
    ComputeGraphPositionValues(frame, series);
    ImageHolder image(gdImageCreate(300, 250));
    AllocateColor(image.get(), 255, 255, 255);
    frame.textColor = AllocateColor(image.get(), 0, 0, 0);
    DrawDateGraphTicks_E(d.gs, d.cs, image.get(), frame, series);
    ASSERT_FALSE(d.gs.errorFlag) << d.db.TakeError();
    // Middles 10, 18, 30 and 40: the tick at 18 is too close to 10, the one at 40 to 30.
    std::string ticks;
    for (int x : {10, 18, 30, 40}) ticks += Pixel(image.get(), 82 + x, 181) == "0 0 0" ? "|" : ".";
    EXPECT_EQ(ticks, "|.|.");
}

TEST(DateGraphDrawing, FlatGraphsHaveNoDepth) {
    DateGraphDb d;
    d.Set("u3g f");
    std::string page = d.Draw(d.Days({2, 4}));
    ASSERT_FALSE(d.gs.errorFlag) << d.db.TakeError();
    // The axis starts a pixel inside the panel, and the faces of the bar
    // beside and above the front collapse onto its edges.
    EXPECT_TRUE(Contains(page, "coords=\"84,157,280,157,280,157,280,179,84,179,84,179\"")) << page;
}
