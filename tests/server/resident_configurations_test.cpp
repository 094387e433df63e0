#include "server/resident_configurations.h"

#include <gtest/gtest.h>

#include "foundation/temp_string.h"
#include "test_support.h"

// A request record as the server makes it: its own pair, linked to a master.
static GlobalsStruct* MakeRequestRecord(GlobalsStruct& master) {
    GlobalsStruct* gs = new GlobalsStruct;
    ConfigStruct* cs = new ConfigStruct(*gs);
    gs->config = cs;
    gs->master = &master;
    gs->serverRequest = true;
    InitTempString_E(*gs, *cs);
    return gs;
}

TEST(ResidentConfigurationsStub, PurgeRemovesResidentRecordAndDeletesPair) {
    TestPair master;
    GlobalsStruct* kept = MakeRequestRecord(master.gs);
    GlobalsStruct* purged = MakeRequestRecord(master.gs);
    master.gs.residentConfigurations.push_back(kept);
    master.gs.residentConfigurations.push_back(purged);

    // The sanitizer build reports the pair if it is not deleted.
    PurgeConfiguration(purged);
    ASSERT_EQ(master.gs.residentConfigurations.size(), 1u);
    EXPECT_EQ(master.gs.residentConfigurations.front(), kept);

    // A record that is not resident is deleted all the same.
    master.gs.residentConfigurations.clear();
    PurgeConfiguration(kept);
    PurgeConfiguration(nullptr);
}

TEST(ResidentConfigurationsStub, DoneUsingClearsActivelyInUse) {
    TestPair p;
    p.gs.SetActivelyInUse(true);
    DoneUsingConfiguration(&p.gs);
    EXPECT_FALSE(p.gs.GetActivelyInUse());
}
