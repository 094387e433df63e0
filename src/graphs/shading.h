// The 3-D light rule of shaded graphs: a surface's colour is its base colour
// scaled by how much light falls on it.
#ifndef QUORVEL_GRAPHS_SHADING_H
#define QUORVEL_GRAPHS_SHADING_H

#include "foundation/color.h"
#include "foundation/sstring.h"

struct ConfigStruct;
struct gdImageStruct;

// The quantity a graph measures.
enum GraphType { kGraphEntries = 0, kGraphBandwidth = 1, kGraphVisitors = 2 };

// The light factor for a surface with this unit normal: 1 without 3-D
// graphs; otherwise the cosine toward the light, never below 0, and raised by
// 0.1 when under 0.9, so no face is fully dark.
double LightFactor(const ConfigStruct& cs, const Vector3D& normal);
// The colour scaled by the light factor for a surface with this normal.
CCColor ComputeShadedColor(ConfigStruct& cs, const Vector3D& normal, const CCColor& color);
// A page's title bar in the colour: shaded for a surface facing the viewer,
// as six hex digits.
sstring TitleBarColor(ConfigStruct& cs, const CCColor& color);
// Allocates the shaded colour in the image's palette: a new entry, or the
// closest existing one when the palette is full; never -1.
int AllocateShadedColor(ConfigStruct& cs, const Vector3D& normal, gdImageStruct* image, const CCColor& color);
// Entry n of the configuration's pie slice colour table; a number outside the
// table takes the built-in colour of that place rather than reading past it.
CCColor PieSliceColour(const ConfigStruct& cs, long slice);

#endif
