// Set-up and tear-down of a record pair.
#include "app/program.h"

#include <vector>

#include <gtest/gtest.h>

#include "foundation/errors.h"
#include "test_support.h"

TEST(InitTest, SecondInitIsAnInternalError) {
    // The two records are built and linked by hand, so the test itself decides when Init_E and
    // Cleanup_E run.
    GlobalsStruct gs;
    ConfigStruct cs(gs);
    gs.config = &cs;
    Init_E(gs, cs);
    ASSERT_FALSE(gs.errorFlag);
    EXPECT_TRUE(gs.initialized);
    ASSERT_NE(gs.tokenBuffer, nullptr);
    // The length is given explicitly, so exactly 20 characters are compared and no terminator is
    // needed.
    EXPECT_EQ(std::string(gs.tokenBuffer, 20), std::string(20, '0'));
    Init_E(gs, cs);
    EXPECT_TRUE(gs.errorFlag);
    EXPECT_STREQ(gs.errorBuffer, "{ERROR_INTERNAL_MISC}");
    ResetErrorStream(gs, cs);
    Cleanup_E(gs, cs);
    EXPECT_EQ(gs.tokenBuffer, nullptr);
    EXPECT_EQ(gs.tempStringPool, nullptr);
}

TEST(InitTest, CleanupFreesWhatThePairHolds) {
    GlobalsStruct gs;
    ConfigStruct cs(gs);
    gs.config = &cs;
    Init_E(gs, cs);
    // A null entry makes the list non-empty without a real filter, and Cleanup_E has to cope with
    // it. The list is emptied but stays allocated, whereas the two vectors below are handed over,
    // freed and their pointers set to null.
    cs.filters->push_back(nullptr);
    gs.formXrefFields = new std::vector<long>{1, 2};
    gs.formXrefFields2 = new std::vector<long>{3};
    Cleanup_E(gs, cs);
    EXPECT_TRUE(cs.filters->empty());
    EXPECT_EQ(gs.formXrefFields, nullptr);
    EXPECT_EQ(gs.formXrefFields2, nullptr);
    EXPECT_FALSE(gs.errorFlag);
}
