/*
 * Checks how an item of a hierarchical field is broken into its chain of ancestors, and how
 * counting along that chain links items into a tree. Every walk follows one protocol: get a walker
 * for a field and item, read the current number, step on, stop at -1. Walk turns the numbers back
 * into texts for comparison, while Count walks only for the look-ups and links it causes. Walkers
 * from GetSuperItems_E are owned by the caller here; the one from SetSuperItems_E is the run's own
 * and is started with Reset.
 */
#include "database/superitems.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "item_fields_fixture.h"

namespace {

using Texts = std::vector<std::string>;

// The texts of the levels a walk visits, from the first kept level up to the root.
Texts Walk(FieldsPair& f, SuperItems& walker) {
    Texts texts;
    // The bound turns a walk that never reaches -1 into a wrong result instead of a hang; the
    // longest chain here has seven levels.
    for (int guard = 0; guard < 100; guard++) {
        long number = walker.GetCurrentSuperItem_E();
        if (number == -1) break;
        // The regular end, -1, was handled above, so zero or another negative number is a failure
        // and must not reach the unsigned cast below.
        EXPECT_GT(number, 0) << f.p.ErrorText();
        if (number <= 0) break;
        texts.push_back(f.Item(walker.dbfieldnum, static_cast<unsigned long>(number)));
        walker.NextSuperItem_E(false);
    }
    return texts;
}

Texts WalkItem(FieldsPair& f, long field, const char* item, bool computeSubitems = false) {
    std::unique_ptr<SuperItems> walker(GetSuperItems_E(f.gs, f.cs, field, item, computeSubitems, true));
    if (!walker) {
        ADD_FAILURE() << f.p.ErrorText();
        // An empty list matches no expected chain, since each holds at least the root.
        return {};
    }
    return Walk(f, *walker);
}

// What hit accounting does with one value of one field.
void Count(FieldsPair& f, long field, const char* item) {
    SuperItems* walker = SetSuperItems_E(f.gs, f.cs, field, item, true, true);
    ASSERT_NE(walker, nullptr) << f.p.ErrorText();
    walker->Reset();
    while (walker->GetCurrentSuperItem_E() > 0) walker->NextSuperItem_E(false);
    // The loop above stops on -1 and on a failure alike; the error flag tells them apart. A failed
    // ASSERT leaves only Count, and the calling test goes on.
    ASSERT_FALSE(f.gs.errorFlag) << f.p.ErrorText();
}

}  // namespace

TEST(SuperItemsWalk, LevelsOfEveryKindOfField) {
    struct Case {
        long field;
        const char* item;
        Texts levels;
    };
    // Pages and URLs are cut from the right and keep their divider, hosts are cut from the left,
    // and dates are blanked part by part. A numeric host gets the extra level "IP Numbers" below
    // the root. A date text of 19 or 21 characters instead of 20 yields the root alone.
    std::vector<Case> cases = {
        {kPage, "/dir1/dir2/file.html", {"/dir1/dir2/file.html", "/dir1/dir2/", "/dir1/", "/"}},
        {kPage, "/dir1/", {"/dir1/", "/"}},
        {kPage, "/a/b.cgi?x=1", {"/a/b.cgi?x=1", "/a/b.cgi?", "/a/", "/"}},
        {kPage, "/", {"/"}},
        {kHost, "x.y.z", {"x.y.z", ".y.z", ".z", ""}},
        {kHost, "192.168.1.2", {"192.168.1.2", ".168.1.2", ".1.2", ".2", "IP Numbers", ""}},
        {kHost, "localhost", {"localhost", ""}},
        {kTree, "a/b/c", {"a/b/c", "a/b/", "a/", ""}},
        {kURL, "s://h/a/b?q", {"s://h/a/b?q", "s://h/a/b?", "s://h/a/", "s://h/", "s://", ""}},
        {kURL, "http://h/", {"http://h/", "http://", ""}},
        {kURL, "", {""}},
        // A URL that ends at a boundary has it once, not twice.
        {kURL, "http://h/find?", {"http://h/find?", "http://h/", "http://", ""}},
        {kDateTime,
         "14/Mar/2000 09:15:02",
         {"14/Mar/2000 09:15:02", "14/Mar/2000 09:15:__", "14/Mar/2000 09:__:__", "14/Mar/2000 __:__:__",
          "__/Mar/2000 __:__:__", "__/___/2000 __:__:__", ""}},
        {kDateTime, "14/Mar/2000 __:__:__", {"14/Mar/2000 __:__:__", "__/Mar/2000 __:__:__", "__/___/2000 __:__:__", ""}},
        {kDateTime, "14/Mar/2000 09:15:0", {""}},
        {kDateTime, "14/Mar/2000 09:15:023", {""}},
        {kAgent, "Mozilla/4.0 (x; y)", {"Mozilla/4.0 (x; y)", ""}},
    };
    FieldsPair f;
    for (const Case& c : cases) EXPECT_EQ(WalkItem(f, c.field, c.item), c.levels) << c.item;
    EXPECT_FALSE(f.gs.errorFlag) << f.p.ErrorText();
}

TEST(SuperItemsWalk, CollapsedAndSuppressedLevels) {
    std::vector<FieldSpec> specs = {{"collapse1", "page", "/?", true, true, 1, 0, false},
                                    {"suppress2", "page", "/?", true, true, 0, 2, false},
                                    {"leaves", "page", "/?", true, true, 0, 2, true}};
    FieldsPair f(specs);
    // Counting the root as level 0, "/dir1/" is level 1 and is collapsed away. "/file.html" is
    // level 1 too, but stays because it is the leaf.
    EXPECT_EQ(WalkItem(f, 0, "/dir1/file.html"), (Texts{"/dir1/file.html", "/"}));
    EXPECT_EQ(WalkItem(f, 0, "/file.html"), (Texts{"/file.html", "/"}));
    // Levels below 2 are dropped here, so "/a/b/c/" and the file vanish. The next field has the
    // same limit but keeps its leaves, so only "/a/b/c/" goes.
    EXPECT_EQ(WalkItem(f, 1, "/a/b/c/d.html"), (Texts{"/a/b/", "/a/", "/"}));
    EXPECT_EQ(WalkItem(f, 2, "/a/b/c/d.html"), (Texts{"/a/b/c/d.html", "/a/b/", "/a/", "/"}));
    // Without limits every level is walked.
    std::unique_ptr<SuperItems> all(GetSuperItems_E(f.gs, f.cs, 1, "/a/b/c/d.html", false, false));
    ASSERT_TRUE(all);
    EXPECT_EQ(Walk(f, *all).size(), 5u);
    // The run's walker takes the field's limits again after a call without them.
    SetSuperItems_E(f.gs, f.cs, 1, "/a/b/c/d.html", false, false);
    // Field and item match the call before and only the last argument differs, so a walker reused
    // on field and item alone would still walk five levels.
    SuperItems* walker = SetSuperItems_E(f.gs, f.cs, 1, "/a/b/c/d.html", false, true);
    ASSERT_TRUE(walker);
    walker->Reset();
    EXPECT_EQ(Walk(f, *walker), (Texts{"/a/b/", "/a/", "/"}));
}

TEST(SuperItemsWalk, TheCallersTextIsNeverChanged) {
    FieldsPair f;
    // Writable arrays, not literals, so that a walker cutting the text in place would show up in
    // the comparisons below.
    char page[] = "/a/b/c.html";
    char when[] = "05/Mar/2001 13:04:59";
    EXPECT_EQ(WalkItem(f, kPage, page).size(), 4u);
    EXPECT_EQ(WalkItem(f, kDateTime, when).size(), 7u);
    EXPECT_STREQ(page, "/a/b/c.html");
    EXPECT_STREQ(when, "05/Mar/2001 13:04:59");
}

TEST(SuperItemsWalk, ResetWalksAgainWithoutLookingUp) {
    FieldsPair f;
    SuperItems* walker = SetSuperItems_E(f.gs, f.cs, kPage, "/a/b.html", true, true);
    ASSERT_TRUE(walker);
    walker->Reset();
    Texts first = Walk(f, *walker);
    // Taken after the first walk has added its items; the second must leave this count and the
    // flag set below as they are.
    unsigned long items = NumItems(f.gs, kPage);
    // Another group walks the same item: same levels, no further look-ups.
    f.gs.itemNumberLookupFlag = true;
    walker->Reset();
    EXPECT_EQ(Walk(f, *walker), first);
    EXPECT_TRUE(f.gs.itemNumberLookupFlag);
    EXPECT_EQ(NumItems(f.gs, kPage), items);
    // registerAll looks up every kept level and ends the walk.
    walker = SetSuperItems_E(f.gs, f.cs, kPage, "/x/y/z.html", true, true);
    walker->Reset();
    EXPECT_GT(walker->GetCurrentSuperItem_E(), 0);
    walker->NextSuperItem_E(true);
    EXPECT_EQ(walker->GetCurrentSuperItem_E(), -1);
    // Only the first level was read before the walk ended, so "/x/" can be known only through the
    // step with true.
    EXPECT_NE(FindItemNum_E(f.gs, f.cs, kPage, "/x/"), 0u);
    EXPECT_EQ(NumTrueSubitems_E(f.gs, f.cs, kPage, FindItemNum_E(f.gs, f.cs, kPage, "/x/y/")), 1u);
}

TEST(SuperItemsLinks, WalksBuildTheSubitemTree) {
    FieldsPair f;
    Count(f, kPage, "/a/b.html");
    Count(f, kPage, "/a/c/x.html");
    Count(f, kPage, "/d.html");
    Count(f, kPage, "/a/b.html");
    PrintSubitems_E(f.gs, f.cs, kPage);
    // Numbers show the order of first look-up, leaf before ancestors: the root is 1, "/a/b.html"
    // 2, "/a/" 3, "/a/c/x.html" 4, "/a/c/" 5 and "/d.html" 6. Counting "/a/b.html" again adds
    // neither an item nor a second link.
    EXPECT_EQ(f.console.str(),
              "The subpages hierarchy:\n\n"
              "Subpages of \"/\" (1):\n  \"/a/\" (3)\n  \"/d.html\" (6)\n\n"
              "Subpages of \"/a/\" (3):\n  \"/a/b.html\" (2)\n  \"/a/c/\" (5)\n\n"
              "Subpages of \"/a/c/\" (5):\n  \"/a/c/x.html\" (4)\n\n");
}

TEST(SuperItemsLinks, AnItemWhoseLinkWasPrunedLinksAgain) {
    FieldsPair f;
    Count(f, kPage, "/a/b.html");
    Count(f, kPage, "/a/c/x.html");
    unsigned long a = FindItemNum_E(f.gs, f.cs, kPage, "/a/"), c = FindItemNum_E(f.gs, f.cs, kPage, "/a/c/");
    // Cuts "/a/c/" out from under "/a/". Both items keep their numbers, so the next count must
    // restore links between items that are not new.
    PruneSubitemTree_E(f.gs, f.cs, kPage, a, c);
    ASSERT_FALSE(f.gs.errorFlag);
    EXPECT_EQ(NumTrueSubitems_E(f.gs, f.cs, kPage, a), 1u);
    EXPECT_EQ(NumTrueSubitems_E(f.gs, f.cs, kPage, c), 0u);
    Count(f, kPage, "/a/c/x.html");
    EXPECT_EQ(NumTrueSubitems_E(f.gs, f.cs, kPage, a), 2u);
    EXPECT_EQ(TrueSubitems_E(f.gs, f.cs, kPage, a)[1], c);
    EXPECT_EQ(NumTrueSubitems_E(f.gs, f.cs, kPage, c), 1u);
    // The host field: a whole chain of new items links up to the root.
    Count(f, kHost, "a.b.c");
    // Item 1 is the root, whose one child is ".c"; ".b.c" likewise holds only "a.b.c".
    EXPECT_EQ(NumTrueSubitems_E(f.gs, f.cs, kHost, 1), 1u);
    EXPECT_EQ(NumTrueSubitems_E(f.gs, f.cs, kHost, FindItemNum_E(f.gs, f.cs, kHost, ".b.c")), 1u);
}

TEST(SuperItemsHosts, CutShortHostsClearTheFullyQualifiedFlag) {
    std::vector<FieldSpec> specs = StandardFields();
    specs[kHost].lowestUnsuppressedLevel = 2;
    FieldsPair f(specs);
    f.gs.dbInfo->allHostsAreFullyQualified = true;
    // One divider: "a.b" is itself level 2, so nothing is cut and the flag stays.
    Count(f, kHost, "a.b");
    EXPECT_TRUE(f.gs.dbInfo->allHostsAreFullyQualified);
    Count(f, kHost, "a.b.c");  // two dividers reach the lowest level kept
    EXPECT_FALSE(f.gs.dbInfo->allHostsAreFullyQualified);

    FieldsPair g;
    g.gs.dbInfo->allHostsAreFullyQualified = true;
    g.cs.omit_ip_numbers_from_host_hierarchy = true;
    // Four parts that are not numeric are an ordinary host name and leave the flag alone; only the
    // numeric address below clears it.
    Count(g, kHost, "a.b.c.d");
    EXPECT_TRUE(g.gs.dbInfo->allHostsAreFullyQualified);
    Count(g, kHost, "10.0.0.1");
    EXPECT_FALSE(g.gs.dbInfo->allHostsAreFullyQualified);
}
