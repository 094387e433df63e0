// Where times and cumulative values land in a date graph panel.
#include "graphs/date_graph_geometry.h"

#include <limits>

#include <gtest/gtest.h>

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

TEST(DateGraphGeometry, TimeToXScalesTheSpanOntoThePanelInsideItsInset) {
    struct Case {
        const char* what;
        double t;
        int inset, width;
        double t0, t1;
        int x;
    } cases[] = {
        // inset + 1 + (t - t0) * (width - 2 inset - 3) / (t1 - t0), truncated
        {"start", 0, 5, 400, 0, 100, 6},
        {"end", 100, 5, 400, 0, 100, 393},
        {"middle", 50, 5, 400, 0, 100, 199},
        {"truncated", 1, 5, 400, 0, 3, 135},
        {"flat start", 0, 0, 400, 0, 100, 1},
        {"flat end", 100, 0, 400, 0, 100, 398},
        {"real times", 983404800 + 43200, 5, 400, 983404800, 983404800 + 6 * 86400, 38},
        // t0 and t1 exchanged mirror the axis
        {"mirrored latest", 100, 5, 400, 100, 0, 6},
        {"mirrored earliest", 0, 5, 400, 100, 0, 393},
        {"mirrored quarter", 25, 5, 400, 100, 0, 296},
        // outside the span: the panel's edges
        {"before the span", -50, 5, 400, 0, 100, 6},
        {"after the span", 250, 5, 400, 0, 100, 393},
        {"far after a tiny span", 1e10, 5, 400, 0, 1e-300, 393},
        {"far after a tiny mirrored span", -1e10, 5, 400, 1e-300, 0, 393},
        {"far before a tiny span", -1e10, 5, 400, 0, 1e-300, 6},
        // nothing to divide by, or nothing finite: the left edge
        {"span of 0", 50, 5, 400, 50, 50, 6},
        {"time not a number", kNaN, 5, 400, 0, 100, 6},
        {"infinite time", kInf, 5, 400, 0, 100, 6},
        {"minus infinite time", -kInf, 5, 400, 0, 100, 6},
        {"infinite end", 50, 5, 400, 0, kInf, 6},
        {"start not a number", 50, 5, 400, kNaN, 100, 6},
        // a panel narrower than its insets has no room
        {"no room", 100, 5, 10, 0, 100, 6},
    };
    for (const Case& c : cases) EXPECT_EQ(TimeToX(c.t, c.inset, c.width, c.t0, c.t1), c.x) << c.what;
}

TEST(DateGraphGeometry, CumulativeValueToYScalesTheValueOntoThePanelHeight) {
    struct Case {
        const char* what;
        double value, scale;
        long height, depth;
        long y;
    } cases[] = {
        // (height - 2 depth - 3) * value / scale, truncated
        {"full", 60, 60, 130, 3, 121},
        {"a sixth", 10, 60, 130, 3, 20},
        {"half, flat", 30, 60, 130, 0, 63},
        {"truncated", 1, 3, 130, 3, 40},
        {"zero", 0, 60, 130, 3, 0},
        // beyond the scale: the panel's edges
        {"above the scale", 90, 60, 130, 3, 121},
        {"far above a tiny scale", 1e300, 1e-300, 130, 3, 121},
        {"negative", -10, 60, 130, 3, 0},
        {"far below a tiny scale", -1e300, 1e-300, 130, 3, 0},
        // nothing to divide by, or nothing finite: the bottom line
        {"scale of 0", 10, 0, 130, 3, 0},
        {"zero over a scale of 0", 0, 0, 130, 3, 0},
        {"value not a number", kNaN, 60, 130, 3, 0},
        {"infinite value", kInf, 60, 130, 3, 0},
        {"infinite scale", 10, kInf, 130, 3, 0},
        {"scale not a number", 10, kNaN, 130, 3, 0},
        // a panel lower than its depths has no room
        {"no room", 60, 60, 8, 3, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(CumulativeValueToY(c.value, c.scale, c.height, c.depth), c.y) << c.what;
}
