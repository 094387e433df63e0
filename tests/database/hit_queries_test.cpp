/*
 * Checks the hit and byte totals of queries against sums worked out by hand from a three-entry
 * log. Most tests build a HitDb, count the log into it and ask Hits_E, either with a query filled
 * in by hand or through HitDb::Query, which turns item texts into numbers. Entries have to be
 * counted before the lookups, since counting is what gives the items their numbers. A refused
 * query and one that matches nothing both return zero hits, so the error state is checked beside
 * the counts.
 */
#include "database/hit_queries.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hit_db_fixture.h"

TEST(HitsQuery, SumsTheCombinationsOfTheLimits) {
    HitDb db;
    db.CountAcceptanceLog();
    struct Case {
        std::vector<std::pair<long, const char*>> limits;
        double hits, bytes;
    };
    std::vector<Case> cases = {
        {{}, 3, 300},
        {{{kHitPage, "/a/"}}, 2, 220},
        {{{kHitPage, "/a/c/"}}, 1, 120},
        {{{kHitPage, "/a/"}, {kHitDate, "05/Mar/2001 __:__:__"}}, 2, 220},
        {{{kHitPage, "/a/"}, {kHitDate, "04/Mar/2001 __:__:__"}}, 0, 0},
        {{{kHitHost, "IP Numbers"}}, 2, 180},
        {{{kHitHost, "IP Numbers"}, {kHitDate, "__/Mar/2001 __:__:__"}, {kHitPage, "/d.html"}}, 1, 80},
    };
    for (const Case& c : cases) {
        HitQuery query = db.RootQuery();
        for (const auto& limit : c.limits) {
            unsigned long number = db.Num(limit.first, limit.second);
            // Item 1 is the root of a field and covers all its items, so a limit to it is marked
            // as no limit.
            query[static_cast<size_t>(limit.first)] = FieldQuery{number != 1, {number}};
        }
        HitsInfo counts = Hits_E(db.gs, db.cs, query);
        EXPECT_EQ(counts.hits, c.hits) << c.limits.size();
        EXPECT_EQ(counts.bytes, c.bytes) << c.limits.size();
    }
    // A limit of several items sums them.
    HitQuery query = db.RootQuery();
    query[kHitPage] = FieldQuery{true, {db.Num(kHitPage, "/a/b.html"), db.Num(kHitPage, "/d.html")}};
    HitsInfo counts = Hits_E(db.gs, db.cs, query);
    EXPECT_EQ(counts.hits, 2);
    EXPECT_EQ(counts.bytes, 180);
    // The message is evaluated only when the check fails, so TakeError does not clear the error
    // state on a passing run.
    EXPECT_FALSE(db.gs.errorFlag) << db.TakeError();
}

TEST(HitsQuery, ChoosesTheFirstGroupHoldingEveryLimitedField) {
    // Group texts number fields from 1: the first group is page with date, the second page with
    // host. A limit on page and host therefore has to pass over the first group, and only
    // /a/b.html meets both limits.
    HitDb db("1,2;1,3");
    db.CountAcceptanceLog();
    HitsInfo counts = db.Query({{kHitPage, "/a/"}, {kHitHost, "IP Numbers"}});
    EXPECT_EQ(counts.hits, 1);
    EXPECT_EQ(counts.bytes, 100);
    // Date and host share no group: nothing, and no error.
    counts = db.Query({{kHitDate, "05/Mar/2001 __:__:__"}, {kHitHost, "IP Numbers"}});
    EXPECT_EQ(counts.hits, 0);
    EXPECT_EQ(counts.bytes, 0);
    EXPECT_FALSE(db.gs.errorFlag) << db.TakeError();
}

TEST(HitsQuery, LeavesOnlyFieldSumsTheLeavesBelowTheLimit) {
    // The last argument makes page a leaves-only field, so a query at /a/ has to reach its counts
    // through the leaves in the subitem tree.
    HitDb db("1,2,3", 7, true);
    db.CountAcceptanceLog();
    // Interior pages hold no entries of their own.
    EXPECT_EQ(GetHitsWithGroup_E(db.gs, db.cs, 0, Key({db.Num(kHitPage, "/a/"), 1, 1})).hits, 0);
    std::vector<unsigned long> leaves;
    GetTrueLeavesBelow_E(db.gs, db.cs, leaves, kHitPage, db.Num(kHitPage, "/"));
    std::vector<std::string> names;
    for (unsigned long item : leaves) names.push_back(db.f.Item(kHitPage, item));
    // The order is compared too: /a/c/x.html, deeper under /a/, comes before /d.html, which hangs
    // directly from the root.
    EXPECT_EQ(names, (std::vector<std::string>{"/a/b.html", "/a/c/x.html", "/d.html"}));

    HitsInfo counts = db.Query({});
    EXPECT_EQ(counts.hits, 3);
    EXPECT_EQ(counts.bytes, 300);
    // Both entries under /a/ fall in the hour 13, at 13:04:59 and 13:05:00, so their 100 and 120
    // bytes add up.
    counts = db.Query({{kHitPage, "/a/"}, {kHitDate, "05/Mar/2001 13:__:__"}});
    EXPECT_EQ(counts.hits, 2);
    EXPECT_EQ(counts.bytes, 220);
    // An item without children counts its own entry.
    counts = db.Query({{kHitPage, "/a/c/x.html"}});
    EXPECT_EQ(counts.hits, 1);
    EXPECT_EQ(counts.bytes, 120);
    EXPECT_FALSE(db.gs.errorFlag) << db.TakeError();
}

TEST(HitsQuery, ItemAboveAFieldsWidthAnswersNothingWithoutWidening) {
    HitDb db;
    db.CountAcceptanceLog();
    // Written and released: a query must not load a segment whole either.
    WriteDatabases_E(db.gs, db.cs, false);
    ASSERT_FALSE(db.gs.errorFlag) << db.TakeError();
    HitQuery query = db.RootQuery();
    // 70000 is above 65535 and so too large even for two bytes, while the log has only six page
    // items, counting the root and the folders.
    query[kHitPage] = FieldQuery{true, {70000UL}};
    HitsInfo counts = Hits_E(db.gs, db.cs, query);
    EXPECT_EQ(counts.hits, 0);
    EXPECT_EQ(counts.bytes, 0);
    EXPECT_FALSE(db.gs.errorFlag) << db.TakeError();
    for (long s = 0; s < db.info().segmentsPerGroup; s++) {
        EXPECT_EQ(db.info().segments[0][s]->FieldWidth(0), 1);
        EXPECT_FALSE(db.info().segments[0][s]->Resident()) << s;
    }
    // An ordinary query still finds both entries after the segments were written and released.
    EXPECT_EQ(db.Query({{kHitPage, "/a/"}}).hits, 2);
}

TEST(HitsQuery, RefusesWhatCannotBeAnswered) {
    HitDb db;
    db.CountAcceptanceLog();
    HitQuery query = db.RootQuery();
    // The cast gives the largest unsigned long. Unlike the merely unknown 70000 above, it raises
    // an error.
    query[kHitPage] = FieldQuery{true, {static_cast<unsigned long>(-1)}};
    HitsInfo counts = Hits_E(db.gs, db.cs, query);
    EXPECT_EQ(counts.hits, 0);
    EXPECT_NE(db.TakeError().find("ERROR_INTERNAL_MISC"), std::string::npos);

    // TakeError has cleared the first error, so the one found below comes from this second
    // refusal.
    db.cs.show_stats = false;
    counts = db.Query({});
    EXPECT_EQ(counts.hits, 0);
    EXPECT_NE(db.TakeError().find("ERROR_INTERNAL_MISC"), std::string::npos);
}

TEST(HitsLeafLink, OnlyFieldsOtherThanPageDateAndHostKeepTheirLink) {
    HitDb db;
    db.gs.specialDatabaseFieldNumbers[kSpecialDbHost] = kHitHost;
    EXPECT_EQ(std::string(LeafLink(db.gs, db.cs, kHitPage, "x").c_str()), "");
    EXPECT_EQ(std::string(LeafLink(db.gs, db.cs, kHitHost, "x").c_str()), "");
    // With no field registered as host, the same field number counts as an ordinary field and
    // keeps its link.
    db.gs.specialDatabaseFieldNumbers[kSpecialDbHost] = -1;
    EXPECT_EQ(std::string(LeafLink(db.gs, db.cs, kHitHost, "x").c_str()), "x");
}
