// The light rule: factors, shaded colours and palette entries.
#include "graphs/shading.h"

#include <cmath>

#include <gd.h>
#include <gtest/gtest.h>

#include "test_support.h"

namespace {

Vector3D V(double x, double y, double z) {
    Vector3D v;
    v.x = x;
    v.y = y;
    v.z = z;
    return v;
}

// The fields are bytes, so components must lie in 0 to 255; the casts let gd's int palette values
// pass straight in.
CCColor C(int r, int g, int b) {
    CCColor c;
    c.red = static_cast<unsigned char>(r);
    c.green = static_cast<unsigned char>(g);
    c.blue = static_cast<unsigned char>(b);
    return c;
}

// 3-D graphs lit from the default direction (-2, -3, 4), normalised.
struct LitPair : TestPair {
    // 29 is 4 + 9 + 16, the squared length of (-2, -3, 4). At length 1, the dot product with a
    // unit normal is the cosine the expected factors build on.
    LitPair() {
        cs.use_3d_graphs = true;
        double length = std::sqrt(29.0);
        cs.light_direction_vector = V(-2 / length, -3 / length, 4 / length);
    }
};

std::string Text(const CCColor& c) {
    return std::to_string(c.red) + " " + std::to_string(c.green) + " " + std::to_string(c.blue);
}

}  // namespace

TEST(Shading, DefaultLightShadesTheFacesOfABar) {
    LitPair p;
    struct Case {
        Vector3D normal;
        CCColor base;
        const char* shaded;
    } cases[] = {
        {V(0, 0, 1), C(255, 100, 102), "214 84 85"},  // facing the viewer: 4/sqrt(29) + 0.1
        {V(0, -1, 0), C(255, 255, 255), "167 167 167"},  // front face
        {V(-1, 0, 0), C(255, 255, 255), "120 120 120"},  // left face
        {V(1, 0, 0), C(255, 255, 255), "25 25 25"},     // turned away: exactly 0.1
        {V(0, 0, 1), C(0, 0, 0), "0 0 0"},
    };
    // The factor here is the cosine plus 0.1, and the product is cut down, not rounded: 255 *
    // 0.8428 = 214.9 gives 214, and 255 * 0.6571 = 167.6 gives 167. Both functions must agree.
    for (const Case& c : cases) {
        EXPECT_EQ(Text(ComputeShadedColor(p.cs, c.normal, c.base)), c.shaded) << c.shaded;
        gdImagePtr image = gdImageCreate(1, 1);
        int index = AllocateShadedColor(p.cs, c.normal, image, c.base);
        EXPECT_EQ(Text(C(image->red[index], image->green[index], image->blue[index])), c.shaded);
        gdImageDestroy(image);
    }
    EXPECT_NEAR(LightFactor(p.cs, V(0, 0, 1)), 0.8428, 1e-4);
    EXPECT_NEAR(LightFactor(p.cs, V(0, -1, 0)), 0.6571, 1e-4);
    EXPECT_NEAR(LightFactor(p.cs, V(-1, 0, 0)), 0.4714, 1e-4);
}

TEST(Shading, FactorsJustBelowNinetyHundredthsGetTheLift) {
    LitPair p;
    // Light along z makes the cosine the normal's z, and the square roots keep the normals at
    // length 1. At 0.9 nothing is added, while 0.89 is lifted to 0.99, so the factor drops at the
    // limit. Turned away, -1 counts as 0 and the lift leaves 0.1.
    p.cs.light_direction_vector = V(0, 0, 1);
    EXPECT_DOUBLE_EQ(LightFactor(p.cs, V(0, std::sqrt(1 - 0.81), 0.9)), 0.9);
    EXPECT_DOUBLE_EQ(LightFactor(p.cs, V(0, std::sqrt(1 - 0.89 * 0.89), 0.89)), 0.99);
    EXPECT_DOUBLE_EQ(LightFactor(p.cs, V(0, 0, 1)), 1.0);
    EXPECT_DOUBLE_EQ(LightFactor(p.cs, V(0, 0, -1)), 0.1);
    // A normal that is no direction at all lights nothing.
    EXPECT_DOUBLE_EQ(LightFactor(p.cs, V(NAN, 0, 0)), 0.1);
}

TEST(Shading, FlatGraphsKeepTheBaseColourWhateverTheNormal) {
    LitPair p;
    // The light stays set, so the switch alone decides: in 3-D the normal (1, 0, 0) would give 25
    // 10 10.
    p.cs.use_3d_graphs = false;
    for (const Vector3D& normal : {V(0, 0, 1), V(1, 0, 0), V(0, -1, 0)}) {
        EXPECT_EQ(Text(ComputeShadedColor(p.cs, normal, C(255, 100, 102))), "255 100 102");
        gdImagePtr image = gdImageCreate(1, 1);
        int index = AllocateShadedColor(p.cs, normal, image, C(255, 100, 102));
        EXPECT_EQ(Text(C(image->red[index], image->green[index], image->blue[index])), "255 100 102");
        gdImageDestroy(image);
    }
}

TEST(Shading, EveryCallTakesANewEntryAndAFullPaletteGivesTheClosest) {
    LitPair p;
    p.cs.use_3d_graphs = false;
    gdImagePtr image = gdImageCreate(1, 1);
    EXPECT_EQ(AllocateShadedColor(p.cs, V(0, 0, 1), image, C(10, 10, 10)), 0);
    EXPECT_EQ(AllocateShadedColor(p.cs, V(0, 0, 1), image, C(10, 10, 10)), 1);
    // Fills entries 2 to 255 with red equal to the index. The palette then lacks (200, 1, 0), and
    // entry 200, which is (200, 0, 0), is one step away.
    for (int i = 2; i < gdMaxColors; i++) gdImageColorAllocate(image, i, 0, 0);
    ASSERT_EQ(gdImageColorsTotal(image), gdMaxColors);
    int index = AllocateShadedColor(p.cs, V(0, 0, 1), image, C(200, 1, 0));
    EXPECT_EQ(index, 200);
    gdImageDestroy(image);
}
