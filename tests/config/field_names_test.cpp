/*
 * Checks the look-ups between field names, field types and field numbers, for log fields and for
 * database fields. The tests build a NamesPair, or a plain TestPair for the last one, then call a
 * look-up and compare the number, name or description it gives. Some look-ups append a missing log
 * field to cs.log_fields, so the order of calls matters: a first call may grow the list, and a
 * repeated call must then find the same number. Names() reads the list back to show whether
 * anything was added.
 */
#include "config/field_names.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/program.h"
#include "config/field_descriptions.h"
#include "config/option_copies.h"
#include "config/post_config_setup.h"
#include "config/read_config_file.h"
#include "database/database_setup.h"
#include "foundation/config_struct.h"
#include "foundation/database_info.h"
#include "foundation/globals_struct.h"
#include "foundation/text_helpers.h"
#include "initialised_pair.h"
#include "test_support.h"

namespace {

// A pair with the given log fields (numbered from 0 in this order) and, when
// given, database fields counting the named log fields.
struct NamesPair : InitialisedPair {
    NamesPair(std::vector<const char*> logFields, std::vector<const char*> databaseFields = {}) {
        // The option lines are numbered from 1 but the look-ups count from 0, so databaseFields[0]
        // is written as "dfi 1" and found as database field 0.
        std::string text;
        for (size_t i = 0; i < databaseFields.size(); i++)
            text += "dfi " + std::to_string(i + 1) + " \"" + databaseFields[i] + "\" extended2 0 2 f f\n";
        ReadConfigString_E(gs, cs, sstring(text.c_str()), "test", false, false, false, false);
        PostConfigSetupDatabase_E(gs, cs);
        // The count is set before the loop because the loop writes through cs.log_fields[i], which
        // needs a description at each number.
        SetNumLogFields_E(gs, cs, static_cast<long>(logFields.size()));
        for (size_t i = 0; i < logFields.size(); i++) cs.log_fields[i]->name = logFields[i];
    }
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        // Stops at log_field_count, since descriptions can remain in the table beyond it.
        for (long i = 0; i < cs.log_field_count; i++) names.push_back(cs.log_fields[i]->name.c_str());
        return names;
    }
};

using Names = std::vector<std::string>;

}  // namespace

// An old name is translated before the search, so "path" finds page at 2. Case counts, and "Page"
// and "referrer" give -1 without being appended, which the unchanged list after the loop confirms.
TEST(FieldNames, ExistingLogFieldLookUpAndItsOldNames) {
    NamesPair n({"date/time", "host", "page"});
    struct Case {
        const char* name;
        long number;
    } cases[] = {{"page", 2}, {"path", 2}, {"Page", -1}, {"referrer", -1}, {"date/time", 0}, {"host", 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(GetExistingLogFieldNumFromFieldName_E(n.gs, n.cs, c.name), c.number) << c.name;
    }
    EXPECT_EQ(n.Names(), (Names{"date/time", "host", "page"}));

    // "agent" stands for "browser", which the look-up creates when it is missing.
    EXPECT_EQ(GetExistingLogFieldNumFromFieldName_E(n.gs, n.cs, "agent"), 3);
    EXPECT_EQ(GetExistingLogFieldNumFromFieldName_E(n.gs, n.cs, "agent"), 3);
    EXPECT_EQ(n.Names(), (Names{"date/time", "host", "page", "browser"}));
    EXPECT_FALSE(n.gs.errorFlag);
}

// The field is created under its current name, "page", and takes the next free number, 1, after
// host.
TEST(FieldNames, PathCreatesPageWhenMissing) {
    NamesPair n({"host"});
    EXPECT_EQ(GetExistingLogFieldNumFromFieldName_E(n.gs, n.cs, "path"), 1);
    EXPECT_EQ(n.Names(), (Names{"host", "page"}));
}

TEST(FieldNames, LogFieldLookUpAppendsOnceAndTheNewFieldIsFresh) {
    NamesPair n({"host", "page", "referrer"});
    // Lowering the count keeps a description beyond it; a field appended there starts afresh.
    n.cs.log_fields[2]->typeName = "url";
    // Field 2 now lies past the count with its typeName still "url". Appending "status" lands on
    // that same number, and the type must read "page", not the leftover.
    SetNumLogFields_E(n.gs, n.cs, 2);
    EXPECT_EQ(GetLogFieldNumFromFieldName_E(n.gs, n.cs, "status"), 2);
    EXPECT_EQ(GetLogFieldNumFromFieldName_E(n.gs, n.cs, "status"), 2);
    EXPECT_EQ(n.Names(), (Names{"host", "page", "status"}));
    EXPECT_STREQ(n.cs.log_fields[2]->typeName.c_str(), "page");
    LogFieldInfo* info = GetLogFieldInfoFromFieldName_E(n.gs, n.cs, "bytes");
    ASSERT_NE(info, nullptr);
    // The description returned is the one in the table, not a copy: "bytes" is appended as field 3
    // after host, page and status.
    EXPECT_EQ(info, n.cs.log_fields[3]);
    EXPECT_EQ(GetFieldNameFromLogFieldNum_E(n.gs, n.cs, 3), "bytes");
}

TEST(FieldNames, LookUpByType) {
    NamesPair n({"host", "page", "page2"});
    n.cs.log_fields[0]->typeName = "host";
    n.cs.log_fields[1]->typeName = "page";
    n.cs.log_fields[2]->typeName = "page";
    // Fields 1 and 2 both have this type; the lowest number wins.
    EXPECT_EQ(GetExistingLogFieldNumFromFieldType_E(n.gs, n.cs, "page"), 1);
    EXPECT_EQ(GetExistingLogFieldNumFromFieldType_E(n.gs, n.cs, "host"), 0);
    EXPECT_EQ(GetExistingLogFieldNumFromFieldType_E(n.gs, n.cs, "Host"), -1);
    EXPECT_EQ(GetExistingLogFieldNumFromFieldType_E(n.gs, n.cs, "url"), -1);
}

// A log field without a database field, such as "host", gives -1 here. The field configured as
// "path" is found under both spellings and reports its name as "page"; it is database field 1 but
// log field 2.
TEST(FieldNames, DatabaseFieldLookUps) {
    NamesPair n({"date/time", "host", "page"}, {"date/time", "path"});
    struct Case {
        const char* name;
        long number;
    } cases[] = {{"page", 1}, {"path", 1}, {"date/time", 0}, {"host", -1}, {"agent", -1}, {"Page", -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(GetDBFieldNumFromFieldName_E(n.gs, n.cs, c.name), c.number) << c.name;
    }
    EXPECT_EQ(GetFieldNameFromDBFieldNum_E(n.gs, n.cs, 1), "page");
    EXPECT_EQ(GetLogFieldNumFromDBFieldNum_E(n.gs, n.cs, 1), 2);
    EXPECT_EQ(GetLogFieldInfoFromDBFieldNum_E(n.gs, n.cs, 0), n.cs.log_fields[0]);
    EXPECT_FALSE(n.gs.errorFlag);
}

TEST(FieldNames, FieldNumbersOutsideTheTablesAreInternalErrors) {
    for (long bad : {-1L, 2L}) {
        NamesPair n({"page"}, {"page", "page"});
        // With the count at 1 the only valid number is 0, so -1 and 2 fall on either side of the
        // range.
        n.gs.dbInfo->numDatabaseFields = 1;
        EXPECT_EQ(GetFieldNameFromDBFieldNum_E(n.gs, n.cs, bad), "") << bad;
        EXPECT_TRUE(n.gs.errorFlag) << bad;
        EXPECT_EQ(n.p.ErrorText(), "{ERROR_INTERNAL_MISC}");
        // Only the source path and colon are compared, so the rest of PARAM1 may change freely.
        EXPECT_TRUE(StartsWith(n.p.Local("PARAM1"), "src/config/field_names.cpp:")) << n.p.Local("PARAM1");
        // Puts the count back to the two fields that were set up before n is destroyed.
        n.gs.dbInfo->numDatabaseFields = 2;
    }
    NamesPair n({"page"});
    EXPECT_EQ(GetFieldNameFromLogFieldNum_E(n.gs, n.cs, 1), "");
    EXPECT_TRUE(n.gs.errorFlag);
}

// Numbers start at 1 and a repeated name keeps its first one: page 1, host 2, page 1 again, date
// 3. The numbering belongs to the pair, so a second pair starts again at 1.
TEST(FieldNames, UniqueNumbersFollowFirstUse) {
    TestPair p;
    std::vector<long> numbers;
    for (const char* name : {"page", "host", "page", "date"}) {
        sstring s(name);
        numbers.push_back(GetUniqueFieldNumberFromFieldName(p.gs, p.cs, s));
    }
    EXPECT_EQ(numbers, (std::vector<long>{1, 2, 1, 3}));
    TestPair other;
    sstring host("host");
    EXPECT_EQ(GetUniqueFieldNumberFromFieldName(other.gs, other.cs, host), 1);
}
