#include "graphs/pie_chart.h"

#include <cmath>
#include <cstdint>
#include <string>

#include <gd.h>

#include "foundation/config_struct.h"
#include "foundation/file_util.h"
#include "foundation/globals_struct.h"
#include "foundation/html_escape.h"
#include "foundation/number_format.h"
#include "foundation/page_output.h"
#include "foundation/text_helpers.h"
#include "graphs/gd_layer.h"
#include "graphs/image_files.h"
#include "graphs/image_writer.h"
#include "graphs/shading.h"
#include "reports/field_limit.h"
#include "reports/html_images.h"
#include "reports/item_labels.h"
#include "reports/page_descriptor.h"

namespace {

const double kQuarter = M_PI / 2;
const double kThreeQuarters = 3 * M_PI / 2;
const double kFull = 2 * M_PI;
// The angle of one triangle of the fan that fills a slice.
const double kStep = 0.05;

// What a pie shows, chosen by its image name.
struct PieKind {
    GraphType type = kGraphEntries;
    const char* mapName = "hpie.map";
    // Caption colour and label; none for a name other than the three.
    const CCColor* captionColour = nullptr;
    const char* label = "";
};

PieKind KindOfImage(const ConfigStruct& cs, const sstring& imageName) {
    PieKind kind;
    if (imageName == "hpc.gif") {
        kind.captionColour = &cs.html_table_bar_color;
        kind.label = "{HITS_PIE_CHART_LABEL}";
    } else if (imageName == "bpc.gif") {
        kind.type = kGraphBandwidth;
        kind.mapName = "bpie.map";
        kind.captionColour = &cs.bandwidth_table_bar_color;
        kind.label = "{BANDWIDTH_PIE_CHART_LABEL}";
    } else if (imageName == "vpc.gif") {
        kind.type = kGraphVisitors;
        kind.mapName = "vpie.map";
        kind.captionColour = &cs.visitors_table_bar_color;
        kind.label = "{VISITORS_PIE_CHART_LABEL}";
    }
    return kind;
}

// The row's value for the pie; negative counts (visitors not counted) are 0.
double RowValue(const SortedInfo& info, GraphType type) {
    double v = type == kGraphBandwidth  ? info.bytes
               : type == kGraphVisitors ? static_cast<double>(info.visitors)
                                        : info.hits;
    return v < 0 ? 0 : v;
}

// An option's size kept far beyond any image, so sums of sizes cannot overflow.
long Bounded(long size) {
    const long limit = 1000000000000L;
    return size < -limit ? -limit : size > limit ? limit : size;
}

// The half of the rim whose side band faces the viewer.
bool InFrontHalf(double angle) {
    return (angle >= 0 && angle <= kQuarter) || (angle >= kThreeQuarters && angle <= kFull);
}

// A coordinate as a pixel, clamped to the image; the rim may touch the edge
// one past the last pixel, where gd clips it.
int Pixel(double v, long size) {
    if (!(v > 0)) return 0;
    double edge = size > 0 ? static_cast<double>(size) : 0;
    return static_cast<int>(v < edge ? v : edge);
}

// Draws one pie into its image and collects its image map.
class PieDrawer {
public:
    PieDrawer(GlobalsStruct& gs, ConfigStruct& cs, gdImagePtr image, long width, long height, long depth)
        : gs(gs),
          cs(cs),
          image(image),
          width(width),
          fullHeight(height + depth),
          depth(depth),
          cx(Pixel(static_cast<double>(width / 2), width)),
          cy(Pixel(static_cast<double>(height / 2), height + depth)),
          rx(static_cast<double>(width) * 0.5),
          ry(static_cast<double>(height) * 0.5) {}

    // Fills the slice from start to end (to the full circle for the
    // remainder); with an area, adds the slice's polygon to the map.
    void DrawSlice_E(double start, double end, const CCColor& colour, bool withArea) {
        Vector3D up;
        up.z = 1;
        int top = AllocateShadedColor(cs, up, image, colour);
        if (withArea) {
            map += "<area shape=poly coords=\"" + std::to_string(cx) + "," + std::to_string(cy) + ",";
            lowered = false;
        }
        double a0 = start, a1 = start;
        for (;;) {
            gdPoint p1 = RimPoint(a0), p2 = RimPoint(a1);
            gdPoint triangle[3] = {{cx, cy}, p1, p2};
            gdImageFilledPolygon_E(gs, cs, image, triangle, 3, top);
            if (gs.errorFlag) return;
            if (withArea) AddMapPoints(p2, a1, start, end);
            if (depth != 0 && InFrontHalf(a0) && InFrontHalf(a1)) {
                DrawSide_E(p1, p2, (a0 + a1) / 2, colour);
                if (gs.errorFlag) return;
            }
            a0 = a1;
            // The end first, so no slice reaches into the next one's place.
            if (a1 >= end) break;
            if (end < a1 + kStep)
                a1 = end;
            else if (a1 < kQuarter && kQuarter < a1 + kStep)
                a1 = kQuarter;
            else if (a1 < kThreeQuarters && kThreeQuarters < a1 + kStep)
                a1 = kThreeQuarters;
            else if (a1 < kFull && kFull < a1 + kStep)
                a1 = kFull;
            else
                a1 += kStep;
        }
        if (withArea) map += std::to_string(cx) + "," + std::to_string(cy) + "\" href=";
    }

    // The slice's link ends its area.
    void EndArea(const sstring& link) { map += QuotedLink(link).c_str(); map += ">\n"; }

    std::string map;

private:
    gdPoint RimPoint(double angle) const {
        gdPoint p;
        p.x = Pixel(std::trunc(static_cast<double>(cx) + std::sin(angle) * rx), width);
        p.y = Pixel(std::trunc(static_cast<double>(cy) + std::cos(angle) * ry), fullHeight);
        return p;
    }

    // The map follows the lower edge of the side band along the front half.
    void AddMapPoints(const gdPoint& p, double a1, double start, double end) {
        AddPoint(p, lowered);
        if (!lowered && ((a1 == start && a1 < kQuarter) || a1 >= kThreeQuarters)) {
            lowered = true;
            AddPoint(p, true);
        }
        if (lowered && (a1 == kQuarter || a1 == kFull || a1 == end)) {
            lowered = false;
            AddPoint(p, false);
        }
    }

    // A point of the map; lowered, on the lower edge of the side band.
    void AddPoint(const gdPoint& p, bool down) {
        int y = down ? Lowered(p.y) : p.y;
        map += std::to_string(p.x) + "," + std::to_string(y) + ",";
    }

    int Lowered(int y) const { return Pixel(y + static_cast<double>(depth), fullHeight); }

    void DrawSide_E(const gdPoint& p1, const gdPoint& p2, double middle, const CCColor& colour) {
        Vector3D facing;
        facing.x = std::sin(middle);
        facing.y = -std::cos(middle);
        int side = AllocateShadedColor(cs, facing, image, colour);
        gdPoint band[4] = {p1, p2, {p2.x, Lowered(p2.y)}, {p1.x, Lowered(p1.y)}};
        gdImageFilledPolygon_E(gs, cs, image, band, 4, side);
    }

    GlobalsStruct& gs;
    ConfigStruct& cs;
    gdImagePtr image;
    long width, fullHeight, depth;
    int cx, cy;
    double rx, ry;
    bool lowered = false;
};

// Whether the row ends the coloured slices and becomes the remainder.
bool IsRemainder(const ConfigStruct& cs, GraphType type, const SortedInfo& info, long coloured, double start,
                 double angle, size_t index, size_t rows) {
    bool remainder = coloured >= cs.max_pie_chart_slices - 1 ||
                     static_cast<double>(cs.pie_chart_slice_minimum_degrees) * kFull / 360 > angle ||
                     start + angle >= kFull;
    double value = RowValue(info, type);
    if (type == kGraphBandwidth ? cs.bandwidth_cutoff > value : cs.hits_cutoff > value) remainder = true;
    if (index == 0 && rows > 1) remainder = false;
    return remainder;
}

// The link of the row's slice; empty for none.
sstring SliceLink_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page, PageDescriptor& target,
                    long field, long item) {
    target.SetFieldLimit(field, new FieldLimit(gs, cs, static_cast<unsigned long>(field),
                                               static_cast<unsigned long>(item)));
    sstring label, link;
    bool unused = false, hasLink = false;
    MakeLabelAndLink_E(gs, cs, page, target, field, sstring(), sstring(), false, label, link, unused, hasLink);
    if (gs.errorFlag) return sstring();
    RedirectLink_E(gs, cs, page, target, field, link);
    return link;
}

// The table cell that shows the pie, with its caption.
void SendPieCell_E(GlobalsStruct& gs, ConfigStruct& cs, const PieKind& kind, const sstring& imageName, long width,
                   long height, bool clickable) {
    sstring src = EscapeLinkTarget(ImageFolderURL(gs, cs, gs.tempImagesDirectory) + imageName);
    std::string img = "<img border=0 width=" + std::to_string(width) + " height=" + std::to_string(height) +
                      " src=\"" + src.c_str() + "\"";
    if (clickable) img += std::string(" usemap=#") + kind.mapName;
    img += ">\n";
    sstring colour = kind.captionColour ? ColorToHTMLColor(*kind.captionColour, 0.85) : sstring();
    AddToCGIPage_E(gs, cs, "<td>\n", "<table><tr><td>\n", img.c_str(), "</td></tr>\n",
                   "<tr><td align=center bgcolor=", colour.c_str(), ">");
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "<b>");
    if (gs.errorFlag) return;
    AddToCGIPageProcessed_E(gs, cs, kind.label);
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "</b>\n", "</td></tr></table>\n", "</td>\n");
}

}  // namespace

void GeneratePieGraph_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page, long field,
                        const SortedRows& rows, const sstring& imageName, long& slices) {
    PieKind kind = KindOfImage(cs, imageName);
    if (!ImagesCanBeMade(gs, cs)) return;
    double total = 0;
    for (const SortedRow& row : rows) total += RowValue(row.second, kind.type);
    // No pie of nothing, nor of a total that cannot divide.
    if (!(total > 0) || !std::isfinite(total)) return;

    // The folder first, so the image never lands anywhere else.
    MakeTempImagesDirectories_E(gs, cs);
    if (gs.errorFlag || gs.tempImagesDirectory.length() == 0) return;

    // Sizes come from options a request may set: bounded so that adding them
    // cannot overflow, and checked against the largest image before gd.
    long width = cs.pie_chart_width, height = Bounded(cs.pie_chart_height);
    long depth = cs.use_3d_graphs ? Bounded(cs.pie_chart_depth) : 0;
    GraphicsLock lock(gs, cs);
    ImageHolder image(gdImageCreate_E(gs, cs, imageName, width, height + depth));
    if (!image) return;
    // Outline and line colours keep the first two palette entries though no
    // drawing uses them.
    AllocateColor(image.get(), cs.pie_chart_outline_color.red, cs.pie_chart_outline_color.green,
                  cs.pie_chart_outline_color.blue);
    AllocateColor(image.get(), cs.pie_chart_line_color.red, cs.pie_chart_line_color.green,
                  cs.pie_chart_line_color.blue);
    int background = AllocateColor(image.get(), 255, 255, 255);
    gdImageColorTransparent(image.get(), background);
    gdImageFilledRectangle(image.get(), 0, 0, gdImageSX(image.get()) - 1, gdImageSY(image.get()) - 1, background);

    bool clickable = cs.make_pie_chart_slices_clickable;
    PieDrawer pie(gs, cs, image.get(), width, height, depth);
    if (clickable) pie.map = std::string("<map name=") + kind.mapName + ">\n";

    CCColor white;
    white.red = white.green = white.blue = 255;
    long coloured = 0;
    double start = 0;
    PageDescriptor target(page);
    for (size_t r = 0; r < rows.size(); r++) {
        const SortedRow& row = rows[r];
        double angle = RowValue(row.second, kind.type) / total * kFull;
        bool remainder = IsRemainder(cs, kind.type, row.second, coloured, start, angle, r, rows.size());
        sstring link;
        if (clickable && row.first > 0) {
            link = SliceLink_E(gs, cs, page, target, field, row.first);
            if (gs.errorFlag) return;
        }
        // The remainder stands for one row only when it is the last.
        bool withArea = link.length() > 0 && (!remainder || r + 1 == rows.size());
        CCColor colour = remainder ? white : PieSliceColour(cs, coloured);
        pie.DrawSlice_E(start, remainder ? kFull : start + angle, colour, withArea);
        if (gs.errorFlag) return;
        if (withArea) pie.EndArea(link);
        if (remainder) break;
        start += angle;
        coloured++;
    }
    slices = coloured;

    WriteGifFile_E(gs, cs, image.get(), gs.tempImagesDirectory + imageName);
    if (gs.errorFlag) return;
    if (clickable) pie.map += "</map>\n";
    AddToCGIPage_E(gs, cs, pie.map.c_str());
    if (gs.errorFlag) return;
    SendPieCell_E(gs, cs, kind, imageName, width, height + depth, clickable);
}
