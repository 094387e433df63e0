// A record pair set up for database tables: counting switches and factors at
// their defaults, the DatabaseInfo copies filled, and a temporary folder;
// with the helpers the table tests share (keys, folder listings, the slot a
// segment file is probed from).
#ifndef QUORVEL_TESTS_DATABASE_DB_FIXTURE_H
#define QUORVEL_TESTS_DATABASE_DB_FIXTURE_H

#include <sys/stat.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "database/segment.h"
#include "foundation/database_info.h"
#include "foundation/errors.h"
#include "test_support.h"

inline DBId Key(std::initializer_list<unsigned long> items) {
    DBId key(items.size());
    unsigned long i = 0;
    for (unsigned long item : items) key.items[i++] = item;
    return key;
}

// The names in a folder, sorted.
inline std::vector<std::string> Listing(const std::string& folder) {
    std::set<std::string> names = FolderNames(folder);
    return {names.begin(), names.end()};
}

// The inode of a path, 0 when there is none.
inline ino_t Inode(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The slot a segment file of slots slots is probed from for the two-item key
// (a, b): ((53 h) mod 2^32) mod slots, h = b(2a + 1).
inline std::uint32_t StartSlot(unsigned long a, unsigned long b, std::uint32_t slots) {
    std::uint32_t h = 1;
    for (std::uint32_t v : {static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b)}) h = h * v + v;
    return static_cast<std::uint32_t>(53u * h) % slots;
}

// Gives the record groups arrays of perGroup new segments, "g<group>db<n>" in
// folder, each group's with the field count fieldsOf(group).
template <class FieldsOf>
void RegisterSegments(GlobalsStruct& gs, ConfigStruct& cs, const std::string& folder, long groups, long perGroup,
                      FieldsOf fieldsOf) {
    DatabaseInfo& info = *gs.dbInfo;
    info.segments = new Database**[groups];
    info.segmentGroups = groups;
    info.segmentsPerGroup = perGroup;
    for (long g = 0; g < groups; g++) {
        info.segments[g] = new Database*[perGroup];
        for (long s = 0; s < perGroup; s++) {
            std::string file = folder + "/g" + std::to_string(g) + "db" + std::to_string(s);
            info.segments[g][s] = new Segment(gs, cs, s, fieldsOf(g), file.c_str());
        }
    }
}

class DbFixture : public ::testing::Test {
protected:
    DbFixture() {
        cs.count_hits = true;
        cs.count_bandwidth = true;
        cs.hash_table_surplus_factor = 1;
        cs.hash_table_expansion_factor = 2;
        cs.max_open_files = 1;
        cs.database_file_permissions = 0644;
        info().num_database_segments = 100;
        info().database_access_chunk_size = 1024;
        info().starting_database_write_buffer_size = 1048576;
        info().database_write_buffer_size = 10485760;
        info().database_disk_write_buffer_size = 52428800;
        info().numXrefGroups = 1;
    }
    ~DbFixture() override { DropSegments(); }

    DatabaseInfo& info() { return *pair.gs.dbInfo; }
    std::string Path(const std::string& name) const { return dir / name; }
    std::string Error() const { return pair.ErrorText(); }
    void ClearError() {
        gs.errorFlag = false;
        ResetErrorStream(gs, cs);
    }

    // Segments "g<group>db<n>" in the temporary folder, registered in the record.
    void MakeSegments(long groups, long perGroup, unsigned char fields) {
        DropSegments();
        info().numXrefGroups = groups;
        info().num_database_segments = perGroup;
        RegisterSegments(gs, cs, dir.path(), groups, perGroup, [fields](long) { return fields; });
    }
    Segment* SegmentOf(long g, long s) { return SegmentAt(info(), g, s); }
    void DropSegments() {
        if (!info().segments) return;
        for (long g = 0; g < info().segmentGroups; g++) {
            for (long s = 0; s < info().segmentsPerGroup; s++) delete info().segments[g][s];
            delete[] info().segments[g];
        }
        delete[] info().segments;
        info().segments = nullptr;
        info().segmentGroups = 0;
        info().segmentsPerGroup = 0;
    }

    TestPair pair;
    GlobalsStruct& gs = pair.gs;
    ConfigStruct& cs = pair.cs;
    TempDir dir;
};

#endif
