// The growth law fitted to a date graph's cumulative entries: the fit, its
// dashed curve over the entries cumulative panel, and the text below the
// image.
#ifndef QUORVEL_GRAPHS_DATE_EQUATION_H
#define QUORVEL_GRAPHS_DATE_EQUATION_H

#include <vector>

struct GlobalsStruct;
struct ConfigStruct;
struct gdImageStruct;

// The fitted law count = a * x^b (x in seconds since the first point), its
// closeness r2 and the number of fitted points n.
struct DateEquation {
    double a = 0;
    double b = 0;
    double r2 = 0;
    unsigned long n = 0;
};

// Fits the law to the points (middle times in seconds, chronological, and
// the entries value of each), leaving out the latest
// ignore_last_points_for_equation points.
void ComputeDateEquation_E(GlobalsStruct& gs, ConfigStruct& cs, const std::vector<double>& middleTimes,
                           const std::vector<double>& values, DateEquation& fit);

// The dashed curve of the fit over the entries cumulative panel of the
// image; t0 and t1 are the time axis, total the panel's scale.
void GenerateDateEquationGraph_E(GlobalsStruct& gs, ConfigStruct& cs, const std::vector<double>& middleTimes,
                                 const std::vector<double>& values, double t0, double t1, gdImageStruct* image,
                                 const DateEquation& fit, double total);

// Fit and curve, as the options ask (entries cumulative graph shown,
// equations on); fit.n is 0 when no fit was made or no point was fitted.
void DrawDateGraphEquation_E(GlobalsStruct& gs, ConfigStruct& cs, gdImageStruct* image, DateEquation& fit,
                             const std::vector<double>& middleTimes, const std::vector<double>& values, double t0,
                             double t1, double total);

// The line a page shows in place of the equation when there is none to show.
extern const char* const kNotEnoughPointsForEquation;

// The equation, the growth verdict and the closeness of the fit, written to
// the page; limitItem is the text of the page's date/time limit item. A fit
// that degenerated (fewer than 2 fitted points, a count or time of 0,
// numbers that are not finite, no whole unit of time to speak of) gives
// kNotEnoughPointsForEquation instead, and has no curve.
void GenerateDateEquationInfo_E(GlobalsStruct& gs, ConfigStruct& cs, const std::vector<double>& middleTimes,
                                const DateEquation& fit, double total, const char* limitItem);

#endif
