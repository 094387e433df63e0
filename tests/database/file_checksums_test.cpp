// Block sums of database files: the CRC, summing bytes given in any pieces,
// the checked reading of parts of a file, the manifest text and the book
// that reads it.
#include "database/file_checksums.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "database/whole_file.h"
#include "test_support.h"

namespace {

// Bytes that differ from block to block.
std::string Pattern(size_t length) {
    std::string s(length, '\0');
    for (size_t i = 0; i < length; i++) s[i] = static_cast<char>((i * 7919 + i / 3) & 0xFF);
    return s;
}

FileSums SumsOf(const std::string& bytes) {
    BlockSummer summer;
    summer.Add(bytes.data(), bytes.size());
    return summer.Finish();
}

class FileChecksums : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return dir.path() + "/" + name; }
    TempDir dir;
};

}  // namespace

TEST(Crc32c, MatchesTheCastagnoliCheckValues) {
    EXPECT_EQ(Crc32c(0, "123456789", 9), 0xE3069283u);
    EXPECT_EQ(Crc32c(0, "", 0), 0u);
    std::string zeros(32, '\0');
    EXPECT_EQ(Crc32c(0, zeros.data(), zeros.size()), 0x8A9136AAu);
    // Long runs (summed in three runs side by side) agree with the sum byte
    // by byte, whatever their length and start.
    auto byteWise = [](const std::string& bytes) {
        std::uint32_t crc = 0xFFFFFFFFu;
        for (unsigned char b : bytes) {
            crc ^= b;
            for (int k = 0; k < 8; k++) crc = crc & 1 ? (crc >> 1) ^ 0x82F63B78u : crc >> 1;
        }
        return ~crc;
    };
    const std::string longText = Pattern(70000);
    for (size_t length : {size_t{16367}, size_t{16368}, size_t{16384}, size_t{50000}, size_t{69990}}) {
        std::string part = longText.substr(7, length);
        EXPECT_EQ(Crc32c(0, part.data(), part.size()), byteWise(part)) << length;
    }
    // Continuing a sum equals summing at once.
    std::string text = Pattern(1000);
    EXPECT_EQ(Crc32c(Crc32c(0, text.data(), 333), text.data() + 333, 667), Crc32c(0, text.data(), 1000));
}

TEST(BlockSummer, SumsEachBlockWhateverThePieces) {
    const std::string bytes = Pattern(2 * kChecksumBlock + 5);
    FileSums whole = SumsOf(bytes);
    ASSERT_EQ(whole.size, bytes.size());
    ASSERT_EQ(whole.blocks.size(), 3u);
    EXPECT_EQ(whole.blocks[1], Crc32c(0, bytes.data() + kChecksumBlock, kChecksumBlock));
    EXPECT_EQ(whole.blocks[2], Crc32c(0, bytes.data() + 2 * kChecksumBlock, 5));
    for (size_t piece : {size_t{1}, size_t{7}, size_t{kChecksumBlock - 1}, size_t{kChecksumBlock + 3}}) {
        BlockSummer summer;
        for (size_t at = 0; at < bytes.size(); at += piece)
            summer.Add(bytes.data() + at, std::min(piece, bytes.size() - at));
        EXPECT_EQ(summer.Finish(), whole) << piece;
    }
    EXPECT_EQ(SumsOf("").blocks.size(), 0u);
}

TEST_F(FileChecksums, WritingAFileWholeSumsTheBytesWritten) {
    // Above the size that goes to the disk directly, and below it.
    for (size_t length : {size_t{100}, size_t{(3u << 20) + 12345}}) {
        std::string a = Pattern(length), b = "tail";
        FilePiece pieces[2] = {{a.data(), a.size()}, {b.data(), b.size()}};
        FileSums sums;
        ASSERT_EQ(WriteFileWhole(Path("f").c_str(), pieces, 2, 0600, Durability::kNow, false, &sums),
                  kWholeFileWritten);
        EXPECT_EQ(sums, SumsOf(ReadFile(Path("f")))) << length;
    }
}

TEST_F(FileChecksums, ReadsCheckOnlyTheBlocksTheyCover) {
    const std::string bytes = Pattern(9 * kChecksumBlock + 100);
    auto sums = std::make_shared<const FileSums>(SumsOf(bytes));
    std::string damaged = bytes;
    damaged[2 * kChecksumBlock + 10] ^= 0x04;
    ASSERT_TRUE(WriteFile(Path("f"), damaged));
    int fd = open(Path("f").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    BlockCheck check;
    check.Reset(sums, damaged.size());
    std::vector<unsigned char> out(kChecksumBlock * 2);
    // Parts of sound blocks read, a part that reaches into the damaged one does not.
    EXPECT_EQ(check.Read(fd, out.data(), 10, 5), 10);
    EXPECT_EQ(check.Read(fd, out.data(), kChecksumBlock, kChecksumBlock / 2), static_cast<long long>(kChecksumBlock));
    EXPECT_EQ(check.Read(fd, out.data(), 100, 9 * kChecksumBlock), 100);
    // Again from what the read kept, and past the end.
    EXPECT_EQ(check.Read(fd, out.data(), 10, 7), 10);
    EXPECT_EQ(check.Read(fd, out.data(), 1000, 9 * kChecksumBlock + 50), 50);
    // A big read checks the blocks it covers in part as well as the others.
    std::vector<unsigned char> big(6 * kChecksumBlock);
    EXPECT_EQ(check.Read(fd, big.data(), big.size(), 3 * kChecksumBlock + 5), static_cast<long long>(big.size()));
    EXPECT_EQ(std::string(big.begin(), big.end()), bytes.substr(3 * kChecksumBlock + 5, big.size()));
    EXPECT_EQ(check.Read(fd, big.data(), big.size(), kChecksumBlock + 1), BlockCheck::kDamaged);
    EXPECT_EQ(check.Read(fd, out.data(), 20, 2 * kChecksumBlock - 10), BlockCheck::kDamaged);
    EXPECT_EQ(check.Read(fd, out.data(), 1, 3 * kChecksumBlock - 1), BlockCheck::kDamaged);
    // A file of another size than summed is damaged whatever is read.
    check.Reset(sums, damaged.size() + 1);
    EXPECT_EQ(check.Read(fd, out.data(), 10, 5), BlockCheck::kDamaged);
    // Without sums nothing is checked.
    check.Reset(nullptr, damaged.size());
    EXPECT_EQ(check.Read(fd, out.data(), 1, 2 * kChecksumBlock + 10), 1);
    close(fd);
}

TEST(ChecksumManifest, ReadsBackWhatItWritesAndRefusesAnythingElse) {
    std::map<std::string, std::string> entries = {{"all_pages", SumsText(SumsOf(Pattern(kChecksumBlock + 1)))},
                                                  {"hits_by_page/db3", SumsText(SumsOf(""))},
                                                  {"tab\tand\nline", SumsText(SumsOf("x"))}};
    std::string text = ManifestTextOf(entries);
    std::map<std::string, StoredSums> back;
    ASSERT_TRUE(ParseManifest(text, text.size(), back));
    ASSERT_EQ(back.size(), entries.size());
    for (const auto& entry : entries)
        EXPECT_EQ(text.substr(back[entry.first].offset, back[entry.first].length), entry.second) << entry.first;
    // The index alone is enough to find them.
    size_t indexEnd = text.find("\nsums\n") + 6;
    ASSERT_TRUE(ParseManifest(text.substr(0, indexEnd), text.size(), back));
    EXPECT_EQ(text.substr(back["all_pages"].offset, back["all_pages"].length), entries["all_pages"]);
    // An index pointing past the sums, also by lengths that would wrap.
    EXPECT_FALSE(ParseManifest(text.substr(0, indexEnd), indexEnd + 4, back));
    std::string wrapping = ManifestTextOf({{"a", "0\t"}});
    size_t lengthAt = wrapping.find('\t', wrapping.find('\t') + 1) + 1;
    wrapping.replace(lengthAt, 16, "ffffffffffffffff");
    EXPECT_FALSE(ParseManifest(wrapping, wrapping.size(), back));
    FileSums sums;
    const std::string& pages = entries["all_pages"];
    ASSERT_TRUE(ParseSums(pages.data(), pages.size(), sums));
    EXPECT_EQ(sums, SumsOf(Pattern(kChecksumBlock + 1)));
    for (const std::string& bad : {text.substr(0, text.size() - 4), std::string("quorvel-checksums 2\nsums\nend\n"),
                                   text + "x\n", std::string("quorvel-checksums 1\nname\nsums\nend\n"),
                                   std::string("quorvel-checksums 1\nend\n")})
        EXPECT_FALSE(ParseManifest(bad, bad.size(), back)) << bad;
    EXPECT_TRUE(ParseManifest(ManifestTextOf({}), ManifestTextOf({}).size(), back));
    EXPECT_TRUE(back.empty());
    // Sums that do not fit their size; digits that are no hex fail the
    // block they stand for.
    for (const std::string bad : {"5\t", "5\t0000000", "5\t00000000ffffffff", "\t00000000", "x\t"})
        EXPECT_FALSE(ParseSums(bad.data(), bad.size(), sums)) << bad;
    const std::string notHex = "5\tzzzzzzzz";
    ASSERT_TRUE(ParseSums(notHex.data(), notHex.size(), sums));
    std::uint32_t crc = 0;
    EXPECT_FALSE(sums.Block(0, crc));
}

TEST_F(FileChecksums, TheBookPrefersThisRunsWritesAndFollowsAReplacedManifest) {
    std::string d = dir.path() + "/";
    ChecksumBook book(d);
    std::shared_ptr<const FileSums> sums;
    // No manifest: nothing is checked.
    EXPECT_EQ(book.Expected(d + "all_pages", sums), ChecksumBook::Lookup::kNoCheck);
    ASSERT_TRUE(WriteFile(d + kChecksumsName, ManifestTextOf({{"all_pages", SumsText(SumsOf("old"))}})));
    ASSERT_EQ(book.Expected(d + "all_pages", sums), ChecksumBook::Lookup::kFound);
    EXPECT_EQ(*sums, SumsOf("old"));
    // A manifest renamed into place is read again.
    ASSERT_TRUE(WriteFile(d + "m", ManifestTextOf({{"all_pages", SumsText(SumsOf("new"))}})));
    ASSERT_EQ(rename((d + "m").c_str(), (d + kChecksumsName).c_str()), 0);
    ASSERT_EQ(book.Expected(d + "all_pages", sums), ChecksumBook::Lookup::kFound);
    EXPECT_EQ(*sums, SumsOf("new"));
    EXPECT_EQ(book.Expected(d + "subpages", sums), ChecksumBook::Lookup::kNoCheck);
    EXPECT_EQ(book.Expected("/elsewhere/all_pages", sums), ChecksumBook::Lookup::kNoCheck);

    book.Written(d + "subpages", SumsOf("written"));
    ASSERT_EQ(book.Expected(d + "subpages", sums), ChecksumBook::Lookup::kFound);
    EXPECT_EQ(*sums, SumsOf("written"));
    // The next manifest: carried entries, written ones, and a renamed file
    // without sums of this run left unchecked rather than given old ones.
    std::string text;
    ASSERT_TRUE(book.ManifestText(true, {"subpages", "hits_by_page/db1"}, text));
    EXPECT_EQ(text, ManifestTextOf({{"all_pages", SumsText(SumsOf("new"))},
                                    {"subpages", SumsText(SumsOf("written"))}}));
    ASSERT_TRUE(book.ManifestText(false, {"subpages"}, text));
    EXPECT_EQ(text, ManifestTextOf({{"subpages", SumsText(SumsOf("written"))}}));

    ASSERT_TRUE(WriteFile(d + "m", ManifestTextOf({{"all_pages", "3\t0"}})));
    ASSERT_EQ(rename((d + "m").c_str(), (d + kChecksumsName).c_str()), 0);
    EXPECT_EQ(book.Expected(d + "all_pages", sums), ChecksumBook::Lookup::kManifestDamaged);
    EXPECT_FALSE(book.ManifestText(true, {}, text));
}

TEST_F(FileChecksums, TheBookNamesTheListedFilesAndACreatesBookNone) {
    using Lookup = ChecksumBook::Lookup;
    std::string d = dir.path() + "/";
    ASSERT_TRUE(WriteFile(d + kChecksumsName, ManifestTextOf({{"all_pages", SumsText(SumsOf("a"))},
                                                              {"hits_by_page/db0", SumsText(SumsOf("b"))}})));
    ChecksumBook book(d);
    std::vector<std::string> names;
    bool present = false;
    ASSERT_TRUE(book.StoredNames(names, present));
    EXPECT_TRUE(present);
    EXPECT_EQ(names, (std::vector<std::string>{"all_pages", "hits_by_page/db0"}));
    EXPECT_EQ(book.Lists(d + "hits_by_page/db0"), Lookup::kFound);
    EXPECT_EQ(book.Lists(d + "subpages"), Lookup::kNoCheck);
    book.Written(d + "subpages", SumsOf("c"));
    EXPECT_EQ(book.Lists(d + "subpages"), Lookup::kFound);

    // A create's book expects nothing of the database it replaces.
    ChecksumBook fresh(d, ChecksumBook::Stored::kIgnored);
    ASSERT_TRUE(fresh.StoredNames(names, present));
    EXPECT_FALSE(present);
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(fresh.Lists(d + "all_pages"), Lookup::kNoCheck);
    std::shared_ptr<const FileSums> sums;
    EXPECT_EQ(fresh.Expected(d + "all_pages", sums), Lookup::kNoCheck);

    // A manifest that is not whole is there, and damaged.
    ASSERT_TRUE(WriteFile(d + kChecksumsName, "quorvel-checksums 1\nall_pages\t"));
    ChecksumBook damaged(d);
    EXPECT_FALSE(damaged.StoredNames(names, present));
    EXPECT_TRUE(present);
    EXPECT_EQ(damaged.Lists(d + "all_pages"), Lookup::kManifestDamaged);
}
