// The post-configuration step of the database: database fields and their roles.
#include "database/database_setup.h"

#include <string>

#include <gtest/gtest.h>

#include "config/setup_pair.h"
#include "foundation/database_info.h"
#include "foundation/globals_struct.h"
#include "log/log_setup.h"

// Instances are numbered from 1 but stored from 0, so "dfi 1" fills databaseFields[0]. The roles
// are read only after both set-up steps have run.
TEST(PostConfigSetupDatabase, FieldsFromInstancesAndRoles) {
    SetupPair s;
    s.Apply(SixFieldsText() + "lfi 7 page page index_subindex 7 0 / t t f.gif d.gif '' ''\n"
            "dfi 1 date/time extended2 1 3 t f\n"
            "dfi 2 Path extended2 0 2 f t\n"
            "dfi 3 host extended2 0 2 f f\n"
            "dfi 4 'day of week' extended2 0 2 f f\n"
            "dfi 5 'size range' extended2 0 2 f f\n"
            "dfi 6 agent extended2 0 2 f f\n");
    ASSERT_FALSE(s.gs.errorFlag) << s.p.ErrorText();
    PostConfigSetupDatabase_E(s.gs, s.cs);
    PostConfigSetupLog_E(s.gs, s.cs);
    ASSERT_FALSE(s.gs.errorFlag) << s.p.ErrorText();
    DatabaseInfo* db = s.gs.dbInfo;
    ASSERT_EQ(db->numDatabaseFields, 6);
    // The instance says Path, yet the field ends up under the log field's name, page.
    EXPECT_EQ(db->databaseFields[1]->logFieldName, "page");
    EXPECT_TRUE(db->databaseFields[1]->alwaysIncludeLeaves);
    // From "1 3 t f" in dfi 1: collapsed levels, lowest unsuppressed level, leaves only, always
    // include leaves.
    EXPECT_EQ(db->databaseFields[0]->collapsedLevels, 1);
    EXPECT_EQ(db->databaseFields[0]->lowestUnsuppressedLevel, 3);
    EXPECT_TRUE(db->databaseFields[0]->leavesOnly);
    EXPECT_EQ(db->databaseFields[4]->databaseFieldNumber, 4);

    // Points into the globals record, so the checks after the second set-up read the new values
    // through it.
    const long* roles = s.gs.specialDatabaseFieldNumbers;
    EXPECT_EQ(roles[kSpecialDbDateTime], 0);
    EXPECT_EQ(roles[kSpecialDbPage], 1);
    EXPECT_EQ(roles[kSpecialDbHost], 2);
    EXPECT_EQ(roles[kSpecialDbDayOfWeek], 3);
    EXPECT_EQ(roles[kSpecialDbSizeRange], 4);
    EXPECT_EQ(roles[kSpecialDbAgent], 5);
    EXPECT_EQ(roles[kSpecialDbURL], -1);
    EXPECT_EQ(roles[kSpecialDbSearchTerms], -1);

    // With fewer database fields the roles of the fields gone name none.
    s.cs.database_field_count = 2;
    PostConfigSetupDatabase_E(s.gs, s.cs);
    PostConfigSetupLog_E(s.gs, s.cs);
    ASSERT_FALSE(s.gs.errorFlag) << s.p.ErrorText();
    EXPECT_EQ(roles[kSpecialDbHost], -1);
    EXPECT_EQ(roles[kSpecialDbAgent], -1);
    EXPECT_EQ(roles[kSpecialDbPage], 1);
}

TEST(PostConfigSetupDatabase, SlotsWithoutInstanceKeepTheDefaults) {
    SetupPair s;
    // Instance 2 fills slot 1. Instance 3 lies beyond the count of 2 set below and is left out,
    // while slot 0 has no instance.
    s.Apply("dfi 2 page extended2 3 4 t t dfi 3 host extended2 0 2 f f");
    s.cs.database_field_count = 2;
    PostConfigSetupDatabase_E(s.gs, s.cs);
    DatabaseInfo* db = s.gs.dbInfo;
    ASSERT_EQ(db->numDatabaseFields, 2);
    EXPECT_EQ(db->databaseFields[0]->logFieldName, "untitled");
    EXPECT_EQ(db->databaseFields[0]->collapsedLevels, 0);
    EXPECT_EQ(db->databaseFields[0]->lowestUnsuppressedLevel, 2);
    EXPECT_FALSE(db->databaseFields[0]->leavesOnly);
    EXPECT_EQ(db->databaseFields[1]->databaseFieldNumber, 1);
    EXPECT_EQ(db->databaseFields[1]->lowestUnsuppressedLevel, 4);
    // No log fields were configured, so page finds none to point to.
    EXPECT_EQ(db->databaseFields[1]->logFieldNumber, -1);
}

// The set-up must fill only a record that its globals own.
TEST(PostConfigSetupDatabase, BorrowedDatabaseIsLeftAlone) {
    SetupPair s;
    s.Apply("dfi 1 page extended2 0 2 f f");
    GlobalsStruct other;
    DatabaseInfo* own = s.gs.dbInfo;
    s.gs.dbInfo = other.dbInfo;
    PostConfigSetupDatabase_E(s.gs, s.cs);
    EXPECT_EQ(other.dbInfo->numDatabaseFields, 0);
    // Put back so that each globals record again holds its own database when it is destroyed.
    s.gs.dbInfo = own;
}
