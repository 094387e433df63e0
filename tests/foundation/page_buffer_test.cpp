/*
 * Checks how a page buffer collects text, when it grows and what remains of it when memory runs
 * out. Appending doubles the capacity until the text and its terminating NUL fit, while the length
 * counts the text alone. A failed allocation is reported through the record given to the
 * constructor, and the buffer can still be read as empty text.
 */
#include "foundation/page_buffer.h"

#include <string>

#include <gtest/gtest.h>

#include "test_support.h"

TEST(PageBufferTest, NewBufferIsEmptyAndEmptyAppendChangesNothing) {
    TestPair p;
    PageBuffer page(p.gs, p.cs, 10000);
    EXPECT_STREQ(page.GetString(), "");
    page.AddString_E("");
    EXPECT_STREQ(page.GetString(), "");
    EXPECT_EQ(page.Length(), 0u);
    EXPECT_EQ(page.Capacity(), 10000u);
    EXPECT_FALSE(p.gs.errorFlag);
}

TEST(PageBufferTest, GrowsByDoublingOnlyWhenTheTextAndItsEndDoNotFit) {
    TestPair p;
    PageBuffer page(p.gs, p.cs, 10000);
    // 9999 characters and the NUL fill the 10000 bytes exactly; one more character forces the
    // doubling.
    page.AddString_E(std::string(9999, 'a').c_str());
    EXPECT_EQ(page.Capacity(), 10000u);
    page.AddString_E("b");
    EXPECT_EQ(page.Capacity(), 20000u);
    EXPECT_EQ(page.Length(), 10000u);
    EXPECT_EQ(std::string(page.GetString()), std::string(9999, 'a') + "b");

    PageBuffer big(p.gs, p.cs, 10000);
    big.AddString_E(std::string(50000, 'x').c_str());
    // 50001 bytes are needed, so one append doubles three times: 20000, 40000, 80000.
    EXPECT_EQ(big.Capacity(), 80000u);
    EXPECT_EQ(std::string(big.GetString()), std::string(50000, 'x'));
    EXPECT_FALSE(p.gs.errorFlag);
}

TEST(PageBufferTest, FailedAllocationIsReportedAndLeavesAnEmptyText) {
    TestPair p;
    PageBuffer page(p.gs, p.cs, 1ul << 62);
    EXPECT_TRUE(p.gs.errorFlag);
    EXPECT_EQ(p.ErrorText(), "{ERROR_OUT_OF_MEMORY2}");
    EXPECT_EQ(p.Local("PARAM2"), "allocating page buffer");
    EXPECT_STREQ(page.GetString(), "");
}
