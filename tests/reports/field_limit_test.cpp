// Field limits on a small hit database.
#include "reports/field_limit.h"

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/language_module.h"
#include "reports/limit_db_fixture.h"
#include "reports/page_descriptor.h"

TEST(FieldLimit, TextsAreNormalised) {
    LimitDb db;
    // Each text is reduced to a list of item numbers in the order written. Entries that are not
    // numbers and zeros are dropped, a repeated item keeps its first place, and an item below
    // another listed one is absorbed: 8 lies under 3, so both "3;8" and "8;3" give 3. The root
    // does not absorb: "5;1" gives 5 rather than 1, and "1;1" leaves nothing, though a lone 1 is
    // kept.
    struct Case {
        const char* text;
        const char* numbers;
    } cases[] = {
        {"5", "5"},     {"5;1", "5"},       {"1;5", "5"},     {"5;5", "5"},     {"1", "1"},
        {"1;1", ""},    {"0", ""},          {"abc", ""},      {"", ""},         {"3;8", "3"},
        {"8;3", "3"},   {"2;4", "2;4"},     {"2;3;6", "3;6"}, {" 7; 6", "7;6"}, {"6;2;x;4", "6;2;4"},
        // Numbers the field does not hold are kept; the page using them decides.
        {"99", "99"},   {"99;2;99", "99;2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(db.Numbers(kHitPage, c.text), c.numbers) << c.text;
        EXPECT_FALSE(db.gs.errorFlag) << c.text << ": " << db.TakeError();
    }
}

TEST(FieldLimit, TextOfMoreThanAThousandItemsIsRefusedNamingTheField) {
    LimitDb db;
    // One item plus 999 more makes exactly 1000, the largest count accepted. The count is of items
    // as written, before repeats are folded, since the accepted text comes down to a single 2.
    std::string text = "2";
    for (int i = 1; i < 1000; i++) text += ";2";
    EXPECT_EQ(db.Numbers(kHitPage, text.c_str()), "2");
    EXPECT_FALSE(db.gs.errorFlag);
    // This is item 1001. The whole text is refused and gives an empty limit, rather than being cut
    // to the first 1000 items.
    text += ";4";
    EXPECT_EQ(db.Numbers(kHitPage, text.c_str()), "");
    ASSERT_TRUE(db.gs.errorFlag);
    EXPECT_EQ(db.f.p.Local("PARAM1"), "page");
    EXPECT_NE(TakeReportedError(db.gs, db.cs).find("Bad limit for the page field"), std::string::npos);
}

TEST(FieldLimit, IsLimitedAgainstTheApparentRoot) {
    LimitDb db;
    // Without an apparent root, only the single item 1 counts as unlimited. An empty limit and a
    // list of several items both count as limited.
    EXPECT_FALSE(FieldLimit(db.gs, db.cs, kHitPage, 1UL).IsLimited_E());
    EXPECT_TRUE(FieldLimit(db.gs, db.cs, kHitPage, 5UL).IsLimited_E());
    EXPECT_TRUE(FieldLimit(db.gs, db.cs, kHitPage, "").IsLimited_E());
    EXPECT_TRUE(FieldLimit(db.gs, db.cs, kHitPage, "2;4").IsLimited_E());

    // The apparent root moves the baseline for the page field to item 5. Item 5 then counts as no
    // limit, and item 1, which is wider, counts as limited. The host field has no limit in that
    // descriptor, so its baseline stays at 1.
    db.cs.apparent_root_descriptor = std::make_shared<PageDescriptor>(db.gs, db.cs);
    db.cs.apparent_root_descriptor->SetFieldLimit(kHitPage, new FieldLimit(db.gs, db.cs, kHitPage, 5UL));
    EXPECT_TRUE(FieldLimit(db.gs, db.cs, kHitPage, 1UL).IsLimited_E());
    EXPECT_FALSE(FieldLimit(db.gs, db.cs, kHitPage, 5UL).IsLimited_E());
    EXPECT_FALSE(FieldLimit(db.gs, db.cs, kHitHost, 1UL).IsLimited_E());
    // The descriptor was built on this database's records, so it is let go while they still exist.
    db.cs.apparent_root_descriptor.reset();
}

TEST(FieldLimit, ContainmentFollowsTheHierarchy) {
    LimitDb db;
    unsigned long march = db.Num(kHitDate, "__/Mar/2001 __:__:__");
    unsigned long day1 = db.Day("01/Mar/2001"), day2 = db.Day("02/Mar/2001");
    // One outer item contains the inner limit when all inner items are that item or lie below it,
    // so March 2001 contains both of its days. An empty limit on either side gives true. An outer
    // limit of several items does not contain even one of its own: {day1, day2} against {day1} is
    // false.
    struct Case {
        std::vector<unsigned long> outer, inner;
        bool contains;
    } cases[] = {
        {{march}, {day1}, true},         {{day1}, {march}, false},     {{day1}, {day1}, true},
        {{1}, {day1, day2}, true},       {{march}, {day1, day2}, true}, {{day1, day2}, {day1}, false},
        {{}, {march}, true},             {{day2}, {}, true},           {{day1}, {day2}, false},
    };
    for (const Case& c : cases) {
        FieldLimit outer = db.Limit(kHitDate, c.outer), inner = db.Limit(kHitDate, c.inner);
        EXPECT_EQ(outer.Contains_E(inner), c.contains) << outer.GetLimitAsNumbers_E() << " / " << inner.GetLimitAsNumbers_E();
    }
    // The same rule for bare item numbers: page item 8 lies below 3, and the test is not
    // symmetric.
    EXPECT_TRUE(ItemContainsItem_E(db.gs, db.cs, kHitPage, 3, 8));
    EXPECT_FALSE(ItemContainsItem_E(db.gs, db.cs, kHitPage, 8, 3));
    EXPECT_FALSE(db.gs.errorFlag) << db.TakeError();
}

TEST(FieldLimit, BroadeningWidensOneStepOrToTheNearestCommonItem) {
    LimitDb db;
    unsigned long march = db.Num(kHitDate, "__/Mar/2001 __:__:__");
    unsigned long day1 = db.Day("01/Mar/2001"), day5 = db.Day("05/Mar/2001"), april = db.Day("01/Apr/2002");
    unsigned long second = db.Num(kHitDate, "05/Mar/2001 13:04:59");
    // A single item moves to its parent: a second to its minute, a day to its month, a month to
    // its year. Several items move to the nearest item above them all: two days of March 2001 meet
    // at the month, but a day in 2001 and one in 2002 meet only at the root. Pages 2 and 4 meet at
    // 3, although 4 lies one level deeper. The root and an empty limit both end at 1.
    struct Case {
        long field;
        std::vector<unsigned long> items;
        unsigned long broadened;
    } cases[] = {
        {kHitDate, {day5}, march},
        {kHitDate, {day1, day5}, march},
        {kHitDate, {day5, april}, 1},
        {kHitDate, {second}, db.Num(kHitDate, "05/Mar/2001 13:04:__")},
        {kHitDate, {march}, db.Num(kHitDate, "__/___/2001 __:__:__")},
        {kHitDate, {1}, 1},
        {kHitDate, {}, 1},
        {kHitPage, {8}, 3},
        {kHitPage, {2, 4}, 3},
        {kHitPage, {4, 6}, 1},
    };
    for (const Case& c : cases) {
        FieldLimit limit = db.Limit(c.field, c.items);
        // Broaden_E changes the limit in place, so this copy keeps the starting items, both for
        // the comparison below and for the failure messages.
        FieldLimit before(limit);
        // A single item encloses itself, so {day5} gives day5 here while broadening gives March.
        // For the other cases both answers are the same.
        unsigned long enclosing = c.items.size() == 1 ? c.items[0] : c.broadened;
        EXPECT_EQ(limit.GetSingleEnclosingItemNum_E(), enclosing) << before.GetLimitAsNumbers_E();
        EXPECT_TRUE(limit == before) << "enclosing item changed the limit";
        // The call reports success even for a limit that already stands at the root and cannot get
        // wider.
        EXPECT_TRUE(limit.Broaden_E());
        EXPECT_EQ(limit.GetLimitAsNumbers_E(), std::to_string(c.broadened).c_str()) << before.GetLimitAsNumbers_E();
    }
    EXPECT_FALSE(db.gs.errorFlag) << db.TakeError();
}

TEST(FieldLimit, IteratesSubitemsLimitItemsAndLeaves) {
    LimitDb db;
    FieldLimit root(db.gs, db.cs, kHitPage, 3UL);
    std::vector<unsigned long> children;
    // The position of the walk is kept between the calls, so GetFirstSubitem_E has to come first.
    // Item number 0 ends the walk.
    for (unsigned long c = root.GetFirstSubitem_E(); c; c = root.GetNextSubitem_E()) children.push_back(c);
    EXPECT_EQ(children, (std::vector<unsigned long>{2, 5, 8}));
    EXPECT_EQ(root.GetNumSubitems_E(), 3);

    FieldLimit leaf(db.gs, db.cs, kHitPage, 8UL);
    EXPECT_EQ(leaf.GetFirstSubitem_E(), 0ul);
    EXPECT_EQ(leaf.GetNumSubitems_E(), 0);

    // With more than one item, the walk gives the limit's own items in their written order and
    // does not go down to the children of 3.
    FieldLimit several(db.gs, db.cs, kHitPage, "6;3");
    children.clear();
    for (unsigned long c = several.GetFirstSubitem_E(); c; c = several.GetNextSubitem_E()) children.push_back(c);
    EXPECT_EQ(children, (std::vector<unsigned long>{6, 3}));
    EXPECT_EQ(several.GetNumSubitems_E(), 2);

    // The 99 shows that leaves are appended and the vector is not cleared. Item 6 is a leaf
    // itself, and 3 is replaced by the leaves under it: 2, then 4 by way of 5, then 8.
    std::vector<unsigned long> leaves{99};
    several.GetLeavesBelow_E(leaves);
    EXPECT_EQ(leaves, (std::vector<unsigned long>{99, 6, 2, 4, 8}));
    std::vector<unsigned long> stored;
    // This call leaves 3 as it is instead of going down to its leaves.
    several.GetDBLeavesBelow_E(stored);
    EXPECT_EQ(stored, (std::vector<unsigned long>{6, 3}));
    EXPECT_FALSE(db.gs.errorFlag) << db.TakeError();
}

TEST(FieldLimit, DescriptionsTextsAndPrinting) {
    LimitDb db;
    unsigned long d1 = db.Day("01/Mar/2001"), d2 = db.Day("02/Mar/2001"), d3 = db.Day("03/Mar/2001"),
                  d4 = db.Day("04/Mar/2001"), d5 = db.Day("05/Mar/2001");
    std::string day1 = db.Limit(kHitDate, {d1}).GetLimitAsLabel_E().c_str();
    std::string day3 = db.Limit(kHitDate, {d3}).GetLimitAsLabel_E().c_str();
    std::string day5 = db.Limit(kHitDate, {d5}).GetLimitAsLabel_E().c_str();
    // Neighbouring days are joined into a range, and two are enough: days 3 and 4 become "day3 -
    // day4". Ranges follow the order of the items, so a limit that starts with day 5 names it
    // first. The root alone reads as no limit, while an empty limit leaves only the lead-in word.
    // Pages are listed one by one, with "or" before the last.
    struct Case {
        long field;
        std::vector<unsigned long> items;
        std::string description;
    } cases[] = {
        {kHitDate, {d1, d2, d3, d5}, " during " + day1 + " - " + day3 + ", " + day5},
        {kHitDate, {d5, d1, d2, d3}, " during " + day5 + ", " + day1 + " - " + day3},
        {kHitDate, {d1, d3, d4}, " during " + day1 + ", " + day3 + " - " + db.Limit(kHitDate, {d4}).GetLimitAsLabel_E().c_str()},
        {kHitDate, {1}, "(no limit)"},
        {kHitDate, {}, " during "},
        {kHitPage, {3}, " on /a/"},
        {kHitPage, {2, 4}, " on /a/b.html,  or /a/c/x.html"},
        {kHitPage, {2, 4, 6}, " on /a/b.html, /a/c/x.html,  or /d.html"},
        {kHitHost, {db.Num(kHitHost, "1.2.3.4")}, " from 1.2.3.4"},
    };
    for (const Case& c : cases) {
        FieldLimit limit = db.Limit(c.field, c.items);
        EXPECT_EQ(limit.GetLimitDescription_E().c_str(), c.description) << limit.GetLimitAsNumbers_E();
        std::ostringstream console;
        // Streaming a limit must give the same text as its description.
        console << limit;
        EXPECT_EQ(console.str(), c.description);
    }

    // A field that plays no special role names itself.
    db.gs.specialDatabaseFieldNumbers[kSpecialDbHost] = -1;
    // The word "from" belongs to the host role and not to the field, so without the role the text
    // falls back to "with" and the field's name.
    EXPECT_EQ(db.Limit(kHitHost, {2}).GetLimitDescription_E(), sstring(" with host 1.2.3.4"));

    FieldLimit three = db.Limit(kHitPage, {4, 9, 12});
    EXPECT_EQ(three.GetLimitAsNumbers_E(), sstring("4;9;12"));
    // Several items are given as numbers, while the single item 3 below is given as its label,
    // "/a/".
    EXPECT_EQ(three.GetLimitAsString_E(), sstring("4;9;12"));
    std::ostringstream printed;
    // All three limits go into one stream without separators. Exactly one item is printed bare;
    // several items or none are put in brackets.
    three.Print(printed);
    db.Limit(kHitPage, {4}).Print(printed);
    db.Limit(kHitPage, {}).Print(printed);
    EXPECT_EQ(printed.str(), "(4, 9, 12)4()");
    EXPECT_EQ(db.Limit(kHitPage, {3}).GetLimitAsString_E(), sstring("/a/"));
    EXPECT_FALSE(db.gs.errorFlag) << db.TakeError();
}

TEST(FieldLimit, ItemLabelsInDescriptionsStayLiteral) {
    LimitDb db;
    db.Count("/<b>{PARAM1}[x]\\&.html", "01/Mar/2001 13:04:59", "1.2.3.4", 1);
    unsigned long item = db.Num(kHitPage, "/<b>{PARAM1}[x]\\&.html");
    ASSERT_NE(item, 0ul);
    // If the description were expanded again after the label was put in, {PARAM1} would turn into
    // this value and the comparisons below would fail.
    SetLanguageModuleLocalVariable_E(db.gs, db.cs, "PARAM1", "secret");
    FieldLimit limit = db.Limit(kHitPage, {item});
    // This description escapes the angle brackets and the ampersand for HTML, while the plain one
    // below keeps the label as stored. Both leave braces, square brackets and the backslash alone.
    EXPECT_EQ(limit.GetLimitDescription_E(), sstring(" on /&lt;b&gt;{PARAM1}[x]\\&amp;.html"));
    EXPECT_EQ(limit.GetLimitDescriptionPlain_E(), sstring(" on /<b>{PARAM1}[x]\\&.html"));
    // A list of items builds its text differently from a single item, so the label is checked
    // there too.
    FieldLimit two = db.Limit(kHitPage, {item, 6});
    EXPECT_EQ(two.GetLimitDescription_E(), sstring(" on /&lt;b&gt;{PARAM1}[x]\\&amp;.html,  or /d.html"));
    EXPECT_FALSE(db.gs.errorFlag) << db.TakeError();
}

TEST(FieldLimit, EqualityNeedsTheSameItemsInTheSameOrder) {
    LimitDb db;
    EXPECT_TRUE(db.Limit(kHitPage, {2, 4}) == db.Limit(kHitPage, {2, 4}));
    // Both limits cover the same pages, but the order shows in their descriptions and numbers, so
    // they are not equal.
    EXPECT_TRUE(db.Limit(kHitPage, {2, 4}) != db.Limit(kHitPage, {4, 2}));
    // Item numbers mean something only within their field, so the same number 2 in two fields does
    // not match.
    EXPECT_TRUE(db.Limit(kHitPage, {2}) != db.Limit(kHitHost, {2}));
    EXPECT_TRUE(db.Limit(kHitPage, {2}) != db.Limit(kHitPage, {2, 4}));
}

TEST(FieldLimit, UnknownItemNumbersFailCleanly) {
    LimitDb db;
    // Building the limit does not look the item up, so the error comes only when the item is used.
    FieldLimit unknown(db.gs, db.cs, kHitPage, 999999UL);
    EXPECT_EQ(unknown.GetLimitAsString_E(), sstring(""));
    EXPECT_TRUE(db.gs.errorFlag);
    EXPECT_NE(TakeReportedError(db.gs, db.cs).find("no item number 999999 in the page field"), std::string::npos);
    EXPECT_EQ(unknown.GetLimitDescription_E(), sstring(""));
    EXPECT_TRUE(db.gs.errorFlag);
    // The error is taken after each step, so that the next check of the flag proves that the next
    // call raised it.
    db.TakeError();
    FieldLimit root(db.gs, db.cs, kHitPage, 1UL);
    // Even the root does not contain an item that cannot be found: the answer is false, and the
    // flag tells this apart from a real no.
    EXPECT_FALSE(root.Contains_E(unknown));
    EXPECT_TRUE(db.gs.errorFlag);
    db.TakeError();
    EXPECT_FALSE(unknown.Broaden_E());
    EXPECT_TRUE(db.gs.errorFlag);
    db.TakeError();
    // Counting or walking the subitems of an unknown item gives 0, the same answers as for a leaf,
    // so these results alone cannot tell the two apart.
    EXPECT_EQ(unknown.GetNumSubitems_E(), 0);
    EXPECT_EQ(unknown.GetFirstSubitem_E(), 0ul);
}
