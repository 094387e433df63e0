/*
 * Turns one series of a date graph into pixels, image map areas and text.
 * ComputeGraphPositionValues has to run first, because the drawing functions index the lists it
 * fills in step with the frame's own lists. DrawDateGraph_E comes next, since its background fill
 * would paint over anything already in the panels; labels and ticks cross the panel edges and go
 * on top. The cumulative shape is split over two calls: one of its two faces is drawn in
 * DrawDateGraph_E and the other in DrawDateGraphTicks_E, and frame.reverse decides which comes
 * first. A failed drawing call shows in gs.errorFlag, which is tested between steps.
 */
#include "graphs/date_graph_drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include <gd.h>
#include <gdfonts.h>

#include "foundation/config_struct.h"
#include "foundation/globals_struct.h"
#include "foundation/html_escape.h"
#include "foundation/markup.h"
#include "foundation/number_format.h"
#include "foundation/page_output.h"
#include "foundation/text_helpers.h"
#include "graphs/date_graph_geometry.h"
#include "graphs/gd_layer.h"
#include "reports/field_limit.h"
#include "reports/item_labels.h"
#include "reports/page_descriptor.h"

namespace {

// Labels are spaced by a step of at least a twentieth of the scale; this only
// guards against a step lost in the rounding of a huge scale.
const long kMostLabels = 1000;

// Directions for shading: x grows to the right, z grows upward, and the front faces toward
// negative y.
const Vector3D kFront{0, -1, 0};
const Vector3D kLeft{-1, 0, 0};
const Vector3D kTop{0, 0, 1};

int PaletteColor(gdImagePtr image, const CCColor& color) {
    return AllocateColor(image, color.red, color.green, color.blue);
}

// The corners must follow the outline in order, clockwise or the other way, or the polygon crosses
// itself. They arrive as long and are narrowed because gdPoint holds int.
void Quad_E(GlobalsStruct& gs, ConfigStruct& cs, gdImagePtr image, long x1, long y1, long x2, long y2, long x3,
            long y3, long x4, long y4, int color) {
    gdPoint points[4];
    long corners[4][2] = {{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}};
    for (int i = 0; i < 4; i++) {
        points[i].x = static_cast<int>(corners[i][0]);
        points[i].y = static_cast<int>(corners[i][1]);
    }
    gdImageFilledPolygon_E(gs, cs, image, points, 4, color);
}

// gd takes a non-const unsigned char pointer but only reads the string, hence the casts. With up
// set the text runs upward from y, so y is its lower end.
void Text(gdImagePtr image, long x, long y, const char* text, int color, bool up) {
    unsigned char* bytes = reinterpret_cast<unsigned char*>(const_cast<char*>(text));
    if (up)
        gdImageStringUp(image, gdFontGetSmall(), static_cast<int>(x), static_cast<int>(y), bytes, color);
    else
        gdImageString(image, gdFontGetSmall(), static_cast<int>(x), static_cast<int>(y), bytes, color);
}

void Line(gdImagePtr image, long x1, long y1, long x2, long y2, int color) {
    gdImageLine(image, static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2), static_cast<int>(y2), color);
}

// The unit normal of a ribbon segment rising dh over dx; a segment of no
// length faces left.
Vector3D RibbonNormal(double dh, double dx) {
    // The negated comparison also catches a length that is not a number. A flat segment gives
    // kTop; dh 3 over dx 4 gives {0.6, 0, 0.8}.
    double length = std::sqrt(dh * dh + dx * dx);
    if (!(length > 0) || !std::isfinite(length)) return kLeft;
    return Vector3D{dh / length, 0, dx / length};
}

// The cumulative graph as the series draws it: the panel's left edge and
// bottom line, and the two faces of a segment.
class CumulativeShape {
public:
    // Keeps references only, so frame and series must outlive the shape. bottom is one row past
    // the panel: with y 10 and height 100 it is 110, the outline's lowest row is 109 and the area
    // ends at row 108.
    CumulativeShape(GlobalsStruct& gs, ConfigStruct& cs, gdImagePtr image, const DateGraphFrame& frame,
                    const DateGraphSeries& series)
        : gs(gs), cs(cs), image(image), frame(frame), series(series), left(series.drawnCumulative.x),
          bottom(series.drawnCumulative.y + series.drawnCumulative.height) {}

    // The area under the segment from (m1, h1) to (m2, h2).
    void Area_E(long m1, long h1, long m2, long h2, int color) {
        Quad_E(gs, cs, image, left + m1, bottom - h1 - 1, left + m2, bottom - h2 - 1, left + m2, bottom - 2, left + m1,
               bottom - 2, color);
    }

    // The slanted ribbon behind the segment's top edge.
    void Ribbon_E(long m1, long h1, long m2, long h2, int color) {
        // The front edge is the top edge of Area_E; the back edge is the same line moved left by
        // lineDx and up by lineDy, so both faces meet without a gap.
        long dx = frame.lineDx, dy = frame.lineDy;
        Quad_E(gs, cs, image, left + m1 - dx, bottom - h1 - dy - 1, left + m2 - dx, bottom - h2 - dy - 1, left + m2,
               bottom - h2 - 1, left + m1, bottom - h1 - 1, color);
    }

    // Walks the segments from the foot of the first point through every
    // point, in point order, until a drawing call fails.
    template <typename Segment>
    void EachSegment(Segment segment) {
        // Starting at height 0 under the first point makes the first segment vertical, with no
        // width. Its area is only a line, but its ribbon forms the end face of the graph.
        long m1 = frame.middleX.empty() ? 0 : frame.middleX[0], h1 = 0;
        for (size_t i = 0; i < series.cumulativeHeights.size() && !gs.errorFlag; i++) {
            long m2 = frame.middleX[i], h2 = series.cumulativeHeights[i];
            segment(m1, h1, m2, h2);
            m1 = m2;
            h1 = h2;
        }
    }

    // The point the end cap continues from: the rightmost one.
    size_t CapPoint() const { return frame.reverse ? 0 : series.cumulativeHeights.size() - 1; }

    GlobalsStruct& gs;
    ConfigStruct& cs;
    gdImagePtr image;
    const DateGraphFrame& frame;
    const DateGraphSeries& series;
    long left, bottom;
};

// The image map area of each bar, written to the page.
void WriteImageMap_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page, long field,
                     const DateGraphFrame& frame, const DateGraphSeries& series) {
    AddToCGIPage_E(gs, cs, "<map name=linegraph.map>\n");
    if (gs.errorFlag) return;
    // A copy of the page in which only the limit on field changes from item to item, so each link
    // keeps the page's other settings.
    PageDescriptor target(page);
    long dx = frame.barDx, dy = frame.barDy;
    for (size_t i = 0; i < frame.items.size(); i++) {
        target.SetFieldLimit(field, new FieldLimit(gs, cs, static_cast<unsigned long>(field),
                                                   static_cast<unsigned long>(frame.items[i])));
        sstring label, link;
        bool unused = false, hasLink = false;
        MakeLabelAndLink_E(gs, cs, page, target, field, sstring(), sstring(), false, label, link, unused, hasLink);
        if (gs.errorFlag) return;
        RedirectLink_E(gs, cs, page, target, field, link);
        if (gs.errorFlag) return;
        // An item without a link gets no area, so its bar cannot be clicked.
        if (link.length() == 0) continue;
        long l = series.barLeft[i], r = series.barRight[i], t = series.barTop[i], d = series.barBottom[i];
        std::string coords;
        // Six corners go round the front, top and left faces together. With l 20, r 30, t 50, d 90
        // and both depths 4 they are 16,46 26,46 30,50 30,90 20,90 16,86.
        for (long value : {l - dx, t - dy, r - dx, t - dy, r, t, r, d, l, d, l - dx, d - dy}) {
            if (!coords.empty()) coords += ",";
            coords += std::to_string(value);
        }
        AddToCGIPage_E(gs, cs, "<area shape=poly coords=\"", coords.c_str(), "\"", " href=", QuotedLink(link).c_str(), ">\n");
        if (gs.errorFlag) return;
    }
    AddToCGIPage_E(gs, cs, "</map>\n");
}

// The text of a value label.
sstring LabelText(GlobalsStruct& gs, ConfigStruct& cs, GraphType type, double value) {
    if (type == kGraphEntries) return HitsOrBytes(cs, true, value, false, true, true);
    if (type == kGraphBandwidth) return HitsOrBytes(cs, false, value, true, true, true);
    sstring text = DoubleToString_E(gs, cs, value);
    // Whole numbers lose their decimals, so 20.00 is shown as 20 while 2.50 stays.
    if (EndsWith(text, ".00")) text = text.substr(0, text.length() - 3);
    return text;
}

// Calls label(v) for v = 0, step, 2 step ... below the scale.
template <typename Label>
void EachLabelValue(GraphType type, double scale, Label label) {
    double step = LabelStep(type, scale);
    if (step <= 0) return;
    for (long i = 0; i < kMostLabels; i++) {
        // Multiplying by the index instead of adding up steps keeps rounding errors from
        // accumulating. The scale itself gets no label: a scale of 250 with step 100 gives 0, 100
        // and 200.
        double value = static_cast<double>(i) * step;
        if (!(value < scale)) break;
        label(value);
    }
}

}  // namespace

// Every type other than bandwidth and visitors is counted in hits.
double SeriesValue(GraphType type, const SortedInfo& counts) {
    if (type == kGraphBandwidth) return counts.bytes;
    if (type == kGraphVisitors) return static_cast<double>(counts.visitors);
    return counts.hits;
}

// Clears the lists first, so a second call replaces the results instead of appending to them.
// Heights come from the panels as shown, while bar positions come from drawnBars, so a shifted
// series keeps the same vertical scale.
void ComputeGraphPositionValues(const DateGraphFrame& frame, DateGraphSeries& series) {
    series.values.clear();
    series.running.clear();
    series.cumulativeHeights.clear();
    series.barLeft.clear();
    series.barRight.clear();
    series.barTop.clear();
    series.barBottom.clear();
    double scale = series.cumulativeScale, most = series.barScale;
    long ch = series.cumulative.height, bh = series.bars.height;
    // Bars stand on the panel's bottom line below the room of the 3-D top.
    long barRoom = std::max(0L, bh - 2 * frame.barDy - 6);
    // Guards the division by the bar scale below; without a usable scale the bars get height 0 but
    // still take their place in the lists.
    bool barsScaled = most != 0 && std::isfinite(most);
    // Reversed, the total starts at the full scale and each point takes its value off. Values 5, 3
    // and 2 on a scale of 10 run 5, 8, 10 normally and 5, 2, 0 reversed, so in both cases the
    // curve does not fall from left to right.
    double running = frame.reverse ? scale : 0;
    for (size_t i = 0; i < frame.counts.size(); i++) {
        double value = SeriesValue(series.type, frame.counts[i]);
        series.values.push_back(value);
        if (ch != 0) {
            running = frame.reverse ? running - value : running + value;
            series.running.push_back(running);
            series.cumulativeHeights.push_back(CumulativeValueToY(running, scale, ch, frame.lineDy));
        }
        if (bh != 0) {
            // A panel 100 high with barDy 4 leaves 86 pixels of room, so a value of 30 on a scale
            // of 60 gives a bar 43 high.
            long height = barsScaled ? ClampToPixels(value / most * static_cast<double>(barRoom), 0, barRoom) : 0;
            long x = series.drawnBars.x, bottom = series.drawnBars.y + bh - 1;
            long start = x + frame.startX[i], end = x + frame.endX[i];
            // On a mirrored axis a point's start lies to the right of its end; exchanging them
            // keeps barLeft the left side for the drawing and the image map.
            series.barLeft.push_back(frame.reverse ? end : start);
            series.barRight.push_back(frame.reverse ? start : end);
            series.barTop.push_back(bottom - height);
            series.barBottom.push_back(bottom);
        }
    }
}

void DrawDateGraph_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page, long field, gdImagePtr image,
                     const DateGraphFrame& frame, const DateGraphSeries& series) {
    const CCColor& color = series.color;
    int front = AllocateShadedColor(cs, kFront, image, color);
    int left = AllocateShadedColor(cs, kLeft, image, color);
    int top = AllocateShadedColor(cs, kTop, image, color);
    int barFront = AllocateShadedColor(cs, kFront, image, color);
    int background = PaletteColor(image, cs.date_line_graph_background_color);
    int outline = PaletteColor(image, cs.date_line_graph_outline_color);

    struct {
        const GraphPanel& panel;
        bool shared;
    } panels[] = {{series.cumulative, series.sharesCumulative}, {series.bars, series.sharesBars}};
    for (const auto& entry : panels) {
        const GraphPanel& p = entry.panel;
        // A shared panel already holds another series, which the fill would erase.
        if (p.height == 0 || entry.shared) continue;
        int x1 = static_cast<int>(p.x), y1 = static_cast<int>(p.y);
        // gd includes both corners in a rectangle, hence the minus 1: x 50 and width 200 cover
        // columns 50 to 249.
        int x2 = static_cast<int>(p.x + p.width - 1), y2 = static_cast<int>(p.y + p.height - 1);
        gdImageFilledRectangle(image, x1, y1, x2, y2, background);
        gdImageRectangle(image, x1, y1, x2, y2, outline);
    }
    // A ramp of the base colour toward black.
    for (int j = 0; j < 50; j++) {
        double factor = 0.02 * j;
        AllocateColor(image, static_cast<int>(color.red * factor), static_cast<int>(color.green * factor),
                      static_cast<int>(color.blue * factor));
    }

    // The test for heights also covers the cap further down, which needs a point to start from.
    bool cumulative = series.cumulative.height != 0 && !series.cumulativeHeights.empty();
    if (cumulative) {
        CumulativeShape shape(gs, cs, image, frame, series);
        shape.EachSegment([&](long m1, long h1, long m2, long h2) {
            if (!frame.reverse) {
                shape.Area_E(m1, h1, m2, h2, front);
                return;
            }
            // Reversed points run from right to left, so both differences are taken backward to
            // keep dx from being negative. From (90, 40) to (60, 10) this gives dh 30 over dx 30.
            CCColor shade = ComputeShadedColor(cs, RibbonNormal(h1 - h2, m1 - m2), color);
            shape.Ribbon_E(m1, h1, m2, h2, gdImageColorClosest(image, shade.red, shade.green, shade.blue));
        });
        if (gs.errorFlag) return;
    }

    long bdx = frame.barDx, bdy = frame.barDy;
    if (series.bars.height != 0) {
        // A value no bar's left side is expected to have, so that the first bar is drawn.
        long lastLeft = -9999;
        size_t count = series.barLeft.size();
        for (size_t n = 0; n < count; n++) {
            // Right to left, so that each bar covers the faces of its right neighbour.
            size_t i = frame.reverse ? n : count - 1 - n;
            long l = series.barLeft[i], r = series.barRight[i], t = series.barTop[i], d = series.barBottom[i];
            // Points narrow enough to share a left pixel would cover one another, so only the
            // first one met is drawn: the latest normally, the earliest when reversed. The skipped
            // ones still get their image map areas.
            if (l == lastLeft) continue;
            // Depth runs left and up, so the left, front and top faces are the ones in view. They
            // share the corner at l, t.
            Quad_E(gs, cs, image, l - bdx, t - bdy, l, t, l, d, l - bdx, d - bdy, left);
            if (gs.errorFlag) return;
            Quad_E(gs, cs, image, l, t, r, t, r, d, l, d, barFront);
            if (gs.errorFlag) return;
            Quad_E(gs, cs, image, l - bdx, t - bdy, r - bdx, t - bdy, r, t, l, t, top);
            if (gs.errorFlag) return;
            lastLeft = l;
        }
    }

    if (cumulative) {
        int capTop = AllocateShadedColor(cs, kTop, image, color);
        CumulativeShape shape(gs, cs, image, frame, series);
        size_t r = shape.CapPoint();
        long m = frame.middleX[r], h = series.cumulativeHeights[r];
        long dx = frame.lineDx, dy = frame.lineDy, x = shape.left, b = shape.bottom, w = series.drawnCumulative.width;
        // Carries the top on, level, from the rightmost point toward the panel's right side. With
        // width 300 and lineDx 5 the front edge stops at x + 293 and the back edge at x + 288.
        Quad_E(gs, cs, image, x + m - dx, b - h - dy - 1, x + w - 2 * dx - 2, b - h - dy - 1, x + w - dx - 2, b - h - 1,
               x + m, b - h - 1, capTop);
        if (gs.errorFlag) return;
    }

    if (series.bars.height != 0 && cs.make_date_graph_bars_clickable)
        WriteImageMap_E(gs, cs, page, field, frame, series);
}

// Truncating the logarithm of half the scale gives at least two labels once the scale reaches 2. A
// scale of 250 has half 125 and step 100; a bandwidth scale of 3000 has half 1500 and step 1024.
// The truncation is toward zero, so a scale of 1 gives step 1 and only the label 0.
double LabelStep(GraphType type, double scale) {
    double half = scale * 0.5;
    if (!(half > 0) || !std::isfinite(half)) return 0;
    double step = type == kGraphBandwidth ? std::pow(2.0, std::trunc(std::log(half) / std::log(2.0)))
                                          : std::pow(10.0, std::trunc(std::log10(half)));
    return step > 0 && std::isfinite(step) ? step : 0;
}

void DrawDateGraphLabels_E(GlobalsStruct& gs, ConfigStruct& cs, gdImagePtr image, const DateGraphFrame& frame,
                           const DateGraphSeries& series) {
    int color = frame.textColor;
    const GraphPanel& c = series.cumulative;
    if (c.height != 0) {
        const char* title = ProcessDocPage_E(gs, cs, "{CUMULATIVE_LABEL}");
        if (gs.errorFlag) return;
        Text(image, c.x + c.width + 2, c.y + c.height / 2 + 45, title, color, true);
        // Starts 11 pixels below the panel's end so that the label for 0, at the bottom, passes
        // the spacing test.
        long lastY = c.y + c.height + 11;
        EachLabelValue(series.type, series.cumulativeScale, [&](double value) {
            sstring text = LabelText(gs, cs, series.type, value);
            std::string padded(text.c_str());
            // The font has a fixed width, so filling up to 12 characters on the left aligns the
            // numbers on the right, next to the panel.
            if (padded.size() < 12) padded.insert(0, 12 - padded.size(), ' ');
            // Uses the same mapping, height and depth as the curve, so a label's mark sits at the
            // level of the points with that value.
            long y = c.y + c.height - CumulativeValueToY(value, series.cumulativeScale, c.height, frame.lineDy);
            // Labels rise from the bottom, and one closer than 11 pixels to the last one drawn is
            // dropped. The second test keeps the text, which starts 6 pixels higher, from leaving
            // the image at the top.
            if (lastY - y > 10 && y > 6) {
                Text(image, 0, y - 6, padded.c_str(), color, false);
                Line(image, c.x - 2, y - 1, c.x + 3, y - 1, color);
                lastY = y;
            }
        });
    }
    const GraphPanel& b = series.bars;
    if (b.height != 0) {
        long room = b.height - frame.barDy - 6;
        long lastY = b.y + b.height + 11;
        // A scale of 0 gives no step and so no calls, which keeps the division by barScale below
        // from dividing by 0.
        EachLabelValue(series.type, series.barScale, [&](double value) {
            sstring text = LabelText(gs, cs, series.type, value);
            // min and max keep the lower bound at or below the upper one when a low panel makes
            // room negative.
            long y = b.y + b.height - ClampToPixels(value / series.barScale * static_cast<double>(room),
                                                    std::min(0L, room), std::max(0L, room)) - 1;
            if (lastY - y > 10) {
                Text(image, b.x + b.width + 5, y - 6, text.c_str(), color, false);
                Line(image, b.x + b.width - 3, y - 1, b.x + b.width + 2, y - 1, color);
                lastY = y;
            }
        });
    }
}

void DrawDateGraphTicks_E(GlobalsStruct& gs, ConfigStruct& cs, gdImagePtr image, const DateGraphFrame& frame,
                          const DateGraphSeries& series) {
    const CCColor& color = series.color;
    AllocateShadedColor(cs, kFront, image, color);
    AllocateShadedColor(cs, kTop, image, color);
    int front = AllocateShadedColor(cs, kFront, image, color);

    const GraphPanel& c = series.cumulative;
    if (c.height != 0 && !series.cumulativeHeights.empty()) {
        CumulativeShape shape(gs, cs, image, frame, series);
        shape.EachSegment([&](long m1, long h1, long m2, long h2) {
            // Draws the face DrawDateGraph_E left out: the area when reversed, the ribbon
            // otherwise.
            if (frame.reverse) {
                shape.Area_E(m1, h1, m2, h2, front);
                return;
            }
            shape.Ribbon_E(m1, h1, m2, h2, AllocateShadedColor(cs, RibbonNormal(h2 - h1, m2 - m1), image, color));
        });
        if (gs.errorFlag) return;
        size_t r = shape.CapPoint();
        long m = frame.middleX[r], h = series.cumulativeHeights[r];
        // Ends in the same column as the front edge of the cap's top, so the two faces join.
        long x = shape.left, b = shape.bottom, right = x + series.drawnCumulative.width - frame.lineDx - 2;
        Quad_E(gs, cs, image, x + m, b - h - 1, right, b - h - 1, right, b - 2, x + m, b - 2, front);
        if (gs.errorFlag) return;
    }

    const GraphPanel& b = series.bars;
    // Far enough to the left that the first point always gets its tick.
    long lastX = -100;
    for (size_t i = 0; i < frame.middleX.size(); i++) {
        long x = frame.middleX[i];
        // At most one tick and name per 11 pixels.
        if (std::labs(x - lastX) <= 10) continue;
        if (c.height != 0) Line(image, c.x + x, c.y + c.height + 2, c.x + x, c.y + c.height - 4, frame.textColor);
        if (b.height != 0) Line(image, b.x + x, b.y + b.height + 2, b.x + x, b.y + b.height - 4, frame.textColor);
        if (series.writesNames) {
            // Names go below the bars when there are any, as the lower text would otherwise be
            // tied to the wrong panel.
            const GraphPanel& under = b.height != 0 ? b : c;
            Text(image, under.x + x - 5, under.y + under.height + frame.labelSpace - 1, frame.names[i].c_str(),
                 frame.textColor, true);
        }
        lastX = x;
    }
}
