// Where a time or a cumulative value lands in a date graph panel.
#ifndef QUORVEL_GRAPHS_DATE_GRAPH_GEOMETRY_H
#define QUORVEL_GRAPHS_DATE_GRAPH_GEOMETRY_H

// A double as a whole number of pixels within lo and hi, truncated toward
// zero; lo when it is not a number. An infinity, where finite inputs
// overflowed, lies past the edge it points to.
long ClampToPixels(double value, long lo, long hi);

// The x of time t in a panel of the width, inset by the bar depth: inset + 1
// at t0, growing toward t1 (t0 and t1 exchanged mirror the axis). A span of
// 0 or a value that is not finite gives the left edge; the result stays
// within the panel.
int TimeToX(double t, int inset, int width, double t0, double t1);

// The height in pixels above the panel's bottom line of a cumulative value
// on a scale: 0 for a scale of 0 or a value that is not finite; within 0 and
// the panel's drawable height.
long CumulativeValueToY(double value, double scale, long height, long depth);

#endif
