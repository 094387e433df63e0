/*
 * Pins down the starting values of log and database field records, and what Set changes in a log
 * field.
 */
#include "log/log_field_info.h"

#include <gtest/gtest.h>

#include "test_support.h"

// Type and position are held twice, as a name and as a number. A new record has both numbers at 0,
// and its two source fields at -1.
TEST(LogFieldInfoStub, NewFieldHasDocumentedDefaults) {
    TestPair p;
    LogFieldInfo f(p.gs, p.cs);
    EXPECT_STREQ(f.name.c_str(), "untitled");
    EXPECT_STREQ(f.typeName.c_str(), "page");
    EXPECT_STREQ(f.positionTypeName.c_str(), "use_field_number");
    EXPECT_EQ(f.index, 0);
    EXPECT_EQ(f.subindex, 0);
    EXPECT_STREQ(f.dividers.c_str(), "/?");
    EXPECT_TRUE(f.leftToRight);
    EXPECT_TRUE(f.leadingDivider);
    EXPECT_STREQ(f.LeafIcon().c_str(), "file.gif");
    EXPECT_STREQ(f.InteriorIcon().c_str(), "dir.gif");
    EXPECT_STREQ(f.displayState.c_str(), "");
    EXPECT_STREQ(f.marker.c_str(), "");
    EXPECT_EQ(f.sourceField1, -1);
    EXPECT_EQ(f.sourceField2, -1);
    EXPECT_EQ(f.typeCode, 0);
    EXPECT_EQ(f.positionTypeCode, 0);
}

TEST(LogFieldInfoStub, SetStoresPathAsPageAndForgetsCachedCodes) {
    TestPair p;
    LogFieldInfo f(p.gs, p.cs);
    // Set replaces the names these numbers were worked out from, so both must return to 0. An old
    // 6 would otherwise go on describing the previous type. The empty interior icon must stay
    // empty and not fall back to dir.gif.
    f.typeCode = 6;
    f.positionTypeCode = 2;
    f.Set("Path", "host", "index_subindex", 3, 1, ".", false, false, "leaf.gif", "", "expanded", "derived");
    EXPECT_STREQ(f.name.c_str(), "page");
    EXPECT_STREQ(f.typeName.c_str(), "host");
    EXPECT_EQ(f.index, 3);
    EXPECT_EQ(f.subindex, 1);
    EXPECT_FALSE(f.leftToRight);
    EXPECT_STREQ(f.InteriorIcon().c_str(), "");
    EXPECT_STREQ(f.displayState.c_str(), "expanded");
    EXPECT_STREQ(f.marker.c_str(), "derived");
    EXPECT_EQ(f.typeCode, 0);
    EXPECT_EQ(f.positionTypeCode, 0);
}

// The field number of -1 goes with an empty field name until the record is tied to a log field.
TEST(LogFieldInfoStub, NewDatabaseFieldIsUnresolved) {
    TestPair p;
    DatabaseFieldInfo d(p.gs, p.cs);
    EXPECT_EQ(d.logFieldNumber, -1);
    EXPECT_STREQ(d.logFieldName.c_str(), "");
    EXPECT_EQ(d.lowestUnsuppressedLevel, 2);
    EXPECT_FALSE(d.leavesOnly);
    EXPECT_FALSE(d.alwaysIncludeLeaves);
}
