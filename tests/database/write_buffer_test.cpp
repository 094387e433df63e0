#include "database/write_buffer.h"

#include <gtest/gtest.h>

#include "database/segment.h"
#include "db_fixture.h"

using WriteBufferTest = DbFixture;

TEST_F(WriteBufferTest, AddsEvenInSubtractMode) {
    Segment segment(gs, cs, 0, 1, Path("db0").c_str());
    WriteBuffer buffer(gs, cs, segment);
    info().subtractMode = true;
    buffer.AddHit_E(gs, cs, Key({4}), 1, 7);
    buffer.AddHit_E(gs, cs, Key({4}), 1, 7);
    info().subtractMode = false;
    EXPECT_EQ(buffer.GetHits_E(gs, cs, Key({4})).hits, 2);
    EXPECT_EQ(buffer.GetHits_E(gs, cs, Key({4})).bytes, 14);
}

TEST_F(WriteBufferTest, RecyclingSteersBufferSizesTowardTheLimit) {
    // 512 / (1 x 2 x 2 bytes x 2) = 64 slots per buffer, 128 bytes each.
    info().starting_database_write_buffer_size = 512;
    MakeSegments(1, 2, 1);
    SegmentOf(0, 0)->AddBufferedHit_E(gs, cs, Key({1}), 1, 0);
    WriteBuffer* buffer = SegmentOf(0, 0)->CurrentBuffer();  // 4-byte entries after its hit
    WriteBuffer* spare = SegmentOf(0, 0)->SpareBuffer();     // 2-byte entries
    ASSERT_EQ(buffer->NumSlots(), 64u);
    ASSERT_EQ(spare->NumSlots(), 64u);
    // Over the limit: a buffer bigger than half the largest halves, never below 16 slots.
    info().database_write_buffer_size = 100;
    struct Step {
        WriteBuffer* which;
        unsigned long slots;
    } steps[] = {{buffer, 32}, {buffer, 16}, {buffer, 16}, {spare, 32}, {spare, 16}, {buffer, 16}};
    for (const Step& step : steps) {
        step.which->Recycle_E(gs, cs);
        EXPECT_EQ(step.which->NumSlots(), step.slots);
        EXPECT_EQ(step.which->NumEntries(), 0u);
    }
    // Far below the limit: doubles, once per clear.
    info().database_write_buffer_size = 1000000;
    buffer->Recycle_E(gs, cs);
    EXPECT_EQ(buffer->NumSlots(), 32u);
    ASSERT_FALSE(gs.errorFlag) << Error();
}
