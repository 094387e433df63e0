// Segments: the choice of a key's segment, buffered additions, cache files,
// consolidation and writing every segment.
#include "database/segment.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "database/write_buffer.h"
#include "db_fixture.h"

namespace {

bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

}  // namespace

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

class SegmentBuffers : public DbFixture {
protected:
    using Counts = std::map<std::pair<long, std::vector<unsigned long>>, std::pair<double, double>>;

    // A buffered hit on the segment of the key's group, remembered in the reference.
    void Add(long group, const DBId& key, double bytes, double hits = 1) {
        unsigned long s = GetDBNumFromID(gs, cs, key);
        SegmentOf(group, static_cast<long>(s))->AddBufferedHit_E(gs, cs, key, hits, bytes);
        auto& counts = reference[{group, std::vector<unsigned long>(key.items, key.items + key.count)}];
        counts.first += hits;
        counts.second += bytes;
    }
    // Every count of the reference, read back by fresh segment objects from the files.
    void ExpectFilesMatchReference(unsigned char fields) {
        long groups = info().segmentGroups, perGroup = info().segmentsPerGroup;
        MakeSegments(groups, perGroup, fields);
        cs.max_open_files = groups * perGroup;
        for (const auto& row : reference) {
            DBId key(row.first.second.size());
            for (size_t i = 0; i < key.count; i++) key.items[i] = row.first.second[i];
            Database* segment = SegmentOf(row.first.first, static_cast<long>(GetDBNumFromID(gs, cs, key)));
            HitsInfo got = segment->GetHits_E(gs, cs, key);
            ASSERT_EQ(got.hits, row.second.first) << key;
            ASSERT_EQ(got.bytes, row.second.second) << key;
        }
        ASSERT_FALSE(gs.errorFlag) << Error();
    }
    std::vector<std::string> SegmentNames() {
        std::vector<std::string> names;
        for (long g = 0; g < info().segmentGroups; g++)
            for (long s = 0; s < info().segmentsPerGroup; s++)
                names.push_back("g" + std::to_string(g) + "db" + std::to_string(s));
        std::sort(names.begin(), names.end());
        return names;
    }
    Counts reference;
};

TEST(DatabaseDBId, RemaindersWithoutADivisionMatchTheOperator) {
    const std::uint32_t divisors[] = {1, 2, 3, 7, 11, 100, 101, 4096, 65537, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
    std::uint32_t x = 12345;
    for (std::uint32_t d : divisors) {
        const Remainder r(d);
        std::vector<std::uint32_t> values = {0, 1, d - 1, d, d + 1, 2 * d, 0xFFFFFFFF, 0xFFFFFFFE};
        for (int i = 0; i < 10000; i++) values.push_back(x = x * 1664525u + 1013904223u);
        for (std::uint32_t v : values) ASSERT_EQ(r.Of(v), v % d) << v << " % " << d;
    }
}

TEST_F(SegmentBuffers, BuffersFillSwapAndBecomeCacheFiles) {
    MakeSegments(1, 100, 3);
    Segment* segment = SegmentOf(0, 0);
    // Keys of segment 0 only.
    std::vector<DBId> keys;
    for (unsigned long a = 1; keys.size() < 2500; a++)
        for (unsigned long b = 1; b <= 3 && keys.size() < 2500; b++)
            if (GetDBNumFromID(gs, cs, Key({a, b, 1})) == 0) keys.push_back(Key({a, b, 1}));

    Add(0, keys[0], 10);
    ASSERT_NE(segment->CurrentBuffer(), nullptr);
    ASSERT_NE(segment->SpareBuffer(), nullptr);
    // 1,048,576 / (1 group x 100 segments x 4 bytes x 2).
    EXPECT_EQ(segment->CurrentBuffer()->NumSlots(), 1310u);
    EXPECT_EQ(segment->SpareBuffer()->NumSlots(), 1310u);
    for (size_t i = 1; i < 1179; i++) Add(0, keys[i], 10);
    WriteBuffer* first = segment->CurrentBuffer();
    EXPECT_EQ(first->NumEntries(), 1179u);
    EXPECT_EQ(segment->PendingBuffer(), nullptr);
    // Full at 1,310 - 131 entries: the next addition, of a present key, swaps.
    Add(0, keys[5], 10);
    EXPECT_EQ(segment->PendingBuffer(), first);
    EXPECT_EQ(segment->SpareBuffer(), first);
    EXPECT_NE(segment->CurrentBuffer(), first);
    EXPECT_EQ(segment->CurrentBuffer()->NumEntries(), 1u);
    // Nothing reaches the disk until a buffer fills twice.
    EXPECT_TRUE(Listing(dir.path()).empty());
    for (size_t i = 1179; i < 2500; i++) Add(0, keys[i], 10);
    ASSERT_FALSE(gs.errorFlag) << Error();
    EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"g0db0_cache_0"});
    EXPECT_EQ(segment->Caches().Count(), 1u);
    EXPECT_GT(segment->Caches().Bytes(), 0u);
    EXPECT_EQ(segment->Caches().Bytes() % 1310, 0u);

    segment->Consolidate_E(gs, cs, true, false);
    ASSERT_FALSE(gs.errorFlag) << Error();
    EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"g0db0"});
    EXPECT_EQ(segment->Caches().Count(), 0u);
    EXPECT_EQ(segment->Caches().Bytes(), 0u);
    EXPECT_FALSE(segment->Resident());
    // The next cache file is counted from 0 again.
    for (size_t i = 0; i < 20000 && !Exists(Path("g0db0_cache_0")); i++) Add(0, keys[i % keys.size()], 1);
    EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"g0db0", "g0db0_cache_0"}));
    WriteDatabases_E(gs, cs, false);
    ASSERT_FALSE(gs.errorFlag) << Error();
    ExpectFilesMatchReference(3);
}

TEST_F(SegmentBuffers, OverTheDiskLimitASegmentIsMergedOnceItsCacheFilesOutgrowIt) {
    info().database_disk_write_buffer_size = 0;
    info().starting_database_write_buffer_size = 200;
    MakeSegments(1, 2, 1);
    unsigned long merged = 0;
    for (unsigned long i = 1; i <= 400000; i++) {
        unsigned long changes = info().segmentChanges;
        Add(0, Key({i}), static_cast<double>(i));
        ASSERT_FALSE(gs.errorFlag) << Error();
        if (info().segmentChanges > changes) merged++;
        // Merging rewrites the whole segment, so it waits until the cache
        // files outgrow the segment by the set ratio, and no longer.
        for (long s = 0; s < 2; s++) {
            Segment* segment = SegmentOf(0, s);
            std::uint64_t table = static_cast<std::uint64_t>(segment->NumSlots()) * segment->EntrySize();
            ASSERT_TRUE(segment->Caches().Bytes() == 0 || segment->Caches().Bytes() < kCacheToSegmentRatio * table)
                << i << ": " << segment->Caches().Bytes() << " of " << table;
        }
    }
    EXPECT_GT(merged, 2u);
    EXPECT_TRUE(Exists(Path("g0db0")) || Exists(Path("g0db1")));
    // Consolidations in the middle of the run leave syncing to the final write.
    EXPECT_FALSE(SegmentOf(0, 0)->Synced() && SegmentOf(0, 1)->Synced());
    unsigned long changes = info().segmentChanges;
    WriteDatabases_E(gs, cs, false);
    EXPECT_TRUE(SegmentOf(0, 0)->Synced() && SegmentOf(0, 1)->Synced());
    EXPECT_GT(info().segmentChanges, changes);
    ExpectFilesMatchReference(1);
}

TEST_F(SegmentBuffers, ANewSegmentWaitsUntilItsOwnCacheFilesPassTwiceTheDiskLimit) {
    // A segment with no file yet has a tiny table: its cache files outgrow
    // it at once, yet merging it then would only write its keys twice.
    info().database_disk_write_buffer_size = 100000;
    info().starting_database_write_buffer_size = 200;
    MakeSegments(1, 1, 1);
    Segment* segment = SegmentOf(0, 0);
    unsigned long i = 1;
    for (; segment->Caches().Bytes() < 150000; i++) Add(0, Key({i}), 1);
    ASSERT_FALSE(gs.errorFlag) << Error();
    EXPECT_EQ(info().segmentChanges, 0u);
    EXPECT_FALSE(Exists(Path("g0db0")));
    // Past twice the limit the cache files are merged into the segment.
    for (unsigned long more = 0; more < 100000 && segment->Caches().Bytes() > 0; i++, more++) Add(0, Key({i}), 1);
    ASSERT_FALSE(gs.errorFlag) << Error();
    EXPECT_GT(info().segmentChanges, 0u);
    EXPECT_TRUE(Exists(Path("g0db0")));
    WriteDatabases_E(gs, cs, false);
    ASSERT_FALSE(gs.errorFlag) << Error();
    ExpectFilesMatchReference(1);
}

TEST_F(SegmentBuffers, RandomWorkloadMatchesAReferenceAcrossUpdates) {
    // Small limits: many cache files, consolidations and buffer resizes.
    info().starting_database_write_buffer_size = 2000;
    info().database_write_buffer_size = 6000;
    info().database_disk_write_buffer_size = 3000;
    MakeSegments(2, 5, 3);
    unsigned long seed = 99;
    auto next = [&seed](unsigned long range) {
        seed = seed * 6364136223846793005ul + 1442695040888963407ul;
        return (seed >> 33) % range;
    };
    // The last update brings few changes to big segments: they are probed
    // for in place instead of laying the segments out anew.
    for (int update = 0; update < 3; update++) {
        for (int i = 0; i < (update < 2 ? 30000 : 400); i++) {
            long group = static_cast<long>(next(2));
            unsigned long a = next(50) + 1, b = next(i % 97 == 0 ? 100000 : 300) + 1, c = next(4) + 1;
            Add(group, Key({a, b, c}), static_cast<double>(next(i % 501 == 0 ? 6000000000ul : 20000)));
        }
        ASSERT_FALSE(gs.errorFlag) << Error();
        WriteDatabases_E(gs, cs, false);
        ASSERT_FALSE(gs.errorFlag) << Error();
        for (long g = 0; g < 2; g++) {
            for (long s = 0; s < 5; s++) {
                EXPECT_EQ(SegmentOf(g, s)->CurrentBuffer(), nullptr);
                EXPECT_EQ(SegmentOf(g, s)->Caches().Count(), 0u);
                EXPECT_FALSE(SegmentOf(g, s)->Resident());
                EXPECT_FALSE(SegmentOf(g, s)->FileOpen());
            }
        }
        EXPECT_EQ(info().openSegmentFiles, 0);
        // Exactly the segment files: no cache files, no temporary names.
        EXPECT_EQ(Listing(dir.path()), SegmentNames());
        ExpectFilesMatchReference(3);
    }
}

TEST_F(SegmentBuffers, AMergeOfMoreRecordsThanOneSortTakesSumsEachKeyOnce) {
    // Small buffers and no merge before the end: the final merge gathers
    // well over a million records from the cache files, so its sum goes a
    // part of the keys at a time, and every key's copies still meet.
    info().starting_database_write_buffer_size = 20000;
    info().database_write_buffer_size = 60000;
    info().database_disk_write_buffer_size = 1l << 40;
    MakeSegments(1, 1, 2);
    const unsigned long kKeys = 400000;
    for (int round = 0; round < 3; round++)
        for (unsigned long k = 0; k < kKeys; k++) Add(0, Key({k % 1000 + 1, k / 1000 + 1}), static_cast<double>(round));
    ASSERT_FALSE(gs.errorFlag) << Error();
    ASSERT_GT(SegmentOf(0, 0)->Caches().Entries(), 1u << 20);
    WriteDatabases_E(gs, cs, false);
    ASSERT_FALSE(gs.errorFlag) << Error();
    ExpectFilesMatchReference(2);
}

// As above, but the final write runs on workers (two segments) and one
// segment gathers so many records that its sum is shared out over threads,
// each a part of the keys at a time. Its buffers are read back on those
// threads too: small ones several in one read, big ones a piece at a time.
class BigMergeOnThreads : public SegmentBuffers, public ::testing::WithParamInterface<long> {};

TEST_P(BigMergeOnThreads, SumsEachKeyOnce) {
    const long bufferBytes = GetParam();
    info().starting_database_write_buffer_size = bufferBytes;
    info().database_write_buffer_size = 3 * bufferBytes;
    info().database_disk_write_buffer_size = 1l << 40;
    MakeSegments(1, 2, 2);
    std::vector<DBId> keys;
    for (unsigned long k = 0; keys.size() < 400000; k++) {
        DBId key = Key({k % 1000 + 1, k / 1000 + 1});
        if (GetDBNumFromID(gs, cs, key) == 0) keys.push_back(key);
    }
    for (int round = 0; round < 4; round++)
        for (const DBId& key : keys) Add(0, key, 10.0 * round + 1, round + 1);
    for (unsigned long k = 1; k < 50; k++)
        if (GetDBNumFromID(gs, cs, Key({k, 7})) == 1) Add(0, Key({k, 7}), 3);
    ASSERT_FALSE(gs.errorFlag) << Error();
    const CacheFiles& caches = SegmentOf(0, 0)->Caches();
    ASSERT_GT(caches.Entries(), 1u << 20);
    ASSERT_GT(caches.Count(), 1u);
    StoredBuffer first;
    ASSERT_TRUE(caches.Stored(0, 2, first));
    // The first buffer fits in one read with others, or needs several.
    unsigned long entryBytes = 1;
    for (unsigned char width : first.widths) entryBytes += width;
    if (bufferBytes < (1l << 20))
        EXPECT_LT(first.stored * entryBytes, 1u << 19);
    else
        EXPECT_GT(first.stored * entryBytes, 1u << 20);
    WriteDatabases_E(gs, cs, false);
    ASSERT_FALSE(gs.errorFlag) << Error();
    ExpectFilesMatchReference(2);
}

INSTANTIATE_TEST_SUITE_P(SmallAndBigBuffers, BigMergeOnThreads, ::testing::Values(20000l, 3l << 20));

TEST_F(SegmentBuffers, MergedKeysThatRunPastTheLastSlotWrapToTheFirstFreeSlots) {
    MakeSegments(1, 1, 2);
    std::vector<DBId> late, early;
    for (unsigned long a = 1; a < 300 && (late.size() < 6 || early.size() < 2); a++)
        for (unsigned long b = 1; b < 300; b++) {
            std::uint32_t first = StartSlot(a, b, 100);
            if (first == 99 && late.size() < 6) late.push_back(Key({a, b}));
            else if (first == 0 && early.size() < 2) early.push_back(Key({a, b}));
        }
    ASSERT_EQ(late.size(), 6u);
    ASSERT_EQ(early.size(), 2u);
    // Twice each: the merge sums equal keys.
    for (int round = 0; round < 2; round++) {
        for (const DBId& key : late) Add(0, key, 7);
        for (const DBId& key : early) Add(0, key, 300);
    }
    // The merged table is not cleared when made: leave freed memory of its
    // likely sizes dirty, so that a free slot it fails to zero shows.
    std::vector<void*> dirty;
    for (size_t size = 300; size <= 2000; size += 100) dirty.push_back(memset(malloc(size), 0xA5, size));
    for (void* block : dirty) free(block);
    SegmentOf(0, 0)->Consolidate_E(gs, cs, true, false);
    ASSERT_FALSE(gs.errorFlag) << Error();
    // One key takes slot 99; the five others run past the end into the first
    // free slots after the two keys that start at 0.
    std::string file = ReadFile(Path("g0db0"));
    ASSERT_GT(file.size(), 17u);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(file.data());
    unsigned entrySize = 1u + bytes[13] + bytes[14] + bytes[15] + bytes[16];
    std::uint32_t slots = bytes[9] | bytes[10] << 8 | bytes[11] << 16 | static_cast<std::uint32_t>(bytes[12]) << 24;
    ASSERT_EQ(slots, 100u);
    ASSERT_EQ(file.size(), 17u + 100u * entrySize);
    std::string used;
    for (unsigned s = 0; s < slots; s++) used += bytes[17 + s * entrySize] ? '#' : '.';
    EXPECT_EQ(used, "#######" + std::string(92, '.') + "#");
    for (unsigned s = 0; s < slots; s++) {
        if (used[s] != '.') continue;
        for (unsigned b = 0; b < entrySize; b++) ASSERT_EQ(bytes[17 + s * entrySize + b], 0) << "slot " << s;
    }
    EXPECT_EQ(bytes[5], 8);  // entries
    ExpectFilesMatchReference(2);
}

TEST_F(SegmentBuffers, ExpirySubtractsWhatTheBuffersCollected) {
    MakeSegments(1, 3, 2);
    for (unsigned long i = 1; i <= 200; i++) Add(0, Key({i % 9 + 1, i}), 100);
    WriteDatabases_E(gs, cs, false);
    ASSERT_FALSE(gs.errorFlag) << Error();

    // Expiry hands over the amounts to take away; the segments subtract them.
    info().subtractMode = true;
    for (unsigned long i = 1; i <= 200; i += 2) {
        DBId key = Key({i % 9 + 1, i});
        SegmentOf(0, static_cast<long>(GetDBNumFromID(gs, cs, key)))->AddBufferedHit_E(gs, cs, key, 1, 100);
        reference[{0, {i % 9 + 1, i}}] = {0, 0};
    }
    // Buffers collect the amounts to subtract as positive counts.
    for (long s = 0; s < 3; s++)
        if (WriteBuffer* buffer = SegmentOf(0, s)->CurrentBuffer()) {
            for (unsigned long slot = 0; slot < buffer->NumSlots(); slot++) {
                const unsigned char* e = buffer->Entries() + slot * buffer->EntrySize();
                if (e[0]) {
                    ASSERT_GT(buffer->GetEntryHits_E(gs, cs, e), 0);
                }
            }
        }
    WriteDatabases_E(gs, cs, true);
    info().subtractMode = false;
    ASSERT_FALSE(gs.errorFlag) << Error();
    // The reference tracked the subtraction (negative additions).
    ExpectFilesMatchReference(2);
    // The rehash dropped every entry that reached zero.
    unsigned long used = 0;
    for (long s = 0; s < 3; s++) {
        Database* segment = SegmentOf(0, s);
        segment->LoadWhole_E(gs, cs);
        for (unsigned long slot = 0; slot < segment->NumSlots(); slot++)
            used += segment->Entries()[slot * segment->EntrySize()] != 0;
    }
    EXPECT_EQ(used, 100u);
}

TEST_F(SegmentBuffers, TinySettingsThatUsedToHangFinish) {
    info().starting_database_write_buffer_size = 1;
    info().database_write_buffer_size = 1;
    info().database_disk_write_buffer_size = 1;
    cs.hash_table_surplus_factor = 10;
    cs.hash_table_expansion_factor = 1;
    MakeSegments(1, 4, 2);
    for (unsigned long i = 1; i <= 1200; i++) {
        Add(0, Key({i % 13 + 1, i % 400 + 1}), 3);
        ASSERT_FALSE(gs.errorFlag) << Error();
        Segment* segment = SegmentOf(0, static_cast<long>(GetDBNumFromID(gs, cs, Key({i % 13 + 1, i % 400 + 1}))));
        ASSERT_GE(segment->CurrentBuffer()->NumSlots(), kMinWriteBufferSlots);
    }
    WriteDatabases_E(gs, cs, false);
    ExpectFilesMatchReference(2);
}

TEST_F(SegmentBuffers, ReadOnlyDatabaseKeepsItsFilesAndGainsMissingOnes) {
    MakeSegments(1, 3, 1);
    for (unsigned long i = 1; i <= 50; i++) Add(0, Key({i}), 1);
    WriteDatabases_E(gs, cs, false);
    ASSERT_FALSE(gs.errorFlag) << Error();
    struct stat st;
    ASSERT_EQ(stat(Path("g0db1").c_str(), &st), 0);
    ino_t kept = st.st_ino;
    ASSERT_EQ(unlink(Path("g0db2").c_str()), 0);

    MakeSegments(1, 3, 1);
    SegmentOf(0, 1)->GetHits_E(gs, cs, Key({1}));
    unsigned long changes = info().segmentChanges;
    WriteDatabases_E(gs, cs, false);
    // Read caches stay valid: no segment's contents changed.
    EXPECT_EQ(info().segmentChanges, changes);
    ASSERT_FALSE(gs.errorFlag) << Error();
    ASSERT_EQ(stat(Path("g0db1").c_str(), &st), 0);
    EXPECT_EQ(st.st_ino, kept);
    // A segment without a file gets one, empty.
    EXPECT_EQ(Listing(dir.path()), SegmentNames());
    reference.erase(reference.begin(), reference.end());
    for (unsigned long i = 1; i <= 50; i++) {
        if (GetDBNumFromID(gs, cs, Key({i})) != 2) reference[{0, {i}}] = {1, 1};
        else reference[{0, {i}}] = {0, 0};
    }
    ExpectFilesMatchReference(1);
}

TEST_F(SegmentBuffers, RunsOfRecordsMakeTheSameFilesAsSingleAdditions) {
    // Small buffers (swaps, cache files, merges on the way), items and bytes
    // that outgrow their widths part way, a key repeated in a run: the runs
    // must leave every file as one addition at a time does.
    info().starting_database_write_buffer_size = 3000;
    info().database_write_buffer_size = 8000;
    info().database_disk_write_buffer_size = 20000;
    struct Case {
        unsigned char fields;
        bool countBytes;
    } cases[] = {{1, true}, {3, true}, {4, false}, {5, true}};
    for (const Case& c : cases) {
        cs.count_bandwidth = c.countBytes;
        // The same additions for both ways: each record its bytes, then its items.
        const size_t stride = kRecordHead + c.fields;
        std::vector<std::uint32_t> records;
        unsigned long seed = 7;
        for (int i = 0; i < 40000; i++) {
            seed = seed * 6364136223846793005ul + 1442695040888963407ul;
            const double bytes = i % 3001 == 0 ? 5e9 : static_cast<double>((seed >> 40) % (i < 20000 ? 200 : 90000));
            std::uint32_t head[kRecordHead];
            memcpy(head, &bytes, sizeof bytes);
            records.insert(records.end(), head, head + kRecordHead);
            for (unsigned f = 0; f < c.fields; f++)
                records.push_back(static_cast<std::uint32_t>((seed >> (8 + 5 * f)) % (i < 25000 ? 40 : 70000) + 1));
        }
        std::map<std::string, std::string> files[2];
        for (int way = 0; way < 2; way++) {
            const std::string folder = dir / (std::to_string(c.fields) + (way ? "runs" : "single"));
            ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
            DropSegments();
            info().numXrefGroups = 1;
            info().num_database_segments = 3;
            RegisterSegments(gs, cs, folder, 1, 3, [&](long) { return c.fields; });
            // Each segment's records in order, a run at a time (of varied
            // lengths), the run made whole or one addition after another.
            auto make = [&](long s, const std::vector<std::uint32_t>& run) {
                if (way == 1) return SegmentOf(0, s)->AddBufferedRecords_E(gs, cs, run.data(), run.size() / stride, stride);
                DBId one(c.fields);
                for (size_t at = 0; at < run.size(); at += stride) {
                    double bytes;
                    memcpy(&bytes, &run[at], sizeof bytes);
                    for (unsigned f = 0; f < c.fields; f++) one.items[f] = run[at + kRecordHead + f];
                    SegmentOf(0, s)->AddBufferedHit_E(gs, cs, one, 1.0, bytes);
                }
            };
            std::vector<std::uint32_t> of[3];
            DBId key(c.fields);
            for (size_t r = 0; r * stride < records.size(); r++) {
                const std::uint32_t* record = &records[r * stride];
                for (unsigned f = 0; f < c.fields; f++) key.items[f] = record[kRecordHead + f];
                const long s = static_cast<long>(GetDBNumFromID(gs, cs, key));
                of[s].insert(of[s].end(), record, record + stride);
                if (of[s].size() >= stride * (1 + r % 700)) {
                    make(s, of[s]);
                    of[s].clear();
                }
            }
            for (long s = 0; s < 3; s++) make(s, of[s]);
            WriteDatabases_E(gs, cs, false);
            ASSERT_FALSE(gs.errorFlag) << Error();
            for (const std::string& name : Listing(folder)) files[way][name] = ReadFile(folder + "/" + name);
        }
        EXPECT_EQ(files[0].size(), 3u);
        EXPECT_TRUE(files[0] == files[1]) << int(c.fields) << " fields";
    }
    cs.count_bandwidth = true;
}
