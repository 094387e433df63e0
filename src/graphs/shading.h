// The 3-D light factor of shaded graphs.
#ifndef QUORVEL_GRAPHS_SHADING_H
#define QUORVEL_GRAPHS_SHADING_H

#include "foundation/color.h"

struct ConfigStruct;

// The colour scaled by the light factor for a surface with this normal.
CCColor ComputeShadedColor(ConfigStruct& cs, const Vector3D& normal, const CCColor& color);

#endif
