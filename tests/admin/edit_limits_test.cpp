// The text form of the editor's open rows.
#include "admin/edit_limits.h"

#include <gtest/gtest.h>

namespace {

// Checks the round trip between open-row flags and their text: ExpandedItemsText writes the flags,
// and ReadExpandedItems sets them again in a flag set that is already sized. Each test starts from
// three fields of 10, 5 and 20 closed items, so the sizes also fix which item numbers are in
// range.
EditLimitFlags ThreeFields() { return EditLimitFlags{std::vector<bool>(10), std::vector<bool>(5), std::vector<bool>(20)}; }

TEST(EditLimitsText, WritesEachFieldsOpenItemsInOrder) {
    EditLimitFlags flags = ThreeFields();
    flags[0][7] = flags[0][3] = flags[2][12] = true;
    // Field 1 has nothing open but still writes its ";", so 12 stays in third place and is read as
    // field 2's.
    EXPECT_EQ(std::string(ExpandedItemsText(flags).c_str()), "3,7,;;12,;");
    EXPECT_EQ(std::string(ExpandedItemsText(ThreeFields()).c_str()), ";;;");
}

TEST(EditLimitsText, ReadsBackWhatItWrote) {
    EditLimitFlags flags = ThreeFields();
    // Items 4 and 19 are the last of their fields, so the upper bound is covered too.
    flags[0][1] = flags[1][4] = flags[2][19] = true;
    EditLimitFlags read = ThreeFields();
    ReadExpandedItems(ExpandedItemsText(flags), read);
    EXPECT_EQ(read, flags);
}

TEST(EditLimitsText, IgnoresUnfinishedAndOutOfRangeParts) {
    struct Case {
        const char* text;
        size_t field, item;  // the one item left open; field 99 for none
    } cases[] = {
        {"3,7", 99, 0},                        // no "," after 7 and no ";": nothing
        {"3,7;", 0, 3},                        // 7 has no ","
        {"0,10,99999999999999999999,-1,;", 99, 0},  // outside 1..9
        {";;;;;;5,;", 99, 0},                  // beyond the fields
        {";4,;", 1, 4},
        {"x,,;", 99, 0},
        {";;19,;", 2, 19},
    };
    for (const Case& c : cases) {
        EditLimitFlags flags = ThreeFields();
        ReadExpandedItems(c.text, flags);
        EditLimitFlags want = ThreeFields();
        if (c.field != 99) want[c.field][c.item] = true;
        EXPECT_EQ(flags, want) << c.text;
    }
}

}  // namespace
