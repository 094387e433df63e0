// The temporary configuration a statistics page's links re-enter through.
#include "reports/temp_config_file.h"

#include <gtest/gtest.h>

#include "config/post_config_setup.h"
#include "initialised_pair.h"

TEST(TemporaryConfigFile, LeavesTheLightDirectionOfUnitLengthForTheGraphsDrawnAfterIt) {
    InitialisedPair p;
    TempDir dir;
    PostConfigSetupGraph_E(p.gs, p.cs);
    WriteTemporaryConfigFile_E(p.gs, p.cs, (dir / "t").c_str());
    ASSERT_FALSE(p.gs.errorFlag) << p.Reported();
    const Vector3D& light = p.cs.light_direction_vector;
    EXPECT_NEAR(light.x * light.x + light.y * light.y + light.z * light.z, 1, 1e-9);
    EXPECT_LT(light.x, 0);
}
