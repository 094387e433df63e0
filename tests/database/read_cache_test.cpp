#include "database/read_cache.h"

#include <gtest/gtest.h>

#include "database/hit_queries.h"
#include "hit_db_fixture.h"

namespace {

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

TEST(HitsReadCache, RepeatsComeFromMemoryUntilASegmentChanges) {
    HitDb db;
    db.CountAcceptanceLog();
    DBId root = Key({1, 1, 1});
    EXPECT_EQ(GetHitsWithGroup_E(db.gs, db.cs, 0, root).hits, 3);
    SetHitsSilently(db, 0, root, 99);
    EXPECT_EQ(GetHitsWithGroup_E(db.gs, db.cs, 0, root).hits, 3);
    // Any change of a segment empties the cache: an addition to a segment...
    db.Count("/d.html", "04/Mar/2001 11:00:00", "1.2.3.4", 5);
    EXPECT_EQ(GetHitsWithGroup_E(db.gs, db.cs, 0, root).hits, 100);
    // ...and buffered additions once they are written into the segments.
    SetHitsSilently(db, 0, root, 50);
    EXPECT_EQ(GetHitsWithGroup_E(db.gs, db.cs, 0, root).hits, 100);
    Segment* rootSegment = SegmentAt(db.info(), 0, static_cast<long>(GetDBNumFromID(db.gs, db.cs, root)));
    rootSegment->AddBufferedHit_E(db.gs, db.cs, root, 1, 5);
    WriteDatabases_E(db.gs, db.cs, false);
    ASSERT_FALSE(db.gs.errorFlag) << db.TakeError();
    EXPECT_EQ(GetHitsWithGroup_E(db.gs, db.cs, 0, root).hits, 51);

    // A key the segment lacks is remembered as well: the segment is read once.
    DBId absent = Key({1, 1, 200});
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
        db.CountAcceptanceLog();
        if (mode == 0) db.info().database_read_cache_size = 0;
        else db.info().subtractMode = true;
        DBId root = Key({1, 1, 1});
        EXPECT_EQ(GetHitsWithGroup_E(db.gs, db.cs, 0, root).hits, 3);
        SetHitsSilently(db, 0, root, 99);
        EXPECT_EQ(GetHitsWithGroup_E(db.gs, db.cs, 0, root).hits, 99) << mode;
        db.info().subtractMode = false;
        EXPECT_FALSE(db.gs.errorFlag) << db.TakeError();
    }
}

TEST(HitsReadCache, KeysOfTheOldGenerationMoveBackTheRestIsDroppedTwoSwapsLater) {
    HitDb db;
    db.CountAcceptanceLog();
    // One group, 4 entries: the new generation is swapped once it holds more than 2.
    db.info().database_read_cache_size = 4;
    DBId a = Key({1, 1, 1});
    auto read = [&](unsigned long k) { GetHitsWithGroup_E(db.gs, db.cs, 0, Key({1, 1, 300 + k})); };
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
    db.CountAcceptanceLog();
    DBId root = Key({1, 1, 1});
    EXPECT_EQ(GetHitsWithGroup_E(db.gs, db.cs, 0, root).bytes, 300);
    db.cs.count_bandwidth = false;
    HitsInfo cached = GetHitsWithGroup_E(db.gs, db.cs, 0, root);
    EXPECT_EQ(cached.hits, 3);
    EXPECT_EQ(cached.bytes, 0);
}
