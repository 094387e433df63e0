// Colours and the 3-D light factor of shaded graphs.
#ifndef QUORVEL_GRAPHS_SHADING_H
#define QUORVEL_GRAPHS_SHADING_H

struct ConfigStruct;

// An RGB colour as three bytes.
struct CCColor {
    unsigned char red = 0;
    unsigned char green = 0;
    unsigned char blue = 0;
};

struct Vector3D {
    double x = 0;
    double y = 0;
    double z = 0;
};

// The colour scaled by the light factor for a surface with this normal.
CCColor ComputeShadedColor(ConfigStruct& cs, const Vector3D& normal, const CCColor& color);

#endif
