#include "foundation/allocator.h"

#include <gtest/gtest.h>

#include "test_support.h"

TEST(AllocatorSetStringValueTest, OwnsAnEqualCopy) {
    TestPair p;
    char* target = nullptr;
    SetStringValue_E(p.gs, p.cs, target, "first");
    ASSERT_NE(target, nullptr);
    EXPECT_STREQ(target, "first");

    const char* source = "second value";
    SetStringValue_E(p.gs, p.cs, target, source);
    EXPECT_STREQ(target, "second value");
    EXPECT_NE(target, source);

    // Setting a target to its own text keeps the text.
    SetStringValue_E(p.gs, p.cs, target, target);
    EXPECT_STREQ(target, "second value");

    // One of the same length goes over the text in its block.
    SetStringValue_E(p.gs, p.cs, target, "third value!");
    EXPECT_STREQ(target, "third value!");
    SetStringValue_E(p.gs, p.cs, target, target + 6);
    EXPECT_STREQ(target, "value!");

    SetStringValue_E(p.gs, p.cs, target, "");
    EXPECT_STREQ(target, "");
    EXPECT_FALSE(p.gs.errorFlag);
    quorvel_free(target);
}
