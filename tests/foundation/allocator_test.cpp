#include "foundation/allocator.h"

#include <cstdint>
#include <vector>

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

TEST(AllocatorMappedArrayTest, KeepsItsContentsAcrossTheMappedSize) {
    // The array starts in the heap and moves to a mapping of its own as it
    // grows; copies, moves and shrinking to nothing go through both kinds.
    std::vector<std::uint32_t, MappedAllocator<std::uint32_t>> values;
    for (std::uint32_t i = 0; i < 3u * 1024 * 1024 / 4; i++) {
        values.push_back(i * 2654435761u);
        if (i == 1000) {
            ASSERT_LT(values.capacity() * 4, kMappedArrayBytes);
        }
    }
    ASSERT_GE(values.capacity() * 4, kMappedArrayBytes);
    std::vector<std::uint32_t, MappedAllocator<std::uint32_t>> copy(values);
    for (std::uint32_t i = 0; i < values.size(); i += 4099) ASSERT_EQ(copy[i], i * 2654435761u) << i;
    values = std::vector<std::uint32_t, MappedAllocator<std::uint32_t>>();
    EXPECT_EQ(values.capacity(), 0u);
    copy.resize(10);
    copy.shrink_to_fit();
    EXPECT_EQ(copy[9], 9u * 2654435761u);
}
