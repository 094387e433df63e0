// The date equation: the fit of count = a * x^b, its dashed curve over the
// entries cumulative panel, and the text under the graph.
#include "graphs/date_equation.h"

#include <climits>
#include <sstream>
#include <string>
#include <vector>

#include <gd.h>
#include <gtest/gtest.h>

#include "database/item_fields_fixture.h"

namespace {

const double kMarch1 = 983404800;  // 1 Mar 2001 00:00:00 UTC
const double kDay = 86400;

// The middle times of `count` items `spacing` seconds long from 1 Mar 2001.
std::vector<double> Middles(size_t count, double spacing) {
    std::vector<double> times;
    for (size_t i = 0; i < count; i++) times.push_back(kMarch1 + spacing * static_cast<double>(i) + spacing / 2);
    return times;
}

// A database with a date/time field, the options of the date graph at their
// defaults and the equation on; the page goes to `page`.
struct EquationPair : FieldsPair {
    std::ostringstream page;
    EquationPair() {
        gs.specialDatabaseFieldNumbers[kSpecialDbDateTime] = kDateTime;
        gs.redirectStream = &page;
        cs.entry_name = "hit";
        cs.ignore_last_points_for_equation = 1;
        cs.date_line_graph_width = 400;
        cs.date_line_graph_height = 130;
        cs.use_3d_graphs = true;
        cs.date_line_graph_equation_line_color.red = 204;
        cs.show_entries_cumulative_graph = true;
        cs.generate_date_line_graph_equations = true;
    }
    ~EquationPair() { gs.redirectStream = nullptr; }

    DateEquation Fit(const std::vector<double>& times, const std::vector<double>& values) {
        DateEquation fit;
        ComputeDateEquation_E(gs, cs, times, values, fit);
        return fit;
    }
    // The text of the fit of these points on a page limited to `limit` ("" the root).
    std::string Info(const std::vector<double>& times, const std::vector<double>& values,
                     const char* limit = "") {
        DateEquation fit = Fit(times, values);
        double total = 0;
        for (double v : values) total += v;
        page.str("");
        GenerateDateEquationInfo_E(gs, cs, times, fit, total, limit);
        return page.str();
    }
};

const std::string kNotEnough = "<center>[ Not enough data points to compute equation ]</center>\n";

// A 564 by 250 date graph image (default sizes: 400 + 164 wide, 130 + 50 +
// 6 * 11 + 4 high) on a white transparent background.
struct GraphImage {
    gdImagePtr image = gdImageCreate(564, 250);
    GraphImage() { gdImageColorTransparent(image, gdImageColorAllocate(image, 255, 255, 255)); }
    ~GraphImage() { gdImageDestroy(image); }
    // Pixels of the colour above and below the line y = split.
    void CountColour(int red, int green, int blue, int split, long& above, long& below) const {
        above = below = 0;
        for (int y = 0; y < gdImageSY(image); y++) {
            for (int x = 0; x < gdImageSX(image); x++) {
                int c = gdImageGetPixel(image, x, y);
                if (gdImageRed(image, c) != red || gdImageGreen(image, c) != green || gdImageBlue(image, c) != blue)
                    continue;
                (y < split ? above : below)++;
            }
        }
    }
};

}  // namespace

TEST(DateEquation, FitsAPowerLawToTheCumulativeCountLeavingOutTheLatestPoints) {
    EquationPair p;
    // Six days of 10 hits: points 1 to 4 are fitted (0 is the origin, 5 left
    // out), and the count grows as 10 per 86400 seconds.
    DateEquation fit = p.Fit(Middles(6, kDay), std::vector<double>(6, 10));
    EXPECT_FALSE(p.gs.errorFlag);
    EXPECT_EQ(fit.n, 4u);
    EXPECT_NEAR(fit.b, 1, 1e-9);
    EXPECT_NEAR(fit.a, 10 / kDay, 1e-12);
    EXPECT_NEAR(fit.r2, 1, 1e-9);

    // A growing daily count: y = 10 i^2 gives b = 2.
    std::vector<double> squares{0, 10, 30, 50, 70, 90, 5};
    fit = p.Fit(Middles(7, kDay), squares);
    EXPECT_EQ(fit.n, 5u);
    EXPECT_NEAR(fit.b, 2, 1e-9);
    EXPECT_NEAR(fit.a * kDay * kDay, 10, 1e-6);
}

TEST(DateEquation, CountsTheFittedPointsByHowManyAreLeftOut) {
    struct Case {
        size_t points;
        long ignored;
        unsigned long fitted;
    } cases[] = {
        {4, 1, 2},  {6, 0, 5}, {6, 3, 2}, {2, 1, 0}, {1, 0, 0}, {0, 0, 0}, {3, 3, 0}, {5, LONG_MAX, 0},
    };
    for (const Case& c : cases) {
        EquationPair p;
        p.cs.ignore_last_points_for_equation = c.ignored;
        DateEquation fit = p.Fit(Middles(c.points, kDay), std::vector<double>(c.points, 10));
        EXPECT_FALSE(p.gs.errorFlag);
        EXPECT_EQ(fit.n, c.fitted) << c.points << " points, " << c.ignored << " left out";
        if (c.fitted == 0) {
            EXPECT_TRUE(fit.a == 0 && fit.b == 0 && fit.r2 == 0);
        }
    }
}

TEST(DateEquation, PointsOutOfOrderOrNegativeCountsAreAnInternalError) {
    std::vector<double> late = Middles(5, kDay);
    late[2] = late[0] - kDay;
    std::vector<double> negative(5, 10);
    negative[1] = -20;
    struct Case {
        std::vector<double> times, values;
    } cases[] = {{late, std::vector<double>(5, 10)}, {Middles(5, kDay), negative}};
    for (const Case& c : cases) {
        EquationPair p;
        p.Fit(c.times, c.values);
        EXPECT_TRUE(p.gs.errorFlag);
        EXPECT_NE(p.TakeError().find("ERROR_INTERNAL_MISC"), std::string::npos);
    }
}

TEST(DateEquation, TextGivesTheLawInTheUnitOfTheSpanWithVerdictAndCloseness) {
    EquationPair p;
    std::string text = p.Info(Middles(6, kDay), std::vector<double>(6, 10));
    EXPECT_EQ(text,
              "<p><center>Equation of graph: <i>hits</i> = 10.00*"
              "<i>day</i><sup><font size=-1>1.00</font></sup><br>"
              "(approximately linear growth, average of 15.00 hits per day)\n"
              "<br>Closeness of equation fit (<i>r</i><sup><font size=-1>2</font></sup>): 100.00%\n"
              "</center><p>\n");

    // Ten hits per item of any length: the coefficient is 10 * unit / item length.
    struct Case {
        double spacing;
        const char* unit;
        const char* coefficient;
    } cases[] = {
        {10, "second", "1.00"},           {600, "minute", "1.00"},       {7200, "hour", "5.00"},
        {3600, "hour", "10.00"},          {30 * kDay, "month", "10.00"}, {365 * kDay, "year", "10.00"},
        {2 * kDay, "day", "5.00"},
    };
    for (const Case& c : cases) {
        text = p.Info(Middles(6, c.spacing), std::vector<double>(6, 10));
        EXPECT_NE(text.find(std::string("= ") + c.coefficient + "*<i>" + c.unit + "</i>"), std::string::npos)
            << text;
        EXPECT_NE(text.find(std::string("hits per ") + c.unit + ")"), std::string::npos) << text;
    }
}

TEST(DateEquation, VerdictsAverageOverTheSpanOrOverTheFittedPoints) {
    EquationPair p;
    // Counts 10, 20, 40, 80 ... more than double each day: more than linear,
    // average per fitted point (total 320 over 5).
    std::string text = p.Info(Middles(7, kDay), {0, 10, 10, 20, 40, 80, 160});
    EXPECT_NE(text.find("(more than linear growth, average of 64.00 hits per day)"), std::string::npos) << text;

    // Counts 100, 101, 102 ...: less than linear, average per unit of the
    // span (104 hits over 5 days).
    text = p.Info(Middles(6, kDay), {0, 100, 1, 1, 1, 1});
    EXPECT_NE(text.find("(less than linear growth, average of 20.80 hits per day)"), std::string::npos) << text;

    // On a page limited to a month the unit is its day and the span is 30 of them.
    text = p.Info(Middles(6, kDay), {0, 100, 1, 1, 1, 1}, "__/Mar/2001 __:__:__");
    EXPECT_FALSE(p.gs.errorFlag);
    EXPECT_NE(text.find("<i>day</i>"), std::string::npos) << text;
    EXPECT_NE(text.find("(less than linear growth, average of 3.47 hits per day)"), std::string::npos) << text;
    // ... and of a day its hours.
    text = p.Info(Middles(6, 3600), std::vector<double>(6, 10), "01/Mar/2001 __:__:__");
    EXPECT_NE(text.find("= 10.00*<i>hour</i>"), std::string::npos) << text;
}

// Growth is linear from an exponent of 0.9 up to 1.1, both included.
TEST(DateEquation, VerdictThresholdsAreTheExponents09And11) {
    struct Case {
        double b;
        const char* verdict;
    } cases[] = {
        {0.899, "(less than linear growth, average of 20.00 hits per day)"},
        {0.9, "(approximately linear growth, average of 25.00 hits per day)"},
        {0.901, "(approximately linear growth, average of 25.00 hits per day)"},
        {1.099, "(approximately linear growth, average of 25.00 hits per day)"},
        {1.1, "(approximately linear growth, average of 25.00 hits per day)"},
        {1.101, "(more than linear growth, average of 25.00 hits per day)"},
    };
    for (const Case& c : cases) {
        EquationPair p;
        DateEquation fit;
        fit.a = 1e-4;
        fit.b = c.b;
        fit.r2 = 0.5;
        fit.n = 4;
        // Six days: 100 hits over a span of 5 days, or over 4 fitted points.
        GenerateDateEquationInfo_E(p.gs, p.cs, Middles(6, kDay), fit, 100, "");
        EXPECT_FALSE(p.gs.errorFlag);
        EXPECT_NE(p.page.str().find(c.verdict), std::string::npos) << c.b << "\n" << p.page.str();
    }
}

TEST(DateEquation, DegenerateFitsSayThereAreNotEnoughPoints) {
    std::vector<double> sameTime(6, kMarch1);
    struct Case {
        const char* what;
        std::vector<double> times, values;
        const char* limit;
    } cases[] = {
        {"no fitted point", Middles(2, kDay), {10, 10}, ""},
        {"one fitted point", Middles(3, kDay), {10, 10, 10}, ""},
        {"a zero first count", Middles(6, kDay), {10, 0, 10, 10, 10, 10}, ""},
        {"all counts zero", Middles(6, kDay), std::vector<double>(6, 0), ""},
        {"a span of 0", sameTime, std::vector<double>(6, 10), ""},
        {"a limit item of one second", Middles(6, 1), std::vector<double>(6, 10), "01/Mar/2001 00:00:00"},
    };
    for (const Case& c : cases) {
        EquationPair p;
        EXPECT_EQ(p.Info(c.times, c.values, c.limit), kNotEnough) << c.what;
        EXPECT_FALSE(p.gs.errorFlag) << c.what;
    }
}

TEST(DateEquation, TheEntryNameIsEscapedInThePage) {
    EquationPair p;
    p.cs.entry_name = "<b>view";
    std::string text = p.Info(Middles(6, kDay), std::vector<double>(6, 10));
    EXPECT_NE(text.find("<i>&lt;b&gt;views</i> = "), std::string::npos) << text;
    EXPECT_NE(text.find(" &lt;b&gt;views per day)"), std::string::npos) << text;
}

TEST(DateEquation, CurveIsDashedInTheEquationColourOverTheTopPanel) {
    EquationPair p;
    GraphImage g;
    std::vector<double> times = Middles(6, kDay);
    std::vector<double> values(6, 10);
    DateEquation fit;
    DrawDateGraphEquation_E(p.gs, p.cs, g.image, fit, times, values, kMarch1, kMarch1 + 6 * kDay, 60);
    EXPECT_FALSE(p.gs.errorFlag);
    EXPECT_EQ(fit.n, 4u);
    long above = 0, below = 0;
    g.CountColour(204, 0, 0, 130, above, below);
    EXPECT_GT(above, 50);
    EXPECT_EQ(below, 0);
    // Dashed: 4 pixels on, 4 off.
    int red = gdImageColorExact(g.image, 204, 0, 0);
    ASSERT_EQ(g.image->styleLength, 8);
    EXPECT_EQ(g.image->style[3], red);
    EXPECT_EQ(g.image->style[4], gdTransparent);
    // Nothing left of the panel.
    for (int y = 0; y < 250; y++) {
        for (int x = 0; x < 82; x++) EXPECT_NE(gdImageGetPixel(g.image, x, y), red);
    }
    // The curve starts at the first point's middle near the bottom (10 of
    // 60 hits) and ends near the top right.
    long rows[2] = {0, 0};
    for (int y = 0; y < 130; y++) {
        for (int x = 82; x < 482; x++) {
            if (gdImageGetPixel(g.image, x, y) != red) continue;
            if (y < 30) rows[0]++;
            if (y > 90) rows[1]++;
        }
    }
    EXPECT_GT(rows[0], 0);
    EXPECT_GT(rows[1], 0);
}

TEST(DateEquation, NoCurveWithoutTheOptionsOrWithADegenerateFit) {
    struct Case {
        const char* what;
        bool cumulative, equations;
        std::vector<double> values;
        double total, t1;
    } cases[] = {
        {"equations off", true, false, std::vector<double>(6, 10), 60, kMarch1 + 6 * kDay},
        {"no cumulative graph", false, true, std::vector<double>(6, 10), 60, kMarch1 + 6 * kDay},
        {"a scale of 0", true, true, std::vector<double>(6, 0), 0, kMarch1 + 6 * kDay},
        {"a zero first count", true, true, {10, 0, 10, 10, 10, 10}, 50, kMarch1 + 6 * kDay},
    };
    for (const Case& c : cases) {
        EquationPair p;
        p.cs.show_entries_cumulative_graph = c.cumulative;
        p.cs.generate_date_line_graph_equations = c.equations;
        GraphImage g;
        DateEquation fit;
        fit.n = 9;
        DrawDateGraphEquation_E(p.gs, p.cs, g.image, fit, Middles(6, kDay), c.values, kMarch1, c.t1, c.total);
        EXPECT_FALSE(p.gs.errorFlag) << c.what;
        long above = 0, below = 0;
        g.CountColour(204, 0, 0, 130, above, below);
        EXPECT_EQ(above + below, 0) << c.what;
        if (!c.cumulative || !c.equations) {
            EXPECT_EQ(fit.n, 0u) << c.what;
        }
    }
}

TEST(DateEquation, CurveStaysInsideThePanelOnASpanOrScaleOfZero) {
    EquationPair p;
    std::vector<double> times = Middles(6, kDay);
    std::vector<double> values(6, 10);
    DateEquation fit = p.Fit(times, values);
    struct Case {
        const char* what;
        double t0, t1, total;
    } cases[] = {
        {"a span of 0", kMarch1, kMarch1, 60},
        {"a scale of 0", kMarch1, kMarch1 + 6 * kDay, 0},
        {"an axis starting after the points", kMarch1 + 9 * kDay, kMarch1 + 10 * kDay, 60},
    };
    for (const Case& c : cases) {
        GraphImage g;
        GenerateDateEquationGraph_E(p.gs, p.cs, times, values, c.t0, c.t1, g.image, fit, c.total);
        EXPECT_FALSE(p.gs.errorFlag) << c.what;
        long above = 0, below = 0;
        g.CountColour(204, 0, 0, 130, above, below);
        EXPECT_EQ(below, 0) << c.what;
    }
}
