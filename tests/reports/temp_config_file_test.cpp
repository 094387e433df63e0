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

// The file holds no password, but the run goes on with them: the password
// checks and a later save of the configuration still see them.
TEST(TemporaryConfigFile, WritesNoPasswordAndTheRecordKeepsThem) {
    InitialisedPair p;
    TempDir dir;
    p.Apply("cp conf1 cvsp view2 clp cmd3 rp true fpfw picked");
    WriteTemporaryConfigFile_E(p.gs, p.cs, (dir / "t").c_str());
    ASSERT_FALSE(p.gs.errorFlag) << p.Reported();
    std::string text = ReadFile(dir / "t");
    for (const char* secret : {"conf1", "view2", "cmd3", "picked"}) EXPECT_FALSE(Contains(text, secret)) << secret;
    EXPECT_TRUE(Contains(text, "\nrequire_password false \n")) << text;
    EXPECT_EQ(std::string(p.cs.config_password.c_str()), "conf1");
    EXPECT_EQ(std::string(p.cs.config_view_statistics_password.c_str()), "view2");
    EXPECT_EQ(std::string(p.cs.fill_pathname_fields_with.c_str()), "picked");
    EXPECT_TRUE(p.cs.require_password);
}
