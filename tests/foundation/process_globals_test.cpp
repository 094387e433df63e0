// Process-wide values: the information directory, the graphics lock and the counters.
#include "foundation/process_globals.h"

#include <gtest/gtest.h>

#include "test_support.h"

TEST(ProcessGlobalsTest, InformationDirectoryDefaultsLazilyAndCanBeSet) {
    // The directory is shared by the whole process, so the old value is put back at the end.
    sstring old = GetQuorvelInfoDirectory();
    SetQuorvelInfoDirectory("");
    // An empty setting yields the default on the next read, and a repeated read agrees.
    EXPECT_EQ(GetQuorvelInfoDirectory(), "QuorvelInfo/");
    EXPECT_EQ(GetQuorvelInfoDirectory(), "QuorvelInfo/");
    SetQuorvelInfoDirectory("/srv/info/");
    EXPECT_EQ(GetQuorvelInfoDirectory(), "/srv/info/");
    SetQuorvelInfoDirectory(old);
}

// Starts are not counted: one release ends two starts by the same record, and a further release
// does nothing.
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
    // Compared with the starting value, because the counter belongs to the process.
    long before = GetNumRequestsProcessed();
    IncrementNumRequestsProcessed();
    IncrementNumRequestsProcessed();
    DecrementNumRequestsProcessed();
    EXPECT_EQ(GetNumRequestsProcessed(), before + 1);
}
