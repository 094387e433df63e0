#include "database/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "database/file_checksums.h"
#include "database/file_system_probe.h"
#include "db_fixture.h"

TEST(WholeFile, WritesPiecesWholeOrNotAtAll) {
    TempDir dir;
    std::string target = dir / "f";
    FilePiece pieces[2] = {{"abc", 3}, {"defg", 4}};
    EXPECT_EQ(WriteFileWhole(target.c_str(), pieces, 2, 0640, Durability::kNow), kWholeFileWritten);
    EXPECT_EQ(ReadFile(target), "abcdefg");
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    std::string missingFolder = dir / "none/f";
    EXPECT_EQ(WriteFileWhole(missingFolder.c_str(), pieces, 2, 0644, Durability::kNone), kWholeFileNotCreated);
    EXPECT_EQ(WriteFileWhole("", pieces, 2, 0644, Durability::kNone), kWholeFileNotCreated);
    // A symbolic link at the target is replaced, never written through.
    std::string outside = dir / "outside";
    ASSERT_TRUE(WriteFile(outside, "keep"));
    std::string link = dir / "link";
    ASSERT_EQ(symlink(outside.c_str(), link.c_str()), 0);
    EXPECT_EQ(WriteFileWhole(link.c_str(), pieces, 1, 0644, Durability::kNone), kWholeFileWritten);
    EXPECT_EQ(ReadFile(outside), "keep");
    EXPECT_EQ(ReadFile(link), "abc");
}

TEST(WholeFile, InPlaceWritesReplaceTheContentButNeverFollowALink) {
    TempDir dir;
    std::string target = dir / "staged";
    FilePiece longer[1] = {{"0123456789", 10}}, shorter[1] = {{"ab", 2}};
    EXPECT_EQ(WriteFileWhole(target.c_str(), longer, 1, 0600, Durability::kNone, true), kWholeFileWritten);
    ino_t first = Inode(target);
    EXPECT_EQ(WriteFileWhole(target.c_str(), shorter, 1, 0640, Durability::kNow, true), kWholeFileWritten);
    EXPECT_EQ(ReadFile(target), "ab");
    EXPECT_EQ(Inode(target), first);
    EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"staged"});
    std::string outside = dir / "outside", link = dir / "link";
    ASSERT_TRUE(WriteFile(outside, "keep"));
    ASSERT_EQ(symlink(outside.c_str(), link.c_str()), 0);
    EXPECT_EQ(WriteFileWhole(link.c_str(), shorter, 1, 0644, Durability::kNone, true), kWholeFileNotCreated);
    EXPECT_EQ(ReadFile(outside), "keep");
}

TEST(WholeFile, BigDurableFilesKeepEveryByte) {
    // Files of a megabyte or more that must reach the disk are gathered into
    // aligned chunks of 4 MiB: pieces that cross chunk ends and a tail that
    // is no whole number of disk blocks must come out unchanged.
    TempDir dir;
    std::string head = "\x12header", tail(5000, 't');
    std::string body(9u * 1024 * 1024 + 77, '\0');
    for (size_t i = 0; i < body.size(); i++) body[i] = static_cast<char>(i * 131 + i / 4096);
    FilePiece pieces[3] = {{head.data(), head.size()}, {body.data(), body.size()}, {tail.data(), tail.size()}};
    for (Durability durability : {Durability::kNow, Durability::kLater})
        for (bool inPlace : {false, true}) {
            std::string target =
                dir / ((inPlace ? "in-place-" : "renamed-") + std::to_string(static_cast<int>(durability)));
            ASSERT_EQ(WriteFileWhole(target.c_str(), pieces, 3, 0644, durability, inPlace), kWholeFileWritten);
            EXPECT_TRUE(ReadFile(target) == head + body + tail) << target;
            struct stat st;
            ASSERT_EQ(stat(target.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0644u);
        }
}

TEST(WholeFile, MadePiecesComeOutAsIfHeldWhole) {
    // A piece made as it is written is asked for in runs that follow one
    // another, through the plain writes and through the aligned direct
    // chunks alike, and checksummed as it goes out.
    TempDir dir;
    std::string head = "\x12header", tail(3000, 't');
    std::string body(9u * 1024 * 1024 + 77, '\0');
    for (size_t i = 0; i < body.size(); i++) body[i] = static_cast<char>(i * 131 + i / 4096);
    std::uint64_t next = 0;
    bool inOrder = true;
    const MakeBytes make = [&](unsigned char* to, std::uint64_t offset, std::size_t length) {
        inOrder = inOrder && offset == next && offset + length <= body.size();
        next = offset + length;
        memcpy(to, body.data() + offset, length);
    };
    FilePiece held[3] = {{head.data(), head.size()}, {body.data(), body.size()}, {tail.data(), tail.size()}};
    FilePiece made[3] = {held[0], {nullptr, body.size(), &make}, held[2]};
    for (Durability durability : {Durability::kNone, Durability::kLater}) {
        std::string heldPath = dir / "held", madePath = dir / "made";
        FileSums heldSums, madeSums;
        ASSERT_EQ(WriteFileWhole(heldPath.c_str(), held, 3, 0644, durability, false, &heldSums), kWholeFileWritten);
        next = 0;
        ASSERT_EQ(WriteFileWhole(madePath.c_str(), made, 3, 0644, durability, false, &madeSums), kWholeFileWritten);
        EXPECT_TRUE(inOrder);
        EXPECT_EQ(next, body.size());
        EXPECT_TRUE(ReadFile(madePath) == head + body + tail);
        EXPECT_TRUE(madeSums == heldSums);
    }
}

TEST(WholeFile, AChunkThatFailsFailsTheWholeWrite) {
    // The direct chunks go to the disk while the next is made: a chunk the
    // disk refuses (past the file size limit here) still fails the write,
    // and nothing is left at the target or under a temporary name.
    TempDir dir;
    std::string body(13u * 1024 * 1024, 'b');
    FilePiece pieces[1] = {{body.data(), body.size()}};
    for (bool inPlace : {false, true}) {
        std::string target = dir / (inPlace ? "in-place" : "renamed");
        {
            ScopedFileSizeLimit limit(6u * 1024 * 1024);
            errno = 0;
            EXPECT_EQ(WriteFileWhole(target.c_str(), pieces, 1, 0644, Durability::kLater, inPlace),
                      kWholeFileWriteFailed)
                << target;
            // The caller names the cause from errno.
            EXPECT_EQ(errno, EFBIG) << target;
        }
        EXPECT_TRUE(Listing(dir.path()).empty()) << target;
    }
}

TEST(WholeFile, BigWritesAtOnceOnSeveralThreadsKeepTheirOwnBytes) {
    // Workers write their tables at the same time, each through aligned
    // chunks that later writes take over once it is done with them: no two
    // writes may ever share one.
    TempDir dir;
    const int kWriters = 6, kRounds = 3;
    std::vector<std::string> bodies;
    for (int w = 0; w < kWriters; w++) {
        std::string body((5u + w) * 1024 * 1024 + 333u * w, '\0');
        for (size_t i = 0; i < body.size(); i++) body[i] = static_cast<char>(i * (w + 3) + i / 4096 + w);
        bodies.push_back(body);
    }
    std::vector<int> failures(kWriters, 0);
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; w++)
        writers.emplace_back([&, w] {
            for (int round = 0; round < kRounds; round++) {
                std::string target = dir / ("t" + std::to_string(w));
                FilePiece piece[1] = {{bodies[w].data(), bodies[w].size()}};
                if (WriteFileWhole(target.c_str(), piece, 1, 0644, Durability::kLater, round == 1) !=
                        kWholeFileWritten ||
                    ReadFile(target) != bodies[w])
                    failures[w]++;
            }
        });
    for (std::thread& writer : writers) writer.join();
    for (int w = 0; w < kWriters; w++) EXPECT_EQ(failures[w], 0) << "writer " << w;
}

namespace {

// A file of bytes bytes that has reached the disk.
void WriteSynced(const std::string& path, std::size_t bytes) {
    std::string body(bytes, 'd');
    ASSERT_TRUE(WriteFile(path, body));
    int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(fsync(fd), 0);
    close(fd);
}

std::uint64_t OnDisk(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY);
    std::uint64_t length = fd >= 0 ? LengthOnDisk(fd) : 0;
    if (fd >= 0) close(fd);
    return length;
}

}  // namespace

TEST(WholeFile, OnlyBytesWithBlocksCountAsOnDisk) {
    TempDir dir;
    const std::string why = WhyNoFileExtents(dir.path());
    if (!why.empty()) GTEST_SKIP() << why;
    std::string synced = dir / "synced", late = dir / "late";
    WriteSynced(synced, 3u << 20);
    EXPECT_GE(OnDisk(synced), 3u << 20);
    // Only a start with blocks counts: none here, before a hole. (Bytes
    // that wait in memory count as none too, but when the system writes
    // them out is not the test's to say.)
    int fd = open(late.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, "late", 4, 1u << 20), 4);
    ASSERT_EQ(fsync(fd), 0);
    close(fd);
    EXPECT_EQ(OnDisk(late), 0u);
    // Counted from a later byte: the stretch from there, whether it starts
    // an extent or lies inside one.
    fd = open(late.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(LengthOnDisk(fd, 1u << 20), 4u);
    EXPECT_EQ(LengthOnDisk(fd, (1u << 20) + 1), 3u);
    EXPECT_EQ(LengthOnDisk(fd, 4096), 0u);
    EXPECT_EQ(LengthOnDisk(fd, 1u << 21), 0u);
    close(fd);
    fd = open(synced.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(LengthOnDisk(fd, 5000), (3u << 20) - 5000);
    close(fd);
}

TEST(WholeFile, ADonorIsWrittenOverAndLeavesNothingOfItsOwn) {
    // The donor's blocks go to the new content: the file written is the
    // donor's, holding exactly the new bytes, whether the donor is longer or
    // shorter, the write direct or plain, in place or renamed over a target.
    TempDir dir;
    struct Case {
        bool inPlace;
        std::size_t donorBytes, newBytes;
        Durability durability;
    } cases[] = {
        {true, 3u << 20, (5u << 20) + 77, Durability::kLater},
        {true, 5u << 20, (2u << 20) + 5, Durability::kNow},
        {false, 3u << 20, (5u << 20) + 4099, Durability::kLater},
        {false, 6u << 20, 1000, Durability::kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.inPlace) + " " + std::to_string(c.donorBytes) + " " + std::to_string(c.newBytes));
        std::string target = dir / "target", donor = dir / "donor";
        if (!c.inPlace) {
            ASSERT_TRUE(WriteFile(target, "old"));
        }
        WriteSynced(donor, c.donorBytes);
        const ino_t donated = Inode(donor);
        std::string body(c.newBytes, '\0');
        for (size_t i = 0; i < body.size(); i++) body[i] = static_cast<char>(i * 7 + i / 4096);
        FilePiece piece[1] = {{body.data(), body.size()}};
        ASSERT_EQ(WriteFileWhole(target.c_str(), piece, 1, 0640, c.durability, c.inPlace, nullptr, donor.c_str()),
                  kWholeFileWritten);
        EXPECT_TRUE(ReadFile(target) == body);
        EXPECT_EQ(Inode(target), donated);
        struct stat st;
        ASSERT_EQ(stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"target"});
        unlink(target.c_str());
    }
    // A donor that is not there is no error: the file is made anew.
    FilePiece small[1] = {{"abc", 3}};
    std::string target = dir / "target";
    EXPECT_EQ(WriteFileWhole(target.c_str(), small, 1, 0644, Durability::kNone, false, nullptr,
                             (dir / "gone").c_str()),
              kWholeFileWritten);
    EXPECT_EQ(ReadFile(target), "abc");
}

TEST(WholeFile, AFailedWriteOverADonorLeavesNothing) {
    // Taken over, the donor's bytes are no longer needed: a write that then
    // fails removes the file, and no half-written file stays behind.
    TempDir dir;
    std::string body(13u * 1024 * 1024, 'b');
    FilePiece pieces[1] = {{body.data(), body.size()}};
    for (bool inPlace : {false, true}) {
        std::string target = dir / "target", donor = dir / "donor";
        WriteSynced(donor, 2u << 20);
        {
            ScopedFileSizeLimit limit(6u * 1024 * 1024);
            EXPECT_EQ(WriteFileWhole(target.c_str(), pieces, 1, 0644, Durability::kLater, inPlace, nullptr,
                                     donor.c_str()),
                      kWholeFileWriteFailed);
        }
        EXPECT_TRUE(Listing(dir.path()).empty()) << inPlace;
    }
}
