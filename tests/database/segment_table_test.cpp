/*
 * Tests the hash table of key counts first in memory, as a ReadCache or as a Segment that has no
 * file yet, and then through the file a Segment writes. Counts go in by AddHit_E and come back by
 * GetHits_E, with field widths and slot counts checked in between. The file tests write with
 * Purge_E and open a new Segment, which probes slots, loads the table whole or scans it with a
 * filter. Settings and state shared by these calls sit in gs, cs and info(), so each test sets
 * them before the calls they are to affect.
 */
#include "database/segment_table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "database/read_cache.h"
#include "database/segment.h"
#include "db_fixture.h"

namespace {

// Sends every write to the name with a suffix, as a directory commit would.
class SuffixTarget : public DatabaseFileTarget {
public:
    explicit SuffixTarget(std::string suffix) : suffix(std::move(suffix)) {}
    sstring WritePath(GlobalsStruct&, ConfigStruct&, const sstring& path) override {
        // Keeping the unsuffixed name lets a test check both how often a write was announced and
        // for which file.
        written.push_back(std::string(path.c_str()));
        return path + suffix.c_str();
    }
    std::string suffix;
    std::vector<std::string> written;
};

}  // namespace

// ---- One table in memory

class DatabaseTable : public DbFixture {
protected:
    // A memory-only table: everything below is independent of files.
    Database* Table(unsigned char fields) {
        // The vector owns the table and the caller gets a plain pointer. Growth of the vector
        // moves only the owning pointers, so tables handed out earlier stay valid until the
        // fixture is destroyed.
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
    // One used byte and three item fields of one byte each make 4. The two count fields have width
    // 0 until a count needs them, and the first hit then brings the entry to 4 + 2 = 6 bytes.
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
    // Each row adds twice to one key and looks at the width of the bytes field, which has index 2
    // in a table of two items. A first value and a sum are judged differently at the limit: 65,535
    // as a first value takes 4 bytes, while 65,534 + 1 stays in 2.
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
        // The sum must come out exact whatever the width. Even the largest, 8,589,934,592, is a
        // whole number that a double holds without rounding.
        EXPECT_EQ(Bytes(table, Key({1, 1})), c.first + c.second);
        EXPECT_EQ(Hits(table, Key({1, 1})), 2);
    }
    ASSERT_FALSE(gs.errorFlag);
}

TEST_F(DatabaseTable, HitCountsPassEveryWidth) {
    Database* table = Table(1);
    // With one item, field 1 is bytes and field 2 is hits. The three additions bring the hits to
    // 65,535, then 4,294,967,295, then 4,294,967,296, which no longer fits 4 bytes.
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
        // Fifty entries are stored while each item takes one byte. The wide item that follows
        // forces their entries to be laid out anew, and the loop below checks that none was lost
        // or changed.
        for (unsigned long i = 1; i <= 50; i++) table->AddHit_E(gs, cs, Key({i, 200}), 1, i);
        table->AddHit_E(gs, cs, Key({3, c.item}), 2, 5);
        ASSERT_FALSE(gs.errorFlag) << Error();
        EXPECT_EQ(table->FieldWidth(0), 1) << c.item;
        EXPECT_EQ(table->FieldWidth(1), c.width) << c.item;
        // The largest value follows from the width alone. An item of 65,535 would fit the maximum
        // of a 2-byte field, yet the cases above expect 4 bytes for it.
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
    // The second item field is one byte wide, so no stored key can hold 70000. Cut to one byte it
    // would become 112 and could be taken for another key, and widening the table for a mere
    // question would change it.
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
    // Doubling gives the keys new slots, so each is looked up again. Key 5 has 2 hits because the
    // addition that caused the growth still had to be counted after it.
    for (unsigned long i = 1; i <= 91; i++) EXPECT_EQ(Hits(table, Key({i})), i == 5 ? 2 : 1) << i;
}

TEST_F(DatabaseTable, ProbeWrapsPastTheLastSlot) {
    std::vector<std::pair<unsigned long, unsigned long>> atLast;
    // The search finds (1, 61) and (3, 69). For the second, h goes 1, 6, 483, and 53 * 483 =
    // 25,599 leaves 99 when divided by 100.
    for (unsigned long a = 1; a < 100 && atLast.size() < 2; a++)
        for (unsigned long b = 1; b < 100 && atLast.size() < 2; b++)
            if (StartSlot(a, b, 100) == 99) atLast.push_back({a, b});
    ASSERT_EQ(atLast.size(), 2u);
    // A segment: its placement is the one its file is probed with.
    Segment segment(gs, cs, 0, 2, Path("db0").c_str());
    Database* table = &segment;
    DBId first = Key({atLast[0].first, atLast[0].second});
    DBId second = Key({atLast[1].first, atLast[1].second});
    table->AddHit_E(gs, cs, first, 1, 0);
    table->AddHit_E(gs, cs, second, 3, 0);
    // Slot addresses are taken after the additions, since the first hit widens the entries from 3
    // to 5 bytes. With 5 bytes each, slot 99 starts 495 bytes into the table.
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
    // In this mode AddHit_E takes the given counts away. The key's 2 hits and 30 bytes reach
    // exactly 0, which is allowed, and its slot stays in use.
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

TEST_F(DatabaseTable, CountingSwitchesLeaveTheirWidthAtZero) {
    cs.count_hits = false;
    Database* table = Table(1);
    table->AddHit_E(gs, cs, Key({1}), 1, 500);
    table->AddHit_E(gs, cs, Key({1}), 1, 500);
    // Hits have index 2 here. With no field to store them the answer is 0, while the bytes of both
    // additions are still counted.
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
        // The two kinds of table run the same loop under each pair of settings. An expansion
        // factor of 1 by itself adds no slots, so growth that relied on it could repeat without
        // end.
        for (Database* table : {Table(2), static_cast<Database*>(&segment)}) {
            for (unsigned long i = 1; i <= 3000; i++) table->AddHit_E(gs, cs, Key({i % 7 + 1, i}), 1, 2);
            ASSERT_FALSE(gs.errorFlag) << Error();
            // The last key is (5, 3000), since 3000 % 7 is 4. The key (1, 7) was stored early, so
            // it had to survive the growth and widening in between.
            EXPECT_EQ(Hits(table, Key({3000 % 7 + 1, 3000})), 1);
            EXPECT_EQ(Hits(table, Key({1, 7})), 1);
            // The second item differs in each round, so there are 3,000 different keys and each
            // needs a slot of its own.
            EXPECT_GE(table->NumSlots(), 3000u);
        }
    }
}

TEST_F(DatabaseTable, MatchesAReferenceUnderRandomAdditions) {
    Database* table = Table(3);
    std::map<std::vector<unsigned long>, std::pair<double, double>> reference;
    unsigned long seed = 12345;
    auto next = [&seed](unsigned long range) {
        // The fixed seed makes a failure repeatable. The product wraps as unsigned numbers do, and
        // the result is taken from the upper bits because the low bits of such a generator repeat
        // after short periods.
        seed = seed * 6364136223846793005ul + 1442695040888963407ul;
        return (seed >> 33) % range;
    };
    for (int i = 0; i < 20000; i++) {
        // Mostly small item numbers, a few wide ones to force widening mid-way.
        unsigned long a = next(40) + 1, b = next(i < 10000 ? 200 : 80000) + 1, c = next(3) + 1;
        // Each thousandth round may draw a size in the millions, far above what 2 bytes hold, so
        // the bytes field has to widen while entries are present.
        double bytes = static_cast<double>(next(i % 1000 == 0 ? 10000000 : 5000));
        table->AddHit_E(gs, cs, Key({a, b, c}), 1, bytes);
        auto& counts = reference[{a, b, c}];
        counts.first += 1;
        counts.second += bytes;
    }
    ASSERT_FALSE(gs.errorFlag) << Error();
    // If a key were stored a second time after a growth or a widening, the entry count would
    // exceed the number of different keys in the reference.
    EXPECT_EQ(table->NumEntries(), reference.size());
    for (const auto& row : reference) {
        HitsInfo got = table->GetHits_E(gs, cs, Key({row.first[0], row.first[1], row.first[2]}));
        // The counts are whole numbers far below 2^53, so doubles hold them exactly and can be
        // compared without a tolerance.
        ASSERT_EQ(got.hits, row.second.first);
        ASSERT_EQ(got.bytes, row.second.second);
    }
}

TEST_F(DatabaseTable, TooManyFieldsIsRefused) {
    Segment table(gs, cs, 0, kMaxDatabaseFields + 1, "x");
    // The constructor has no return value, so the refusal shows only in gs.errorFlag. The addition
    // after ClearError must leave the flag clear, which means a refused table ignores calls
    // without raising a second error.
    EXPECT_TRUE(gs.errorFlag);
    ClearError();
    // The refused table answers nothing and writes nothing.
    table.AddHit_E(gs, cs, Key({1}), 1, 1);
    EXPECT_FALSE(gs.errorFlag);
    ReadCache widest(gs, cs, kMaxDatabaseFields);
    ASSERT_FALSE(gs.errorFlag);
    DBId key(kMaxDatabaseFields);
    for (unsigned long i = 0; i < kMaxDatabaseFields; i++) key.items[i] = 100000 + i;
    // Items from 100000 up need 4 bytes each, and 5,000,000,000 is above 2^32 - 1, so both counts
    // take 8. This gives the widest entry possible: the used byte, 4 bytes per item and 16 for the
    // counts.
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
    // The slot is left open in the pattern because it depends on where the table places the key.
    // Hits are printed before bytes, the reverse of their order in the entry.
    EXPECT_TRUE(MatchesRegex(hits.str(), "^Dumping database -1\n  slot [0-9]+: \\(3 4 ; 1, 10\\)\n\n$")) << hits.str();
    EXPECT_NE(structure.str().find("num_entries: 1; num_slots: 100"), std::string::npos) << structure.str();
}

// ---- The table's file

class SegmentFile : public DbFixture {
protected:
    std::unique_ptr<Segment> NewSegment(const std::string& file, unsigned char fields = 3, long number = 0) {
        return std::make_unique<Segment>(gs, cs, number, fields, file.c_str());
    }
    // A segment file holding the given keys, each with 1 hit and 100 bytes.
    void WriteSegment(const std::string& file, unsigned char fields, const std::vector<DBId>& keys) {
        auto segment = NewSegment(file, fields);
        for (const DBId& key : keys) segment->AddHit_E(gs, cs, key, 1, 100);
        // The purge puts the table on disk, and the segment is gone when the helper returns. What
        // later segments report must therefore come from the file.
        segment->Purge_E(gs, cs, true);
        ASSERT_FALSE(gs.errorFlag) << Error();
    }
};

TEST_F(SegmentFile, WritesTheLayoutByteByByteWithItsMode) {
    std::string file = Path("db0");
    // The strict mask makes the later check of 0644 meaningful: a file created with that mode
    // under this mask would end up as 0600. It is restored at once because it applies to the whole
    // process.
    mode_t oldMask = umask(077);
    WriteSegment(file, 3, {Key({1, 2, 3})});
    umask(oldMask);
    std::string bytes = ReadFile(file);
    ASSERT_EQ(bytes.size(), 18u + 100 * 8);
    const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes.data());
    // The length byte does not count itself, so header and table meet at 17 + 1 = 18. The same
    // rule gives the offset of each slot below: 18 + s * 8.
    EXPECT_EQ(b[0], 17);  // L = F + 14
    EXPECT_EQ(b[1], 4);   // version
    EXPECT_EQ(b[2], 3);   // F
    EXPECT_EQ(b[3] | b[4], 0);
    EXPECT_EQ(b[5] | b[6] << 8 | b[7] << 16 | b[8] << 24, 1);     // num_entries
    EXPECT_EQ(b[9] | b[10] << 8 | b[11] << 16 | b[12] << 24, 100);  // num_slots
    EXPECT_EQ(std::string(bytes, 13, 5), std::string("\x01\x01\x01\x02\x02", 5));
    int used = 0;
    for (unsigned long s = 0; s < 100; s++) {
        const unsigned char* e = b + 18 + s * 8;
        if (e[0] == 0) continue;
        used++;
        // used, items 1 2 3, bytes 100, hits 1.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(e), 8), std::string("\x01\x01\x02\x03\x64\x00\x01\x00", 8));
    }
    EXPECT_EQ(used, 1);
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"db0"});

    cs.database_file_permissions = 0600;
    WriteSegment(Path("db1"), 3, {Key({1, 2, 3})});
    ASSERT_EQ(stat(Path("db1").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(SegmentFile, ReadsBackThroughChunksAndWhole) {
    std::vector<DBId> keys;
    for (unsigned long i = 1; i <= 60; i++) keys.push_back(Key({i, 300 + i, 1}));
    WriteSegment(Path("db0"), 3, keys);

    auto reader = NewSegment(Path("db0"));
    for (const DBId& key : keys) {
        HitsInfo got = reader->GetHits_E(gs, cs, key);
        ASSERT_EQ(got.hits, 1);
        ASSERT_EQ(got.bytes, 100);
    }
    // The first two items come from two different stored keys, (1, 301, 1) and (2, 302, 1). A
    // lookup that compared them apart from each other would report a false hit.
    EXPECT_EQ(reader->GetHits_E(gs, cs, Key({1, 302, 1})).hits, 0);
    // Queries never load the table whole.
    EXPECT_FALSE(reader->Resident());
    EXPECT_GE(reader->ChunkStart(), 0);
    reader->LoadWhole_E(gs, cs);
    EXPECT_TRUE(reader->Resident());
    EXPECT_EQ(reader->NumEntries(), 60u);
    EXPECT_EQ(reader->GetHits_E(gs, cs, keys[7]).bytes, 100);
    ASSERT_FALSE(gs.errorFlag) << Error();
}

TEST_F(SegmentFile, DamagedFilesAreRefusedBeforeUse) {
    std::vector<DBId> keys = {Key({1, 2, 3}), Key({4, 5, 6})};
    WriteSegment(Path("good"), 3, keys);
    const std::string good = ReadFile(Path("good"));
    auto put32 = [](std::string& s, size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; i++) s[at + i] = static_cast<char>(v >> (8 * i));
    };
    struct Case {
        const char* name;
        std::string bytes;
        const char* key;
        std::vector<std::string> params;  // expected PARAM1.. ("" = not checked)
    };
    std::string file = Path("db7");
    // A segment number alone does not say which group's segment it is.
    std::string folder = file.substr(0, file.rfind('/'));
    std::vector<Case> cases;
    // Each call copies the good file and changes one byte, so a case differs from a valid file in
    // that single place and the error it gets can have no other cause.
    auto with = [&](size_t at, char value) {
        std::string s = good;
        s[at] = value;
        return s;
    };
    cases.push_back({"length byte 99", with(0, 99), "{ERROR_DATABASE_CORRUPT}", {file}});
    cases.push_back({"version 3", with(1, 3), "{ERROR_DATABASE_VERSION}", {file, "4", "3"}});
    cases.push_back({"field count 4", with(2, 4), "{ERROR_DATABASE_CORRUPT}", {file}});
    cases.push_back({"empty", "", "{ERROR_DB_SEGMENT_TOO_SHORT}", {"7", "1", "0", folder}});
    cases.push_back({"cut header", good.substr(0, 10), "{ERROR_DB_SEGMENT_TOO_SHORT}", {"7", "17", "9", folder}});
    cases.push_back({"cut table", good.substr(0, good.size() - 1), "{ERROR_DB_SEGMENT_TOO_SHORT}",
                     {"7", std::to_string(good.size()), std::to_string(good.size() - 1), folder}});
    cases.push_back({"extra byte", good + "x", "{ERROR_HEADER_CORRUPT}", {"7"}});
    cases.push_back({"item width 3", with(13, 3), "{ERROR_HEADER_CORRUPT}", {"7"}});
    cases.push_back({"hits width 5", with(17, 5), "{ERROR_HEADER_CORRUPT}", {"7"}});
    std::string tooMany = good;
    put32(tooMany, 5, 101);
    cases.push_back({"entries over slots", tooMany, "{ERROR_HEADER_CORRUPT}", {"7"}});
    std::string noSlots = good;
    put32(noSlots, 9, 0);
    // With the entry count also at 0, entries do not exceed slots, and it is the missing slots
    // themselves that must be refused.
    put32(noSlots, 5, 0);
    cases.push_back({"zero slots", noSlots, "{ERROR_HEADER_CORRUPT}", {"7"}});
    std::string hugeSlots = good;
    put32(hugeSlots, 9, 0xFFFFFFFFu);
    // The needed size is 34,359,738,378 bytes. Kept in 32 bits, the product 4294967295 * 8 would
    // wrap to 4294967288, so the expected text also shows that the size is worked out in 64 bits.
    cases.push_back({"slots beyond the file", hugeSlots, "{ERROR_DB_SEGMENT_TOO_SHORT}",
                     {"7", std::to_string(18 + 4294967295ull * 8), std::to_string(good.size()), folder}});

    for (const Case& c : cases) {
        ASSERT_TRUE(WriteFile(file, c.bytes));
        auto segment = NewSegment(file, 3, 7);
        HitsInfo got = segment->GetHits_E(gs, cs, keys[0]);
        EXPECT_TRUE(gs.errorFlag) << c.name;
        EXPECT_EQ(Error(), c.key) << c.name;
        EXPECT_EQ(got.hits, 0) << c.name;
        for (size_t i = 0; i < c.params.size(); i++) {
            std::string name = "PARAM" + std::to_string(i + 1);
            EXPECT_EQ(pair.Local(name.c_str()), c.params[i]) << c.name << " " << name;
        }
        // An addition to the refused segment changes nothing on disk.
        ClearError();
        // The first error was cleared, so the flag checked next is raised by this addition. A
        // segment that took the damaged file for an empty one would accept the key and could later
        // write over the file.
        segment->AddHit_E(gs, cs, keys[1], 1, 1);
        EXPECT_TRUE(gs.errorFlag) << c.name;
        ClearError();
        segment.reset();
        EXPECT_EQ(ReadFile(file), c.bytes) << c.name;
    }
}

TEST_F(SegmentFile, ReadsCheckTheSumsOfTheBytesWritten) {
    // Enough slots that the table spans several checksum blocks.
    std::vector<DBId> keys;
    for (unsigned long i = 1; i <= 3000; i++) keys.push_back(Key({i, 7, 1}));
    const std::string file = Path("db0");
    // The book has to be in place before the segment is written, because the sums are taken during
    // the write.
    info().checksums = new ChecksumBook(Path(""));
    WriteSegment(file, 3, keys);
    // The sums were taken as the file was written; the manifest the commit
    // would write holds them.
    std::string manifest;
    ASSERT_TRUE(info().checksums->ManifestText(false, {"db0"}, manifest));
    ASSERT_TRUE(WriteFile(Path(kChecksumsName), manifest));
    // A new book takes the place of the one that saw the write, so the sums used from here on come
    // from the manifest on disk.
    delete info().checksums;
    info().checksums = new ChecksumBook(Path(""));
    {
        auto reader = NewSegment(file);
        EXPECT_EQ(reader->GetHits_E(gs, cs, keys[1234]).hits, 1);
        reader->LoadWhole_E(gs, cs);
        ASSERT_FALSE(gs.errorFlag) << Error();
    }
    std::string bytes = ReadFile(file);
    ASSERT_GT(bytes.size(), 3 * kChecksumBlock);
    // One flipped bit in the fourth block leaves the header and the file size as they were. Only
    // the comparison of sums can find it.
    bytes[3 * kChecksumBlock + 1] ^= 0x01;
    ASSERT_TRUE(WriteFile(file, bytes));
    auto damaged = NewSegment(file);
    damaged->LoadWhole_E(gs, cs);
    EXPECT_EQ(Error(), "{ERROR_DATABASE_CORRUPT}");
    EXPECT_EQ(pair.Local("PARAM1"), file);
    EXPECT_FALSE(damaged->Resident());
    ClearError();
    // A scan of the whole file reads the damaged block too.
    const std::vector<unsigned char> every(3001, 1), seven(8, 1), one(2, 1);
    EntryFilter filter;
    filter.marks = {every.data(), seven.data(), one.data()};
    filter.sizes = {every.size(), seven.size(), one.size()};
    struct Counter : EntryVisitor {
        void Entry(const std::uint32_t*, double, double) override { entries++; }
        long entries = 0;
    } counted;
    auto scanned = NewSegment(file);
    scanned->ScanEntries_E(gs, cs, filter, counted);
    EXPECT_EQ(Error(), "{ERROR_DATABASE_CORRUPT}");
    EXPECT_EQ(pair.Local("PARAM1"), file);
    ClearError();
}

TEST_F(SegmentFile, MissingFileReadsAsEmptyAndOtherFilesAreErrors) {
    auto missing = NewSegment(Path("db3"));
    HitsInfo got = missing->GetHits_E(gs, cs, Key({1, 1, 1}));
    EXPECT_FALSE(gs.errorFlag) << Error();
    EXPECT_EQ(got.hits, 0);
    // Nothing was created by the query.
    EXPECT_TRUE(Listing(dir.path()).empty());

    ASSERT_EQ(mkdir(Path("db4").c_str(), 0755), 0);
    // A folder under the segment's name is there but cannot be read as a file. It must not pass
    // for a missing file, which would count as an empty table.
    auto folder = NewSegment(Path("db4"));
    folder->GetHits_E(gs, cs, Key({1, 1, 1}));
    EXPECT_EQ(Error(), "{ERROR_READ_FILE}");
    EXPECT_EQ(pair.Local("PARAM1"), Path("db4"));
}

TEST_F(SegmentFile, ProbesReadOnlyTheirSlotsAndWrapToSlotZero) {
    // Two keys starting at the last of 1,500 slots: the second continues at slot 0.
    std::vector<DBId> atLast;
    for (unsigned long a = 1; a < 200 && atLast.size() < 2; a++)
        for (unsigned long b = 1; b < 200 && atLast.size() < 2; b++)
            if (StartSlot(a, b, 1500) == 1499) atLast.push_back(Key({a, b}));
    ASSERT_EQ(atLast.size(), 2u);
    {
        auto segment = NewSegment(Path("db0"), 2);
        segment->LoadWhole_E(gs, cs);
        // Expanding needs the table in memory, hence the load before it. The factor 15 turns 100
        // slots into the 1,500 for which the two keys were chosen.
        segment->ExpandTable_E(gs, cs, 15);
        ASSERT_EQ(segment->NumSlots(), 1500u);
        segment->AddHit_E(gs, cs, atLast[0], 1, 10);
        segment->AddHit_E(gs, cs, atLast[1], 2, 20);
        segment->Purge_E(gs, cs, true);
        ASSERT_FALSE(gs.errorFlag) << Error();
    }
    auto reader = NewSegment(Path("db0"), 2);
    EXPECT_EQ(reader->GetHits_E(gs, cs, atLast[0]).hits, 1);
    // The part read begins at the probed slot and stops at the end of the table, so here it is a
    // single slot. The second key finds that slot taken, and the next read begins at slot 0 and
    // covers 16 slots.
    EXPECT_EQ(reader->ChunkStart(), 1499);
    EXPECT_EQ(reader->ChunkEnd(), 1500);
    EXPECT_EQ(reader->GetHits_E(gs, cs, atLast[1]).bytes, 20);
    EXPECT_EQ(reader->ChunkStart(), 0);
    EXPECT_EQ(reader->ChunkEnd(), 16);
    ASSERT_FALSE(gs.errorFlag) << Error();

    // A file cut short after its header was read: the probe stops at what was read.
    auto cut = NewSegment(Path("db0"), 2);
    cut->LoadHeaderFromDisk_E(gs, cs);
    ASSERT_FALSE(gs.errorFlag);
    // An entry takes 1 + 1 + 1 + 2 + 2 = 7 bytes, so the file ends at 17 + 7,700 = 7,717. Slot
    // 1499 would begin at 10,510.
    ASSERT_EQ(truncate(Path("db0").c_str(), 16 + 1 + 1100 * cut->EntrySize()), 0);
    cut->GetHits_E(gs, cs, atLast[0]);
    EXPECT_EQ(Error(), "{ERROR_DB_SEGMENT_TOO_SHORT}");
}

// Records what a scan keeps, as "items:hits:bytes".
class ScanRecorder : public EntryVisitor {
public:
    void Entry(const std::uint32_t* items, double hits, double bytes) override {
        std::ostringstream text;
        text << items[0] << "," << items[1] << ":" << hits << ":" << bytes;
        seen.push_back(text.str());
    }
    std::vector<std::string> seen;
};

TEST_F(SegmentFile, AScanKeepsTheMarkedEntriesFromTheFileOrFromMemory) {
    // Items past 255 widen the first field, so the scan reads two widths.
    std::vector<DBId> keys;
    for (unsigned long a = 1; a <= 300; a++) keys.push_back(Key({a, a % 5 + 1}));
    WriteSegment(Path("db0"), 2, keys);
    keys.push_back(Key({2, 3}));
    const std::vector<unsigned char> firstMarks = [] {
        std::vector<unsigned char> m(301, 0);
        // Item 300 is marked in the first field, but its key is (300, 1) and 1 is not marked in
        // the second. An entry is kept only if all its items are marked, which leaves (2, 3) and
        // (7, 3).
        m[2] = m[7] = m[300] = 1;
        return m;
    }();
    const std::vector<unsigned char> secondMarks = {0, 0, 1, 1, 0, 0};  // items 2 and 3
    EntryFilter filter;
    filter.marks = {firstMarks.data(), secondMarks.data()};
    filter.sizes = {firstMarks.size(), secondMarks.size()};
    const std::vector<std::string> expected = {"2,3:1:100", "7,3:1:100"};

    auto reader = NewSegment(Path("db0"), 2);
    ScanRecorder fromFile;
    reader->ScanEntries_E(gs, cs, filter, fromFile);
    ASSERT_FALSE(gs.errorFlag) << Error();
    // A scan gives entries in slot order, which follows from the hash and not from the keys, so
    // the texts are sorted before the comparison.
    std::sort(fromFile.seen.begin(), fromFile.seen.end());
    EXPECT_EQ(fromFile.seen, expected);
    EXPECT_FALSE(reader->Resident());

    reader->LoadWhole_E(gs, cs);
    ScanRecorder fromMemory;
    reader->ScanEntries_E(gs, cs, filter, fromMemory);
    std::sort(fromMemory.seen.begin(), fromMemory.seen.end());
    EXPECT_EQ(fromMemory.seen, expected);

    // A file cut short is an error, not a shorter scan.
    auto cut = NewSegment(Path("db0"), 2);
    cut->LoadHeaderFromDisk_E(gs, cs);
    // The header is already held in memory and promises far more than 100 bytes. Ending quietly at
    // the end of the file would pass for a table with fewer matches.
    ASSERT_EQ(truncate(Path("db0").c_str(), 100), 0);
    ScanRecorder shortened;
    cut->ScanEntries_E(gs, cs, filter, shortened);
    EXPECT_EQ(Error(), "{ERROR_DB_SEGMENT_TOO_SHORT}");
}

TEST_F(SegmentFile, AWriterKeepsWithinMaxOpenFilesAndAReaderKeepsItsFilesOpen) {
    MakeSegments(1, 6, 1);
    for (long s : {3, 4, 5}) {
        SegmentOf(0, s)->AddHit_E(gs, cs, Key({1}), 1, 1);
        SegmentOf(0, s)->Purge_E(gs, cs, true);
    }
    ASSERT_FALSE(gs.errorFlag) << Error();
    // Holding the writers' lock makes the record a writer.
    info().lockFile = open("/dev/null", O_RDONLY | O_CLOEXEC);
    // Any descriptor from 0 up stands for a held lock here, so /dev/null is enough and no real
    // lock is taken.
    ASSERT_GE(info().lockFile, 0);
    SegmentOf(0, 5)->GetHits_E(gs, cs, Key({1}));
    EXPECT_TRUE(SegmentOf(0, 5)->FileOpen());
    EXPECT_EQ(info().openSegmentFiles, 1);
    SegmentOf(0, 3)->GetHits_E(gs, cs, Key({1}));
    EXPECT_TRUE(SegmentOf(0, 3)->FileOpen());
    EXPECT_FALSE(SegmentOf(0, 5)->FileOpen());
    EXPECT_EQ(info().openSegmentFiles, 1);

    cs.max_open_files = 2;
    // The raised limit applies from the next file opened: segment 4 is added and segment 3 may
    // stay open.
    SegmentOf(0, 4)->GetHits_E(gs, cs, Key({1}));
    EXPECT_EQ(info().openSegmentFiles, 2);
    EXPECT_TRUE(SegmentOf(0, 3)->FileOpen());

    // Deleting a segment gives its file back.
    DropSegments();
    EXPECT_EQ(info().openSegmentFiles, 0);

    // A reader keeps every file it probed open.
    close(info().lockFile);
    // The value -1 marks the record as holding no lock, so the closed descriptor number cannot be
    // taken for one.
    info().lockFile = -1;
    cs.max_open_files = 1;
    MakeSegments(1, 6, 1);
    // The new segments read what the earlier ones left on disk. Three files stay open although the
    // limit is 1, which shows that the limit does not bind a reader.
    for (long s : {5, 4, 3}) EXPECT_EQ(SegmentOf(0, s)->GetHits_E(gs, cs, Key({1})).hits, 1) << s;
    EXPECT_EQ(info().openSegmentFiles, 3);
    for (long s : {3, 4, 5}) EXPECT_TRUE(SegmentOf(0, s)->FileOpen()) << s;
    DropSegments();
    EXPECT_EQ(info().openSegmentFiles, 0);
}

TEST_F(SegmentFile, UnchangedSegmentIsNotRewritten) {
    WriteSegment(Path("db0"), 3, {Key({1, 2, 3})});
    ino_t before = Inode(Path("db0"));
    auto segment = NewSegment(Path("db0"));
    segment->LoadWhole_E(gs, cs);
    // Loading alone does not mark the segment as changed, so this purge frees the memory and
    // leaves the file. After the next addition the segment has to load the table again before it
    // can count.
    segment->Purge_E(gs, cs, true);
    EXPECT_EQ(Inode(Path("db0")), before);
    EXPECT_FALSE(segment->Resident());
    segment->AddHit_E(gs, cs, Key({1, 2, 3}), 1, 1);
    segment->Purge_E(gs, cs, true);
    EXPECT_NE(Inode(Path("db0")), before);
    EXPECT_EQ(segment->GetHits_E(gs, cs, Key({1, 2, 3})).hits, 2);
    ASSERT_FALSE(gs.errorFlag) << Error();
}

TEST_F(SegmentFile, WritesGoWhereTheTargetSaysAndAreReadBackFromThere) {
    WriteSegment(Path("db0"), 3, {Key({1, 2, 3})});
    const std::string committed = ReadFile(Path("db0"));
    SuffixTarget target(".staged");
    // The target must be set before the purge, which asks it for the name to write to. From then
    // on the segment reads from that name until UseCommittedFile_E.
    info().fileTarget = &target;
    auto segment = NewSegment(Path("db0"));
    segment->AddHit_E(gs, cs, Key({1, 2, 3}), 1, 1);
    segment->Purge_E(gs, cs, true);
    ASSERT_FALSE(gs.errorFlag) << Error();
    EXPECT_EQ(target.written, std::vector<std::string>{Path("db0")});
    // The committed file is untouched; the segment reads its own newer bytes.
    EXPECT_EQ(ReadFile(Path("db0")), committed);
    EXPECT_EQ(segment->GetHits_E(gs, cs, Key({1, 2, 3})).hits, 2);
    EXPECT_EQ(std::string(segment->DataPath()), Path("db0.staged"));
    ASSERT_EQ(rename(Path("db0.staged").c_str(), Path("db0").c_str()), 0);
    // The rename has already moved the staged file to the committed name. The segment has to be
    // told, or it would go on looking for a name that no longer exists.
    segment->UseCommittedFile_E(gs, cs);
    EXPECT_EQ(std::string(segment->DataPath()), Path("db0"));
    info().fileTarget = nullptr;
    auto fresh = NewSegment(Path("db0"));
    EXPECT_EQ(fresh->GetHits_E(gs, cs, Key({1, 2, 3})).hits, 2);
    ASSERT_FALSE(gs.errorFlag) << Error();
}

TEST_F(SegmentFile, FailedWriteLeavesTheOldFile) {
    WriteSegment(Path("db0"), 3, {Key({1, 2, 3})});
    const std::string old = ReadFile(Path("db0"));
    auto segment = NewSegment(Path("db0"));
    segment->AddHit_E(gs, cs, Key({4, 5, 6}), 1, 1);
    // Taking write permission from the folder, not from the file, is what stops the write: a new
    // file could be neither created there nor renamed over the old one.
    ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
    segment->Purge_E(gs, cs, true);
    chmod(dir.path().c_str(), 0755);
    // The checks are left out for root, whom the folder's mode does not stop. For others the old
    // bytes must be intact and no partly written file may remain beside them.
    if (geteuid() != 0) {
        EXPECT_EQ(Error(), "{ERROR_WRITE_FILE}");
        EXPECT_EQ(pair.Local("PARAM1"), Path("db0"));
        EXPECT_EQ(ReadFile(Path("db0")), old);
        EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"db0"});
    }
}
