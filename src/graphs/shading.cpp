/*
 * Scales a graph's base colours by the light on a surface and picks the base colours of pie
 * slices. LightFactor turns a normal into one factor, by which the shading functions multiply red,
 * green and blue alike. With 3-D graphs off that factor is 1, so colours pass through unchanged.
 */
#include "graphs/shading.h"

#include <gd.h>

#include "foundation/config_struct.h"
#include "foundation/number_format.h"
#include "graphs/gd_layer.h"
#include "options/option_table.h"

namespace {

// A channel scaled by the factor, truncated; at most 255 should a caller's
// normal not be of unit length.
int Scaled(double factor, unsigned char channel) {
    double value = factor * channel;
    return value >= 255 ? 255 : static_cast<int>(value);
}

}  // namespace

double LightFactor(const ConfigStruct& cs, const Vector3D& normal) {
    if (!cs.use_3d_graphs) return 1;
    const Vector3D& light = cs.light_direction_vector;
    double f = light.x * normal.x + light.y * normal.y + light.z * normal.z;
    // The negated test also catches NaN, which f < 0 would let through.
    if (!(f >= 0)) f = 0;  // turned away from the light (or no direction at all)
    // A dot product of 0.5 becomes 0.6, so a channel of 201 gives 120.6, cut to 120.
    if (f < 0.9) f += 0.1;
    return f;
}

CCColor ComputeShadedColor(ConfigStruct& cs, const Vector3D& normal, const CCColor& color) {
    double f = LightFactor(cs, normal);
    CCColor shaded;
    shaded.red = static_cast<unsigned char>(Scaled(f, color.red) & 0xff);
    shaded.green = static_cast<unsigned char>(Scaled(f, color.green) & 0xff);
    shaded.blue = static_cast<unsigned char>(Scaled(f, color.blue) & 0xff);
    return shaded;
}

int AllocateShadedColor(ConfigStruct& cs, const Vector3D& normal, gdImageStruct* image, const CCColor& color) {
    double f = LightFactor(cs, normal);
    return AllocateColor(image, Scaled(f, color.red), Scaled(f, color.green), Scaled(f, color.blue));
}

CCColor PieSliceColour(const ConfigStruct& cs, long slice) {
    // The table holds three bytes per slice, so slice 2 starts at byte 6.
    const unsigned char* rgb = cs.pie_slice_colors && slice >= 0 && slice <= cs.max_pie_chart_slices
                                   ? cs.pie_slice_colors + 3 * slice
                                   : BuiltInPieSliceColor(slice + 1);
    CCColor colour;
    colour.red = rgb[0];
    colour.green = rgb[1];
    colour.blue = rgb[2];
    return colour;
}

sstring TitleBarColor(ConfigStruct& cs, const CCColor& color) {
    // With this normal only the light's z component counts.
    return ColorToHTMLColor(ComputeShadedColor(cs, Vector3D{0, 0, 1}, color), 0.5);
}
