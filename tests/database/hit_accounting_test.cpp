// Hit accounting: which combinations one entry counts, the bytes it adds, the
// latest entry time, and what adding false leaves alone.
#include "database/hit_accounting.h"

#include <cstring>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "database/database_folder.h"
#include "database/segment.h"
#include "database/write_buffer.h"
#include "database/xref_group.h"
#include "foundation/temp_string.h"
#include "item_fields_fixture.h"
#include "log/parse_log_entry.h"
#include "options/config_init.h"

namespace {

// Log field = database field: page, host, date_time, size.
enum { kAccPage = 0, kAccHost, kAccDate, kAccSize };

std::vector<FieldSpec> AccountingFields(long dateBottom) {
    return {{"page", "page", "/?", true, true, 0, 0, false},
            {"host", "host", ".", false, false, 0, 0, false},
            {"date_time", "date/time", "", true, true, 0, dateBottom, false},
            {"size", "size", "", true, true, 0, 0, false}};
}

class Accounting {
public:
    explicit Accounting(const char* groups, bool pageLeavesOnly = false, long dateBottom = 0)
        : f(AccountingFields(dateBottom)), gs(f.gs), cs(f.cs) {
        gs.dbInfo->databaseFields[kAccPage]->leavesOnly = pageLeavesOnly;
        // The group text is stored back through the option.
        ConfigInit_E(gs, cs);
        f.SetDirectory(dir.path());
        gs.specialLogFieldNumbers[kSpecialLogSize] = kAccSize;
        gs.specialLogFieldNumbers[kSpecialLogDateTime] = kAccDate;
        cs.show_stats = true;
        cs.count_hits = true;
        cs.count_bandwidth = true;
        cs.hash_table_surplus_factor = 1;
        cs.max_open_files = 1;
        DatabaseInfo& db = *gs.dbInfo;
        db.num_database_segments = 3;
        db.starting_database_write_buffer_size = 1048576;
        db.database_write_buffer_size = 10485760;
        db.database_disk_write_buffer_size = 52428800;
        db.hitsDirectory = sstring((dir / "hits").c_str());
        db.cross_reference_groups = groups;
        BuildXrefGroupsFromConfig_E(gs, cs);
        EXPECT_FALSE(gs.errorFlag) << f.p.ErrorText() << f.p.Local("PARAM1");
    }
    ~Accounting() {
        DeleteAllSegments(gs.dbInfo);
        gs.hitAccounting.reset();
        gs.errorFlag = false;
        CleanupXrefs_E(gs, cs);
    }

    // Accounts one entry; true when no error was raised.
    bool Mark(const char* page, const char* host, const char* date, const char* size, bool adding = true) {
        LogEntry entry(gs, cs, "");
        const char* values[] = {page, host, date, size};
        for (long i = 0; i < 4; i++) entry.SetFieldByLogFieldNum_E(i, values[i]);
        MarkHits_E(gs, cs, entry, adding);
        return !gs.errorFlag;
    }

    // Entries pending in the write buffers of group g.
    unsigned long Entries(long g) {
        // Hit accounting collects additions before it makes them.
        FlushMarkedHits_E(gs, cs);
        unsigned long total = 0;
        DatabaseInfo& db = *gs.dbInfo;
        if (!db.segments) return 0;
        for (long s = 0; s < db.segmentsPerGroup; s++) {
            Segment* segment = SegmentAt(db, g, s);
            for (WriteBuffer* buffer : {segment->CurrentBuffer(), segment->SpareBuffer()})
                if (buffer) total += buffer->NumEntries();
        }
        return total;
    }

    // Hits and bytes the buffers of group g hold for a key of item texts.
    HitsInfo Counted(long g, const std::vector<std::pair<long, const char*>>& items) {
        FlushMarkedHits_E(gs, cs);
        DBId key(items.size());
        for (size_t i = 0; i < items.size(); i++) key.items[i] = f.Num(items[i].first, items[i].second);
        Segment* segment = SegmentAt(*gs.dbInfo, g, static_cast<long>(GetDBNumFromID(gs, cs, key)));
        HitsInfo sum;
        for (WriteBuffer* buffer : {segment->CurrentBuffer(), segment->SpareBuffer()}) {
            if (!buffer) continue;
            HitsInfo one = buffer->GetHits_E(gs, cs, key);
            sum.hits += one.hits;
            sum.bytes += one.bytes;
        }
        return sum;
    }

    TempDir dir;
    FieldsPair f;
    GlobalsStruct& gs;
    ConfigStruct& cs;
};

}  // namespace

TEST(HitAccounting, CountsEveryCombinationOfKeptLevelsPerGroup) {
    // {page} and {page, host}: 3 page levels, 4 host levels.
    Accounting a("1;1,2");
    ASSERT_TRUE(a.Mark("/a/b.html", "x.y.z", "05/Mar/2001 13:04:59", "10"));
    EXPECT_EQ(a.Entries(0), 3u);
    EXPECT_EQ(a.Entries(1), 12u);
    // The same entry again adds to the same keys.
    ASSERT_TRUE(a.Mark("/a/b.html", "x.y.z", "05/Mar/2001 13:04:59", "10"));
    EXPECT_EQ(a.Entries(1), 12u);
    HitsInfo root = a.Counted(1, {{kAccPage, "/"}, {kAccHost, ""}});
    EXPECT_EQ(root.hits, 2);
    EXPECT_EQ(root.bytes, 20);
    HitsInfo leaf = a.Counted(1, {{kAccPage, "/a/b.html"}, {kAccHost, ".y.z"}});
    EXPECT_EQ(leaf.hits, 2);
    // Another page under the same directory shares its upper levels.
    ASSERT_TRUE(a.Mark("/a/c.html", "x.y.z", "05/Mar/2001 13:04:59", "1"));
    EXPECT_EQ(a.Entries(0), 4u);
    EXPECT_EQ(a.Counted(0, {{kAccPage, "/a/"}}).hits, 3);

    // More combinations than are handed to the segments at once: 4 page, 5
    // host and 7 date/time levels.
    Accounting all("1,2,3");
    ASSERT_TRUE(all.Mark("/a/b/c.html", "w.x.y.z", "05/Mar/2001 13:04:59", "1"));
    EXPECT_EQ(all.Entries(0), 140u);
    for (const char* page : {"/", "/a/b/", "/a/b/c.html"})
        for (const char* host : {"", ".x.y.z", "w.x.y.z"})
            for (const char* date : {"", "05/Mar/2001 13:__:__", "05/Mar/2001 13:04:59"})
                EXPECT_EQ(all.Counted(0, {{kAccPage, page}, {kAccHost, host}, {kAccDate, date}}).hits, 1)
                    << page << " " << host << " " << date;
}

// Threads of this process.
static long ThreadCount() {
    return std::distance(std::filesystem::directory_iterator("/proc/self/task"), {});
}

TEST(HitAccounting, EntriesOverSeveralBatchesCountOnceAndLeaveNoWorkerBehind) {
    // 63 additions an entry (3 page, 3 host and 7 date/time levels): some
    // 40,000 entries fill a batch of additions more than twice over.
    // A thread made and joined first: a sanitizer's runtime starts its own
    // thread with the first one.
    std::thread([] {}).join();
    const long threadsBefore = ThreadCount();
    Accounting a("1,2,3");
    const int kEntries = 40000;
    for (int i = 0; i < kEntries; i++) {
        const std::string page = "/p" + std::to_string(i % 500) + "/x.html";
        const std::string host = "h" + std::to_string(i % 300) + ".example";
        ASSERT_TRUE(a.Mark(page.c_str(), host.c_str(), "05/Mar/2001 13:04:59", "2")) << i;
    }
    FlushMarkedHits_E(a.gs, a.cs);
    ASSERT_FALSE(a.gs.errorFlag) << a.f.p.ErrorText();
    // The workers are gone once the additions are made.
    EXPECT_EQ(ThreadCount(), threadsBefore);
    HitsInfo root = a.Counted(0, {{kAccPage, "/"}, {kAccHost, ""}, {kAccDate, ""}});
    EXPECT_EQ(root.hits, kEntries);
    EXPECT_EQ(root.bytes, 2.0 * kEntries);
    // Page i % 500 and host i % 300 meet every 1,500 entries.
    EXPECT_EQ(
        a.Counted(0, {{kAccPage, "/p7/x.html"}, {kAccHost, "h7.example"}, {kAccDate, "05/Mar/2001 13:04:59"}}).hits,
        kEntries / 1500 + (7 < kEntries % 1500 ? 1 : 0));
    EXPECT_EQ(a.Counted(0, {{kAccPage, "/p7/"}, {kAccHost, ""}, {kAccDate, ""}}).hits, kEntries / 500);
}

TEST(HitAccounting, TracedAdditionsAreMadeOneByOneAndCountTheSame) {
    // Collected additions and additions made one by one as they are traced
    // leave the same counts.
    Accounting quiet("1;1,2"), traced("1;1,2");
    std::ostringstream console;
    traced.gs.consoleStream = &console;
    traced.cs.verbose = 6;
    for (Accounting* a : {&quiet, &traced}) {
        ASSERT_TRUE(a->Mark("/a/b.html", "x.y.z", "05/Mar/2001 13:04:59", "10"));
        ASSERT_TRUE(a->Mark("/a/c.html", "x.y.z", "05/Mar/2001 13:05:00", "5"));
    }
    traced.gs.consoleStream = nullptr;
    EXPECT_NE(console.str().find("((/a/b.html ("), std::string::npos) << console.str().substr(0, 400);
    for (long g = 0; g < 2; g++) EXPECT_EQ(traced.Entries(g), quiet.Entries(g)) << g;
    for (const char* page : {"/", "/a/", "/a/b.html", "/a/c.html"})
        for (const char* host : {"", ".z", "x.y.z"}) {
            HitsInfo expected = quiet.Counted(1, {{kAccPage, page}, {kAccHost, host}});
            HitsInfo got = traced.Counted(1, {{kAccPage, page}, {kAccHost, host}});
            EXPECT_EQ(got.hits, expected.hits) << page << " " << host;
            EXPECT_EQ(got.bytes, expected.bytes) << page << " " << host;
        }
    EXPECT_EQ(quiet.Counted(1, {{kAccPage, "/a/"}, {kAccHost, ""}}).bytes, 15);
}

TEST(HitAccounting, DateLevelsAndTheirReuseAcrossEntries) {
    // Every date/time level kept: root, year, month, day, hour, minute, second.
    {
        Accounting a("1,3");
        ASSERT_TRUE(a.Mark("/a/b.html", "h", "05/Mar/2001 13:04:59", "1"));
        EXPECT_EQ(a.Entries(0), 21u);
        // A new second of the same minute: 3 new keys (its page levels).
        ASSERT_TRUE(a.Mark("/a/b.html", "h", "05/Mar/2001 13:04:58", "1"));
        EXPECT_EQ(a.Entries(0), 24u);
    }
    // Kept down to the day (levels 0-3): seconds of the same day fall on the
    // same keys, another day does not.
    {
        Accounting a("1,3", false, 3);
        ASSERT_TRUE(a.Mark("/a/b.html", "h", "05/Mar/2001 13:04:59", "1"));
        EXPECT_EQ(a.Entries(0), 12u);
        ASSERT_TRUE(a.Mark("/a/b.html", "h", "05/Mar/2001 23:59:00", "1"));
        EXPECT_EQ(a.Entries(0), 12u);
        EXPECT_EQ(a.Counted(0, {{kAccPage, "/a/b.html"}, {kAccDate, "05/Mar/2001 __:__:__"}}).hits, 2);
        ASSERT_TRUE(a.Mark("/a/b.html", "h", "06/Mar/2001 00:00:00", "1"));
        EXPECT_EQ(a.Entries(0), 15u);
    }
}

TEST(HitAccounting, LeavesOnlyFieldCountsItsLeafButLinksItsAncestors) {
    Accounting a("1,3", true);
    ASSERT_TRUE(a.Mark("/a/b/c.html", "h", "05/Mar/2001 13:04:59", "1"));
    EXPECT_EQ(a.Entries(0), 7u);
    EXPECT_EQ(a.Counted(0, {{kAccPage, "/a/b/c.html"}, {kAccDate, ""}}).hits, 1);
    // The directories are numbered and linked all the same.
    EXPECT_NE(a.f.Num(kAccPage, "/a/b/"), 0u);
    unsigned long root = a.f.Num(kAccPage, "/");
    const uint32_t* children = TrueSubitems_E(a.gs, a.cs, kAccPage, root);
    ASSERT_EQ(NumTrueSubitems_E(a.gs, a.cs, kAccPage, root), 1u);
    EXPECT_EQ(a.f.Item(kAccPage, children[0]), "/a/");
}

TEST(HitAccounting, BytesAreReadAsUnsignedSixtyFourBitDecimals) {
    const struct {
        const char* size;
        double bytes;
    } cases[] = {{"1234", 1234},           {"12a4", 0}, {"-5", 0}, {"", 0},
                 {"4294967296", 4294967296.0}, {"5000000000", 5000000000.0},
                 {"99999999999999999999999", 0}};
    for (const auto& c : cases) {
        Accounting a("1");
        ASSERT_TRUE(a.Mark("/x.html", "h", "05/Mar/2001 13:04:59", c.size)) << c.size;
        EXPECT_EQ(a.Counted(0, {{kAccPage, "/"}}).bytes, c.bytes) << c.size;
    }
    // Bandwidth not counted: the size field is not read at all.
    Accounting a("1");
    a.cs.count_bandwidth = false;
    a.gs.specialLogFieldNumbers[kSpecialLogSize] = -1;
    ASSERT_TRUE(a.Mark("/x.html", "h", "05/Mar/2001 13:04:59", "100"));
    EXPECT_EQ(a.Counted(0, {{kAccPage, "/"}}).hits, 1);
    EXPECT_EQ(a.Counted(0, {{kAccPage, "/"}}).bytes, 0);
}

TEST(HitAccounting, BandwidthWithoutSizeFieldStops) {
    Accounting a("1");
    a.gs.specialLogFieldNumbers[kSpecialLogSize] = -1;
    EXPECT_FALSE(a.Mark("/x.html", "h", "05/Mar/2001 13:04:59", "100"));
    EXPECT_NE(a.f.p.ErrorText().find("ERROR_NO_SIZE_FIELD"), std::string::npos) << a.f.p.ErrorText();
    EXPECT_EQ(a.Entries(0), 0u);
}

TEST(HitAccounting, LatestEntryTimeOnlyRises) {
    Accounting a("1");
    time_t& latest = a.gs.dbInfo->latestEntryTimeValue;
    ASSERT_TRUE(a.Mark("/x.html", "h", "05/Mar/2001 13:04:59", "1"));
    EXPECT_EQ(latest, 983797499);
    ASSERT_TRUE(a.Mark("/x.html", "h", "04/Mar/2001 10:00:00", "1"));
    ASSERT_TRUE(a.Mark("/x.html", "h", "{corrupt}", "1"));
    EXPECT_EQ(latest, 983797499);
    // A new minute, then a second within that minute.
    ASSERT_TRUE(a.Mark("/x.html", "h", "06/Mar/2001 00:01:00", "1"));
    ASSERT_TRUE(a.Mark("/x.html", "h", "06/Mar/2001 00:01:30", "1"));
    EXPECT_EQ(latest, 983836890);
}

TEST(HitAccounting, NotAddingNumbersAndLinksButCountsNothing) {
    Accounting a("1,2");
    ASSERT_TRUE(a.Mark("/new/page.html", "a.b", "05/Mar/2001 13:04:59", "1", false));
    EXPECT_EQ(a.Entries(0), 0u);
    EXPECT_NE(a.f.Num(kAccPage, "/new/page.html"), 0u);
    EXPECT_NE(a.f.Num(kAccHost, ".b"), 0u);
    unsigned long root = a.f.Num(kAccPage, "/");
    EXPECT_EQ(NumTrueSubitems_E(a.gs, a.cs, kAccPage, root), 1u);
}

TEST(HitAccounting, RefusedWhenStatisticsAreOff) {
    Accounting a("1");
    a.cs.show_stats = false;
    EXPECT_FALSE(a.Mark("/x.html", "h", "05/Mar/2001 13:04:59", "1"));
    EXPECT_NE(a.f.p.ErrorText().find("ERROR_INTERNAL"), std::string::npos) << a.f.p.ErrorText();
}
