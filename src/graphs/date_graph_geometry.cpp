/*
 * Maps times and running totals to whole pixels: each mapping takes the depth and a small margin
 * off the panel, scales into what is left and lets ClampToPixels bound the result.
 */
#include "graphs/date_graph_geometry.h"

#include <cmath>

long ClampToPixels(double value, long lo, long hi) {
    if (std::isnan(value)) return lo;
    double whole = std::trunc(value);
    if (whole < static_cast<double>(lo)) return lo;
    if (whole > static_cast<double>(hi)) return hi;
    return static_cast<long>(whole);
}

int TimeToX(double t, int inset, int width, double t0, double t1) {
    double span = t1 - t0;
    long room = static_cast<long>(width) - 2L * inset - 3;
    if (room < 0) room = 0;
    if (span == 0 || !std::isfinite(span) || !std::isfinite(t)) return inset + 1;
    // Width 100 and inset 4 leave 89: t0 lands at 5, t1 at 94, halfway at 49.
    double x = inset + 1 + (t - t0) * static_cast<double>(room) / span;
    return static_cast<int>(ClampToPixels(x, inset + 1, inset + 1 + room));
}

long CumulativeValueToY(double value, double scale, long height, long depth) {
    long room = height - 2 * depth - 3;
    if (room < 0) room = 0;
    if (scale == 0 || !std::isfinite(scale) || !std::isfinite(value)) return 0;
    return ClampToPixels(static_cast<double>(room) * value / scale, 0, room);
}
