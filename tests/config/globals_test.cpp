/*
 * Tests two start-up steps: InitializeGlobals_E supplies a token buffer beginning with twenty '0'
 * characters, and ConfigInit supplies an empty option table.
 */
#include "config/globals.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/allocator.h"
#include "options/config_init.h"
#include "test_support.h"

TEST(GlobalsStub, TokenBufferStartsWithTwentyZeros) {
    TestPair p;
    InitializeGlobals_E(p.gs, p.cs);
    ASSERT_FALSE(p.gs.errorFlag);
    ASSERT_NE(p.gs.tokenBuffer, nullptr);
    EXPECT_EQ(std::string(p.gs.tokenBuffer, 20), std::string(20, '0'));
    // The test frees the buffer itself and clears the pointer, so the pair does not keep an
    // address that is no longer valid.
    quorvel_free(p.gs.tokenBuffer);
    p.gs.tokenBuffer = nullptr;
}

TEST(GlobalsStub, ConfigInitLeavesOneEmptyTable) {
    TestPair p;
    ConfigInit(p.gs, p.cs);
    ASSERT_NE(p.cs.config_commands, nullptr);
    std::vector<ConfigCommand*>* table = p.cs.config_commands;
    EXPECT_TRUE(table->empty());
    // A second call keeps the table rather than building another.
    ConfigInit(p.gs, p.cs);
    EXPECT_EQ(p.cs.config_commands, table);
}
