#include "database/cache_files.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "database/segment.h"
#include "db_fixture.h"

using CacheFilesTest = DbFixture;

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
    info().starting_database_write_buffer_size = 200;
    MakeSegments(1, 1, 1);
    for (unsigned long i = 1; i <= 300; i++) SegmentOf(0, 0)->AddBufferedHit_E(gs, cs, Key({i}), 1, 1);
    ASSERT_FALSE(gs.errorFlag) << Error();
    std::vector<std::string> before = Listing(dir.path());
    ASSERT_FALSE(before.empty());
    WriteDatabases_E(gs, cs, false);
    EXPECT_EQ(Error(), "{ERROR_WRITE_FILE}");
    EXPECT_EQ(Listing(dir.path()), before);
    info().fileTarget = nullptr;
}
