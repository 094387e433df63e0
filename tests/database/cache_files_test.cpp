#include "database/cache_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "database/file_system_probe.h"
#include "database/segment.h"
#include "database/whole_file.h"
#include "db_fixture.h"

namespace {

std::uint64_t SizeOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

class CacheFilesTest : public DbFixture {
protected:
    // One segment of three fields whose buffers start at 25 slots and double
    // each time they are emptied, so that no two buffers share a layout.
    CacheFilesTest() {
        info().starting_database_write_buffer_size = 200;
        MakeSegments(1, 1, 3);
    }
    Segment* Only() { return SegmentOf(0, 0); }
    std::string CacheFile() { return Path("g0db0_cache_0"); }
    // Adds keys first .. last-1 whose items and counts widen as they grow,
    // remembering the sums.
    void AddKeys(unsigned long first, unsigned long last) {
        for (unsigned long i = first; i < last; i++) {
            DBId key = Key({i * 37 % 70001, i % 5, i});
            double hits = i % 7 == 0 ? 300000.0 : 1.0, bytes = static_cast<double>(i) * 1000;
            Only()->AddBufferedHit_E(gs, cs, key, hits, bytes);
            auto& sums = reference[{key.items[0], key.items[1], key.items[2]}];
            sums.first += hits;
            sums.second += bytes;
        }
    }
    // Every remembered sum, read back from the file by a fresh segment.
    void ExpectSums() {
        MakeSegments(1, 1, 3);
        for (const auto& row : reference) {
            HitsInfo got = Only()->GetHits_E(gs, cs, Key({row.first[0], row.first[1], row.first[2]}));
            ASSERT_EQ(got.hits, row.second.first) << row.first[0] << " " << row.first[2];
            ASSERT_EQ(got.bytes, row.second.second) << row.first[0] << " " << row.first[2];
        }
        ASSERT_FALSE(gs.errorFlag) << Error();
    }
    std::map<std::vector<unsigned long>, std::pair<double, double>> reference;
};

}  // namespace

TEST_F(CacheFilesTest, BuffersOfEveryLayoutShareOneFileAndComeBackWhole) {
    // A killed run's file under the name, longer than everything written here.
    std::ofstream(CacheFile()) << std::string(1 << 20, '\xff');
    // Keys 1 .. 2000 once, then again: the second pass meets keys of every
    // earlier buffer, so each sum is collected from several of them.
    AddKeys(1, 2000);
    AddKeys(1, 2000);
    ASSERT_FALSE(gs.errorFlag) << Error();
    const CacheFiles& caches = Only()->Caches();
    EXPECT_GE(caches.Count(), 4u);
    StoredBuffer first;
    ASSERT_TRUE(caches.Stored(0, 3, first));
    EXPECT_EQ(first.offset, 0u);
    EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"g0db0_cache_0"});
    // Written over from its start, and holding only the used slots of each
    // buffer, not the empty tenth of every table.
    EXPECT_GT(SizeOf(CacheFile()), 0u);
    EXPECT_LT(SizeOf(CacheFile()), caches.Bytes());

    WriteDatabases_E(gs, cs, false);
    ASSERT_FALSE(gs.errorFlag) << Error();
    EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"g0db0"});
    ExpectSums();
}

TEST_F(CacheFilesTest, ANewRoundAfterAMergeStartsAFreshFile) {
    info().database_disk_write_buffer_size = 0;
    unsigned long merges = 0, changes = info().segmentChanges;
    for (unsigned long i = 1; i < 300000; i += 50) {
        AddKeys(i, i + 50);
        ASSERT_FALSE(gs.errorFlag) << Error();
        if (info().segmentChanges > changes) merges++;
        changes = info().segmentChanges;
        // Merged: the file is gone until the next buffer starts it again.
        if (Only()->Caches().Count() == 0) {
            EXPECT_EQ(SizeOf(CacheFile()), 0u);
        }
    }
    EXPECT_GE(merges, 2u);
    WriteDatabases_E(gs, cs, false);
    ASSERT_FALSE(gs.errorFlag) << Error();
    ExpectSums();
}

TEST_F(CacheFilesTest, FailuresNameTheFileAndKeepNothingHalfDone) {
    // Segment files go where they belong; the cache file where the case says.
    class CacheTarget : public DatabaseFileTarget {
    public:
        sstring WritePath(GlobalsStruct&, ConfigStruct&, const sstring& path) override {
            return path.find("_cache_") >= 0 ? sstring(cache.c_str()) : path;
        }
        std::string cache;
    } target;
    struct Case {
        const char* name;
        std::string cacheAt;       // where the file target puts the cache file
        void (*spoil)(const std::string& file);  // done to the file before the merge
        const char* error;
    } cases[] = {
        {"folder missing", Path("missing/c"), nullptr, "{ERROR_WRITE_FILE}"},
        {"file gone", Path("c"), [](const std::string& f) { unlink(f.c_str()); }, "{ERROR_READ_FILE}"},
        {"file cut short", Path("c"),
         [](const std::string& f) { ASSERT_EQ(truncate(f.c_str(), static_cast<off_t>(SizeOf(f) / 2)), 0); },
         "{ERROR_READ_FILE}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeSegments(1, 1, 3);
        ClearError();
        target.cache = c.cacheAt;
        info().fileTarget = &target;
        AddKeys(1, 400);
        if (c.spoil) {
            ASSERT_FALSE(gs.errorFlag) << Error();
            ASSERT_GT(Only()->Caches().Count(), 1u);
            c.spoil(c.cacheAt);
            WriteDatabases_E(gs, cs, false);
        }
        EXPECT_EQ(Error(), c.error);
        EXPECT_EQ(pair.Local("PARAM1"), c.cacheAt);
        info().fileTarget = nullptr;
    }
}

TEST_F(CacheFilesTest, AFullDiskLeavesNoFileBehind) {
    // A file size limit stands in for a full disk: writes past it fail, and
    // the message names the limit.
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    AddKeys(1, 400);
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(Error(), "{ERROR_WRITE_TOO_LARGE}");
    EXPECT_EQ(pair.Local("PARAM1"), CacheFile());
    EXPECT_EQ(Only()->Caches().Count(), 0u);
    EXPECT_TRUE(Listing(dir.path()).empty());
}

TEST_F(CacheFilesTest, StayUntilTheSegmentIsWritten) {
    // Segment files go to a folder that does not exist; cache files are written normally.
    class SegmentsNowhere : public DatabaseFileTarget {
    public:
        explicit SegmentsNowhere(std::string nowhere) : nowhere(std::move(nowhere)) {}
        sstring WritePath(GlobalsStruct&, ConfigStruct&, const sstring& path) override {
            if (path.find("_cache_") >= 0) return path;
            return sstring(nowhere.c_str());
        }
        std::string nowhere;
    } target(Path("missing/db"));
    info().fileTarget = &target;
    AddKeys(1, 300);
    ASSERT_FALSE(gs.errorFlag) << Error();
    std::vector<std::string> before = Listing(dir.path());
    ASSERT_FALSE(before.empty());
    WriteDatabases_E(gs, cs, false);
    EXPECT_EQ(Error(), "{ERROR_WRITE_FILE}");
    EXPECT_EQ(Listing(dir.path()), before);
    info().fileTarget = nullptr;
}

TEST_F(CacheFilesTest, AFileThatReachedTheDiskBecomesTheSegmentFile) {
    const std::string why = WhyNoFileExtents(dir.path());
    if (!why.empty()) GTEST_SKIP() << why;
    AddKeys(1, 2000);
    ASSERT_FALSE(gs.errorFlag) << Error();
    ASSERT_GT(Only()->Caches().Count(), 0u);
    int fd = open(CacheFile().c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(fsync(fd), 0);
    close(fd);
    ASSERT_EQ(std::string(Only()->Caches().HandOverBlocks().c_str()), CacheFile());
    const ino_t cache = Inode(CacheFile());
    WriteDatabases_E(gs, cs, false);
    ASSERT_FALSE(gs.errorFlag) << Error();
    EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"g0db0"});
    EXPECT_EQ(Inode(Path("g0db0")), cache);
    ExpectSums();
}
