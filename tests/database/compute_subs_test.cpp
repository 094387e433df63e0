#include "database/compute_subs.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "item_fields_fixture.h"

namespace {

// A pair whose agent field holds the items "i2" .. "iN" as numbers 2 .. N.
struct SubsPair : FieldsPair {
    explicit SubsPair(unsigned long items = 300) {
        for (unsigned long n = 2; n <= items; n++) Num(kAgent, ("i" + std::to_string(n)).c_str());
    }
    SubitemTree& Tree() { return gs.dbInfo->subitemTrees[kAgent]; }
    void Add(unsigned long parent, unsigned long child) { AddSubitem_E(gs, cs, kAgent, parent, child); }
    std::vector<uint32_t> Children(unsigned long item) {
        std::vector<uint32_t> out;
        const uint32_t* list = TrueSubitems_E(gs, cs, kAgent, item);
        for (; list && *list; list++) out.push_back(*list);
        EXPECT_EQ(out.size(), NumTrueSubitems_E(gs, cs, kAgent, item));
        return out;
    }
    std::vector<uint32_t> Words(uint32_t from, uint32_t count) {
        return std::vector<uint32_t>(Tree().pool + from, Tree().pool + from + count);
    }
};

using Words = std::vector<uint32_t>;

// Bounds the address space of the process to what it holds now and another
// GiB for the life of the object, so that an allocation the size of a
// damaged count fails at once instead of taking the machine's memory. A
// sanitized build reserves far more than it holds, and is left unbounded.
class ScopedMemoryBound {
public:
    ScopedMemoryBound() {
        unsigned long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        if (kSanitizedBuild || pages == 0 || getrlimit(RLIMIT_AS, &before) != 0) return;
        struct rlimit bound = before;
        bound.rlim_cur = pages * static_cast<unsigned long>(sysconf(_SC_PAGESIZE)) + (1UL << 30);
        bounded = bound.rlim_cur < before.rlim_cur && setrlimit(RLIMIT_AS, &bound) == 0;
    }
    ~ScopedMemoryBound() {
        if (bounded) setrlimit(RLIMIT_AS, &before);
    }
    ScopedMemoryBound(const ScopedMemoryBound&) = delete;
    ScopedMemoryBound& operator=(const ScopedMemoryBound&) = delete;

private:
    struct rlimit before = {};
    bool bounded = false;
};

}  // namespace

TEST(ComputeSubsAdd, ListsGrowInPlaceThenMoveToTheEnd) {
    SubsPair s;
    EXPECT_EQ(s.Tree().pool[0], kSubitemPoolEnd);
    s.Add(5, 7);  // a first child takes three words
    EXPECT_EQ(s.Words(0, 4), (Words{7, 0, 0, kSubitemPoolEnd}));
    s.Add(5, 8);  // the second is written in place
    EXPECT_EQ(s.Words(0, 4), (Words{7, 8, 0, kSubitemPoolEnd}));
    s.Add(5, 9);  // the third moves the list to the end with seven words
    EXPECT_EQ(s.Tree().starts[5], 3u);
    EXPECT_EQ(s.Tree().poolUsed, 10u);
    EXPECT_EQ(s.Words(0, 11), (Words{0, 0, 0, 7, 8, 9, 0, 0, 0, 0, kSubitemPoolEnd}));
    EXPECT_EQ(s.Tree().counts[5], 3u);
    EXPECT_FALSE(s.Tree().compacted);

    // Repeats: the same child twice, and a, b, a, leave each child once.
    s.Add(6, 7);
    s.Add(6, 7);
    s.Add(6, 8);
    s.Add(6, 7);
    s.Add(6, 6);  // never its own child
    EXPECT_EQ(s.Children(6), (Words{7, 8}));
    EXPECT_TRUE(s.Tree().compacted);
    EXPECT_EQ(s.Children(5), (Words{7, 8, 9}));
    EXPECT_EQ(s.Children(4), Words{});
    EXPECT_EQ(TrueSubitems_E(s.gs, s.cs, kAgent, 4), nullptr);
    EXPECT_EQ(NumTrueSubitems_E(s.gs, s.cs, kAgent, 100000), 0u);
    EXPECT_FALSE(s.gs.errorFlag);
}

TEST(ComputeSubsAdd, ArraysAndPoolDouble) {
    SubsPair s;
    s.Add(250, 3);
    EXPECT_EQ(s.Tree().arrayCapacity, 400u);
    // Enough lists to overflow the 1000-word pool.
    for (unsigned long parent = 2; parent < 200; parent++) {
        s.Add(parent, parent + 1);
        s.Add(parent, parent + 2);
        s.Add(parent, parent + 3);
    }
    EXPECT_EQ(s.Tree().poolCapacity, 2000u);
    for (unsigned long parent = 2; parent < 200; parent++)
        ASSERT_EQ(s.Children(parent), (Words{static_cast<uint32_t>(parent + 1), static_cast<uint32_t>(parent + 2),
                                             static_cast<uint32_t>(parent + 3)}));
    // Numbers that are no items of the field are refused.
    s.Add(2, 301);
    EXPECT_NE(s.TakeError().find("{ERROR_INTERNAL_MISC}"), std::string::npos);
    s.Add(0, 2);
    EXPECT_NE(s.TakeError().find("{ERROR_INTERNAL_MISC}"), std::string::npos);
}

// Random links and prunes against a plain model: each list keeps its
// distinct children in first-seen order.
TEST(ComputeSubsAdd, RandomLinksAndPrunesMatchAModel) {
    SubsPair s(400);
    std::mt19937 random(12345);
    std::map<uint32_t, std::vector<uint32_t>> model;
    for (int step = 0; step < 30000; step++) {
        uint32_t parent = 2 + random() % 60;
        uint32_t child = 2 + random() % 399;
        if (parent == child) continue;
        std::vector<uint32_t>& list = model[parent];
        if (step % 50 == 0 && !list.empty()) {
            uint32_t gone = list[random() % list.size()];
            PruneSubitem_E(s.gs, s.cs, kAgent, parent, gone);
            list.erase(std::find(list.begin(), list.end(), gone));
            continue;
        }
        s.Add(parent, child);
        if (std::find(list.begin(), list.end(), child) == list.end()) list.push_back(child);
        if (step % 997 == 0) CompactSubitemPool_E(s.gs, s.cs, kAgent);
    }
    ASSERT_FALSE(s.gs.errorFlag) << s.p.ErrorText();
    for (uint32_t parent = 0; parent < 402; parent++) ASSERT_EQ(s.Children(parent), model[parent]) << parent;
}

TEST(ComputeSubsPrune, ASubtreeLeavesItsParentOneShorter) {
    SubsPair s;
    s.Add(1, 2);
    s.Add(1, 3);
    s.Add(2, 4);
    s.Add(4, 5);
    s.Add(4, 6);
    EXPECT_TRUE(HasParentLink(s.gs, kAgent, 5));
    PruneSubitemTree_E(s.gs, s.cs, kAgent, 1, 2);
    ASSERT_FALSE(s.gs.errorFlag) << s.p.ErrorText();
    EXPECT_EQ(s.Children(1), Words{3});
    EXPECT_EQ(s.Children(2), Words{});
    EXPECT_EQ(s.Children(4), Words{});
    EXPECT_FALSE(HasParentLink(s.gs, kAgent, 5));
    EXPECT_FALSE(HasParentLink(s.gs, kAgent, 2));
    EXPECT_TRUE(HasParentLink(s.gs, kAgent, 3));

    PruneSubitem_E(s.gs, s.cs, kAgent, 1, 9);  // not a child
    EXPECT_NE(s.TakeError().find("{ERROR_INTERNAL_MISC}"), std::string::npos);
    PruneSubitem_E(s.gs, s.cs, kAgent, 7, 3);  // no list
    EXPECT_NE(s.TakeError().find("{ERROR_INTERNAL_MISC}"), std::string::npos);
}

TEST(ComputeSubsPrint, ListsEveryParentWithQuotedChildren) {
    FieldsPair f;
    unsigned long a = f.Num(kPage, "/a/"), d = f.Num(kPage, "/d.html"), b = f.Num(kPage, "/a/b.html");
    AddSubitem_E(f.gs, f.cs, kPage, 1, a);
    AddSubitem_E(f.gs, f.cs, kPage, a, b);
    AddSubitem_E(f.gs, f.cs, kPage, 1, d);
    PrintSubitems_E(f.gs, f.cs, kPage);
    ASSERT_FALSE(f.gs.errorFlag);
    EXPECT_EQ(f.console.str(),
              "The subpages hierarchy:\n\n"
              "Subpages of \"/\" (1):\n  \"/a/\" (2)\n  \"/d.html\" (3)\n\n"
              "Subpages of \"/a/\" (2):\n  \"/a/b.html\" (4)\n\n");
}

class ComputeSubsFile : public ::testing::Test {
protected:
    TempDir dir;
    std::string Path(const char* name) { return dir / name; }
    // A subitems file of the agent field with the lists 1: 2 3, 2: 4.
    std::string Sample() {
        SubsPair s(10);
        s.Add(1, 2);
        s.Add(1, 3);
        s.Add(2, 4);
        EXPECT_TRUE(WriteSubitemsFile_E(s.gs, s.cs, kAgent, Path("sample").c_str()));
        return ReadFile(Path("sample"));
    }
};

TEST_F(ComputeSubsFile, WritesTheLayoutAndReadsItBack) {
    std::string bytes = Sample();
    // Version 4; the parents' capacity, their counts and starts; the pool's
    // used words and capacity; the pool: the lists packed in parent order,
    // each ended by 0, and the end mark after the used words.
    std::vector<uint32_t> counts(100, 0), starts(100, 0), pool(1000, 0);
    counts[1] = 2;
    counts[2] = 1;
    starts[2] = 3;
    pool[0] = 2;
    pool[1] = 3;
    pool[3] = 4;
    pool[5] = kSubitemPoolEnd;
    std::string expected(1, '\4');
    auto put = [&expected](uint32_t value) {
        for (int i = 0; i < 4; i++) expected += static_cast<char>(value >> (8 * i));
    };
    put(100);
    for (uint32_t value : counts) put(value);
    for (uint32_t value : starts) put(value);
    put(5);
    put(1000);
    for (uint32_t value : pool) put(value);
    EXPECT_EQ(bytes, expected);
    ASSERT_TRUE(WriteFile(Path("subagents"), bytes));
    SubsPair s(10);
    s.SetDirectory(dir.path());
    EXPECT_EQ(SubitemsFilePath_E(s.gs, s.cs, kAgent), Path("subagents").c_str());
    ReadSubitemsFile_E(s.gs, s.cs, kAgent);
    ASSERT_FALSE(s.gs.errorFlag) << s.p.ErrorText();
    EXPECT_TRUE(s.Tree().saved);
    EXPECT_EQ(s.Children(1), (Words{2, 3}));
    EXPECT_EQ(s.Children(2), Words{4});
    EXPECT_TRUE(HasParentLink(s.gs, kAgent, 4));
    // As read: nothing to write. A repeated link changes nothing either.
    s.Add(1, 3);
    EXPECT_FALSE(WriteSubitemsFile_E(s.gs, s.cs, kAgent, Path("again").c_str()));
    EXPECT_FALSE(FileExists(s.gs, s.cs, Path("again").c_str()));
    s.Add(3, 5);
    EXPECT_TRUE(WriteSubitemsFile_E(s.gs, s.cs, kAgent, Path("again").c_str()));
    ASSERT_FALSE(s.gs.errorFlag);

    // A page field reads the older name when the new one is missing.
    ASSERT_TRUE(WriteFile(Path("subpaths"), bytes));
    FieldsPair g;
    g.SetDirectory(dir.path());
    for (int i = 0; i < 9; i++) g.Num(kPage, ("/p" + std::to_string(i)).c_str());
    ReadSubitemsFile_E(g.gs, g.cs, kPage);
    ASSERT_FALSE(g.gs.errorFlag) << g.p.ErrorText();
    EXPECT_EQ(NumTrueSubitems_E(g.gs, g.cs, kPage, 1), 2u);
}

// Damaged bytes are named as such, not as a file that could not be read,
// whether the tree is read whole or a list is taken from the file's pieces
// (only the list asked for is checked then: item names it).
TEST_F(ComputeSubsFile, DamagedFilesAreRefused) {
    std::string good = Sample();
    const size_t counts = 5, starts = counts + 400, usedAt = starts + 400, poolAt = usedAt + 8;
    auto with = [&](size_t at, uint32_t value) {
        std::string b = good;
        for (int i = 0; i < 4; i++) b[at + static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i));
        return b;
    };
    struct Case {
        const char* what;
        std::string bytes;
        unsigned long item;
    };
    std::vector<Case> cases = {
        {"cut short", good.substr(0, 30), 1},
        {"one byte long", good + std::string(1, '\0'), 1},
        {"no parent entries", with(1, 0), 1},
        {"pool used at its capacity", with(usedAt, 1000), 1},
        {"list starting beyond the used pool", with(starts + 4 * 2, 990), 2},
        {"list longer than the used pool", with(counts + 4 * 1, 600), 1},
        {"list longer than the file", with(counts + 4 * 1, 0xFFFFFFF0), 1},
        {"child that is no item", with(poolAt + 4 * 0, 11), 1},
        {"children of item 0", with(counts, 1), 0},
        {"parent that is no item", with(counts + 4 * 20, 1), 20},
        {"list without its end", with(poolAt + 4 * 2, 5), 1},
    };
    SubsPair s(10);
    s.SetDirectory(dir.path());
    s.Add(7, 8);
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteFile(Path("subagents"), c.bytes));
        ReadSubitemsFile_E(s.gs, s.cs, kAgent);
        EXPECT_EQ(s.p.Local("PARAM1"), Path("subagents")) << c.what;
        EXPECT_EQ(s.TakeError(), "{ERROR_DATABASE_CORRUPT}") << c.what;
        EXPECT_EQ(s.Children(7), Words{8}) << c.what;

        SubsPair pieces(10);
        pieces.SetDirectory(dir.path());
        pieces.gs.dbInfo->subitemsFileUnread.assign(static_cast<size_t>(pieces.gs.dbInfo->numDatabaseFields), true);
        {
            ScopedMemoryBound bound;
            EXPECT_EQ(TrueSubitems_E(pieces.gs, pieces.cs, kAgent, c.item), nullptr) << c.what;
        }
        EXPECT_EQ(pieces.p.Local("PARAM1"), Path("subagents")) << c.what;
        EXPECT_EQ(pieces.TakeError(), "{ERROR_DATABASE_CORRUPT}") << c.what;
    }
    std::string old = good;
    old[0] = 3;
    ASSERT_TRUE(WriteFile(Path("subagents"), old));
    ReadSubitemsFile_E(s.gs, s.cs, kAgent);
    EXPECT_EQ(s.p.Local("PARAM2"), std::to_string(good[0]));
    EXPECT_EQ(s.p.Local("PARAM3"), "3");
    EXPECT_EQ(s.TakeError(), "{ERROR_DATABASE_VERSION}");

    // No file: an empty tree.
    ASSERT_EQ(remove(Path("subagents").c_str()), 0);
    ReadSubitemsFile_E(s.gs, s.cs, kAgent);
    EXPECT_FALSE(s.gs.errorFlag);
    EXPECT_EQ(s.Children(7), Words{});
    EXPECT_FALSE(s.Tree().saved);
}
