// A small hit database in memory for the query and expiry tests: fields page
// (0), date_time (1) and host (2), cross-reference groups from a group text,
// segments in a temporary folder, and entries counted the way hit accounting
// counts them (every combination of the items' kept levels in every group).
#ifndef QUORVEL_TESTS_DATABASE_HIT_DB_FIXTURE_H
#define QUORVEL_TESTS_DATABASE_HIT_DB_FIXTURE_H

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "database/database_folder.h"
#include "database/hit_queries.h"
#include "database/read_cache.h"
#include "database/segment.h"
#include "database/xref_group.h"
#include "db_fixture.h"
#include "item_fields_fixture.h"

enum { kHitPage = 0, kHitDate = 1, kHitHost = 2 };

inline std::vector<FieldSpec> HitFields() {
    return {{"page", "page", "/?", true, true, 0, 0, false},
            {"date_time", "date/time", "", true, true, 0, 0, false},
            {"host", "host", ".", false, false, 0, 0, false}};
}

class HitDb {
public:
    // groups: a group text such as "1,2;1,3"; segments per group. Fields after
    // the first three come after host.
    explicit HitDb(const char* groups = "1,2,3", long segments = 7, bool pageLeavesOnly = false,
                   const std::vector<FieldSpec>& fields = HitFields())
        : f(fields), gs(f.gs), cs(f.cs) {
        gs.dbInfo->databaseFields[kHitPage]->leavesOnly = pageLeavesOnly;
        gs.specialDatabaseFieldNumbers[kSpecialDbPage] = kHitPage;
        gs.specialDatabaseFieldNumbers[kSpecialDbDateTime] = kHitDate;
        cs.show_stats = true;
        cs.count_hits = true;
        cs.count_bandwidth = true;
        cs.hash_table_surplus_factor = 1;
        cs.hash_table_expansion_factor = 2;
        cs.max_open_files = 1;
        cs.database_file_permissions = 0644;
        DatabaseInfo& db = info();
        db.num_database_segments = segments;
        db.database_access_chunk_size = 1024;
        db.starting_database_write_buffer_size = 1048576;
        db.database_write_buffer_size = 10485760;
        db.database_disk_write_buffer_size = 52428800;
        db.database_read_cache_size = 5000;
        ResetXrefGroups_E(gs, cs);
        std::string text = groups;
        size_t start = 0;
        for (;;) {
            size_t end = text.find(';', start);
            AddXrefGroupFromString_E(gs, cs, sstring(text.substr(start, end - start).c_str()));
            if (end == std::string::npos) break;
            start = end + 1;
        }
        EXPECT_FALSE(gs.errorFlag) << f.p.ErrorText();
        RegisterSegments(gs, cs, dir.path(), db.numXrefGroups, segments,
                         [&db](long g) { return static_cast<unsigned char>(db.xrefGroups[g]->count); });
    }
    ~HitDb() {
        CleanupReadCaches(info());
        DeleteAllSegments(gs.dbInfo);
        gs.errorFlag = false;
        CleanupXrefs_E(gs, cs);
    }

    DatabaseInfo& info() { return *gs.dbInfo; }

    // Counts one log entry: one hit and bytes on every combination of the
    // kept levels of the entry's items in every group, linking new items.
    void Count(const char* page, const char* date, const char* host, double bytes) {
        CountValues({page, date, host}, bytes);
    }
    // The same with a value for every field, in field order.
    void CountValues(const std::vector<const char*>& values, double bytes) {
        DatabaseInfo& db = info();
        for (long g = 0; g < db.numXrefGroups; g++) {
            const XrefGroup& group = *db.xrefGroups[g];
            std::vector<std::unique_ptr<SuperItems>> walkers;
            for (unsigned long i = 0; i < group.count; i++) {
                long field = group.fields[i];
                walkers.emplace_back(GetSuperItems_E(gs, cs, field, values.at(static_cast<size_t>(field)), true, true));
                ASSERT_TRUE(walkers.back()) << f.p.ErrorText();
            }
            DBId key(group.count);
            for (;;) {
                for (unsigned long i = 0; i < group.count; i++) {
                    long number = walkers[i]->GetCurrentSuperItem_E();
                    ASSERT_GT(number, 0) << f.p.ErrorText();
                    key.items[i] = static_cast<unsigned long>(number);
                }
                unsigned long s = GetDBNumFromID(gs, cs, key);
                db.segments[g][s]->AddHit_E(gs, cs, key, 1, bytes);
                ASSERT_FALSE(gs.errorFlag) << f.p.ErrorText();
                unsigned long i = 0;
                for (; i < group.count; i++) {
                    long field = group.fields[i];
                    walkers[i]->NextSuperItem_E(db.databaseFields[field]->leavesOnly);
                    if (walkers[i]->GetCurrentSuperItem_E() != -1) break;
                    walkers[i]->Reset();
                }
                if (i == group.count) break;
            }
        }
    }

    // The three entries of the acceptance log.
    void CountAcceptanceLog() {
        Count("/a/b.html", "05/Mar/2001 13:04:59", "1.2.3.4", 100);
        Count("/a/c/x.html", "05/Mar/2001 13:05:00", "x.example.com", 120);
        Count("/d.html", "04/Mar/2001 10:00:00", "1.2.3.4", 80);
    }

    // The item number of a text, 0 when the field has none.
    unsigned long Num(long field, const char* text) { return FindItemNum_E(gs, cs, field, text); }

    // A query with every field at its root item, as a fresh page asks.
    HitQuery RootQuery() { return HitQuery(static_cast<size_t>(gs.dbInfo->numDatabaseFields), FieldQuery{false, {1}}); }

    // Hits and bytes of a query limited as given (field, item text) pairs.
    HitsInfo Query(std::initializer_list<std::pair<long, const char*>> limits) {
        HitQuery query = RootQuery();
        for (const auto& limit : limits) {
            unsigned long number = Num(limit.first, limit.second);
            EXPECT_NE(number, 0ul) << limit.second;
            query[static_cast<size_t>(limit.first)] = FieldQuery{number != 1, {number}};
        }
        return Hits_E(gs, cs, query);
    }

    // The children of an item, as texts, in list order.
    std::vector<std::string> Children(long field, const char* text) {
        std::vector<std::string> names;
        unsigned long item = Num(field, text);
        unsigned long count = NumTrueSubitems_E(gs, cs, field, item);
        const uint32_t* list = TrueSubitems_E(gs, cs, field, item);
        for (unsigned long i = 0; i < count && list; i++) names.push_back(f.Item(field, list[i]));
        return names;
    }

    std::string TakeError() { return f.TakeError(); }

    FieldsPair f;
    GlobalsStruct& gs;
    ConfigStruct& cs;
    TempDir dir;
};

#endif
