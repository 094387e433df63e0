#include "database/itemnums.h"

#include <sys/stat.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "database/compute_subs.h"
#include "item_fields_fixture.h"
#include "options/config_init.h"
#include "reports/field_limit.h"
#include "reports/page_descriptor.h"

namespace {

uint32_t LE32(const std::string& bytes, size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
}

void PutLE32(std::string& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; i++) bytes[at + static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i));
}

// The items file at path: every number 1..N sits in exactly one slot of its
// stored table, reachable from its home slot without crossing an empty slot.
void ExpectStoredTableSound(const std::string& path) {
    std::string bytes = ReadFile(path);
    ASSERT_GT(bytes.size(), 17u);
    uint32_t poolUsed = LE32(bytes, 1);
    uint32_t count = LE32(bytes, 5 + poolUsed);
    uint32_t capacity = LE32(bytes, 9 + poolUsed);
    size_t offsets = 13 + poolUsed, sizeAt = offsets + 4ULL * capacity, table = sizeAt + 4;
    uint32_t size = LE32(bytes, sizeAt);
    ASSERT_EQ(bytes.size(), table + 4ULL * size);
    ASSERT_GE(size, 2ULL * count);
    std::vector<int> seen(count + 1, 0);
    for (uint32_t slot = 0; slot < size; slot++) {
        uint32_t n = LE32(bytes, table + 4ULL * slot);
        if (n == 0) continue;
        ASSERT_LE(n, count);
        seen[n]++;
        uint32_t at = ItemHash(bytes.c_str() + 5 + LE32(bytes, offsets + 4ULL * n)) % size;
        while (at != slot) {
            ASSERT_NE(LE32(bytes, table + 4ULL * at), 0u) << "item " << n << " is cut off from its home slot";
            at = at + 1 == size ? 0 : at + 1;
        }
    }
    for (uint32_t n = 1; n <= count; n++) EXPECT_EQ(seen[n], 1) << "item " << n;
}

}  // namespace

TEST(ItemNumsHash, ExamplesAndHomeSlots) {
    EXPECT_EQ(ItemHash(""), 1u);
    EXPECT_EQ(ItemHash("/"), 95u);
    EXPECT_EQ(ItemHash("a"), 195u);
    EXPECT_EQ(ItemHash("ab"), 19210u);
    EXPECT_EQ(ItemHash("ab") % 1000, 210u);
    // Bytes count as unsigned.
    EXPECT_EQ(ItemHash("\xff"), 255u + 255u + 1u + 0u);
}

TEST(ItemNumsNumbering, RootsNewItemsAndTheNewItemFlag) {
    FieldsPair f;
    // Roots are item 1: the first divider of a page field, "" for the others.
    EXPECT_EQ(f.Item(kPage, 1), "/");
    EXPECT_EQ(f.Item(kHost, 1), "");
    EXPECT_EQ(f.Item(kTree, 1), "");
    EXPECT_EQ(GetRoot_E(f.gs, f.cs, kPage, true), 1u);

    EXPECT_EQ(f.Num(kPage, "/a/"), 2u);
    EXPECT_TRUE(f.gs.itemNumberLookupFlag);
    EXPECT_EQ(f.Num(kPage, "/a/"), 2u);
    EXPECT_FALSE(f.gs.itemNumberLookupFlag);
    EXPECT_EQ(f.Num(kPage, "/A/"), 3u);  // case matters
    EXPECT_EQ(f.Num(kHost, ""), 1u);     // the empty item is the host root
    EXPECT_FALSE(f.gs.itemNumberLookupFlag);
    EXPECT_EQ(f.Num(kHost, "x.y"), 2u);  // fields number independently
    EXPECT_EQ(NumItems(f.gs, kPage), 3u);
    EXPECT_EQ(f.gs.dbInfo->itemTables[kPage].poolUsed, 2u + 4u + 4u);

    // Looking up never numbers.
    EXPECT_EQ(FindItemNum_E(f.gs, f.cs, kPage, "/a/"), 2u);
    EXPECT_EQ(FindItemNum_E(f.gs, f.cs, kPage, "/new/"), 0u);
    EXPECT_FALSE(ItemExists_E(f.gs, f.cs, kPage, "/new/"));
    EXPECT_TRUE(ItemExists_E(f.gs, f.cs, kPage, "/A/"));
    EXPECT_EQ(NumItems(f.gs, kPage), 3u);
    EXPECT_FALSE(f.gs.errorFlag);
}

TEST(ItemNumsNumbering, TheRecordIsInitialisedOnFirstUseButNotByLookUps) {
    FieldsPair f;
    // Initialising sets the log format up again, which stores the log fields
    // back into the option table: the pair needs one.
    ConfigInit_E(f.gs, f.cs);
    CleanupItemNums(f.gs);
    CleanupSubitems(f.gs);
    ASSERT_FALSE(f.gs.dbInfo->initialized);
    // Looking up loads and numbers nothing: an uninitialised record has no items.
    EXPECT_FALSE(ItemExists_E(f.gs, f.cs, kPage, "/"));
    EXPECT_FALSE(f.gs.dbInfo->initialized);
    EXPECT_EQ(f.Num(kPage, "/a/"), 2u);
    EXPECT_TRUE(f.gs.dbInfo->initialized);
    EXPECT_EQ(f.Item(kPage, 1), "/");
    EXPECT_EQ(NumTrueSubitems_E(f.gs, f.cs, kPage, 1), 0u);
    EXPECT_FALSE(f.gs.errorFlag) << f.p.ErrorText();
}

TEST(ItemNumsNumbering, ManyItemsKeepTheirNumbersAsTheTablesGrow) {
    FieldsPair f;
    std::vector<std::string> items;
    for (int i = 0; i < 5000; i++) items.push_back("/d" + std::to_string(i % 37) + "/p" + std::to_string(i) + ".html");
    items.push_back(std::string(30000, 'x'));  // longer than the pool: it doubles twice
    items.push_back("/d1/after-the-long-one");
    for (size_t i = 0; i < items.size(); i++) ASSERT_EQ(f.Num(kPage, items[i].c_str()), i + 2) << items[i];

    const ItemTable& t = f.gs.dbInfo->itemTables[kPage];
    EXPECT_EQ(t.itemCount, items.size() + 1);
    EXPECT_GE(t.offsetsCapacity, t.itemCount + 2);
    EXPECT_GE(t.hashSize, 2 * t.itemCount);  // the stored table grew by the factor of 2
    EXPECT_EQ(t.hashSize % 1000, 0u);
    EXPECT_GE(t.poolSize, 40000u);
    for (size_t i = 0; i < items.size(); i++) {
        ASSERT_EQ(f.Item(kPage, i + 2), items[i]);
        ASSERT_EQ(FindItemNum_E(f.gs, f.cs, kPage, items[i].c_str()), i + 2);
    }
    TempDir dir;
    ASSERT_TRUE(WriteItemsFile_E(f.gs, f.cs, kPage, (dir / "all_pages").c_str()));
    ExpectStoredTableSound(dir / "all_pages");
    EXPECT_FALSE(f.gs.errorFlag);
}

TEST(ItemNumsNumbering, ReleasedIndexesComeBackWithTheSameNumbers) {
    // The final write frees the look-up indexes; a run that goes on finds
    // and numbers items as before.
    FieldsPair f;
    std::vector<std::string> items;
    for (int i = 0; i < 3000; i++) items.push_back("/p" + std::to_string(i));
    for (size_t i = 0; i < items.size(); i++) ASSERT_EQ(f.Num(kPage, items[i].c_str()), i + 2);
    ReleaseItemIndexes(*f.gs.dbInfo);
    EXPECT_EQ(f.gs.dbInfo->itemTables[kPage].index, nullptr);
    EXPECT_EQ(FindItemNum_E(f.gs, f.cs, kPage, "/p2999"), 3001u);
    EXPECT_EQ(f.Num(kPage, "/p17"), 19u);
    EXPECT_EQ(f.Num(kPage, "/new"), items.size() + 2);
    for (size_t i = 0; i < items.size(); i++) ASSERT_EQ(FindItemNum_E(f.gs, f.cs, kPage, items[i].c_str()), i + 2);
    EXPECT_EQ(FindItemNum_E(f.gs, f.cs, kPage, "/new"), items.size() + 2);
    EXPECT_FALSE(f.gs.errorFlag);
}

TEST(ItemNumsNumbering, ItemNumbersOutsideTheFieldAreRefused) {
    FieldsPair f;
    f.Num(kPage, "/a/");
    for (unsigned long bad : {0UL, 3UL, 4000000000UL}) {
        EXPECT_EQ(f.Item(kPage, bad), "");
        EXPECT_TRUE(f.gs.errorFlag) << bad;
        EXPECT_EQ(f.p.Local("PARAM1"), std::to_string(bad));
        EXPECT_EQ(f.p.Local("PARAM2"), "page");
        EXPECT_EQ(f.p.Local("PARAM3"), "2");
        EXPECT_EQ(f.TakeError(), "{ERROR_ITEM_NUMBER_OUT_OF_RANGE}");
    }
    EXPECT_EQ(f.Item(kPage, static_cast<unsigned long>(-1)), "");
    EXPECT_NE(f.TakeError().find("{ERROR_INTERNAL_MISC}"), std::string::npos);
    // A field the record has no table for is an internal error, not a crash.
    EXPECT_EQ(f.Num(99, "x"), 0u);
    EXPECT_NE(f.TakeError().find("{ERROR_INTERNAL_MISC}"), std::string::npos);
}

TEST(ItemNumsRoot, ApparentRootComesFromTheApparentRootPage) {
    FieldsPair f;
    unsigned long dir = f.Num(kPage, "/dir/");
    f.cs.apparent_root_descriptor = std::make_shared<PageDescriptor>(f.gs, f.cs, 0);
    EXPECT_EQ(GetRoot_E(f.gs, f.cs, kPage, false), 1u);
    f.cs.apparent_root_descriptor->SetFieldLimit(kPage, new FieldLimit(f.gs, f.cs, kPage, dir));
    EXPECT_EQ(GetRoot_E(f.gs, f.cs, kPage, false), dir);
    EXPECT_EQ(GetRoot_E(f.gs, f.cs, kPage, true), 1u);
    EXPECT_EQ(GetRoot_E(f.gs, f.cs, kHost, false), 1u);
}

class ItemNumsFile : public ::testing::Test {
protected:
    TempDir dir;
    std::string Path(const char* name) { return dir / name; }

    // Writes the page field's items file (all_pages) and subitems file
    // (subpages): the root, folders under it and pages under each folder,
    // with texts long enough that the pool, the offsets and the lists span
    // many blocks. The texts in numbering order.
    std::vector<std::string> WritePageFiles(unsigned long folders, unsigned long pages) {
        std::vector<std::string> texts(1, "/");
        FieldsPair f;
        f.SetDirectory(dir.path());
        for (unsigned long d = 0; d < folders; d++) {
            std::string folder = "/folder-with-a-long-name-" + std::to_string(d) + "/";
            unsigned long parent = f.Num(kPage, folder.c_str());
            AddSubitem_E(f.gs, f.cs, kPage, 1, parent);
            texts.push_back(folder);
            for (unsigned long i = 0; i < pages; i++) {
                std::string file = folder + "page-" + std::to_string(i) + ".html";
                AddSubitem_E(f.gs, f.cs, kPage, parent, f.Num(kPage, file.c_str()));
                texts.push_back(file);
            }
        }
        EXPECT_FALSE(f.gs.errorFlag) << f.p.ErrorText();
        EXPECT_TRUE(WriteItemsFile_E(f.gs, f.cs, kPage, Path("all_pages").c_str()));
        EXPECT_TRUE(WriteSubitemsFile_E(f.gs, f.cs, kPage, Path("subpages").c_str()));
        return texts;
    }
    // A record over the folder that has read none of its files yet.
    static void ReadNothingYet(FieldsPair& p) {
        p.gs.dbInfo->itemsFileUnread.assign(static_cast<size_t>(p.gs.dbInfo->numDatabaseFields), true);
        p.gs.dbInfo->subitemsFileUnread.assign(static_cast<size_t>(p.gs.dbInfo->numDatabaseFields), true);
    }
};

TEST_F(ItemNumsFile, WritesTheLayoutWholeAndReadsItBack) {
    std::string path = Path("all_pages");
    {
        FieldsPair f;
        f.SetDirectory(dir.path());
        EXPECT_EQ(ItemsFilePath_E(f.gs, f.cs, kPage), path.c_str());
        EXPECT_EQ(ItemsFilePath_E(f.gs, f.cs, kDateTime), (dir / "all_date_times").c_str());
        f.Num(kPage, "/a/");
        f.Num(kPage, "/a/b.html");
        mode_t old = umask(077);
        f.cs.database_file_permissions = 0644;
        EXPECT_TRUE(WriteItemsFile_E(f.gs, f.cs, kPage, path.c_str()));
        umask(old);
        ASSERT_FALSE(f.gs.errorFlag);
        struct stat info;
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0644u);

        const ItemTable& t = f.gs.dbInfo->itemTables[kPage];
        std::string bytes = ReadFile(path);
        ASSERT_EQ(bytes.size(), 17 + t.poolUsed + 4 * t.offsetsCapacity + 4 * t.hashSize);
        EXPECT_EQ(bytes[0], 5);
        EXPECT_EQ(LE32(bytes, 1), 2u + 4u + 10u);
        EXPECT_EQ(bytes.substr(5, 16), std::string("/\0/a/\0/a/b.html\0", 16));
        EXPECT_EQ(LE32(bytes, 21), 3u);     // item count
        EXPECT_EQ(LE32(bytes, 25), 1000u);  // offsets capacity
        EXPECT_EQ(LE32(bytes, 29 + 4 * 3), 6u);
        EXPECT_EQ(LE32(bytes, 29 + 4000), 1000u);                       // hash size
        EXPECT_EQ(LE32(bytes, 33 + 4000 + 4 * (ItemHash("/a/") % 1000)), 2u);
    }
    FieldsPair g;
    g.SetDirectory(dir.path());
    ReadItemsFile_E(g.gs, g.cs, kPage);
    ASSERT_FALSE(g.gs.errorFlag) << g.p.ErrorText();
    EXPECT_EQ(NumItems(g.gs, kPage), 3u);
    EXPECT_EQ(g.Item(kPage, 3), "/a/b.html");
    EXPECT_EQ(FindItemNum_E(g.gs, g.cs, kPage, "/a/"), 2u);
    // Unchanged since read: no file is written.
    std::string other = Path("unchanged");
    EXPECT_FALSE(WriteItemsFile_E(g.gs, g.cs, kPage, other.c_str()));
    EXPECT_FALSE(FileExists(g.gs, g.cs, other.c_str()));
    // A new item makes it written again.
    EXPECT_EQ(g.Num(kPage, "/c"), 4u);
    EXPECT_TRUE(WriteItemsFile_E(g.gs, g.cs, kPage, other.c_str()));
    ExpectStoredTableSound(other);
}

// A table read from its file answers its first look-ups by text by searching
// its pool, then by its index: the same numbers either way, also for texts
// that are parts of other items' texts.
TEST_F(ItemNumsFile, LookUpsBeforeAndAfterTheIndexAgree) {
    const std::vector<std::string> texts = {"/a/", "/a/b/", "/b/", "/a/b/c.html", "/c.html", "/a/b/c"};
    {
        FieldsPair f;
        f.SetDirectory(dir.path());
        for (const std::string& text : texts) f.Num(kPage, text.c_str());
        ASSERT_TRUE(WriteItemsFile_E(f.gs, f.cs, kPage, Path("all_pages").c_str()));
    }
    FieldsPair g;
    g.SetDirectory(dir.path());
    ReadItemsFile_E(g.gs, g.cs, kPage);
    ASSERT_FALSE(g.gs.errorFlag) << g.p.ErrorText();
    const ItemTable& t = g.gs.dbInfo->itemTables[kPage];
    for (int round = 0; round < 8; round++) {
        EXPECT_EQ(FindItemNum_E(g.gs, g.cs, kPage, "/"), 1u) << round;
        for (size_t i = 0; i < texts.size(); i++)
            EXPECT_EQ(FindItemNum_E(g.gs, g.cs, kPage, texts[i].c_str()), i + 2) << texts[i] << " " << round;
        for (const char* missing : {"/a", "a/", "b/", "c.html", ""})
            EXPECT_EQ(FindItemNum_E(g.gs, g.cs, kPage, missing), 0u) << missing << " " << round;
    }
    EXPECT_NE(t.index, nullptr);
    EXPECT_EQ(NumItems(g.gs, kPage), texts.size() + 1);
    // A text the table lacks is numbered after the others.
    EXPECT_EQ(g.Num(kPage, "/b"), texts.size() + 2);
}

// A record whose files are not read yet answers texts by number, numbers by
// text and child lists from the blocks of its files that hold them, as the
// whole files answer; anything else reads the file whole, and what was
// handed out before stays valid. Bytes out of bounds are refused.
TEST_F(ItemNumsFile, ATableNotReadYetAnswersFromPiecesOfItsFiles) {
    const unsigned long kDirs = 40, kFiles = 60;
    const std::vector<std::string> texts = WritePageFiles(kDirs, kFiles);
    ASSERT_FALSE(HasFailure());
    FieldsPair g;
    g.SetDirectory(dir.path());
    ReadNothingYet(g);
    EXPECT_EQ(NumItems(g.gs, kPage), texts.size());
    const char* kept = GetItemFromNum_E(g.gs, g.cs, kPage, texts.size());
    EXPECT_STREQ(kept, texts.back().c_str());
    for (unsigned long n = texts.size(); n >= 1 && n <= texts.size(); n -= 97)
        EXPECT_EQ(g.Item(kPage, n), texts[n - 1]) << n;
    for (unsigned long n : {1ul, 2ul + kFiles, texts.size()})
        EXPECT_EQ(FindItemNum_E(g.gs, g.cs, kPage, texts[n - 1].c_str()), n) << texts[n - 1];
    EXPECT_EQ(FindItemNum_E(g.gs, g.cs, kPage, "/folder-with-a-long-name-0"), 0u);
    EXPECT_EQ(NumTrueSubitems_E(g.gs, g.cs, kPage, 1), kDirs);
    const uint32_t* list = TrueSubitems_E(g.gs, g.cs, kPage, 2 + 7 * (kFiles + 1));
    ASSERT_NE(list, nullptr);
    for (unsigned long i = 0; i < kFiles; i++) EXPECT_EQ(list[i], 3 + 7 * (kFiles + 1) + i) << i;
    EXPECT_EQ(list[kFiles], 0u);
    EXPECT_EQ(TrueSubitems_E(g.gs, g.cs, kPage, 3), nullptr);
    ASSERT_FALSE(g.gs.errorFlag) << g.p.ErrorText();
    // Neither file was read whole.
    EXPECT_TRUE(g.gs.dbInfo->itemsFileUnread[kPage]);
    EXPECT_TRUE(g.gs.dbInfo->subitemsFileUnread[kPage]);

    // A new text reads the file whole and is numbered after the others.
    EXPECT_EQ(g.Num(kPage, "/new.html"), texts.size() + 1);
    EXPECT_FALSE(g.gs.dbInfo->itemsFileUnread[kPage]);
    EXPECT_STREQ(kept, texts.back().c_str());
    EXPECT_EQ(g.Item(kPage, 2), texts[1]);
    EXPECT_EQ(g.Item(kPage, texts.size() + 1), "/new.html");

    // An offset past the pool, and a child past the items, are damage.
    std::string items = ReadFile(Path("all_pages"));
    std::string subitems = ReadFile(Path("subpages"));
    const uint32_t poolUsed = LE32(items, 1);
    std::string badItems = items;
    for (int k = 0; k < 4; k++) badItems[5 + poolUsed + 8 + 4 * 5 + k] = static_cast<char>(0xff);
    ASSERT_TRUE(WriteFile(Path("all_pages"), badItems));
    FieldsPair h;
    h.SetDirectory(dir.path());
    ReadNothingYet(h);
    EXPECT_EQ(h.Item(kPage, 4), texts[3]);
    EXPECT_EQ(h.Item(kPage, 5), "");
    EXPECT_TRUE(h.gs.errorFlag);
    EXPECT_EQ(h.TakeError(), "{ERROR_DATABASE_CORRUPT}");

    ASSERT_TRUE(WriteFile(Path("all_pages"), items));
    const uint32_t capacity = LE32(subitems, 1);
    std::string badSubitems = subitems;
    const size_t start = 5 + 4 * static_cast<size_t>(capacity) + 4 * 2;
    const uint32_t first = LE32(subitems, start);
    badSubitems[13 + 8 * static_cast<size_t>(capacity) + 4 * first + 3] = 0x7f;
    ASSERT_TRUE(WriteFile(Path("subpages"), badSubitems));
    FieldsPair k;
    k.SetDirectory(dir.path());
    ReadNothingYet(k);
    EXPECT_EQ(NumTrueSubitems_E(k.gs, k.cs, kPage, 1), kDirs);
    EXPECT_EQ(TrueSubitems_E(k.gs, k.cs, kPage, 2), nullptr);
    EXPECT_TRUE(k.gs.errorFlag);
    EXPECT_EQ(k.TakeError(), "{ERROR_DATABASE_CORRUPT}");
}

// Both files answer from their pieces until the field has been asked for
// one answer per KiB of the file; the next question reads the file whole,
// and the answers handed out stay valid.
TEST_F(ItemNumsFile, AFieldAskedForOneAnswerPerKiBReadsItsFileWhole) {
    const std::vector<std::string> texts = WritePageFiles(40, 60);
    ASSERT_FALSE(HasFailure());
    FieldsPair g;
    g.SetDirectory(dir.path());
    ReadNothingYet(g);
    const std::vector<bool>& itemsUnread = g.gs.dbInfo->itemsFileUnread;
    const std::vector<bool>& subitemsUnread = g.gs.dbInfo->subitemsFileUnread;

    const unsigned long texts1k = ReadFile(Path("all_pages")).size() / 1024;
    ASSERT_LT(texts1k + 1, texts.size());
    const char* root = GetItemFromNum_E(g.gs, g.cs, kPage, 1);
    for (unsigned long n = 2; n <= texts1k; n++) {
        EXPECT_EQ(g.Item(kPage, n - 1), texts[n - 2]);  // asked again: no new answer
        EXPECT_EQ(g.Item(kPage, n), texts[n - 1]);
    }
    EXPECT_TRUE(itemsUnread[kPage]);
    EXPECT_EQ(g.Item(kPage, texts1k + 1), texts[texts1k]);
    EXPECT_FALSE(itemsUnread[kPage]);
    EXPECT_STREQ(root, "/");

    const unsigned long lists1k = ReadFile(Path("subpages")).size() / 1024;
    ASSERT_GT(lists1k, 2u);
    const uint32_t* rootList = TrueSubitems_E(g.gs, g.cs, kPage, 1);
    ASSERT_NE(rootList, nullptr);
    for (unsigned long n = 2; n <= lists1k; n++) NumTrueSubitems_E(g.gs, g.cs, kPage, n);
    EXPECT_TRUE(subitemsUnread[kPage]);
    EXPECT_EQ(NumTrueSubitems_E(g.gs, g.cs, kPage, 2), 60u);
    EXPECT_FALSE(subitemsUnread[kPage]);
    for (unsigned long d = 0; d < 40; d++) EXPECT_EQ(rootList[d], 2 + d * 61) << d;
    EXPECT_EQ(rootList[40], 0u);
    EXPECT_FALSE(g.gs.errorFlag) << g.p.ErrorText();
}

// The pieces read the versions the whole files read, and refuse the others
// naming the version this program writes.
TEST_F(ItemNumsFile, PiecesReadTheVersionsTheWholeFilesRead) {
    const std::vector<std::string> texts = WritePageFiles(2, 3);
    ASSERT_FALSE(HasFailure());
    const std::string items = ReadFile(Path("all_pages")), subitems = ReadFile(Path("subpages"));
    struct Case {
        const char* file;
        char version;
        const char* written;
    };
    for (const Case& c : {Case{"all_pages", 6, "5"}, Case{"all_pages", 3, "5"}, Case{"subpages", 5, "4"},
                          Case{"subpages", 3, "4"}}) {
        std::string bytes = std::string(c.file) == "all_pages" ? items : subitems;
        bytes[0] = c.version;
        ASSERT_TRUE(WriteFile(Path(c.file), bytes));
        FieldsPair g;
        g.SetDirectory(dir.path());
        ReadNothingYet(g);
        if (std::string(c.file) == "all_pages")
            EXPECT_EQ(g.Item(kPage, 2), "") << c.file;
        else
            EXPECT_EQ(TrueSubitems_E(g.gs, g.cs, kPage, 1), nullptr) << c.file;
        EXPECT_EQ(g.p.Local("PARAM1"), Path(c.file));
        EXPECT_EQ(g.p.Local("PARAM2"), c.written) << c.file;
        EXPECT_EQ(g.p.Local("PARAM3"), std::to_string(c.version)) << c.file;
        EXPECT_EQ(g.TakeError(), "{ERROR_DATABASE_VERSION}") << c.file;
        ASSERT_TRUE(WriteFile(Path(c.file), std::string(c.file) == "all_pages" ? items : subitems));
    }

    // Version 4 items answer texts from the pieces; its table placed the
    // numbers otherwise, so a text is looked up in the file read whole.
    std::string older = items;
    older[0] = 4;
    ASSERT_TRUE(WriteFile(Path("all_pages"), older));
    FieldsPair g;
    g.SetDirectory(dir.path());
    ReadNothingYet(g);
    EXPECT_EQ(g.Item(kPage, 3), texts[2]);
    EXPECT_TRUE(g.gs.dbInfo->itemsFileUnread[kPage]);
    EXPECT_EQ(FindItemNum_E(g.gs, g.cs, kPage, texts[4].c_str()), 5u);
    EXPECT_FALSE(g.gs.dbInfo->itemsFileUnread[kPage]);
    EXPECT_FALSE(g.gs.errorFlag) << g.p.ErrorText();
}

TEST_F(ItemNumsFile, OlderNamesAndVersionFour) {
    std::string bytes;
    {
        FieldsPair f;
        f.Num(kPage, "/x");
        ASSERT_TRUE(WriteItemsFile_E(f.gs, f.cs, kPage, Path("v5").c_str()));
        bytes = ReadFile(Path("v5"));
    }
    bytes[0] = 4;
    ASSERT_TRUE(WriteFile(Path("all_paths"), bytes));
    ASSERT_TRUE(WriteFile(Path("all_datetimes"), bytes));
    FieldsPair g;
    g.SetDirectory(dir.path());
    ReadItemsFile_E(g.gs, g.cs, kPage);
    ASSERT_FALSE(g.gs.errorFlag) << g.p.ErrorText();
    const ItemTable& t = g.gs.dbInfo->itemTables[kPage];
    EXPECT_EQ(t.hashSize, 2000u);  // placed again at twice the size
    EXPECT_FALSE(t.changed);
    EXPECT_EQ(FindItemNum_E(g.gs, g.cs, kPage, "/x"), 2u);
    g.Num(kPage, "/y");
    ASSERT_TRUE(WriteItemsFile_E(g.gs, g.cs, kPage, Path("v5again").c_str()));
    EXPECT_EQ(ReadFile(Path("v5again"))[0], 5);
    ExpectStoredTableSound(Path("v5again"));
    ReadItemsFile_E(g.gs, g.cs, kDateTime);
    EXPECT_FALSE(g.gs.errorFlag);
    EXPECT_EQ(NumItems(g.gs, kDateTime), 2u);

    bytes[0] = 6;
    ASSERT_TRUE(WriteFile(Path("all_hosts"), bytes));
    ReadItemsFile_E(g.gs, g.cs, kHost);
    EXPECT_EQ(g.p.Local("PARAM1"), Path("all_hosts"));
    // The message names the version this program writes.
    EXPECT_EQ(g.p.Local("PARAM2"), std::to_string(ReadFile(Path("v5"))[0]));
    EXPECT_EQ(g.p.Local("PARAM3"), "6");
    EXPECT_EQ(g.TakeError(), "{ERROR_DATABASE_VERSION}");
}

TEST_F(ItemNumsFile, DamagedFilesAreRefusedAndLeaveTheTable) {
    std::string good;
    {
        FieldsPair f;
        f.Num(kPage, "/a/");
        f.Num(kPage, "/b");
        ASSERT_TRUE(WriteItemsFile_E(f.gs, f.cs, kPage, Path("good").c_str()));
        good = ReadFile(Path("good"));
    }
    const size_t pool = 1 + 4, count = pool + 9, capacity = count + 4, offsets = capacity + 4;
    const size_t hashSizeAt = offsets + 4000, table = hashSizeAt + 4;
    struct Case {
        const char* what;
        std::string bytes;
    };
    auto with = [&](size_t at, uint32_t value) {
        std::string b = good;
        PutLE32(b, at, value);
        return b;
    };
    auto cut = [&](size_t length) { return good.substr(0, length); };
    std::string unterminated = good;
    unterminated[pool + 8] = 'x';
    std::vector<Case> cases = {
        {"cut to 10 bytes", cut(10)},
        {"empty", cut(0)},
        {"one byte short", cut(good.size() - 1)},
        {"one byte long", good + std::string(1, '\0')},
        {"pool size beyond the file", with(1, 1000000)},
        {"no items", with(count, 0)},
        {"offsets shorter than the items", with(capacity, 3)},
        {"offset outside the pool", with(offsets + 4 * 2, 9)},
        {"hash table size 0", with(hashSizeAt, 0)},
        {"hash entry above the item count", with(table + 4 * 7, 4)},
        {"last item not terminated", unterminated},
    };
    FieldsPair g;
    g.SetDirectory(dir.path());
    g.Num(kPage, "/kept");
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteFile(Path("all_pages"), c.bytes));
        ReadItemsFile_E(g.gs, g.cs, kPage);
        EXPECT_EQ(g.p.Local("PARAM1"), Path("all_pages")) << c.what;
        EXPECT_EQ(g.TakeError(), "{ERROR_DATABASE_CORRUPT}") << c.what;
        EXPECT_EQ(NumItems(g.gs, kPage), 2u) << c.what;
        EXPECT_EQ(g.Item(kPage, 2), "/kept") << c.what;
    }
    ASSERT_TRUE(WriteFile(Path("all_pages"), good));
    ReadItemsFile_E(g.gs, g.cs, kPage);
    EXPECT_FALSE(g.gs.errorFlag) << g.p.ErrorText();
    EXPECT_EQ(g.Item(kPage, 3), "/b");
}

TEST_F(ItemNumsFile, AMissingFileGivesTheRootAlone) {
    FieldsPair g;
    g.SetDirectory(dir.path());
    g.Num(kHost, "a.b");
    ReadItemsFile_E(g.gs, g.cs, kHost);
    ASSERT_FALSE(g.gs.errorFlag) << g.p.ErrorText();
    EXPECT_EQ(NumItems(g.gs, kHost), 1u);
    EXPECT_EQ(GetRoot_E(g.gs, g.cs, kHost, true), 1u);
    EXPECT_TRUE(g.gs.dbInfo->itemTables[kHost].changed);
    EXPECT_EQ(FindItemNum_E(g.gs, g.cs, kHost, "a.b"), 0u);

    // A file that exists but cannot be read is an error, not an empty table.
    ASSERT_EQ(mkdir(Path("all_hosts").c_str(), 0755), 0);
    ReadItemsFile_E(g.gs, g.cs, kHost);
    EXPECT_EQ(g.TakeError(), "{ERROR_READ_FILE}");
}

TEST_F(ItemNumsFile, StoredLookupAnswersBeforeTheRecordIsInitialisedAndReadsOnly) {
    {
        FieldsPair f;
        f.Num(kPage, "/a/");
        f.Num(kPage, "/a/b.html");
        ASSERT_TRUE(WriteItemsFile_E(f.gs, f.cs, kPage, Path("all_pages").c_str()));
        ASSERT_TRUE(WriteFile(Path("all_urls"), "damaged"));
    }
    std::string stored = ReadFile(Path("all_pages"));
    FieldsPair g;
    g.SetDirectory(dir.path());
    CleanupItemNums(g.gs);
    CleanupSubitems(g.gs);
    {
        StoredItemLookup names(g.gs, g.cs);
        EXPECT_EQ(names.Find_E(kPage, "/a/b.html"), 3u);
        EXPECT_EQ(names.Find_E(kPage, "/new"), 0u);
        EXPECT_EQ(names.Root_E(kPage), 1u);
        // No items file: the field holds its root alone.
        EXPECT_EQ(names.Find_E(kHost, ""), 1u);
        EXPECT_EQ(names.Find_E(kHost, "a.b"), 0u);
        ASSERT_FALSE(g.gs.errorFlag) << g.p.ErrorText();
        EXPECT_FALSE(g.gs.dbInfo->initialized);
        EXPECT_EQ(g.gs.dbInfo->itemTables, nullptr);
        EXPECT_EQ(ReadFile(Path("all_pages")), stored);
        EXPECT_FALSE(FileExists(g.gs, g.cs, Path("all_hosts").c_str()));

        // A damaged file is refused as when the database is read.
        EXPECT_EQ(names.Find_E(kURL, "x"), 0u);
        EXPECT_EQ(g.p.Local("PARAM2"), std::to_string(stored[0]));
        EXPECT_EQ(g.TakeError(), "{ERROR_DATABASE_VERSION}");
    }
    // Once initialised, the record's own tables answer.
    g.Initialize();
    g.Num(kPage, "/own");
    StoredItemLookup names(g.gs, g.cs);
    EXPECT_EQ(names.Find_E(kPage, "/own"), 2u);
    EXPECT_EQ(names.Find_E(kPage, "/a/b.html"), 0u);
    EXPECT_EQ(names.Root_E(kPage), 1u);
    EXPECT_EQ(NumItems(g.gs, kPage), 2u);
}

TEST_F(ItemNumsFile, AFileThatCannotBeWrittenLeavesTheOldOne) {
    FieldsPair f;
    f.Num(kPage, "/a");
    std::string missingFolder = dir / "no/such/all_pages";
    EXPECT_FALSE(WriteItemsFile_E(f.gs, f.cs, kPage, missingFolder.c_str()));
    EXPECT_EQ(f.p.Local("PARAM1"), missingFolder);
    EXPECT_EQ(f.TakeError(), "{ERROR_CREATE_FILE}");
}
