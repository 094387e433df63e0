/*
 * Checks that a table of keys with hit and byte counts survives the trip to disk and back, and
 * that the writer beneath it replaces files whole. In the fixture tests AddHit_E changes a segment
 * in memory, Purge_E writes it out, and a second Segment on the same path reads it again, so what
 * is compared comes from the file. Failures show in gs.errorFlag and in the PARAM values of the
 * pair. The SegmentFileWriter tests call WriteFileWhole directly, without a database.
 */
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "database/whole_file.h"
#include "db_fixture.h"

namespace {

// Names come in the order readdir gives, which is not defined, so callers compare against no more
// than one name. A folder that cannot be opened gives an empty list, the same as an empty folder.
std::vector<std::string> Listing(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(d);
    }
    return names;
}

// The inode number tells a replaced file from one rewritten in place: a rename brings a new number
// to the name, while writing into the existing file keeps the old one. A failed stat gives 0.
ino_t Inode(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// First slot of a two-item key in a table of n slots.
std::uint32_t StartSlot(unsigned long a, unsigned long b, std::uint32_t n) {
    // Each round turns h into v * (h + 1), modulo 2^32. For the items 1 and 2, h goes 1, 2, 6, and
    // 53 * 6 = 318 is slot 318 of 1,500. The arithmetic has to match the table's own, or the keys
    // picked with it would not meet at the wanted slot.
    std::uint32_t h = 1;
    for (std::uint32_t v : {static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b)}) h = h * v + v;
    return static_cast<std::uint32_t>(53u * h) % n;
}

// Sends every write to the name with a suffix, as a directory commit would.
class SuffixTarget : public DatabaseFileTarget {
public:
    explicit SuffixTarget(std::string suffix) : suffix(std::move(suffix)) {}
    sstring WritePath(GlobalsStruct&, ConfigStruct&, const sstring& path) override {
        // The name is recorded as asked for, before the suffix, so a test can tell which file the
        // segment meant to write.
        written.push_back(std::string(path.c_str()));
        return path + suffix.c_str();
    }
    std::string suffix;
    std::vector<std::string> written;
};

}  // namespace

class SegmentFile : public DbFixture {
protected:
    std::unique_ptr<Segment> NewSegment(const std::string& file, unsigned char fields = 3, long number = 0) {
        return std::make_unique<Segment>(gs, cs, number, fields, file.c_str());
    }
    // A segment file holding the given keys, each with 1 hit and 100 bytes.
    void WriteSegment(const std::string& file, unsigned char fields, const std::vector<DBId>& keys) {
        // The segment lives only until this helper returns, so a test that opens the path again
        // reads the file and not this table. A failed ASSERT leaves just the helper; the calling
        // test goes on.
        auto segment = NewSegment(file, fields);
        for (const DBId& key : keys) segment->AddHit_E(gs, cs, key, 1, 100);
        segment->Purge_E(gs, cs, true);
        ASSERT_FALSE(gs.errorFlag) << Error();
    }
};

TEST_F(SegmentFile, WritesTheLayoutByteByByteWithItsMode) {
    std::string file = Path("db0");
    // A mask of 077 would cut a plain creation with 0644 down to 0600, so the 0644 expected below
    // shows that the mode does not depend on the mask. The mask belongs to the whole process and
    // is put back straight after the write.
    mode_t oldMask = umask(077);
    WriteSegment(file, 3, {Key({1, 2, 3})});
    umask(oldMask);
    std::string bytes = ReadFile(file);
    ASSERT_EQ(bytes.size(), 18u + 100 * 8);
    const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes.data());
    EXPECT_EQ(b[0], 17);  // L = F + 14
    EXPECT_EQ(b[1], 4);   // version
    EXPECT_EQ(b[2], 3);   // F
    EXPECT_EQ(b[3] | b[4], 0);
    EXPECT_EQ(b[5] | b[6] << 8 | b[7] << 16 | b[8] << 24, 1);     // num_entries
    EXPECT_EQ(b[9] | b[10] << 8 | b[11] << 16 | b[12] << 24, 100);  // num_slots
    // One width byte per item, then the widths of bytes and hits. With the used byte they give 1 +
    // 1 + 1 + 1 + 2 + 2 = 8 bytes per slot, so the file is 18 + 800 = 818 bytes long.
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
    // Both items are in the table, but in different keys: (1, 301, 1) and (2, 302, 1). Only a
    // comparison of the whole key tells that this one is absent.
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
    // Writes the low byte first, as the header stores its counts: 101 at offset 5 becomes the
    // bytes 65 00 00 00 in hexadecimal.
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
    std::vector<Case> cases;
    auto with = [&](size_t at, char value) {
        std::string s = good;
        s[at] = value;
        return s;
    };
    cases.push_back({"length byte 99", with(0, 99), "{ERROR_DATABASE_CORRUPT}", {file}});
    cases.push_back({"version 3", with(1, 3), "{ERROR_DATABASE_VERSION}", {file, "4", "3"}});
    cases.push_back({"field count 4", with(2, 4), "{ERROR_DATABASE_CORRUPT}", {file}});
    cases.push_back({"empty", "", "{ERROR_DB_SEGMENT_TOO_SHORT}", {"7", "1", "0"}});
    // The length byte is read first and counts what follows it: a file of 10 bytes has 9 left
    // where 17 are needed. The empty file above already fails on the length byte itself, with 1
    // needed and 0 found.
    cases.push_back({"cut header", good.substr(0, 10), "{ERROR_DB_SEGMENT_TOO_SHORT}", {"7", "17", "9"}});
    cases.push_back({"cut table", good.substr(0, good.size() - 1), "{ERROR_DB_SEGMENT_TOO_SHORT}",
                     {"7", std::to_string(good.size()), std::to_string(good.size() - 1)}});
    cases.push_back({"extra byte", good + "x", "{ERROR_HEADER_CORRUPT}", {"7"}});
    cases.push_back({"item width 3", with(13, 3), "{ERROR_HEADER_CORRUPT}", {"7"}});
    cases.push_back({"hits width 5", with(17, 5), "{ERROR_HEADER_CORRUPT}", {"7"}});
    std::string tooMany = good;
    put32(tooMany, 5, 101);
    cases.push_back({"entries over slots", tooMany, "{ERROR_HEADER_CORRUPT}", {"7"}});
    std::string noSlots = good;
    put32(noSlots, 9, 0);
    // The entry count goes to 0 as well. One entry over no slots would already break the rule that
    // entries may not exceed slots, and the zero slot count would not be tested by itself.
    put32(noSlots, 5, 0);
    cases.push_back({"zero slots", noSlots, "{ERROR_HEADER_CORRUPT}", {"7"}});
    std::string hugeSlots = good;
    put32(hugeSlots, 9, 0xFFFFFFFFu);
    cases.push_back({"slots beyond the file", hugeSlots, "{ERROR_DB_SEGMENT_TOO_SHORT}", {"7", std::to_string(18 + 4294967295ull * 8)}});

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
        segment->AddHit_E(gs, cs, keys[1], 1, 1);
        EXPECT_TRUE(gs.errorFlag) << c.name;
        ClearError();
        // The segment is destroyed before the comparison, so a write made on its way out would be
        // noticed too.
        segment.reset();
        EXPECT_EQ(ReadFile(file), c.bytes) << c.name;
    }
}

TEST_F(SegmentFile, MissingFileReadsAsEmptyAndOtherFilesAreErrors) {
    auto missing = NewSegment(Path("db3"));
    HitsInfo got = missing->GetHits_E(gs, cs, Key({1, 1, 1}));
    EXPECT_FALSE(gs.errorFlag) << Error();
    EXPECT_EQ(got.hits, 0);
    // Nothing was created by the query.
    EXPECT_TRUE(Listing(dir.path()).empty());

    ASSERT_EQ(mkdir(Path("db4").c_str(), 0755), 0);
    auto folder = NewSegment(Path("db4"));
    folder->GetHits_E(gs, cs, Key({1, 1, 1}));
    EXPECT_EQ(Error(), "{ERROR_READ_FILE}");
    EXPECT_EQ(pair.Local("PARAM1"), Path("db4"));
}

TEST_F(SegmentFile, ChunksCoverTheTableAndProbesWrapToSlotZero) {
    // Two keys starting at the last of 1,500 slots: the second continues at slot 0.
    std::vector<DBId> atLast;
    for (unsigned long a = 1; a < 200 && atLast.size() < 2; a++)
        for (unsigned long b = 1; b < 200 && atLast.size() < 2; b++)
            if (StartSlot(a, b, 1500) == 1499) atLast.push_back(Key({a, b}));
    ASSERT_EQ(atLast.size(), 2u);
    {
        auto segment = NewSegment(Path("db0"), 2);
        segment->LoadWhole_E(gs, cs);
        // The factor multiplies the 100 slots of a new table to 1,500. That is more than the 1,024
        // slots of one chunk, so the file has a full chunk and a shorter last one.
        segment->ExpandTable_E(gs, cs, 15);
        ASSERT_EQ(segment->NumSlots(), 1500u);
        segment->AddHit_E(gs, cs, atLast[0], 1, 10);
        segment->AddHit_E(gs, cs, atLast[1], 2, 20);
        segment->Purge_E(gs, cs, true);
        ASSERT_FALSE(gs.errorFlag) << Error();
    }
    auto reader = NewSegment(Path("db0"), 2);
    EXPECT_EQ(reader->GetHits_E(gs, cs, atLast[0]).hits, 1);
    EXPECT_EQ(reader->ChunkStart(), 1024);
    EXPECT_EQ(reader->ChunkEnd(), 1500);
    // This probe finds the other key in slot 1499 and goes on at slot 0, which replaces the loaded
    // chunk by the first one.
    EXPECT_EQ(reader->GetHits_E(gs, cs, atLast[1]).bytes, 20);
    EXPECT_EQ(reader->ChunkStart(), 0);
    EXPECT_EQ(reader->ChunkEnd(), 1024);
    ASSERT_FALSE(gs.errorFlag) << Error();

    // A file cut short after its header was read: the probe stops at what was read.
    auto cut = NewSegment(Path("db0"), 2);
    cut->LoadHeaderFromDisk_E(gs, cs);
    ASSERT_FALSE(gs.errorFlag);
    // For two fields the header takes 16 + 1 bytes, so 1,100 slots remain. The segment still goes
    // by the 1,500 in the header it holds, and its probe of slot 1499 meets the end of the file.
    ASSERT_EQ(truncate(Path("db0").c_str(), 16 + 1 + 1100 * cut->EntrySize()), 0);
    cut->GetHits_E(gs, cs, atLast[0]);
    EXPECT_EQ(Error(), "{ERROR_DB_SEGMENT_TOO_SHORT}");
}

TEST_F(SegmentFile, OpenFilesStayWithinMaxOpenFiles) {
    MakeSegments(1, 6, 1);
    for (long s : {3, 4, 5}) {
        SegmentOf(0, s)->AddHit_E(gs, cs, Key({1}), 1, 1);
        SegmentOf(0, s)->Purge_E(gs, cs, true);
    }
    ASSERT_FALSE(gs.errorFlag) << Error();
    SegmentOf(0, 5)->GetHits_E(gs, cs, Key({1}));
    EXPECT_TRUE(SegmentOf(0, 5)->FileOpen());
    EXPECT_EQ(info().openSegmentFiles, 1);
    // With room for one open file, opening segment 3 has to close segment 5. The count in info()
    // is shared by the segments and must follow both steps.
    SegmentOf(0, 3)->GetHits_E(gs, cs, Key({1}));
    EXPECT_TRUE(SegmentOf(0, 3)->FileOpen());
    EXPECT_FALSE(SegmentOf(0, 5)->FileOpen());
    EXPECT_EQ(info().openSegmentFiles, 1);

    cs.max_open_files = 2;
    SegmentOf(0, 4)->GetHits_E(gs, cs, Key({1}));
    EXPECT_EQ(info().openSegmentFiles, 2);
    EXPECT_TRUE(SegmentOf(0, 3)->FileOpen());
    // Deleting a segment gives its file back.
    DropSegments();
    EXPECT_EQ(info().openSegmentFiles, 0);
}

TEST_F(SegmentFile, UnchangedSegmentIsNotRewritten) {
    WriteSegment(Path("db0"), 3, {Key({1, 2, 3})});
    ino_t before = Inode(Path("db0"));
    auto segment = NewSegment(Path("db0"));
    segment->LoadWhole_E(gs, cs);
    // Nothing was added since the load, so this purge only frees the table. The later one writes a
    // new file, which exists beside the old one until the rename and therefore cannot have the
    // same inode number.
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
    segment->UseCommittedFile_E(gs, cs);
    EXPECT_EQ(std::string(segment->DataPath()), Path("db0"));
    // The target is a local object, so the shared pointer to it is cleared before it goes out of
    // scope. It also lets the next segment work with the committed name alone.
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
    // Without write permission on the folder no new file can be created in it and none renamed.
    // The permission is given back before the checks so that the folder can be cleaned up.
    ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
    segment->Purge_E(gs, cs, true);
    chmod(dir.path().c_str(), 0755);
    // Root may write despite the folder's mode, so the purge can succeed there and the failure is
    // checked for other users only.
    if (geteuid() != 0) {
        EXPECT_EQ(Error(), "{ERROR_WRITE_FILE}");
        EXPECT_EQ(pair.Local("PARAM1"), Path("db0"));
        EXPECT_EQ(ReadFile(Path("db0")), old);
        EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"db0"});
    }
}

TEST(SegmentFileWriter, WritesPiecesWholeOrNotAtAll) {
    TempDir dir;
    std::string target = dir / "f";
    FilePiece pieces[2] = {{"abc", 3}, {"defg", 4}};
    EXPECT_EQ(WriteFileWhole(target.c_str(), pieces, 2, 0640, true), kWholeFileWritten);
    EXPECT_EQ(ReadFile(target), "abcdefg");
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    std::string missingFolder = dir / "none/f";
    EXPECT_EQ(WriteFileWhole(missingFolder.c_str(), pieces, 2, 0644, false), kWholeFileNotCreated);
    EXPECT_EQ(WriteFileWhole("", pieces, 2, 0644, false), kWholeFileNotCreated);
    // A symbolic link at the target is replaced, never written through.
    std::string outside = dir / "outside";
    ASSERT_TRUE(WriteFile(outside, "keep"));
    std::string link = dir / "link";
    ASSERT_EQ(symlink(outside.c_str(), link.c_str()), 0);
    // Renaming over a link replaces the link itself. One piece is passed, so the new file holds
    // abc and not abcdefg.
    EXPECT_EQ(WriteFileWhole(link.c_str(), pieces, 1, 0644, false), kWholeFileWritten);
    EXPECT_EQ(ReadFile(outside), "keep");
    EXPECT_EQ(ReadFile(link), "abc");
}

TEST(SegmentFileWriter, InPlaceWritesReplaceTheContentButNeverFollowALink) {
    TempDir dir;
    std::string target = dir / "staged";
    FilePiece longer[1] = {{"0123456789", 10}}, shorter[1] = {{"ab", 2}};
    EXPECT_EQ(WriteFileWhole(target.c_str(), longer, 1, 0600, false, true), kWholeFileWritten);
    ino_t first = Inode(target);
    // The new content is shorter than the old, so the file has to be cut as well: otherwise it
    // would read ab23456789. The same inode number and the single name in the folder show that no
    // second file took part.
    EXPECT_EQ(WriteFileWhole(target.c_str(), shorter, 1, 0640, true, true), kWholeFileWritten);
    EXPECT_EQ(ReadFile(target), "ab");
    EXPECT_EQ(Inode(target), first);
    EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"staged"});
    std::string outside = dir / "outside", link = dir / "link";
    ASSERT_TRUE(WriteFile(outside, "keep"));
    ASSERT_EQ(symlink(outside.c_str(), link.c_str()), 0);
    // Writing in place opens the name itself, so a link there has to be refused; following it
    // would overwrite the file outside.
    EXPECT_EQ(WriteFileWhole(link.c_str(), shorter, 1, 0644, false, true), kWholeFileNotCreated);
    EXPECT_EQ(ReadFile(outside), "keep");
}

TEST(SegmentFileWriter, BigDurableFilesKeepEveryByte) {
    // Durable files of a megabyte or more are gathered into aligned chunks
    // of 4 MiB: pieces that cross chunk ends and a tail that is no whole
    // number of disk blocks must come out unchanged.
    TempDir dir;
    std::string head = "\x12header", tail(5000, 't');
    std::string body(9u * 1024 * 1024 + 77, '\0');
    // The term i * 131 repeats every 256 bytes, so blocks of 4,096 bytes would all look alike.
    // Adding i / 4096 makes neighbouring blocks differ, and a block written one place off shows
    // up.
    for (size_t i = 0; i < body.size(); i++) body[i] = static_cast<char>(i * 131 + i / 4096);
    // The pieces add up to 7 + 9,437,261 + 5,000 = 9,442,268 bytes: two full chunks and 1,053,660
    // bytes more, which is 476 past a multiple of 512. Both chunk ends fall inside the body.
    FilePiece pieces[3] = {{head.data(), head.size()}, {body.data(), body.size()}, {tail.data(), tail.size()}};
    for (bool inPlace : {false, true}) {
        std::string target = dir / (inPlace ? "in-place" : "renamed");
        ASSERT_EQ(WriteFileWhole(target.c_str(), pieces, 3, 0644, true, inPlace), kWholeFileWritten);
        // A plain comparison inside EXPECT_TRUE keeps a failure from printing two strings of nine
        // megabytes.
        EXPECT_TRUE(ReadFile(target) == head + body + tail) << target;
        struct stat st;
        ASSERT_EQ(stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0644u);
    }
}
