#include "graphs/date_equation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include <gd.h>

#include "database/itemnums.h"
#include "foundation/config_struct.h"
#include "foundation/date_time.h"
#include "foundation/errors.h"
#include "foundation/globals_struct.h"
#include "foundation/html_escape.h"
#include "foundation/number_format.h"
#include "foundation/page_output.h"
#include "graphs/date_graph_geometry.h"
#include "graphs/gd_layer.h"

const char* const kNotEnoughPointsForEquation = "<center>[ Not enough data points to compute equation ]</center>\n";

namespace {

// The entries cumulative panel is the top left one, beside the value labels.
const int kPanelLeft = 82;
// Samples of the curve from the first point to the last; the curve runs on
// at the same step to the end of the time axis.
const double kCurveSamples = 60;
// However the times come, the curve is never drawn with more segments.
const long kMaxCurveSegments = 100000;

// A fit that can be printed and drawn: at least two fitted points and
// finite numbers (a zero count or a time of 0 leaves them not a number).
bool Usable(const DateEquation& fit) {
    return fit.n >= 2 && std::isfinite(fit.a) && std::isfinite(fit.b) && std::isfinite(fit.r2);
}

struct TimeUnit {
    const char* name = "";
    double length = 0;  // seconds
    double count = 0;   // units in the span the text speaks of
};

// The unit that suits a span of seconds between the first and the last point.
TimeUnit UnitOfSpan(double span) {
    static const struct {
        double below;
        const char* name;
        double length;
    } kUnits[] = {{180, "second", 1},
                  {10800, "minute", 60},
                  {259200, "hour", 3600},
                  {7776000, "day", 86400},
                  {94608000, "month", 2592000}};
    TimeUnit unit;
    unit.name = "year";
    unit.length = 31536000;
    for (const auto& u : kUnits) {
        if (span < u.below) {
            unit.name = u.name;
            unit.length = u.length;
            break;
        }
    }
    unit.count = span / unit.length;
    return unit;
}

// The unit of the text: by the span of the points on a page of the field's
// apparent root, else the sub-interval of the page's limit item.
TimeUnit UnitOfPage_E(GlobalsStruct& gs, ConfigStruct& cs, const std::vector<double>& middleTimes,
                      const char* limitItem) {
    TimeUnit unit;
    long field = gs.specialDatabaseFieldNumbers[kSpecialDbDateTime];
    unsigned long item = GetNumFromItem_E(gs, cs, field, limitItem);
    if (gs.errorFlag) return unit;
    unsigned long root = GetRoot_E(gs, cs, field, false);
    if (gs.errorFlag) return unit;
    if (item == root) return UnitOfSpan(middleTimes.back() - middleTimes.front());
    unit.name = GetSmallerDateTimeIntervalName(limitItem);
    unit.length = static_cast<double>(GetSmallerDateTimeIntervalLength(limitItem));
    unit.count = static_cast<double>(NumSmallerDateTimeIntervals(limitItem));
    return unit;
}

}  // namespace

void ComputeDateEquation_E(GlobalsStruct& gs, ConfigStruct& cs, const std::vector<double>& middleTimes,
                           const std::vector<double>& values, DateEquation& fit) {
    fit = DateEquation();
    size_t points = std::min(middleTimes.size(), values.size());
    // Point 0 is the origin; the latest k points are left out.
    int64_t last = static_cast<int64_t>(points) - static_cast<int64_t>(cs.ignore_last_points_for_equation) - 1;
    double sx = 0, sy = 0, sxy = 0, sxx = 0, syy = 0;
    double count = 0;
    bool zeroCount = false;
    for (int64_t i = 1; i <= last; i++) {
        count += values[static_cast<size_t>(i)];
        double x = middleTimes[static_cast<size_t>(i)] - middleTimes[0];
        double y = count;
        fit.n++;
        if (x < 0 || y < 0) {
            QV_INTERNAL_ERROR(gs, cs);
            return;
        }
        // The logarithm of 0 has no value: such a fit cannot be made.
        if (x == 0 || y == 0) {
            zeroCount = true;
            continue;
        }
        double lx = std::log(x);
        double ly = std::log(y);
        sx += lx;
        sy += ly;
        sxy += lx * ly;
        sxx += lx * lx;
        syy += ly * ly;
    }
    if (fit.n == 0) return;
    const double kNotANumber = std::numeric_limits<double>::quiet_NaN();
    double n = static_cast<double>(fit.n);
    double slopeTop = sxy - sx * sy / n;
    double xSpread = sxx - sx * sx / n;
    double ySpread = syy - sy * sy / n;
    // One fitted point, or points at one time, leave no slope to find.
    fit.b = (xSpread == 0 || zeroCount) ? kNotANumber : slopeTop / xSpread;
    fit.a = std::exp(sy / n - fit.b * sx / n);
    double closenessBottom = xSpread * ySpread;
    fit.r2 = closenessBottom == 0 ? 0 : slopeTop * slopeTop / closenessBottom;
}

void GenerateDateEquationGraph_E(GlobalsStruct& gs, ConfigStruct& cs, const std::vector<double>& middleTimes,
                                 const std::vector<double>& values, double t0, double t1, gdImageStruct* image,
                                 const DateEquation& fit, double total) {
    if (!image || middleTimes.empty() || values.empty() || !Usable(fit)) return;
    const CCColor& lineColor = cs.date_line_graph_equation_line_color;
    int color = AllocateColor(image, lineColor.red, lineColor.green, lineColor.blue);
    // Dashed: 4 pixels on, 4 off.
    int style[8] = {color, color, color, color, gdTransparent, gdTransparent, gdTransparent, gdTransparent};
    gdImageSetStyle_E(gs, cs, image, style, 8);
    if (gs.errorFlag) return;

    const int width = static_cast<int>(cs.date_line_graph_width);
    const long height = cs.date_line_graph_height;
    const int barDepth = cs.use_3d_graphs ? 5 : 0;
    const long lineDepth = cs.use_3d_graphs ? 3 : 0;
    const double first = middleTimes.front();
    double step = (middleTimes.back() - t0) / kCurveSamples;
    // Times out of order would make the step 0 or negative and the loop endless.
    if (!(step > 0)) step = 1;

    auto clamp = [](long v, long hi) { return v < 0 ? 0 : (v > hi ? hi : v); };
    long previousX = TimeToX(first, barDepth, width, t0, t1);
    long previousY = CumulativeValueToY(values.front(), total, height, lineDepth);
    double t = first;
    for (long segment = 0; t < t1 && segment < kMaxCurveSegments; segment++, t += step) {
        double value = fit.a * std::pow(t - first + 1, fit.b) + values.front();
        if (!std::isfinite(value)) break;
        long x = clamp(TimeToX(t, barDepth, width, t0, t1), width);
        long y = clamp(CumulativeValueToY(value, total, height, lineDepth), height);
        gdImageLine(image, static_cast<int>(previousX + kPanelLeft), static_cast<int>(height - previousY - 1),
                    static_cast<int>(x + kPanelLeft), static_cast<int>(height - y - 1), gdStyled);
        previousX = x;
        previousY = y;
    }
}

void DrawDateGraphEquation_E(GlobalsStruct& gs, ConfigStruct& cs, gdImageStruct* image, DateEquation& fit,
                             const std::vector<double>& middleTimes, const std::vector<double>& values, double t0,
                             double t1, double total) {
    fit = DateEquation();
    if (!cs.show_entries_cumulative_graph || !cs.generate_date_line_graph_equations) return;
    ComputeDateEquation_E(gs, cs, middleTimes, values, fit);
    if (gs.errorFlag || !cs.generate_date_line_graph_equations) return;
    GenerateDateEquationGraph_E(gs, cs, middleTimes, values, t0, t1, image, fit, total);
}

void GenerateDateEquationInfo_E(GlobalsStruct& gs, ConfigStruct& cs, const std::vector<double>& middleTimes,
                                const DateEquation& fit, double total, const char* limitItem) {
    if (!Usable(fit) || middleTimes.empty()) {
        AddToCGIPage_E(gs, cs, kNotEnoughPointsForEquation);
        return;
    }
    TimeUnit unit = UnitOfPage_E(gs, cs, middleTimes, limitItem ? limitItem : "");
    if (gs.errorFlag) return;
    // The fit counts time in seconds; in units of L seconds the law is
    // (a * L^b) * units^b.
    double coefficient = fit.a * std::pow(unit.length, fit.b);
    if (!(unit.length > 0) || !(unit.count > 0) || !std::isfinite(unit.count) || !std::isfinite(coefficient)) {
        AddToCGIPage_E(gs, cs, kNotEnoughPointsForEquation);
        return;
    }
    // The entry name is option text a request may set.
    sstring entries = HTMLEscape(cs.entry_name) + "s";
    double fitted = static_cast<double>(fit.n);
    const char* verdict = "(approximately linear growth, average of ";
    double average = total / fitted;
    if (fit.b < 0.9) {
        verdict = "(less than linear growth, average of ";
        average = total / unit.count;
    } else if (fit.b > 1.1) {
        verdict = "(more than linear growth, average of ";
    }
    AddToCGIPage_E(gs, cs, "<p><center>");
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "Equation of graph: <i>", entries.c_str(), "</i> = ", DoubleToString_E(gs, cs, coefficient),
                   "*");
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "<i>", unit.name, "</i><sup><font size=-1>", DoubleToString_E(gs, cs, fit.b),
                   "</font></sup><br>");
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, verdict, DoubleToString_E(gs, cs, average));
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, " ", entries.c_str(), " per ", unit.name, ")\n");
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "<br>Closeness of equation fit (<i>r</i><sup><font size=-1>2</font></sup>): ",
                   DoubleToString_E(gs, cs, fit.r2 * 100), "%\n");
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "</center><p>\n");
}
