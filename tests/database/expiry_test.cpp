/*
 * Counts hits into a small database, expires those before a cutoff and checks that totals, item
 * trees and segment entries agree afterwards. Expiry runs in two steps whose order matters:
 * SubtractExpiredHits_E takes old hits out of the counts, then EliminateUnusedSubitems_E unlinks
 * the items left without hits. The error cases stop at the subtraction, or go through
 * ExpireDatabaseData_E, and check that subtractMode is off again. Errors show in gs.errorFlag, and
 * TakeError gives their text.
 */
#include "database/expiry.h"

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/date_time.h"
#include "hit_db_fixture.h"

namespace {

using Names = std::vector<std::string>;

// Old entries of March and recent ones of June 2001, as in the acceptance run.
void CountSample(HitDb& db) {
    // With a cutoff of 1 June 2001 the first three entries go and the last two stay, leaving 2
    // hits and 60 + 40 = 100 bytes. /a/b.html has a hit on both sides of the cutoff, so it must
    // survive while its neighbour /a/c/ disappears.
    db.Count("/a/b.html", "05/Mar/2001 13:04:59", "1.2.3.4", 100);
    db.Count("/a/c/x.html", "05/Mar/2001 13:05:00", "x.example.com", 120);
    db.Count("/d.html", "04/Mar/2001 10:00:00", "1.2.3.4", 80);
    db.Count("/a/b.html", "10/Jun/2001 12:00:00", "1.2.3.4", 60);
    db.Count("/f.html", "10/Jun/2001 12:01:00", "5.6.7.8", 40);
}

long TimeOf(HitDb& db, const char* item) { return DateTimeToTimeT_E(db.gs, db.cs, item); }

// A failed ASSERT returns from this helper only, so the calling test still goes on to its own
// checks.
void ExpireAndPrune(HitDb& db, const char* cutoff) {
    SubtractExpiredHits_E(db.gs, db.cs, TimeOf(db, cutoff));
    ASSERT_FALSE(db.gs.errorFlag) << db.TakeError();
    EXPECT_FALSE(db.info().subtractMode);
    EliminateUnusedSubitems_E(db.gs, db.cs);
    ASSERT_FALSE(db.gs.errorFlag) << db.TakeError();
}

// Every entry left in the segments has a count: the expired ones were dropped.
void ExpectNoEmptyEntries(HitDb& db) {
    DatabaseInfo& info = db.info();
    for (long g = 0; g < info.segmentGroups; g++) {
        for (long s = 0; s < info.segmentsPerGroup; s++) {
            Database* segment = info.segments[g][s];
            // The loop below steps through Entries() by slot offset, so the whole table has to be
            // in memory first.
            segment->LoadWhole_E(db.gs, db.cs);
            ASSERT_FALSE(db.gs.errorFlag) << db.TakeError();
            for (unsigned long slot = 0; slot < segment->NumSlots(); slot++) {
                const unsigned char* entry = segment->Entries() + slot * segment->EntrySize();
                // A first byte of 0 marks an unused slot, which has no count to check.
                if (entry[0] == 0) continue;
                EXPECT_GT(segment->GetEntryHits_E(db.gs, db.cs, entry), 0) << g << "/" << s << "/" << slot;
            }
            segment->Purge_E(db.gs, db.cs, true);
        }
    }
}

}  // namespace

TEST(ExpiryCutoff, LocalMidnightOfTheDayNDaysAgo) {
    HitDb db;
    {
        ScopedTimeZone zone("UTC");
        // 15:00 on 1 June, 90 days: everything before 3 March 00:00:00.
        time_t now = TimeOf(db, "01/Jun/2000 15:00:00");
        // Going back from 1 June, 31 days of May and 30 of April reach 1 April, and the remaining
        // 29 reach 3 March. The 15:00 is dropped, which is why 0 days gives midnight of the same
        // day.
        EXPECT_EQ(ExpiryCutoff(now, 90), TimeOf(db, "03/Mar/2000 00:00:00"));
        EXPECT_EQ(ExpiryCutoff(now, 0), TimeOf(db, "01/Jun/2000 00:00:00"));
    }
    {
        // The local wall clock counts: 23:30 UTC is already 2 June in Berlin.
        ScopedTimeZone zone("Europe/Berlin");
        time_t now = TimeOf(db, "01/Jun/2000 23:30:00");
        // Counted from 2 June, 90 days back is 4 March, one day later than the UTC case gives for
        // the same date text.
        EXPECT_EQ(ExpiryCutoff(now, 90), TimeOf(db, "04/Mar/2000 00:00:00"));
    }
}

TEST(ExpiryPrune, OldHitsLeaveTheCountsAndTheirItemsLeaveTheTrees) {
    // Field 2, the date, is in each group of both settings, as expiry requires. The second setting
    // spreads the fields over two groups, so the old hits have to leave both.
    for (const char* groups : {"1,2,3", "1,2;2,3"}) {
        HitDb db(groups);
        CountSample(db);
        // Answers read before expiry do not outlive it.
        EXPECT_EQ(db.Query({}).hits, 5) << groups;
        // Four of the five hits come from numeric hosts. The fifth, from x.example.com, is old, so
        // after expiry "IP Numbers" is the only item left at the top of the host tree.
        EXPECT_EQ(db.Query({{kHitHost, "IP Numbers"}}).hits, 4) << groups;
        ExpireAndPrune(db, "01/Jun/2001 00:00:00");
        HitsInfo all = db.Query({});
        EXPECT_EQ(all.hits, 2) << groups;
        EXPECT_EQ(all.bytes, 100) << groups;
        EXPECT_EQ(db.Query({{kHitHost, "IP Numbers"}}).hits, 2) << groups;
        EXPECT_EQ(db.Children(kHitPage, "/"), (Names{"/a/", "/f.html"})) << groups;
        EXPECT_EQ(db.Children(kHitPage, "/a/"), (Names{"/a/b.html"})) << groups;
        EXPECT_EQ(db.Children(kHitDate, ""), (Names{"__/___/2001 __:__:__"})) << groups;
        EXPECT_EQ(db.Children(kHitDate, "__/___/2001 __:__:__"), (Names{"__/Jun/2001 __:__:__"})) << groups;
        EXPECT_EQ(db.Children(kHitHost, ""), (Names{"IP Numbers"})) << groups;
        ExpectNoEmptyEntries(db);
    }
}

TEST(ExpiryPrune, AnEntryAtTheCutoffIsKept) {
    HitDb db;
    // The two entries lie one second apart around the cutoff: 23:59:59 is before it and goes with
    // its 20 bytes, midnight itself stays with its 10.
    db.Count("/k.html", "01/Jun/2001 00:00:00", "1.2.3.4", 10);
    db.Count("/j.html", "31/May/2001 23:59:59", "1.2.3.4", 20);
    ExpireAndPrune(db, "01/Jun/2001 00:00:00");
    HitsInfo all = db.Query({});
    EXPECT_EQ(all.hits, 1);
    EXPECT_EQ(all.bytes, 10);
    EXPECT_EQ(db.Children(kHitPage, "/"), (Names{"/k.html"}));
}

TEST(ExpiryPrune, AMonthKeptAsALeafExpiresOnlyOnceItHasEnded) {
    // Dates kept down to the month only: the months are the leaves.
    struct Case {
        const char* cutoff;
        double hits;
        Names months;
    };
    // A cutoff of 10 March falls inside the March leaf, so both March hits stay, even the one of 5
    // March. A cutoff of 1 March gives the same result, since only February has ended; 1 April
    // lies past the end of March and leaves nothing.
    for (const Case& c : {Case{"10/Mar/2001 00:00:00", 2, {"__/Mar/2001 __:__:__"}},
                          Case{"01/Mar/2001 00:00:00", 2, {"__/Mar/2001 __:__:__"}},
                          Case{"01/Apr/2001 00:00:00", 0, {}}}) {
        HitDb db;
        // Level 1 is the year and level 2 the month, so one March item holds the hits of both 5
        // and 20 March and they can't be told apart later. The level has to be set before anything
        // is counted.
        db.info().databaseFields[kHitDate]->lowestUnsuppressedLevel = 2;
        db.Count("/feb.html", "10/Feb/2001 10:00:00", "1.2.3.4", 10);
        db.Count("/early.html", "05/Mar/2001 10:00:00", "1.2.3.4", 20);
        db.Count("/late.html", "20/Mar/2001 10:00:00", "1.2.3.4", 30);
        ASSERT_EQ(db.Children(kHitDate, "__/___/2001 __:__:__"),
                  (Names{"__/Feb/2001 __:__:__", "__/Mar/2001 __:__:__"}));
        ExpireAndPrune(db, c.cutoff);
        EXPECT_EQ(db.Query({}).hits, c.hits) << c.cutoff;
        EXPECT_EQ(db.Children(kHitDate, "__/___/2001 __:__:__"), c.months) << c.cutoff;
    }
}

TEST(ExpiryPrune, PrunedItemIsLinkedAgainWhenCountedAgain) {
    HitDb db;
    CountSample(db);
    ExpireAndPrune(db, "01/Jun/2001 00:00:00");
    // Expiry removed /a/c/ along with its only page, so this hit must link the folder under /a/
    // again as well as the page under the folder.
    db.Count("/a/c/x.html", "11/Jun/2001 08:00:00", "5.6.7.8", 30);
    EXPECT_EQ(db.Children(kHitPage, "/a/"), (Names{"/a/b.html", "/a/c/"}));
    EXPECT_EQ(db.Children(kHitPage, "/a/c/"), (Names{"/a/c/x.html"}));
    EXPECT_EQ(db.Query({{kHitPage, "/a/c/"}}).hits, 1);
}

TEST(ExpiryPrune, ConsolidationsDuringTheScanDoNotDisturbIt) {
    // One segment with the smallest buffers, and every cache file merged at
    // once: subtractions consolidate the very segment being scanned.
    HitDb db("1,2,3", 1);
    db.info().starting_database_write_buffer_size = 1;
    db.info().database_write_buffer_size = 1;
    db.info().database_disk_write_buffer_size = 0;
    for (int i = 0; i < 60; i++) {
        std::string page = "/old/p" + std::to_string(i) + ".html";
        char date[32];
        // The day stays within 01 to 28, so all 60 entries are valid March dates before the
        // cutoff; i = 59 gives 04/Mar/2001 10:59:00.
        snprintf(date, sizeof date, "%02d/Mar/2001 10:%02d:00", 1 + i % 28, i % 60);
        db.Count(page.c_str(), date, "1.2.3.4", 10);
    }
    db.Count("/new.html", "10/Jun/2001 12:00:00", "1.2.3.4", 7);
    ExpireAndPrune(db, "01/Jun/2001 00:00:00");
    HitsInfo all = db.Query({});
    EXPECT_EQ(all.hits, 1);
    EXPECT_EQ(all.bytes, 7);
    EXPECT_EQ(db.Children(kHitPage, "/"), (Names{"/new.html"}));
    ExpectNoEmptyEntries(db);
}

TEST(ExpiryErrors, GroupsWithoutTheDateFieldChangeNothing) {
    // One group without field 2 is enough to refuse the whole expiry: in "1,2;1,3" the first group
    // has dates, yet its hits must stay too.
    for (const char* groups : {"1,3", "1,2;1,3"}) {
        HitDb db(groups);
        CountSample(db);
        SubtractExpiredHits_E(db.gs, db.cs, TimeOf(db, "01/Jun/2001 00:00:00"));
        EXPECT_NE(db.TakeError().find("ERROR_NO_DATETIME_FOR_EXPIRE"), std::string::npos) << groups;
        EXPECT_FALSE(db.info().subtractMode);
        EXPECT_EQ(db.Query({}).hits, 5) << groups;
    }
}

TEST(ExpiryErrors, ExpiryDaysAreAWholeNumberFromOne) {
    struct Case {
        const char* days;
        const char* key;
    };
    // A word without digits is reported as below the minimum, just like -5 and 0, while 3x is
    // reported as an unexpected token.
    for (const Case& c : {Case{"ninety", "ERROR_LESS_THAN_MIN"}, Case{"-5", "ERROR_LESS_THAN_MIN"},
                          Case{"0", "ERROR_LESS_THAN_MIN"}, Case{"3x", "ERROR_UNEXPECTED_CONFIG_TOKEN"}}) {
        HitDb db;
        CountSample(db);
        db.cs.expire_database_data = c.days;
        ExpireDatabaseData_E(db.gs, db.cs);
        EXPECT_NE(db.TakeError().find(c.key), std::string::npos) << c.days;
        EXPECT_FALSE(db.info().subtractMode);
        EXPECT_EQ(db.Query({}).hits, 5) << c.days;
        // The three children are /a/, /d.html and /f.html, so no item was pruned after the
        // refusal.
        EXPECT_EQ(db.Children(kHitPage, "/").size(), 3u) << c.days;
    }
}

TEST(ExpiryErrors, AFailedSubtractionLeavesSubtractModeOff) {
    HitDb db;
    CountSample(db);
    // The root combination lost its counts: subtracting from it goes below zero.
    DBId root(3);
    root.items[0] = root.items[1] = root.items[2] = 1;
    Database* segment = db.info().segments[0][GetDBNumFromID(db.gs, db.cs, root)];
    unsigned char* entry = segment->FindEntry_E(db.gs, db.cs, segment->DBIdToEntry_E(db.gs, db.cs, root), false);
    // The root entry must really be there: with an unused slot, setting the hits to 0 would not
    // prepare the failure this test needs.
    ASSERT_NE(entry[0], 0);
    segment->SetEntryHits_E(db.gs, db.cs, entry, 0);
    SubtractExpiredHits_E(db.gs, db.cs, TimeOf(db, "01/Jun/2001 00:00:00"));
    EXPECT_NE(db.TakeError().find("ERROR_INTERNAL_MISC"), std::string::npos);
    EXPECT_FALSE(db.info().subtractMode);
}
