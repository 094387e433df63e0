/*
 * Fixes the values a fresh scheduled item starts with and checks that copying carries changed
 * fields over.
 */
#include "foundation/scheduled_item.h"

#include <gtest/gtest.h>

TEST(ScheduledItemTest, DefaultItemUpdatesConfigurationNoneDailyAtMidnight) {
    ScheduledItem item;
    // All three date fields start at -1, while the time fields start at a real 0:00.
    EXPECT_EQ(item.month, -1);
    EXPECT_EQ(item.weekday, -1);
    EXPECT_EQ(item.monthday, -1);
    EXPECT_EQ(item.hour, 0);
    EXPECT_EQ(item.minute, 0);
    EXPECT_STREQ(item.displayState.c_str(), "");
    EXPECT_STREQ(item.configuration.c_str(), "none");
    EXPECT_STREQ(item.action.c_str(), "updatedatabase");

    item.hour = 3;
    item.configuration = "site";
    ScheduledItem copy(item);
    EXPECT_EQ(copy.hour, 3);
    EXPECT_STREQ(copy.configuration.c_str(), "site");
}
