// The words of the option and filter name tables, at their numbers.
#include "config/name_tables.h"

#include <set>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "app/program.h"
#include "foundation/process_globals.h"

// Code refers to these words by number, so inserting or removing one in the middle would shift
// those after it. The checks pin words at both ends of the tables and some in between.
TEST(NameTables, WordsSitAtTheirNumbers) {
    InitializeTrueGlobals();
    // A null slot marks a number without a word. Most of these tables leave 0 unnamed, but
    // filter_op_name has "none" at 0 and its gap at 1.
    EXPECT_EQ(lfft_name[0], nullptr);
    EXPECT_STREQ(lfft_name[1], "CommonAccess");
    EXPECT_STREQ(lfft_name[16], "iGearProxy");
    EXPECT_STREQ(lfft_name[22], "WU-FTP");
    EXPECT_STREQ(lfft_name[24], "Other");
    EXPECT_EQ(filter_type_name[0], nullptr);
    EXPECT_STREQ(filter_type_name[3], "do_b");
    EXPECT_STREQ(filter_op_name[0], "none");
    EXPECT_EQ(filter_op_name[1], nullptr);
    EXPECT_STREQ(filter_op_name[2], "equals");
    EXPECT_STREQ(filter_op_name[9], "greater_than_or_equal");
    EXPECT_STREQ(filter_op_name[14], "matches");
    // The expression types are numbered from 101, so the slots from 0 to 100 must exist and be
    // null.
    for (int i = 0; i <= 100; i++) {
        EXPECT_EQ(filter_expression_type_name[i], nullptr) << i;
    }
    EXPECT_STREQ(filter_expression_type_name[101], "none");
    EXPECT_STREQ(filter_expression_type_name[107], "filter_number_rejects");
    EXPECT_EQ(filter_statement_name[0], nullptr);
    EXPECT_STREQ(filter_statement_name[1], "accept");
    EXPECT_STREQ(filter_statement_name[12], "goto_filter_number");
    EXPECT_STREQ(log_field_type_name[3], "date/time");
    EXPECT_STREQ(log_field_type_name[11], "flat");
    EXPECT_STREQ(log_position_type_name[3], "use_regular_expression");
    EXPECT_EQ(categoryshortnames[0], nullptr);
    EXPECT_STREQ(categoryshortnames[1], "global_server");
    EXPECT_STREQ(categoryshortnames[22], "commandline");
    EXPECT_STREQ(categoryshortnames[24], "obsolete");
    EXPECT_EQ(rightimage, "right.gif");
    EXPECT_EQ(downimage, "down.gif");
    EXPECT_EQ(checkimage, "check.gif");
    EXPECT_EQ(uncheckimage, "uncheck.gif");
    // Every named slot is filled and every word appears once per table.
    auto distinct = [](const char* const* table, int size) {
        std::set<std::string> words;
        int named = 0;
        // The size counts null slots too; they are skipped, because a std::string cannot be built
        // from a null pointer.
        for (int i = 0; i < size; i++) {
            if (table[i]) {
                named++;
                words.insert(table[i]);
            }
        }
        return std::make_pair(named, static_cast<int>(words.size()));
    };
    // The first number is the filled slots and the second the different words, so a repeated word
    // would make the second smaller. Here 25 slots less the null one at 0 leave 24 of each.
    EXPECT_EQ(distinct(lfft_name, 25), std::make_pair(24, 24));
    EXPECT_EQ(distinct(filter_op_name, 15), std::make_pair(14, 14));
    EXPECT_EQ(distinct(filter_statement_name, 13), std::make_pair(12, 12));
    EXPECT_EQ(distinct(log_field_type_name, 12), std::make_pair(11, 11));
    EXPECT_EQ(distinct(categoryshortnames, 25), std::make_pair(24, 24));
}
