/*
 * Drives the checked allocator and the pool of temporary texts built on it through a fresh record
 * per test, reading the record's pool pointer, offset and retired list directly. Texts are placed
 * one after another in the current pool; when one does not fit, that pool is retired rather than
 * freed, so earlier pointers stay valid until the reset. Requests larger than a pool get heap
 * blocks that join the same retired list. An error flag on the record stops further placing, and a
 * failed allocation may give up the memory reserve held by the process's master record.
 */
#include "foundation/temp_string.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/allocator.h"
#include "foundation/process_globals.h"
#include "test_support.h"

namespace {

// 2 to the 62nd, 4611686018427387904, is more than a 64-bit process can address, so the allocation
// fails at once without using up real memory.
const unsigned long kHuge = 1ul << 62;

// Makes a record the process's master for the length of a test.
class MasterScope {
public:
    // The old master is saved before it is replaced and put back by the destructor, so a test that
    // leaves early through an ASSERT does not leave topGS pointing at a dead record.
    explicit MasterScope(GlobalsStruct* master) : saved(topGS) { topGS = master; }
    ~MasterScope() { topGS = saved; }

private:
    GlobalsStruct* saved;
};

TEST(TempStringAllocatorTest, ZeroSizeGivesNullWithoutError) {
    TestPair p;
    EXPECT_EQ(QV_MALLOC(p.gs, p.cs, 0, "nothing"), nullptr);
    EXPECT_FALSE(p.gs.errorFlag);
    EXPECT_EQ(p.ErrorText(), "");
}

TEST(TempStringAllocatorTest, OutOfMemoryReportsAndFreesReserveOnce) {
    TestPair master;
    MasterScope scope(&master.gs);
    // A real block, so that the allocator can free it; the null pointer checked below is the sign
    // that it did.
    master.gs.memoryReserve = malloc(50000);

    TestPair first;
    EXPECT_EQ(QV_MALLOC(first.gs, first.cs, kHuge, "allocating another temporary sstring pool"), nullptr);
    EXPECT_TRUE(first.gs.errorFlag);
    EXPECT_EQ(first.Local("PARAM1"), "4611686018427387904");
    EXPECT_EQ(first.Local("PARAM2"), "allocating another temporary sstring pool");
    EXPECT_EQ(first.ErrorText(), "{ERROR_OUT_OF_MEMORY2}");
    EXPECT_EQ(master.gs.memoryReserve, nullptr);

    // A second failure finds no reserve and still reports.
    TestPair second;
    // A separate record is used because the first one already has an error pending and would keep
    // its old parameters. The extra byte makes PARAM1 end in 905 instead of 904, which proves that
    // the text comes from this call.
    EXPECT_EQ(QV_MALLOC(second.gs, second.cs, kHuge + 1, "second"), nullptr);
    EXPECT_EQ(second.Local("PARAM1"), "4611686018427387905");
    EXPECT_EQ(second.Local("PARAM2"), "second");
    EXPECT_EQ(second.ErrorText(), "{ERROR_OUT_OF_MEMORY2}");
    EXPECT_EQ(master.gs.memoryReserve, nullptr);
}

TEST(TempStringAllocatorTest, OutOfMemoryWithoutMaster) {
    MasterScope scope(nullptr);
    TestPair p;
    EXPECT_EQ(QV_MALLOC(p.gs, p.cs, kHuge, "table"), nullptr);
    EXPECT_TRUE(p.gs.errorFlag);
    EXPECT_EQ(p.Local("PARAM2"), "table");
}

// Only the first failure fills in the parameters, so the reported size and purpose belong to the
// original cause and not to a later failure that follows from it.
TEST(TempStringAllocatorTest, FirstErrorKeepsItsParameters) {
    MasterScope scope(nullptr);
    TestPair p;
    QV_MALLOC(p.gs, p.cs, kHuge, "first");
    QV_MALLOC(p.gs, p.cs, kHuge + 8, "later");
    EXPECT_EQ(p.Local("PARAM1"), "4611686018427387904");
    EXPECT_EQ(p.Local("PARAM2"), "first");
}

TEST(TempStringAllocatorTest, ReallocKeepsBlockOnFailureAndLeavesReserve) {
    TestPair master;
    MasterScope scope(&master.gs);
    master.gs.memoryReserve = malloc(50000);

    TestPair p;
    char* block = static_cast<char*>(QV_MALLOC(p.gs, p.cs, 4, "block"));
    ASSERT_NE(block, nullptr);
    // Four bytes include the closing NUL, so the block can be compared as a text after it grows.
    memcpy(block, "abc", 4);
    block = static_cast<char*>(QV_REALLOC(p.gs, p.cs, block, 8, "growing"));
    ASSERT_NE(block, nullptr);
    EXPECT_STREQ(block, "abc");

    // The result is not assigned to block: on failure the old block stays valid and still belongs
    // to the caller, who has to free it.
    EXPECT_EQ(QV_REALLOC(p.gs, p.cs, block, kHuge, "growing a lot"), nullptr);
    EXPECT_TRUE(p.gs.errorFlag);
    EXPECT_EQ(p.Local("PARAM2"), "growing a lot");
    EXPECT_STREQ(block, "abc");
    EXPECT_NE(master.gs.memoryReserve, nullptr);
    quorvel_free(block);
    quorvel_free(nullptr);
    // A failed reallocation leaves the reserve alone, unlike a failed QV_MALLOC, so the test frees
    // it here.
    free(master.gs.memoryReserve);
    master.gs.memoryReserve = nullptr;
}

TEST(TempStringPoolTest, PlacementFunctions) {
    TestPair p;
    const char* copy = AddTempString_E(p.gs, p.cs, "hello");
    EXPECT_STREQ(copy, "hello");
    EXPECT_EQ(copy, p.gs.tempStringPool);

    // A counted copy takes count + 1 bytes even when the text ends sooner.
    unsigned long before = p.gs.tempStringOffset;
    EXPECT_STREQ(AddTempString_E(p.gs, p.cs, "abcdef", 3), "abc");
    EXPECT_EQ(p.gs.tempStringOffset, before + 4);
    before = p.gs.tempStringOffset;
    // The space is taken from the count alone: 10 + 1 = 11 bytes, although "ab" needs only 3.
    EXPECT_STREQ(AddTempString_E(p.gs, p.cs, "ab", 10), "ab");
    EXPECT_EQ(p.gs.tempStringOffset, before + 11);

    EXPECT_STREQ(AddTempStringJoined_E(p.gs, p.cs, "12", ":", "00"), "12:00");
    EXPECT_STREQ(AddTempStringJoined_E(p.gs, p.cs, "a", ""), "a");
    EXPECT_STREQ(copy, "hello");
    EXPECT_FALSE(p.gs.errorFlag);
}

TEST(TempStringPoolTest, ReservedBlocksAreAlignedInsideThePool) {
    TestPair p;
    // Takes 4 bytes with its NUL, so the next block cannot start at the offset as it stands and
    // has to move up to a multiple of 8.
    AddTempString_E(p.gs, p.cs, "odd");
    for (unsigned long size : {22ul, 1ul, 7ul, 8ul, 0ul, 100ul}) {
        char* block = ReserveTempString_E(p.gs, p.cs, size);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 8, 0u) << size;
        EXPECT_GE(block, p.gs.tempStringPool);
        // The offset must lie at or past the block's end, otherwise the next text would overwrite
        // the block.
        EXPECT_LE(block + size, p.gs.tempStringPool + p.gs.tempStringOffset);
        memset(block, 'x', size);
        AddTempString_E(p.gs, p.cs, "z");
    }
    // A whole pool can be reserved at once.
    char* whole = ReserveTempString_E(p.gs, p.cs, kTempStringPoolSize);
    EXPECT_EQ(whole, p.gs.tempStringPool);
    EXPECT_EQ(p.gs.tempStringOffset, kTempStringPoolSize);
    EXPECT_FALSE(p.gs.errorFlag);
}

TEST(TempStringPoolTest, ExactFitStaysThenNextPoolKeepsOldTexts) {
    TestPair p;
    char* pool = p.gs.tempStringPool;
    const char* early = AddTempString_E(p.gs, p.cs, "early text");
    // Moved by hand to 10 bytes before the end. Nine digits and a NUL fill them exactly, 99990 +
    // 10 = 100000, and an exact fit must not open a new pool.
    p.gs.tempStringOffset = 99990;
    const char* last = AddTempString_E(p.gs, p.cs, "123456789");
    EXPECT_EQ(last, pool + 99990);
    EXPECT_EQ(p.gs.tempStringOffset, kTempStringPoolSize);
    EXPECT_TRUE(p.gs.retiredTempStringPools.empty());

    const char* next = AddTempString_E(p.gs, p.cs, "x");
    EXPECT_NE(p.gs.tempStringPool, pool);
    EXPECT_EQ(next, p.gs.tempStringPool);
    ASSERT_EQ(p.gs.retiredTempStringPools.size(), 1u);
    EXPECT_EQ(p.gs.retiredTempStringPools[0], pool);
    EXPECT_STREQ(early, "early text");
    EXPECT_STREQ(last, "123456789");
    EXPECT_FALSE(p.gs.errorFlag);
}

// Each text takes 1000 bytes with its NUL, so a pool holds 100 of them. 350 texts fill three
// pools, which are retired, and half of a fourth.
TEST(TempStringPoolTest, FillingManyPoolsKeepsEveryText) {
    TestPair p;
    std::vector<const char*> placed;
    std::string chunk(999, 'q');
    for (int i = 0; i < 350; i++) {
        chunk[0] = static_cast<char>('A' + i % 26);
        placed.push_back(AddTempString_E(p.gs, p.cs, chunk.c_str()));
    }
    EXPECT_EQ(p.gs.retiredTempStringPools.size(), 3u);
    for (int i = 0; i < 350; i++) {
        ASSERT_EQ(strlen(placed[i]), 999u);
        EXPECT_EQ(placed[i][0], static_cast<char>('A' + i % 26));
    }

    char* current = p.gs.tempStringPool;
    // The reset frees the retired pools and rewinds the current one, so the pointers in placed
    // must not be read after this.
    ResetTempString(p.gs);
    EXPECT_TRUE(p.gs.retiredTempStringPools.empty());
    EXPECT_EQ(p.gs.tempStringPool, current);
    EXPECT_EQ(AddTempString_E(p.gs, p.cs, "again"), current);
}

// Texts and blocks beyond a pool get heap blocks of their own: the current
// pool stays current, and they die at the reset.
TEST(TempStringPoolTest, LargerThanAPoolComesFromTheHeap) {
    TestPair p;
    char* pool = p.gs.tempStringPool;
    const char* small = AddTempString_E(p.gs, p.cs, "small");
    unsigned long offset = p.gs.tempStringOffset;
    std::string large(4000000, 'a');
    large[3999999] = 'z';

    const char* copy = AddTempString_E(p.gs, p.cs, large.c_str());
    const char* counted = AddTempString_E(p.gs, p.cs, large.c_str(), 150000);
    const char* joined = AddTempStringJoined_E(p.gs, p.cs, large.c_str(), "!");
    // A count beyond a pool takes only what the text needs.
    const char* shortText = AddTempString_E(p.gs, p.cs, "short", static_cast<unsigned long>(-1));
    char* block = ReserveTempString_E(p.gs, p.cs, kTempStringPoolSize + 1);
    ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
    EXPECT_EQ(copy, large);
    EXPECT_EQ(std::string(counted), large.substr(0, 150000));
    EXPECT_EQ(std::string(joined), large + "!");
    EXPECT_STREQ(shortText, "short");
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 8, 0u);
    memset(block, 'x', kTempStringPoolSize + 1);

    EXPECT_EQ(p.gs.tempStringPool, pool);
    // Only "short" went into the pool, 5 + 1 bytes; the other four went to the heap and make up
    // the four retired entries.
    EXPECT_EQ(p.gs.tempStringOffset, offset + 6);
    EXPECT_EQ(p.gs.retiredTempStringPools.size(), 4u);
    EXPECT_STREQ(small, "small");
    ResetTempString(p.gs);
    EXPECT_TRUE(p.gs.retiredTempStringPools.empty());
    EXPECT_EQ(p.gs.tempStringPool, pool);
}

TEST(TempStringPoolTest, ReservationBeyondMemoryIsOutOfMemory) {
    MasterScope scope(nullptr);
    TestPair p;
    // Callers get the shared empty text instead of null, so the result can still be read as a
    // text; the error flag tells the failure apart.
    EXPECT_EQ(ReserveTempString_E(p.gs, p.cs, kHuge), kSharedEmptyText);
    EXPECT_TRUE(p.gs.errorFlag);
    EXPECT_EQ(p.ErrorText(), "{ERROR_OUT_OF_MEMORY2}");
    EXPECT_EQ(p.Local("PARAM2"), "allocating a large temporary sstring");
    EXPECT_TRUE(p.gs.retiredTempStringPools.empty());
}

TEST(TempStringPoolTest, PendingErrorPlacesNothing) {
    TestPair p;
    AddTempString_E(p.gs, p.cs, "before");
    unsigned long offset = p.gs.tempStringOffset;
    // Set by hand without a message, so the empty ErrorText below shows that the refused calls
    // report nothing of their own.
    p.gs.errorFlag = true;
    EXPECT_EQ(AddTempString_E(p.gs, p.cs, "text"), kSharedEmptyText);
    EXPECT_EQ(AddTempString_E(p.gs, p.cs, "text", 2), kSharedEmptyText);
    EXPECT_EQ(AddTempStringJoined_E(p.gs, p.cs, "a", "b"), kSharedEmptyText);
    EXPECT_EQ(ReserveTempString_E(p.gs, p.cs, 16), kSharedEmptyText);
    EXPECT_EQ(p.gs.tempStringOffset, offset);
    EXPECT_EQ(p.ErrorText(), "");
}

// One cycle uses about 600 bytes, so 1000 cycles would run through several pools if the reset did
// not rewind the offset.
TEST(TempStringPoolTest, SteadyStateCyclesTakeNoNewPool) {
    TestPair p;
    char* pool = p.gs.tempStringPool;
    for (int cycle = 0; cycle < 1000; cycle++) {
        ResetTempString(p.gs);
        for (int i = 0; i < 20; i++) AddTempString_E(p.gs, p.cs, "a pooled text of some length");
        ReserveTempString_E(p.gs, p.cs, 22);
    }
    EXPECT_EQ(p.gs.tempStringPool, pool);
    EXPECT_TRUE(p.gs.retiredTempStringPools.empty());
}

// Two texts of 60001 bytes cannot share a pool of 100000, so one pool is retired and one is
// current. Cleanup frees both, where a reset would keep the current one.
TEST(TempStringPoolTest, CleanupReleasesEverything) {
    TestPair p;
    std::string chunk(60000, 'c');
    AddTempString_E(p.gs, p.cs, chunk.c_str());
    AddTempString_E(p.gs, p.cs, chunk.c_str());
    ASSERT_EQ(p.gs.retiredTempStringPools.size(), 1u);
    CleanupTempString(p.gs);
    EXPECT_EQ(p.gs.tempStringPool, nullptr);
    EXPECT_TRUE(p.gs.retiredTempStringPools.empty());
    EXPECT_EQ(p.gs.tempStringOffset, 0u);
    // A record without a pool takes one when it next places a text.
    EXPECT_STREQ(AddTempString_E(p.gs, p.cs, "fresh"), "fresh");
    EXPECT_NE(p.gs.tempStringPool, nullptr);
}

}  // namespace
