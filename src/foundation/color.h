// The values of colour and direction options: an RGB colour and a vector in
// space (the light direction of shaded graphs).
#ifndef QUORVEL_FOUNDATION_COLOR_H
#define QUORVEL_FOUNDATION_COLOR_H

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

#endif
