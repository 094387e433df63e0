// The thread layer: this build runs everything on the calling thread.
#include "foundation/pi_thread.h"

#include <gtest/gtest.h>

#include "test_support.h"

static int calls = 0;
static void CountCall(void*) { calls++; }

TEST(PiThreadTest, NoThreadIsEverStarted) {
    TestPair p;
    EXPECT_FALSE(MultithreadingAvailable());
    EXPECT_EQ(CreateNewThread_E(p.gs, p.cs, CountCall, 0, nullptr), nullptr);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(p.gs.errorFlag);
}
