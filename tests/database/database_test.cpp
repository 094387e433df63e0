/*
 * Checks how DBId keys copy, assign and compare: a copy has items of its own, and equality covers
 * the items as well as first_value.
 */
#include "database/database.h"

#include <gtest/gtest.h>

static DBId Key(std::initializer_list<unsigned long> items) {
    DBId key(items.size());
    unsigned long i = 0;
    for (unsigned long item : items) key.items[i++] = item;
    return key;
}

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
    // The assignment has set item 1 back to 17, so only first_value, moved from -1.0 to 2.0, can
    // make the keys differ.
    copy.first_value = 2.0;
    EXPECT_FALSE(copy == a);
}

TEST(DatabaseDBId, AssigningALongerKeyGrowsTheArray) {
    DBId small = Key({1});
    DBId longer = Key({4, 5, 6});
    small = longer;
    EXPECT_EQ(small.count, 3u);
    EXPECT_TRUE(small == longer);
    // A right key shorter than the left one never matches.
    EXPECT_FALSE(longer == Key({4}));
}
