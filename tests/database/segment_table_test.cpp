#include "database/segment_table.h"

#include <map>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "database/read_cache.h"
#include "database/segment.h"
#include "database/write_buffer.h"
#include "db_fixture.h"

// ---- Keys and segment choice

TEST(DatabaseDBId, CopyAssignAndCompare) {
    DBId a = Key({3, 17});
    EXPECT_EQ(a.count, 2u);
    EXPECT_EQ(a.first_value, -1.0);
    EXPECT_EQ(a.second_value, -1.0);

    DBId copy(a);
    EXPECT_TRUE(copy == a);
    copy.items[1] = 18;
    EXPECT_FALSE(copy == a);
    EXPECT_EQ(a.items[1], 17u);

    copy = a;
    EXPECT_TRUE(copy == a);
    copy.first_value = 2.0;
    EXPECT_FALSE(copy == a);
}

TEST(DatabaseDBId, DifferentCountsAndAssignmentGrowth) {
    DBId small = Key({4});
    DBId longer = Key({4, 5, 6});
    // The shorter key first compares only its own items.
    EXPECT_TRUE(small == longer);
    // A right key shorter than the left one never matches (and is never over-read).
    EXPECT_FALSE(longer == small);
    small = longer;
    EXPECT_EQ(small.count, 3u);
    EXPECT_TRUE(small == longer);
}

TEST(DatabaseDBId, PrintsItemsAndValues) {
    std::ostringstream out;
    out << Key({5, 9}) << Key({});
    EXPECT_EQ(out.str(), "|5, 9; -1, -1||; -1, -1|");
}

TEST(DatabaseDBId, SegmentChoice) {
    TestPair pair;
    struct Case {
        DBId key;
        long segments;
        unsigned long expected;
    } cases[] = {
        {Key({1}), 100, 0},        // (1+1)^2 = 4; 4 / 11 = 0
        {Key({2, 3}), 100, 8},     // 6; 64; 4489; 408
        {Key({}), 100, 0},         // no items: a stays 1
        {Key({0, 7}), 100, 4},     // product 0; (0+0)^2 = 0; (0+7)^2 = 49; 49 / 11 = 4
        {Key({2, 3}), 7, 2},       // 408 mod 7
        {Key({65536, 65536}), 100, 0},  // every step wraps to 0 in 32 bits
    };
    for (const Case& c : cases) {
        pair.gs.dbInfo->num_database_segments = c.segments;
        EXPECT_EQ(GetDBNumFromID(pair.gs, pair.cs, c.key), c.expected) << c.key;
    }
}

// ---- One table in memory

class DatabaseTable : public DbFixture {
protected:
    // A memory-only table: everything below is independent of files.
    Database* Table(unsigned char fields) {
        tables.emplace_back(new ReadCache(gs, cs, fields));
        return tables.back().get();
    }
    double Hits(Database* table, const DBId& key) { return table->GetHits_E(gs, cs, key).hits; }
    double Bytes(Database* table, const DBId& key) { return table->GetHits_E(gs, cs, key).bytes; }
    std::vector<std::unique_ptr<Database>> tables;
};

TEST_F(DatabaseTable, NewTableStoresNoCountsUntilTheFirstHit) {
    Database* table = Table(3);
    ASSERT_FALSE(gs.errorFlag);
    EXPECT_EQ(table->EntrySize(), 4);
    EXPECT_EQ(table->NumSlots(), 100u);
    EXPECT_TRUE(table->Resident());
    table->AddHit_E(gs, cs, Key({1, 2, 3}), 1, 0);
    // Hits widen to 2 bytes; bytes stay absent while they are 0.
    EXPECT_EQ(table->FieldWidth(4), 2);
    EXPECT_EQ(table->FieldWidth(3), 0);
    EXPECT_EQ(table->EntrySize(), 6);
    EXPECT_EQ(Hits(table, Key({1, 2, 3})), 1);
    EXPECT_EQ(Bytes(table, Key({1, 2, 3})), 0);
    EXPECT_EQ(Hits(table, Key({1, 2, 4})), 0);
}

TEST_F(DatabaseTable, CountWidthsGrowByNeed) {
    struct Case {
        double first, second;
        int widthAfterFirst, widthAfterSecond;
    } cases[] = {
        {100, 0, 2, 2},
        {65534, 1, 2, 2},             // 65,535 fits 2 bytes
        {65535, 0, 4, 4},             // a first value of 65,535 chooses 4
        {65535, 1, 4, 4},
        {65534, 2, 2, 4},             // 65,536 widens to 4
        {4294967294.0, 1, 4, 4},      // 4,294,967,295 fits 4 bytes
        {4294967294.0, 2, 4, 8},      // the next value becomes a double
        {4294967295.0, 0, 8, 8},      // a first value of exactly 2^32-1 chooses 8
        {4294967296.0, 4294967296.0, 8, 8},  // sizes are 64-bit: no wrap to 32 bits
    };
    for (const Case& c : cases) {
        Database* table = Table(2);
        table->AddHit_E(gs, cs, Key({1, 1}), 1, c.first);
        EXPECT_EQ(table->FieldWidth(2), c.widthAfterFirst) << c.first;
        table->AddHit_E(gs, cs, Key({1, 1}), 1, c.second);
        EXPECT_EQ(table->FieldWidth(2), c.widthAfterSecond) << c.first << " + " << c.second;
        EXPECT_EQ(Bytes(table, Key({1, 1})), c.first + c.second);
        EXPECT_EQ(Hits(table, Key({1, 1})), 2);
    }
    ASSERT_FALSE(gs.errorFlag);
}

TEST_F(DatabaseTable, HitCountsPassEveryWidth) {
    Database* table = Table(1);
    table->AddHit_E(gs, cs, Key({7}), 65535, 0);
    EXPECT_EQ(table->FieldWidth(2), 4);
    table->AddHit_E(gs, cs, Key({7}), 4294967295.0 - 65535, 0);
    EXPECT_EQ(table->FieldWidth(2), 4);
    table->AddHit_E(gs, cs, Key({7}), 1, 0);
    EXPECT_EQ(table->FieldWidth(2), 8);
    EXPECT_EQ(Hits(table, Key({7})), 4294967296.0);
}

TEST_F(DatabaseTable, ItemWidthsWidenAndKeepEveryEntry) {
    struct Case {
        unsigned long item;
        int width;
    } cases[] = {{255, 1}, {256, 2}, {65534, 2}, {65535, 4}, {4294967295ul, 4}};
    for (const Case& c : cases) {
        Database* table = Table(2);
        for (unsigned long i = 1; i <= 50; i++) table->AddHit_E(gs, cs, Key({i, 200}), 1, i);
        table->AddHit_E(gs, cs, Key({3, c.item}), 2, 5);
        ASSERT_FALSE(gs.errorFlag) << Error();
        EXPECT_EQ(table->FieldWidth(0), 1) << c.item;
        EXPECT_EQ(table->FieldWidth(1), c.width) << c.item;
        EXPECT_EQ(table->FieldMax(1), c.width == 1 ? 255u : c.width == 2 ? 65535u : 4294967295u);
        for (unsigned long i = 1; i <= 50; i++) {
            EXPECT_EQ(Hits(table, Key({i, 200})), 1) << i;
            EXPECT_EQ(Bytes(table, Key({i, 200})), i) << i;
        }
        EXPECT_EQ(Hits(table, Key({3, c.item})), 2);
    }
}

TEST_F(DatabaseTable, QueryAboveAFieldWidthAnswersZeroWithoutWidening) {
    Database* table = Table(2);
    table->AddHit_E(gs, cs, Key({1, 1}), 1, 1);
    HitsInfo none = table->GetHits_E(gs, cs, Key({1, 70000}));
    EXPECT_EQ(none.hits, 0);
    EXPECT_EQ(none.bytes, 0);
    EXPECT_EQ(table->FieldWidth(1), 1);
    EXPECT_FALSE(gs.errorFlag);
}

TEST_F(DatabaseTable, GrowsAtTheSurplusThresholdOnAnyAddition) {
    Database* table = Table(1);
    for (unsigned long i = 1; i <= 91; i++) table->AddHit_E(gs, cs, Key({i}), 1, 1);
    // 90 entries do not exceed 100 - 10: the 91st went in without growth.
    EXPECT_EQ(table->NumSlots(), 100u);
    EXPECT_EQ(table->NumEntries(), 91u);
    // The next addition, even of a present key, doubles first.
    table->AddHit_E(gs, cs, Key({5}), 1, 1);
    EXPECT_EQ(table->NumSlots(), 200u);
    for (unsigned long i = 1; i <= 91; i++) EXPECT_EQ(Hits(table, Key({i})), i == 5 ? 2 : 1) << i;
}

TEST_F(DatabaseTable, ProbeWrapsPastTheLastSlot) {
    // First slot of a two-item key: ((53 * h) mod 2^32) mod slots, h = b(2a + 1).
    auto start = [](unsigned long a, unsigned long b) {
        std::uint32_t h = 1;
        for (std::uint32_t v : {static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b)}) h = h * v + v;
        return static_cast<std::uint32_t>(53u * h) % 100u;
    };
    std::vector<std::pair<unsigned long, unsigned long>> atLast;
    for (unsigned long a = 1; a < 100 && atLast.size() < 2; a++)
        for (unsigned long b = 1; b < 100 && atLast.size() < 2; b++)
            if (start(a, b) == 99) atLast.push_back({a, b});
    ASSERT_EQ(atLast.size(), 2u);
    // A segment: its placement is the one its file is probed with.
    Segment segment(gs, cs, 0, 2, Path("db0").c_str());
    Database* table = &segment;
    DBId first = Key({atLast[0].first, atLast[0].second});
    DBId second = Key({atLast[1].first, atLast[1].second});
    table->AddHit_E(gs, cs, first, 1, 0);
    table->AddHit_E(gs, cs, second, 3, 0);
    const unsigned char* slot0 = table->Entries();
    const unsigned char* slot99 = table->Entries() + 99ul * table->EntrySize();
    EXPECT_EQ(table->FindEntry_E(gs, cs, table->DBIdToEntry_E(gs, cs, first), false), slot99);
    EXPECT_EQ(table->FindEntry_E(gs, cs, table->DBIdToEntry_E(gs, cs, second), false), slot0);
    EXPECT_EQ(Hits(table, second), 3);
    // An absent key gives an empty slot, not null.
    unsigned char* absent = table->FindEntry_E(gs, cs, table->DBIdToEntry_E(gs, cs, Key({200, 200})), false);
    ASSERT_NE(absent, nullptr);
    EXPECT_EQ(absent[0], 0);
}

TEST_F(DatabaseTable, SubtractModeAndZeroEntries) {
    Database* table = Table(1);
    table->AddHit_E(gs, cs, Key({1}), 2, 30);
    table->AddHit_E(gs, cs, Key({2}), 1, 10);
    info().subtractMode = true;
    table->AddHit_E(gs, cs, Key({1}), 2, 30);
    EXPECT_EQ(Hits(table, Key({1})), 0);
    EXPECT_EQ(table->NumEntries(), 2u);
    // A rehash in place drops the zero entry; the entry count keeps it.
    table->ExpandTable_E(gs, cs, 1);
    EXPECT_EQ(table->NumSlots(), 100u);
    EXPECT_EQ(table->NumEntries(), 2u);
    unsigned long used = 0;
    for (unsigned long s = 0; s < table->NumSlots(); s++) used += table->Entries()[s * table->EntrySize()] != 0;
    EXPECT_EQ(used, 1u);
    EXPECT_EQ(Hits(table, Key({2})), 1);
    ASSERT_FALSE(gs.errorFlag);
    // Subtracting more than is there stops the run.
    table->AddHit_E(gs, cs, Key({2}), 5, 0);
    EXPECT_TRUE(gs.errorFlag);
    EXPECT_NE(Error().find("{ERROR_INTERNAL_MISC}"), std::string::npos);
    EXPECT_EQ(Hits(table, Key({2})), 1);
    info().subtractMode = false;
}

TEST_F(DatabaseTable, WriteBufferAddsEvenInSubtractMode) {
    Segment segment(gs, cs, 0, 1, Path("db0").c_str());
    WriteBuffer buffer(gs, cs, segment);
    info().subtractMode = true;
    buffer.AddHit_E(gs, cs, Key({4}), 1, 7);
    buffer.AddHit_E(gs, cs, Key({4}), 1, 7);
    info().subtractMode = false;
    EXPECT_EQ(buffer.GetHits_E(gs, cs, Key({4})).hits, 2);
    EXPECT_EQ(buffer.GetHits_E(gs, cs, Key({4})).bytes, 14);
}

TEST_F(DatabaseTable, CountingSwitchesLeaveTheirWidthAtZero) {
    cs.count_hits = false;
    Database* table = Table(1);
    table->AddHit_E(gs, cs, Key({1}), 1, 500);
    table->AddHit_E(gs, cs, Key({1}), 1, 500);
    EXPECT_EQ(table->FieldWidth(2), 0);
    EXPECT_EQ(Hits(table, Key({1})), 0);
    EXPECT_EQ(Bytes(table, Key({1})), 1000);
}

TEST_F(DatabaseTable, SettingsThatUsedToHangFinish) {
    // A surplus of 10 or more and an expansion factor of 1 are bounded.
    struct Case {
        long surplus, expansion;
    } cases[] = {{10, 2}, {50, 1}, {1, 1}, {0, 0}, {9, 2}};
    for (const Case& c : cases) {
        cs.hash_table_surplus_factor = c.surplus;
        cs.hash_table_expansion_factor = c.expansion;
        // In memory, and as a segment (placed as its file is probed).
        Segment segment(gs, cs, 0, 2, Path("db0").c_str());
        for (Database* table : {Table(2), static_cast<Database*>(&segment)}) {
            for (unsigned long i = 1; i <= 3000; i++) table->AddHit_E(gs, cs, Key({i % 7 + 1, i}), 1, 2);
            ASSERT_FALSE(gs.errorFlag) << Error();
            EXPECT_EQ(Hits(table, Key({3000 % 7 + 1, 3000})), 1);
            EXPECT_EQ(Hits(table, Key({1, 7})), 1);
            EXPECT_GE(table->NumSlots(), 3000u);
        }
    }
}

TEST_F(DatabaseTable, MatchesAReferenceUnderRandomAdditions) {
    Database* table = Table(3);
    std::map<std::vector<unsigned long>, std::pair<double, double>> reference;
    unsigned long seed = 12345;
    auto next = [&seed](unsigned long range) {
        seed = seed * 6364136223846793005ul + 1442695040888963407ul;
        return (seed >> 33) % range;
    };
    for (int i = 0; i < 20000; i++) {
        // Mostly small item numbers, a few wide ones to force widening mid-way.
        unsigned long a = next(40) + 1, b = next(i < 10000 ? 200 : 80000) + 1, c = next(3) + 1;
        double bytes = static_cast<double>(next(i % 1000 == 0 ? 10000000 : 5000));
        table->AddHit_E(gs, cs, Key({a, b, c}), 1, bytes);
        auto& counts = reference[{a, b, c}];
        counts.first += 1;
        counts.second += bytes;
    }
    ASSERT_FALSE(gs.errorFlag) << Error();
    EXPECT_EQ(table->NumEntries(), reference.size());
    for (const auto& row : reference) {
        HitsInfo got = table->GetHits_E(gs, cs, Key({row.first[0], row.first[1], row.first[2]}));
        ASSERT_EQ(got.hits, row.second.first);
        ASSERT_EQ(got.bytes, row.second.second);
    }
}

TEST_F(DatabaseTable, TooManyFieldsIsRefused) {
    Segment table(gs, cs, 0, kMaxDatabaseFields + 1, "x");
    EXPECT_TRUE(gs.errorFlag);
    ClearError();
    // The refused table answers nothing and writes nothing.
    table.AddHit_E(gs, cs, Key({1}), 1, 1);
    EXPECT_FALSE(gs.errorFlag);
    ReadCache widest(gs, cs, kMaxDatabaseFields);
    ASSERT_FALSE(gs.errorFlag);
    DBId key(kMaxDatabaseFields);
    for (unsigned long i = 0; i < kMaxDatabaseFields; i++) key.items[i] = 100000 + i;
    widest.AddHit_E(gs, cs, key, 5000000000.0, 5000000000.0);
    ASSERT_FALSE(gs.errorFlag) << Error();
    EXPECT_EQ(widest.EntrySize(), 1 + 4 * kMaxDatabaseFields + 16);
    EXPECT_EQ(widest.GetHits_E(gs, cs, key).bytes, 5000000000.0);
}

TEST_F(DatabaseTable, DiagnosticListings) {
    Database* table = Table(2);
    table->AddHit_E(gs, cs, Key({3, 4}), 1, 10);
    std::ostringstream hits, structure;
    table->DumpHits(hits);
    table->DumpStructure(structure);
    EXPECT_TRUE(MatchesRegex(hits.str(), "^Dumping database -1\n  slot [0-9]+: \\(3 4 ; 1, 10\\)\n\n$")) << hits.str();
    EXPECT_NE(structure.str().find("num_entries: 1; num_slots: 100"), std::string::npos) << structure.str();
}
