#include "database/database_key.h"

#include <sstream>

#include <gtest/gtest.h>

#include "db_fixture.h"

TEST(DatabaseDBId, CopyAssignAndCompare) {
    DBId a = Key({3, 17});
    EXPECT_EQ(a.count, 2u);
    EXPECT_EQ(a.first_value, -1.0);
    EXPECT_EQ(a.second_value, -1.0);

    DBId copy(a);
    EXPECT_TRUE(copy == a);
    copy.items[1] = 18;
    EXPECT_FALSE(copy == a);
    EXPECT_EQ(a.items[1], 17u);

    copy = a;
    EXPECT_TRUE(copy == a);
    copy.first_value = 2.0;
    EXPECT_FALSE(copy == a);
}

TEST(DatabaseDBId, DifferentCountsAndAssignmentGrowth) {
    DBId small = Key({4});
    DBId longer = Key({4, 5, 6});
    // The shorter key first compares only its own items.
    EXPECT_TRUE(small == longer);
    // A right key shorter than the left one never matches (and is never over-read).
    EXPECT_FALSE(longer == small);
    small = longer;
    EXPECT_EQ(small.count, 3u);
    EXPECT_TRUE(small == longer);
}

TEST(DatabaseDBId, PrintsItemsAndValues) {
    std::ostringstream out;
    out << Key({5, 9}) << Key({});
    EXPECT_EQ(out.str(), "|5, 9; -1, -1||; -1, -1|");
}
