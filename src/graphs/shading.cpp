#include "graphs/shading.h"

CCColor ComputeShadedColor(ConfigStruct&, const Vector3D&, const CCColor& color) { return color; }
