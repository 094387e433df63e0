// Display names of items, label icons and the item-kind predicates.
#include "config/item_names.h"

#include <string>

#include <gtest/gtest.h>

#include "config/field_descriptions.h"
#include "test_support.h"

namespace {

std::string S(const sstring& s) { return std::string(s.c_str()); }

}  // namespace

TEST(ItemNamesTest, ItemNameByField) {
    TestPair p;
    // These numbers give fields 0, 1 and 2 their roles, and the role decides the name.
    // "/a/{default}" loses its ending for the page field and for field 3, which has no role, but
    // stays whole for the host field. An empty item names the whole range for dates and hosts
    // only.
    p.gs.specialDatabaseFieldNumbers[kSpecialDbDateTime] = 0;
    p.gs.specialDatabaseFieldNumbers[kSpecialDbPage] = 1;
    p.gs.specialDatabaseFieldNumbers[kSpecialDbHost] = 2;
    const struct {
        long field;
        const char* item;
        const char* name;
    } cases[] = {
        {0, "", "entire log period"},
        {0, "07/Mar/2001 __:__:__", "07/Mar/2001"},
        {1, "/a/{default}", "/a/"},
        {1, "", ""},
        {2, "", "entire network"},
        {2, ".ipnumberonly", "IP numbers"},
        {2, "/a/{default}", "/a/{default}"},
        {3, "/a/{default}", "/a/"},
        {3, ".ipnumberonly", ".ipnumberonly"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(S(ItemName(p.gs, p.cs, c.field, sstring(c.item))), c.name) << c.field << " " << c.item;

    // Fields that play no role (-1) match no field number.
    TestPair q;
    // If -1 were taken as a match for a role that is not set, an empty item would come out as
    // "entire log period" or "entire network".
    EXPECT_EQ(S(ItemName(q.gs, q.cs, -1, sstring(""))), "");
    EXPECT_EQ(S(ItemName(q.gs, q.cs, 0, sstring("x{default}"))), "x");
}

// The {default} ending is removed only when it is complete and at the very end. "x{default}y" has
// text after it, and "default}" is one character shorter than the ending, so both come back
// unchanged.
TEST(ItemNamesTest, PageAndHostNames) {
    EXPECT_EQ(S(PageName(sstring("{default}"))), "");
    EXPECT_EQ(S(PageName(sstring("x{default}y"))), "x{default}y");
    EXPECT_EQ(S(PageName(sstring("/docs/{default}"))), "/docs/");
    EXPECT_EQ(S(PageName(sstring("default}"))), "default}");
    EXPECT_EQ(S(HostName(sstring(".b.c"))), ".b.c");
    EXPECT_EQ(S(HostName(sstring(".ipnumberonly"))), "IP numbers");
    EXPECT_EQ(S(HostName(sstring(""))), "entire network");
}

// With leftToRight set, the last character decides: "/a/" ends in a divider and gets the interior
// icon, "/a" does not. Otherwise the first character decides, as in ".b.c". No dividers means the
// leaf icon throughout. The empty label is interior only when read right to left with a single
// divider.
TEST(ItemNamesTest, LabelIcons) {
    TestPair p;
    LogFieldInfo field(p.gs, p.cs);
    field.leafIcon = "leaf.gif";
    field.interiorIcon = "node.gif";
    const struct {
        const char* dividers;
        bool leftToRight;
        const char* label;
        const char* icon;
    } cases[] = {
        {"", true, "/a/", "leaf.gif"},
        {"", false, "", "leaf.gif"},
        {"/", true, "/a/", "node.gif"},
        {"/", true, "/a", "leaf.gif"},
        {"/", true, "", "leaf.gif"},
        {"/?", true, "/a?", "node.gif"},
        {".", false, ".b.c", "node.gif"},
        {".", false, "", "node.gif"},
        {".", false, "a.b.c", "leaf.gif"},
        // With two dividers the root's NUL matches neither.
        {"./", false, "", "leaf.gif"},
        {"./", false, "/x", "node.gif"},
    };
    for (const auto& c : cases) {
        field.dividers = c.dividers;
        field.leftToRight = c.leftToRight;
        EXPECT_EQ(S(LabelIcon_E(field, sstring(c.label))), c.icon)
            << "'" << c.dividers << "' " << c.leftToRight << " '" << c.label << "'";
    }
}

// The predicates look for placeholders and do not check that the text is a date. IsTimeName is
// false only where the hour is "__", so "ab" and "/docs/" pass. A month needs a leading underscore
// and a month that is not blanked out, which "_" alone also meets. IsFileName refuses the empty
// name and names ending in "/" or "?"; IsMachineName refuses the empty name and the two IP-number
// words.
TEST(ItemNamesTest, Predicates) {
    const struct {
        const char* s;
        bool day, month, time, file, machine;
    } cases[] = {
        {"07/Mar/2001", true, false, true, true, true},
        {"07/Mar/2001 __:__:__", true, false, false, true, true},
        {"__/Mar/2001 __:__:__", false, true, false, true, true},
        {"07/Mar/2001 14:__:__", false, false, true, true, true},
        {"__/___/2001 __:__:__", false, false, false, true, true},
        // Positions past the end read as NUL.
        {"", false, false, true, false, false},
        {"ab", false, false, true, true, true},
        {"_", false, true, true, true, true},
        {"/docs/", false, false, true, false, true},
        {"/search?", false, false, true, false, true},
        {".ipnumberonly", false, false, true, true, false},
        {"IPNumbers", false, false, true, true, false},
    };
    for (const auto& c : cases) {
        sstring s(c.s);
        EXPECT_EQ(IsDayName(s), c.day) << c.s;
        EXPECT_EQ(IsMonthName(s), c.month) << c.s;
        EXPECT_EQ(IsTimeName(s), c.time) << c.s;
        EXPECT_EQ(IsFileName(s), c.file) << c.s;
        EXPECT_EQ(IsMachineName(s), c.machine) << c.s;
    }
}
