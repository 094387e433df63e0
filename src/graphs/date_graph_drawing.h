// Drawing one series of a date graph (entries, bandwidth or visitors) into
// the image the graph has laid out: its values and pixel positions, the
// shaded cumulative area with its ribbon, the 3-D bars with their image map,
// the value labels, the time ticks and the item names.
#ifndef QUORVEL_GRAPHS_DATE_GRAPH_DRAWING_H
#define QUORVEL_GRAPHS_DATE_GRAPH_DRAWING_H

#include <vector>

#include <gd.h>

#include "foundation/color.h"
#include "foundation/sstring.h"
#include "graphs/shading.h"
#include "reports/sorted_info.h"

struct GlobalsStruct;
struct ConfigStruct;
class PageDescriptor;

// A rectangle of the image in pixels; a height of 0 means no such panel.
struct GraphPanel {
    long x = 0, y = 0, width = 0, height = 0;
};

// What every series reads of the graph as a whole. The points are the rows
// with hits or bytes, earliest first; x values are relative to a panel's
// left edge.
struct DateGraphFrame {
    std::vector<long> items;
    std::vector<sstring> names;
    std::vector<SortedInfo> counts;
    std::vector<double> middleTimes;
    std::vector<int> startX, middleX, endX;
    // The time axis, exchanged when reverse (the latest time at the left).
    double t0 = 0, t1 = 0;
    bool reverse = false;
    long barDx = 0, barDy = 0, lineDx = 0, lineDy = 0;
    // Room under the panels for the item names.
    long labelSpace = 0;
    int textColor = 0;
};

// One series: its panels as the frame shows them and as they are drawn (a
// series sharing the panels of another is offset by the depths), its scales
// and colour, and the lists ComputeGraphPositionValues fills, one entry per
// point.
struct DateGraphSeries {
    GraphType type = kGraphEntries;
    GraphPanel cumulative, bars;
    GraphPanel drawnCumulative, drawnBars;
    // The visitors drawn into the entries panels leave those panels as they are.
    bool sharesCumulative = false, sharesBars = false;
    // Whether this series writes the item names under its panels.
    bool writesNames = true;
    double cumulativeScale = 0, barScale = 0;
    CCColor color;

    std::vector<double> values, running;
    std::vector<long> cumulativeHeights;
    std::vector<long> barLeft, barRight, barTop, barBottom;
};

// The value of a point for a series.
double SeriesValue(GraphType type, const SortedInfo& counts);

// The values, running values, cumulative heights and bar rectangles of the
// series; the cumulative lists only with a cumulative panel, the bar lists
// only with a bar panel. A scale of 0 gives heights of 0.
void ComputeGraphPositionValues(const DateGraphFrame& frame, DateGraphSeries& series);

// The panels' backgrounds and frames, the first half of the cumulative graph,
// the bars and the top of the end cap; with clickable bars the image map of
// the bars, written to the page.
void DrawDateGraph_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page, long field, gdImagePtr image,
                     const DateGraphFrame& frame, const DateGraphSeries& series);

// The value step of the labels of a scale: a power of 2 for bandwidth, of 10
// otherwise; 0 when the scale gives no finite positive step (no labels).
double LabelStep(GraphType type, double scale);

// The "Cumulative" label and the value labels of both panels of the series.
void DrawDateGraphLabels_E(GlobalsStruct& gs, ConfigStruct& cs, gdImagePtr image, const DateGraphFrame& frame,
                           const DateGraphSeries& series);

// The second half of the cumulative graph and its end cap, the time ticks and
// the item names.
void DrawDateGraphTicks_E(GlobalsStruct& gs, ConfigStruct& cs, gdImagePtr image, const DateGraphFrame& frame,
                          const DateGraphSeries& series);

#endif
