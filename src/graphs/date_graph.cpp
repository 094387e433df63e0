/*
 * Draws the date/time graphs of a report page as one GIF and writes the image tag and the equation
 * text to the page. GenerateDateGraph_E fixes the time axis, stacks the panels and turns rows into
 * points before it creates the image, since the height depends on the longest name. Times become x
 * positions only once the axis and the 3D depths are set. Entries, bandwidth and visitors are then
 * drawn and labelled as separate series over one shared DateGraphFrame. Failures travel through
 * gs.errorFlag, and a graph that fails before its file is written gets no image tag.
 */
#include "graphs/date_graph.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "config/item_names.h"
#include "database/itemnums.h"
#include "foundation/config_struct.h"
#include "foundation/database_info.h"
#include "foundation/date_time.h"
#include "foundation/file_util.h"
#include "foundation/globals_struct.h"
#include "foundation/html_escape.h"
#include "foundation/page_output.h"
#include "foundation/process_globals.h"
#include "graphs/date_equation.h"
#include "graphs/date_graph_drawing.h"
#include "graphs/date_graph_geometry.h"
#include "graphs/gd_layer.h"
#include "graphs/image_writer.h"
#include "reports/field_limit.h"
#include "reports/html_images.h"
#include "reports/page_descriptor.h"

namespace {

// Room left and right of the panels for the value labels.
const long kSideRoom = 82;

// A sum of sizes from options in 64 bits; a sum past any real image stops
// growing, so it still reads as too large instead of wrapping.
int64_t SizeSum(std::initializer_list<int64_t> parts) {
    const int64_t cap = std::numeric_limits<int64_t>::max() / 4;
    int64_t sum = 0;
    // For sizes of 0 or more both operands are at most cap, a quarter of the 64-bit maximum, so
    // the addition cannot overflow. Parts of 200 and 100 give 300; one huge option value gives
    // cap.
    for (int64_t part : parts) sum = std::min(cap, sum + std::min(cap, part));
    return sum;
}

// The panels of the graph, top to bottom.
struct Layout {
    // LayOutPanels reads a height of 0 as a panel that has not been laid out, and so decides
    // whether visitors can share an entries panel.
    GraphPanel entriesCumulative, entriesBars, visitorsCumulative, visitorsBars, bandwidthCumulative, bandwidthBars;
    // The height of the panels with a place of their own.
    int64_t panelsHeight = 0;
};

// A panel of the height placed at the running y, which it moves down.
GraphPanel OwnPanel(ConfigStruct& cs, long height, int64_t& y) {
    GraphPanel panel;
    panel.x = kSideRoom;
    panel.y = static_cast<long>(y);
    panel.width = cs.date_line_graph_width;
    panel.height = height;
    y = SizeSum({y, height});
    return panel;
}

// Stacks the wanted panels from y 0 downward in the order of the tests below. Visitors reuse the
// entries panel of the same kind when there is one, which leaves y alone, and otherwise get their
// own. With line panels of 200, bar panels of 100 and everything shown, entries start at 0 and
// 200, visitors reuse both, bandwidth starts at 300 and 500, and panelsHeight is 600.
Layout LayOutPanels(ConfigStruct& cs, bool hostsQualified) {
    Layout layout;
    int64_t y = 0;
    if (cs.show_entries_cumulative_graph && cs.count_hits)
        layout.entriesCumulative = OwnPanel(cs, cs.date_line_graph_height, y);
    if (cs.show_entries_bar_graph && cs.count_hits) layout.entriesBars = OwnPanel(cs, cs.date_bar_graph_height, y);
    if (cs.show_visitors_cumulative_graph && hostsQualified)
        layout.visitorsCumulative = layout.entriesCumulative.height != 0
                                        ? layout.entriesCumulative
                                        : OwnPanel(cs, cs.date_line_graph_height, y);
    if (cs.show_visitors_bar_graph && hostsQualified)
        layout.visitorsBars =
            layout.entriesBars.height != 0 ? layout.entriesBars : OwnPanel(cs, cs.date_bar_graph_height, y);
    if (cs.show_bandwidth_cumulative_graph && cs.count_bandwidth)
        layout.bandwidthCumulative = OwnPanel(cs, cs.date_line_graph_height, y);
    if (cs.show_bandwidth_bar_graph && cs.count_bandwidth)
        layout.bandwidthBars = OwnPanel(cs, cs.date_bar_graph_height, y);
    layout.panelsHeight = y;
    return layout;
}

// The item text of a row, copied (the field's table may move it).
sstring ItemText_E(GlobalsStruct& gs, ConfigStruct& cs, long field, long item) {
    const char* text = GetItemFromNum_E(gs, cs, field, static_cast<unsigned long>(item));
    // An error and a missing item both give an empty text, so callers must test errorFlag to tell
    // a failure.
    return gs.errorFlag || !text ? sstring() : sstring(text);
}

// The time axis: from the start of the page's limit item (of the earliest
// row on the root page) to the end of the latest row; exchanged when reverse.
void TimeSpan_E(GlobalsStruct& gs, ConfigStruct& cs, long field, const SortedRows& rows, bool reverse,
                const sstring& limitText, bool limitIsRoot, DateGraphFrame& frame) {
    // rows comes in page order, so its front is the latest row when reverse is set. It must not be
    // empty, because front and back need an element.
    const SortedRow& earliest = reverse ? rows.back() : rows.front();
    const SortedRow& latest = reverse ? rows.front() : rows.back();
    sstring first = limitIsRoot ? ItemText_E(gs, cs, field, earliest.first) : limitText;
    if (gs.errorFlag) return;
    sstring last = ItemText_E(gs, cs, field, latest.first);
    if (gs.errorFlag) return;
    frame.t0 = static_cast<double>(DateTimeItemStart(first.c_str()));
    // The axis ends where the latest interval ends, not where it starts: daily rows for three
    // consecutive days span 3 * 86400 = 259200 seconds, which leaves room for the last bar.
    frame.t1 = static_cast<double>(DateTimeItemStart(last.c_str())) +
               static_cast<double>(GetDateTimeIntervalLength(last.c_str()));
    if (reverse) std::swap(frame.t0, frame.t1);
}

// The rows with hits or bytes, earliest first, with their names and times;
// the start and end times go to the lists given.
void CollectPoints_E(GlobalsStruct& gs, ConfigStruct& cs, long field, const SortedRows& rows, DateGraphFrame& frame,
                     std::vector<double>& starts, std::vector<double>& ends) {
    size_t count = rows.size();
    for (size_t n = 0; n < count; n++) {
        // Walking a reversed page backwards keeps the points chronological in both orders; a
        // reversed graph differs in its exchanged axis, not in the order of its points.
        const SortedRow& row = rows[frame.reverse ? count - 1 - n : n];
        // Visitors alone do not keep a row: without hits or bytes it gets no point.
        if (row.second.hits == 0 && row.second.bytes == 0) continue;
        sstring text = ItemText_E(gs, cs, field, row.first);
        if (gs.errorFlag) return;
        sstring name = ItemName(gs, cs, field, text);
        // A name is allowed 6 pixels a character plus 4, so 11 characters ask for 70 pixels of
        // image height. The longest name decides.
        frame.labelSpace = std::max(frame.labelSpace, 6 * static_cast<long>(name.length()) + 4);
        double start = static_cast<double>(DateTimeItemStart(text.c_str()));
        double end = start + static_cast<double>(GetDateTimeIntervalLength(text.c_str()));
        // These lists grow together with starts and ends, one element for each kept row, so an
        // index means the same point in all of them. PlacePoints relies on that.
        frame.items.push_back(row.first);
        frame.names.push_back(name);
        frame.counts.push_back(row.second);
        frame.middleTimes.push_back((start + end) * 0.5);
        starts.push_back(start);
        ends.push_back(end);
    }
}

// The x of every point's start, middle and end, with a pixel's gap on each
// side of its bar.
void PlacePoints(ConfigStruct& cs, DateGraphFrame& frame, const std::vector<double>& starts,
                 const std::vector<double>& ends) {
    int inset = static_cast<int>(frame.barDx), width = static_cast<int>(cs.date_line_graph_width);
    for (size_t i = 0; i < starts.size(); i++) {
        int start = TimeToX(starts[i], inset, width, frame.t0, frame.t1);
        int end = TimeToX(ends[i], inset, width, frame.t0, frame.t1);
        // On a reversed axis an interval's end lies left of its start, so the gap is taken from
        // the left and right edges, whichever time each stands for.
        int& low = frame.reverse ? end : start;
        int& high = frame.reverse ? start : end;
        // The gap is taken only when the edges stay apart afterwards: 10 and 20 become 11 and 19,
        // while 10 and 12 stay as they are.
        if (high - 1 > low + 1) {
            low++;
            high--;
        }
        // A short interval on a long axis can start and end on one x; its bar still gets a pixel
        // of width.
        if (start == end) end++;
        frame.startX.push_back(start);
        frame.middleX.push_back(TimeToX(frame.middleTimes[i], inset, width, frame.t0, frame.t1));
        frame.endX.push_back(end);
    }
}

// A series drawn in its panels: values and positions, then the drawing.
void DrawSeries_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page, long field, gdImagePtr image,
                  const DateGraphFrame& frame, DateGraphSeries& series) {
    // This step must come before the equation fit, which takes entries.values, and before
    // LabelSeries_E.
    ComputeGraphPositionValues(frame, series);
    DrawDateGraph_E(gs, cs, page, field, image, frame, series);
}

void LabelSeries_E(GlobalsStruct& gs, ConfigStruct& cs, gdImagePtr image, const DateGraphFrame& frame,
                   const DateGraphSeries& series) {
    DrawDateGraphLabels_E(gs, cs, image, frame, series);
    if (!gs.errorFlag) DrawDateGraphTicks_E(gs, cs, image, frame, series);
}

GraphPanel Shifted(const GraphPanel& panel, long dx, long dy) {
    GraphPanel moved = panel;
    moved.x += dx;
    moved.y += dy;
    return moved;
}

// The page text under the image: the flip link of the equation option, then
// the equation or why there is none.
void WriteEquationText_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page, bool enoughForEquation,
                         bool fitMade, const DateGraphFrame& frame, const DateEquation& fit, double totalHits,
                         const sstring& limitText) {
    // The hook may be unset; the page then has no flip link, but the equation text still follows.
    if (floorServices.turnDownAnnotation_E) {
        floorServices.turnDownAnnotation_E(gs, cs, page, false, "gdlge", cs.generate_date_line_graph_equations,
                                           sstring(), nullptr);
        if (gs.errorFlag) return;
    }
    // With the option on, the page gets a notice that statistics are off, a notice that there are
    // too few points, or the equation. When there are enough rows but the entries cumulative graph
    // was not asked for, fitMade is false and none of the three appears.
    if (cs.generate_date_line_graph_equations) {
        if (!cs.show_stats) {
            AddToCGIPage_E(gs, cs,
                           "<center>[Date graph equations suppressed because Show Stats is unchecked]</center>\n");
        } else if (!enoughForEquation) {
            AddToCGIPage_E(gs, cs, "<center>[ Not enough data points to compute equation ]</center>\n");
        } else if (fitMade) {
            GenerateDateEquationInfo_E(gs, cs, frame.middleTimes, fit, totalHits, limitText.c_str());
        }
        if (gs.errorFlag) return;
    }
    AddToCGIPage_E(gs, cs, "<p>\n");
}

}  // namespace

// rows must be sorted by time in the direction cs.sort_by names, since the axis is taken from its
// first and last elements. imageName is both the file name and the last part of the image's URL.
void GenerateDateGraph_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page, long field,
                         const SortedRows& rows, const sstring& imageName, bool askedAtRoot) {
    // Console pages show no images (a static report clears online while it writes).
    if (!gs.webMode && !gs.serverRequest && gs.online) return;

    int64_t rowCount = static_cast<int64_t>(rows.size());
    int64_t ignored = cs.ignore_last_points_for_equation;
    if (rowCount < 3 - ignored) {
        AddToCGIPage_E(gs, cs, "<center>[ Not enough data points to plot line graph ]</center>\n");
        return;
    }
    bool enoughForEquation = rowCount > 4 - ignored;

    unsigned long limitItem = page.GetFieldLimit(field)->GetSingleEnclosingItemNum_E();
    if (gs.errorFlag) return;
    sstring limitText = ItemText_E(gs, cs, field, static_cast<long>(limitItem));
    if (gs.errorFlag) return;
    unsigned long root = GetRoot_E(gs, cs, field, false);
    if (gs.errorFlag) return;

    DateGraphFrame frame;
    frame.reverse = cs.sort_by == "reverse-chronological";
    // askedAtRoot starts the axis at the earliest row even when the page's limit item is not the
    // root.
    TimeSpan_E(gs, cs, field, rows, frame.reverse, limitText, askedAtRoot || limitItem == root, frame);
    if (gs.errorFlag) return;
    // The depths have to be set before PlacePoints, which uses barDx as its inset, and before the
    // series are shifted by them.
    if (cs.use_3d_graphs) {
        frame.barDx = frame.barDy = 5;
        frame.lineDx = frame.lineDy = 3;
    }
    // Without database information the hosts count as not fully qualified, so visitors get no
    // panels and are not drawn.
    bool hostsQualified = gs.dbInfo && gs.dbInfo->allHostsAreFullyQualified;
    Layout layout = LayOutPanels(cs, hostsQualified);

    std::vector<double> starts, ends;
    CollectPoints_E(gs, cs, field, rows, frame, starts, ends);
    // When no row has hits or bytes there is nothing to plot, and the page gets neither an image
    // nor a message.
    if (gs.errorFlag || frame.items.empty()) return;

    // A graph 600 wide makes an image of 600 + 2 * 82 = 764. The height includes labelSpace, so
    // CollectPoints_E must have run by now.
    int64_t width = SizeSum({cs.date_line_graph_width, 2 * kSideRoom});
    int64_t height = SizeSum({layout.panelsHeight, frame.labelSpace});
    ImageHolder holder(gdImageCreate_E(gs, cs, imageName, width, height));
    if (gs.errorFlag) return;
    gdImagePtr image = holder.get();
    PlacePoints(cs, frame, starts, ends);
    int white = AllocateColor(image, 255, 255, 255);
    // White is the see-through colour, so the page's background shows wherever nothing is drawn
    // over the fill below.
    gdImageColorTransparent(image, white);
    gdImageFilledRectangle(image, 0, 0, static_cast<int>(width), static_cast<int>(height), white);
    const CCColor& text = cs.date_line_graph_text_color;
    frame.textColor = AllocateColor(image, text.red, text.green, text.blue);

    // The totals become the scales of the cumulative panels and the largest single values those of
    // the bar panels.
    double totalHits = 0, totalBytes = 0, totalVisitors = 0, mostHits = 0, mostBytes = 0, mostVisitors = 0;
    for (const SortedInfo& counts : frame.counts) {
        double visitors = static_cast<double>(counts.visitors);
        totalHits += counts.hits;
        totalBytes += counts.bytes;
        totalVisitors += visitors;
        if (counts.hits > mostHits) mostHits = counts.hits;
        if (counts.bytes > mostBytes) mostBytes = counts.bytes;
        if (visitors > mostVisitors) mostVisitors = visitors;
    }

    // These conditions must stay the same as those in LayOutPanels, or a series would be drawn
    // into a panel that was never given a place.
    bool entriesShown = (cs.show_entries_cumulative_graph || cs.show_entries_bar_graph) && cs.count_hits;
    bool bandwidthShown = (cs.show_bandwidth_cumulative_graph || cs.show_bandwidth_bar_graph) && cs.count_bandwidth;
    bool visitorsShown = (cs.show_visitors_cumulative_graph || cs.show_visitors_bar_graph) && hostsQualified;
    bool visitorsCumulative = cs.show_visitors_cumulative_graph && hostsQualified;
    bool visitorsBars = cs.show_visitors_bar_graph && hostsQualified;
    bool entriesCumulative = cs.show_entries_cumulative_graph && cs.count_hits;
    bool entriesBars = cs.show_entries_bar_graph && cs.count_hits;

    // With the visitors in the entries panels, each series is set off by the
    // depths so that both stay in sight.
    DateGraphSeries entries;
    entries.type = kGraphEntries;
    entries.cumulative = layout.entriesCumulative;
    entries.bars = layout.entriesBars;
    // Entries move up and visitors move right: with 3D graphs on and both in one panel, the
    // cumulative curves shift by 3 pixels each and the bars by 5.
    entries.drawnCumulative = Shifted(entries.cumulative, 0, visitorsCumulative ? -frame.lineDy : 0);
    entries.drawnBars = Shifted(entries.bars, 0, visitorsBars ? -frame.barDy : 0);
    // The bandwidth panels lie below the others, so when they are shown the names are left off
    // here.
    entries.writesNames = !bandwidthShown;
    entries.cumulativeScale = totalHits;
    entries.barScale = mostHits;
    entries.color = cs.html_table_bar_color;

    DateGraphSeries bandwidth;
    bandwidth.type = kGraphBandwidth;
    bandwidth.cumulative = bandwidth.drawnCumulative = layout.bandwidthCumulative;
    bandwidth.bars = bandwidth.drawnBars = layout.bandwidthBars;
    bandwidth.cumulativeScale = totalBytes;
    bandwidth.barScale = mostBytes;
    bandwidth.color = cs.bandwidth_table_bar_color;

    DateGraphSeries visitors;
    visitors.type = kGraphVisitors;
    visitors.cumulative = layout.visitorsCumulative;
    visitors.bars = layout.visitorsBars;
    visitors.sharesCumulative = visitorsCumulative && entriesCumulative;
    visitors.sharesBars = visitorsBars && entriesBars;
    visitors.drawnCumulative = Shifted(visitors.cumulative, entriesCumulative ? frame.lineDx : 0, 0);
    visitors.drawnBars = Shifted(visitors.bars, entriesBars ? frame.barDx : 0, 0);
    visitors.writesNames = !bandwidthShown;
    // In a shared panel both series need one scale to be comparable. With 1000 hits and 200
    // visitors the visitors curve ends at about a fifth of the height, while in a panel of its own
    // it is scaled to the 200.
    visitors.cumulativeScale = visitors.sharesCumulative ? totalHits : totalVisitors;
    visitors.barScale = visitors.sharesBars ? mostHits : mostVisitors;
    visitors.color = cs.visitors_table_bar_color;

    DateEquation fit;
    bool fitMade = false;
    // Later drawing covers earlier drawing, so the order matters: visitors come after entries and
    // lie over them in a shared panel, and the equation curve is drawn after the entries it was
    // fitted to.
    if (entriesShown) DrawSeries_E(gs, cs, page, field, image, frame, entries);
    if (!gs.errorFlag && bandwidthShown) DrawSeries_E(gs, cs, page, field, image, frame, bandwidth);
    if (!gs.errorFlag && entriesShown) {
        LabelSeries_E(gs, cs, image, frame, entries);
        // A reversed axis has t0 above t1, while the curve steps forward in time until it reaches
        // t1, so no equation is made for it.
        if (!gs.errorFlag && !frame.reverse && enoughForEquation) {
            DrawDateGraphEquation_E(gs, cs, image, fit, frame.middleTimes, entries.values, frame.t0, frame.t1,
                                    totalHits);
            // This says that the graph the fit belongs to was asked for, not that the fit
            // succeeded; GenerateDateEquationInfo_E tests the numbers itself and writes its own
            // notice.
            fitMade = cs.show_entries_cumulative_graph;
        }
    }
    if (!gs.errorFlag && visitorsShown) {
        DrawSeries_E(gs, cs, page, field, image, frame, visitors);
        if (!gs.errorFlag) LabelSeries_E(gs, cs, image, frame, visitors);
    }
    if (!gs.errorFlag && bandwidthShown) LabelSeries_E(gs, cs, image, frame, bandwidth);
    if (gs.errorFlag) return;

    MakeTempImagesDirectories_E(gs, cs);
    if (gs.errorFlag) return;
    sstring path = gs.tempImagesDirectory + imageName;
    // Without an images directory the path would be the bare file name, relative to the working
    // directory, so it is emptied; lastDateGraphImagePath is then empty too.
    if (gs.tempImagesDirectory.length() == 0) path = sstring();
    WriteGifFile_E(gs, cs, image, path, imageName);
    if (gs.errorFlag) return;
    gs.lastDateGraphImagePath = path;

    sstring src = EscapeLinkTarget(ImageFolderURL(gs, cs, gs.tempImagesDirectory) + imageName);
    std::string tag = "<img border=0 width=" + std::to_string(width) + " height=" + std::to_string(height) +
                      " usemap=#linegraph.map src=\"" + src.c_str() + "\">\n";
    AddToCGIPage_E(gs, cs, "<center>", "</b><p>", tag.c_str(), "<br>\n", "</center>");
    // A reversed graph ends with its image: the flip link is left out along with the equation.
    if (gs.errorFlag || frame.reverse) return;
    WriteEquationText_E(gs, cs, page, enoughForEquation, fitMade, frame, fit, totalHits, limitText);
}
