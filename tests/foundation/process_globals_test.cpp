// Process-wide values, the thread layer and the periodic purge.
#include "foundation/process_globals.h"

#include <ctime>

#include <gtest/gtest.h>

#include "foundation/database_info.h"
#include "app/periodic_task.h"
#include "foundation/pi_thread.h"
#include "test_support.h"

TEST(ProcessGlobalsTest, InformationDirectoryDefaultsLazilyAndCanBeSet) {
    sstring old = GetQuorvelInfoDirectory();
    SetQuorvelInfoDirectory("");
    EXPECT_EQ(GetQuorvelInfoDirectory(), "QuorvelInfo/");
    EXPECT_EQ(GetQuorvelInfoDirectory(), "QuorvelInfo/");
    SetQuorvelInfoDirectory("/srv/info/");
    EXPECT_EQ(GetQuorvelInfoDirectory(), "/srv/info/");
    SetQuorvelInfoDirectory(old);
}

TEST(ProcessGlobalsTest, GraphicsLockIsReentrantPerRecord) {
    TestPair p;
    StartUsingGD(p.gs, p.cs);
    StartUsingGD(p.gs, p.cs);
    EXPECT_TRUE(p.gs.holdsGraphicsLock);
    DoneUsingGD(p.gs, p.cs);
    EXPECT_FALSE(p.gs.holdsGraphicsLock);
    DoneUsingGD(p.gs, p.cs);
    EXPECT_FALSE(p.gs.holdsGraphicsLock);
}

TEST(ProcessGlobalsTest, CountersAddAndSubtract) {
    long before = GetNumRequestsProcessed();
    IncrementNumRequestsProcessed();
    IncrementNumRequestsProcessed();
    DecrementNumRequestsProcessed();
    EXPECT_EQ(GetNumRequestsProcessed(), before + 1);
}

static int calls = 0;
static void CountCall(void*) { calls++; }

TEST(ProcessGlobalsTest, NoThreadIsEverStarted) {
    TestPair p;
    EXPECT_FALSE(MultithreadingAvailable());
    EXPECT_EQ(CreateNewThread_E(p.gs, p.cs, CountCall, 0, nullptr), nullptr);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(p.gs.errorFlag);
    CreatePeriodicThread_E(p.gs, p.cs);
    EXPECT_EQ(p.gs.periodicThread, nullptr);
}

TEST(ProcessGlobalsTest, PurgeUnloadsOnlyConfigurationsIdleForMoreThanTenMinutes) {
    TestPair master;
    ScopedMaster scoped(master.gs, master.cs);
    master.gs.serving = true;
    auto makeResident = [&](long idleSeconds) {
        GlobalsStruct* gs = new GlobalsStruct;
        ConfigStruct* cs = new ConfigStruct(*gs);
        gs->config = cs;
        gs->master = &master.gs;
        gs->SetActivelyInUse(false);
        gs->dbInfo->lastUseTime = time(nullptr) - idleSeconds;
        master.gs.residentConfigurations.push_back(gs);
        return gs;
    };
    GlobalsStruct* recent = makeResident(600);
    PurgeInactiveDatabases_E(master.gs, master.cs);
    ASSERT_EQ(master.gs.residentConfigurations.size(), 1u);
    makeResident(601);
    PurgeInactiveDatabases_E(master.gs, master.cs);
    ASSERT_EQ(master.gs.residentConfigurations.size(), 1u);
    EXPECT_EQ(master.gs.residentConfigurations.front(), recent);
    master.gs.residentConfigurations.clear();
    ConfigStruct* cs = recent->config;
    delete recent;
    delete cs;
}
