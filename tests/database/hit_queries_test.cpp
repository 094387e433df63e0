#include "database/hit_queries.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hit_db_fixture.h"

namespace {

DBId KeyOf(std::initializer_list<unsigned long> items) {
    DBId key(items.size());
    unsigned long i = 0;
    for (unsigned long item : items) key.items[i++] = item;
    return key;
}

// The three entries of the acceptance log.
void CountSample(HitDb& db) {
    db.Count("/a/b.html", "05/Mar/2001 13:04:59", "1.2.3.4", 100);
    db.Count("/a/c/x.html", "05/Mar/2001 13:05:00", "x.example.com", 120);
    db.Count("/d.html", "04/Mar/2001 10:00:00", "1.2.3.4", 80);
}

// The segment entry of a key, changed behind the read cache's back (no
// change of segmentChanges), as a file changed by another process would be.
void SetHitsSilently(HitDb& db, unsigned long group, const DBId& key, double hits) {
    Database* segment = db.info().segments[group][GetDBNumFromID(db.gs, db.cs, key)];
    ASSERT_TRUE(segment->Resident());
    unsigned char* entry = segment->FindEntry_E(db.gs, db.cs, segment->DBIdToEntry_E(db.gs, db.cs, key), false);
    ASSERT_NE(entry[0], 0);
    segment->SetEntryHits_E(db.gs, db.cs, entry, hits);
}

}  // namespace

TEST(HitsQuery, SumsTheCombinationsOfTheLimits) {
    HitDb db;
    CountSample(db);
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
    EXPECT_FALSE(db.gs.errorFlag) << db.TakeError();
}

TEST(HitsQuery, ChoosesTheFirstGroupHoldingEveryLimitedField) {
    HitDb db("1,2;1,3");
    CountSample(db);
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
    HitDb db("1,2,3", 7, true);
    CountSample(db);
    // Interior pages hold no entries of their own.
    EXPECT_EQ(GetHitsWithGroup_E(db.gs, db.cs, 0, KeyOf({db.Num(kHitPage, "/a/"), 1, 1})).hits, 0);
    std::vector<unsigned long> leaves;
    GetTrueLeavesBelow_E(db.gs, db.cs, leaves, kHitPage, db.Num(kHitPage, "/"));
    std::vector<std::string> names;
    for (unsigned long item : leaves) names.push_back(db.f.Item(kHitPage, item));
    EXPECT_EQ(names, (std::vector<std::string>{"/a/b.html", "/a/c/x.html", "/d.html"}));

    HitsInfo counts = db.Query({});
    EXPECT_EQ(counts.hits, 3);
    EXPECT_EQ(counts.bytes, 300);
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
    CountSample(db);
    // Written and released: a query must not load a segment whole either.
    WriteDatabases_E(db.gs, db.cs, false);
    ASSERT_FALSE(db.gs.errorFlag) << db.TakeError();
    HitQuery query = db.RootQuery();
    query[kHitPage] = FieldQuery{true, {70000UL}};
    HitsInfo counts = Hits_E(db.gs, db.cs, query);
    EXPECT_EQ(counts.hits, 0);
    EXPECT_EQ(counts.bytes, 0);
    EXPECT_FALSE(db.gs.errorFlag) << db.TakeError();
    for (long s = 0; s < db.info().segmentsPerGroup; s++) {
        EXPECT_EQ(db.info().segments[0][s]->FieldWidth(0), 1);
        EXPECT_FALSE(db.info().segments[0][s]->Resident()) << s;
    }
    EXPECT_EQ(db.Query({{kHitPage, "/a/"}}).hits, 2);
}

TEST(HitsQuery, RefusesWhatCannotBeAnswered) {
    HitDb db;
    CountSample(db);
    HitQuery query = db.RootQuery();
    query[kHitPage] = FieldQuery{true, {static_cast<unsigned long>(-1)}};
    HitsInfo counts = Hits_E(db.gs, db.cs, query);
    EXPECT_EQ(counts.hits, 0);
    EXPECT_NE(db.TakeError().find("ERROR_INTERNAL_MISC"), std::string::npos);

    db.cs.show_stats = false;
    counts = db.Query({});
    EXPECT_EQ(counts.hits, 0);
    EXPECT_NE(db.TakeError().find("ERROR_INTERNAL_MISC"), std::string::npos);
}

TEST(HitsReadCache, RepeatsComeFromMemoryUntilASegmentChanges) {
    HitDb db;
    CountSample(db);
    DBId root = KeyOf({1, 1, 1});
    EXPECT_EQ(GetHitsWithGroup_E(db.gs, db.cs, 0, root).hits, 3);
    SetHitsSilently(db, 0, root, 99);
    EXPECT_EQ(GetHitsWithGroup_E(db.gs, db.cs, 0, root).hits, 3);
    // Any change of a segment empties the cache: an addition to a segment...
    db.Count("/d.html", "04/Mar/2001 11:00:00", "1.2.3.4", 5);
    EXPECT_EQ(GetHitsWithGroup_E(db.gs, db.cs, 0, root).hits, 100);
    // ...and buffered additions once they are written into the segments.
    SetHitsSilently(db, 0, root, 50);
    EXPECT_EQ(GetHitsWithGroup_E(db.gs, db.cs, 0, root).hits, 100);
    SegmentAt(db.info(), 0, static_cast<long>(GetDBNumFromID(db.gs, db.cs, root)))->AddBufferedHit_E(db.gs, db.cs, root, 1, 5);
    WriteDatabases_E(db.gs, db.cs, false);
    ASSERT_FALSE(db.gs.errorFlag) << db.TakeError();
    EXPECT_EQ(GetHitsWithGroup_E(db.gs, db.cs, 0, root).hits, 51);

    // A key the segment lacks is remembered as well: the segment is read once.
    DBId absent = KeyOf({1, 1, 200});
    Database* segment = db.info().segments[0][GetDBNumFromID(db.gs, db.cs, absent)];
    HitsInfo first = GetHitsWithGroup_E(db.gs, db.cs, 0, absent);
    unsigned long stamp = segment->UseStamp();
    unsigned long cached = db.info().newReadCaches[0]->NumEntries();
    HitsInfo second = GetHitsWithGroup_E(db.gs, db.cs, 0, absent);
    EXPECT_EQ(first.hits + first.bytes + second.hits + second.bytes, 0);
    EXPECT_EQ(segment->UseStamp(), stamp);
    EXPECT_EQ(db.info().newReadCaches[0]->NumEntries(), cached);
    EXPECT_FALSE(db.gs.errorFlag) << db.TakeError();
}

TEST(HitsReadCache, OffWithoutSizeAndWhileSubtracting) {
    for (int mode = 0; mode < 2; mode++) {
        HitDb db;
        CountSample(db);
        if (mode == 0) db.info().database_read_cache_size = 0;
        else db.info().subtractMode = true;
        DBId root = KeyOf({1, 1, 1});
        EXPECT_EQ(GetHitsWithGroup_E(db.gs, db.cs, 0, root).hits, 3);
        SetHitsSilently(db, 0, root, 99);
        EXPECT_EQ(GetHitsWithGroup_E(db.gs, db.cs, 0, root).hits, 99) << mode;
        db.info().subtractMode = false;
        EXPECT_FALSE(db.gs.errorFlag) << db.TakeError();
    }
}

TEST(HitsReadCache, KeysOfTheOldGenerationMoveBackTheRestIsDroppedTwoSwapsLater) {
    HitDb db;
    CountSample(db);
    // One group, 4 entries: the new generation is swapped once it holds more than 2.
    db.info().database_read_cache_size = 4;
    DBId a = KeyOf({1, 1, 1});
    auto read = [&](unsigned long k) { GetHitsWithGroup_E(db.gs, db.cs, 0, KeyOf({1, 1, 300 + k})); };
    EXPECT_EQ(GetHitsWithGroup_E(db.gs, db.cs, 0, a).hits, 3);
    SetHitsSilently(db, 0, a, 99);
    read(1);
    read(2);  // new: a, 1, 2
    read(3);  // swap: old a, 1, 2; new 3
    EXPECT_EQ(GetHitsWithGroup_E(db.gs, db.cs, 0, a).hits, 3);  // from the old one, back into the new
    read(4);  // new: 3, a, 4
    read(5);  // swap: old 3, a, 4; new 5
    read(6);
    read(7);  // new: 5, 6, 7
    read(8);  // swap: old 5, 6, 7; new 8: a is gone
    EXPECT_EQ(GetHitsWithGroup_E(db.gs, db.cs, 0, a).hits, 99);
    EXPECT_FALSE(db.gs.errorFlag) << db.TakeError();
}

TEST(HitsReadCache, CachedAnswersFollowTheCountingSwitches) {
    HitDb db;
    CountSample(db);
    DBId root = KeyOf({1, 1, 1});
    EXPECT_EQ(GetHitsWithGroup_E(db.gs, db.cs, 0, root).bytes, 300);
    db.cs.count_bandwidth = false;
    HitsInfo cached = GetHitsWithGroup_E(db.gs, db.cs, 0, root);
    EXPECT_EQ(cached.hits, 3);
    EXPECT_EQ(cached.bytes, 0);
}

TEST(HitsLeafLink, OnlyFieldsOtherThanPageDateAndHostKeepTheirLink) {
    HitDb db;
    db.gs.specialDatabaseFieldNumbers[kSpecialDbHost] = kHitHost;
    EXPECT_EQ(std::string(LeafLink(db.gs, db.cs, kHitPage, "x").c_str()), "");
    EXPECT_EQ(std::string(LeafLink(db.gs, db.cs, kHitHost, "x").c_str()), "");
    db.gs.specialDatabaseFieldNumbers[kSpecialDbHost] = -1;
    EXPECT_EQ(std::string(LeafLink(db.gs, db.cs, kHitHost, "x").c_str()), "x");
}
