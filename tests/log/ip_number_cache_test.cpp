/*
 * Exercises the stored table of IPv4 numbers and host names from loading to saving. Tests either
 * write a cache image byte by byte with CacheFile and let the code read it, or let the code write
 * one and take its bytes apart with ReadLE32. The fixture's Run takes the calls in the order load,
 * look up, save, release, and two Runs in a row stand for two program runs. A table-driven
 * resolver counts the name questions, so an unchanged count shows that an answer came from the
 * cache.
 */
#include "log/ip_number_cache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/resolver.h"
#include "test_support.h"

namespace {

// The lowest byte goes first whatever the byte order of the host: 1000, hex 3E8, becomes E8 03 00
// 00.
std::string LE32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; i++) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

uint32_t ReadLE32(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    // Without the cast to unsigned char, a byte of 0x80 or more would be sign-extended where char
    // is signed and would set the bits already collected above it.
    for (int i = 3; i >= 0; i--) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

uint32_t IP(unsigned a, unsigned b, unsigned c, unsigned d) { return (a << 24) | (b << 16) | (c << 8) | d; }

// Where the cache puts a number in an empty table of count slots.
uint32_t HomeSlot(uint32_t n, uint32_t count) {
    uint32_t twice = 2u * n;
    return (twice * twice + n) % count;
}

// A cache file: version, the pool, and the slots given as (slot index, IP, offset).
std::string CacheFile(const std::string& pool, uint32_t slotCount,
                      const std::vector<std::vector<uint32_t>>& used = {}, char version = 1) {
    // Slots that are not named in used stay zero, and a number of 0 marks a free slot.
    std::string slots(8 * static_cast<size_t>(slotCount), '\0');
    for (auto& u : used) slots.replace(8 * u[0], 8, LE32(u[1]) + LE32(u[2]));
    return std::string(1, version) + LE32(static_cast<uint32_t>(pool.size())) + pool + LE32(slotCount) + slots;
}

// Hidden files left in a folder (a half-written cache would be one).
std::set<std::string> HiddenFiles(const std::string& folder) {
    std::set<std::string> names;
    for (const std::string& n : FolderNames(folder))
        if (n[0] == '.') names.insert(n);
    return names;
}

// The members depend on their order: info is built from dir, and use refers to resolver, so dir
// and resolver must be declared before them. A bare cache file name is expected to land in the
// temporary information directory, which is what cacheFile spells out.
struct IpNumberCacheTest : ::testing::Test {
    IpNumberCacheTest() : info(dir.path()), use(resolver) {
        p.cs.look_up_ip_numbers = true;
        p.cs.ip_numbers_cache_file = "IPNumberCache";
        cacheFile = dir / "IPNumberCache";
    }
    // Some tests load the cache directly and leave the release to this call. After a Run it is a
    // second release of the same state, so CleanupIPNumberCache has to tolerate being called
    // twice.
    ~IpNumberCacheTest() override { CleanupIPNumberCache(p.gs); }

    // One run as the reading loop does it: load, look up, save, release.
    std::vector<std::string> Run(const std::vector<std::string>& hosts) {
        std::vector<std::string> results;
        ReadIPCacheFile_E(p.gs, p.cs);
        for (const std::string& host : hosts) {
            if (p.gs.errorFlag) break;
            results.push_back(GetHostnameFromIPNumber_E(p.gs, p.cs, host.c_str()));
        }
        // After an error nothing is saved, so a file that was refused stays as it was. The release
        // below happens on both paths.
        if (!p.gs.errorFlag) WriteIPCacheFile_E(p.gs, p.cs);
        CleanupIPNumberCache(p.gs);
        return results;
    }

    TempDir dir;
    ScopedInfoDirectory info;
    TableResolver resolver;
    ScopedResolver use;
    TestPair p;
    std::string cacheFile;
};

}  // namespace

TEST_F(IpNumberCacheTest, TwoHostsWithoutLookupsMakeTheExpectedFile) {
    // With lookups switched off, each number is stored under its own text, so the pool's contents
    // can be predicted.
    p.cs.never_look_up_ip_numbers = true;
    std::vector<std::string> results;
    {
        // This mask would reduce a newly created file to mode 0600. The 0644 expected below
        // therefore has to be set regardless of the mask.
        ScopedUmask mask(077);
        results = Run({"10.0.0.1", "10.0.0.2", "10.0.0.1"});
    }
    ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
    EXPECT_EQ((std::vector<std::string>{"10.0.0.1", "10.0.0.2", "10.0.0.1"}), results);
    EXPECT_EQ(0, resolver.nameQuestions);

    std::string bytes = ReadFile(cacheFile);
    ASSERT_EQ(8027u, bytes.size());
    EXPECT_EQ(1, bytes[0]);
    EXPECT_EQ(18u, ReadLE32(bytes, 1));
    // The literal is split after the NUL because "\010" would be read as one octal escape.
    EXPECT_EQ(std::string("10.0.0.1\0" "10.0.0.2\0", 18), bytes.substr(5, 18));
    EXPECT_EQ(1000u, ReadLE32(bytes, 23));
    // Each number sits at its home slot with the offset of its name.
    size_t slot1 = 27 + 8 * HomeSlot(IP(10, 0, 0, 1), 1000), slot2 = 27 + 8 * HomeSlot(IP(10, 0, 0, 2), 1000);
    EXPECT_EQ(IP(10, 0, 0, 1), ReadLE32(bytes, slot1));
    EXPECT_EQ(0u, ReadLE32(bytes, slot1 + 4));
    EXPECT_EQ(IP(10, 0, 0, 2), ReadLE32(bytes, slot2));
    EXPECT_EQ(9u, ReadLE32(bytes, slot2 + 4));

    struct stat st;
    ASSERT_EQ(0, stat(cacheFile.c_str(), &st));
    EXPECT_EQ(0644u, st.st_mode & 07777);
    EXPECT_EQ(std::set<std::string>{}, HiddenFiles(dir.path()));
}

TEST_F(IpNumberCacheTest, FirstRunWritesACacheEvenWithoutLookups) {
    Run({});
    ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
    EXPECT_EQ(CacheFile("", 1000), ReadFile(cacheFile));
}

TEST_F(IpNumberCacheTest, NamesSurviveIntoTheNextRun) {
    // The capitals and the trailing blank must be gone from the answer, and from the name that the
    // next run loads.
    resolver.names["192.0.2.1"] = "Host.Example.COM ";
    EXPECT_EQ((std::vector<std::string>{"host.example.com", "192.0.2.9", "host.example.com"}),
              Run({"192.0.2.1", "192.0.2.9", "192.0.2.1"}));
    // Three lookups cost two questions: the repeated number is answered from the table, and the
    // number without a name counts as asked too.
    EXPECT_EQ(2, resolver.nameQuestions);

    // The next run answers both from the file, the unknown one included.
    resolver.names["192.0.2.9"] = "late.example.com";
    ReadIPCacheFile_E(p.gs, p.cs);
    EXPECT_STREQ("host.example.com", GetHostnameFromIPNumber_E(p.gs, p.cs, "192.0.2.1"));
    EXPECT_STREQ("192.0.2.9", GetHostnameFromIPNumber_E(p.gs, p.cs, "192.0.2.9"));
    EXPECT_EQ(2, resolver.nameQuestions);
    // Nothing new: the file is not written again.
    ASSERT_EQ(0, unlink(cacheFile.c_str()));
    // The file has just been removed, so its absence afterwards shows that an unchanged cache is
    // not saved.
    WriteIPCacheFile_E(p.gs, p.cs);
    EXPECT_NE(0, access(cacheFile.c_str(), F_OK));
    // Something new: it is.
    GetHostnameFromIPNumber_E(p.gs, p.cs, "192.0.2.10");
    WriteIPCacheFile_E(p.gs, p.cs);
    ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
    EXPECT_EQ(9u + 38u + 8000u, ReadFile(cacheFile).size());
}

TEST_F(IpNumberCacheTest, AnotherVersionStopsTheRun) {
    ASSERT_TRUE(WriteFile(cacheFile, CacheFile("", 1000, {}, 2)));
    ReadIPCacheFile_E(p.gs, p.cs);
    EXPECT_TRUE(p.gs.errorFlag);
    // A foreign version is an error and not a missing file. The message carries the path, the
    // version that is expected and the version found, in this order.
    EXPECT_EQ("{ERROR_IP_CACHE_VERSION}", p.ErrorText());
    EXPECT_EQ(cacheFile, p.Local("PARAM1"));
    EXPECT_EQ("1", p.Local("PARAM2"));
    EXPECT_EQ("2", p.Local("PARAM3"));
}

TEST_F(IpNumberCacheTest, DamagedFilesCountAsMissing) {
    const uint32_t ip = IP(10, 0, 0, 1);
    const std::string good = CacheFile(std::string("a\0", 2), 4, {{1, ip, 0}});
    const std::vector<std::pair<const char*, std::string>> damaged = {
        {"empty", ""},
        {"version byte only", "\x01"},
        {"short pool count", std::string("\x01\x02\x00", 3)},
        {"one byte short", good.substr(0, good.size() - 1)},
        {"one byte over", good + "x"},
        {"pool larger than the file", std::string(1, 1) + LE32(1000) + "abc"},
        {"no slots", CacheFile("", 0)},
        {"slot count past the end", std::string(1, 1) + LE32(0) + LE32(0xFFFFFFFFu) + std::string(16, '\0')},
        {"offset outside the pool", CacheFile(std::string("a\0", 2), 4, {{1, ip, 2}})},
        {"offset into an empty pool", CacheFile("", 4, {{1, ip, 0}})},
        {"pool without a final NUL", CacheFile("ab", 4)},
    };
    p.cs.never_look_up_ip_numbers = true;
    for (auto& d : damaged) {
        ASSERT_TRUE(WriteFile(cacheFile, d.second)) << d.first;
        auto results = Run({"10.0.0.1"});
        ASSERT_FALSE(p.gs.errorFlag) << d.first << ": " << p.ErrorText();
        EXPECT_EQ(std::vector<std::string>{"10.0.0.1"}, results) << d.first;
        // Replaced by a sound cache holding this run's lookup.
        std::string bytes = ReadFile(cacheFile);
        EXPECT_EQ(9u + 9u + 8000u, bytes.size()) << d.first;
        EXPECT_EQ(9u, ReadLE32(bytes, 1)) << d.first;
    }
    // The good file, for contrast, is used.
    ASSERT_TRUE(WriteFile(cacheFile, good));
    // The name "a" can come only from the file, since a fresh entry would carry the number's own
    // text.
    EXPECT_EQ(std::vector<std::string>{"a"}, Run({"10.0.0.1"}));
}

TEST_F(IpNumberCacheTest, EmptyPoolCacheStillGrows) {
    // Written by a run that looked nothing up.
    ASSERT_TRUE(WriteFile(cacheFile, CacheFile("", 1000)));
    resolver.names["10.0.0.5"] = "five.example.com";
    EXPECT_EQ((std::vector<std::string>{"five.example.com", "10.0.0.6"}), Run({"10.0.0.5", "10.0.0.6"}));
    ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
    std::string bytes = ReadFile(cacheFile);
    EXPECT_EQ(std::string("five.example.com\0" "10.0.0.6\0", 26), bytes.substr(5, 26));
}

TEST_F(IpNumberCacheTest, LoadedSlotsArePlacedAgain) {
    // A number missed in the loaded table would come back as "asked", not under its name from the
    // pool.
    resolver.names["10.0.0.1"] = resolver.names["10.0.0.2"] = resolver.names["10.0.0.3"] = "asked";
    const uint32_t one = IP(10, 0, 0, 1), two = IP(10, 0, 0, 2), three = IP(10, 0, 0, 3);
    // Slots away from their homes, a number twice, and a table too small to
    // stay half empty: all of it must still be found.
    uint32_t wrong1 = (HomeSlot(one, 4) + 1) % 4, wrong2 = (HomeSlot(two, 4) + 2) % 4;
    if (wrong2 == wrong1) wrong2 = (wrong2 + 1) % 4;
    uint32_t wrong3 = 0;
    while (wrong3 == wrong1 || wrong3 == wrong2) wrong3++;
    // With 4 slots the homes are 1, 2 and 3. The lines above give wrong1 = 2, wrong2 = 0 and
    // wrong3 = 1, so each number lies away from its home. The names start at offsets 0, 4, 8 and
    // 14.
    std::string pool("one\0two\0three\0dup\0", 18);
    ASSERT_TRUE(WriteFile(cacheFile, CacheFile(pool, 4, {{wrong1, one, 0}, {wrong2, two, 4}, {wrong3, three, 8}})));
    EXPECT_EQ((std::vector<std::string>{"one", "two", "three"}), Run({"10.0.0.1", "10.0.0.2", "10.0.0.3"}));
    EXPECT_EQ(0, resolver.nameQuestions);

    // The second entry lies in the number's home slot 1, yet the first one in file order has to
    // win.
    std::string withDuplicate = CacheFile(pool, 4, {{0, one, 0}, {1, one, 14}});
    ASSERT_TRUE(WriteFile(cacheFile, withDuplicate));
    EXPECT_EQ(std::vector<std::string>{"one"}, Run({"10.0.0.1"}));
    EXPECT_EQ(0, resolver.nameQuestions);
}

TEST_F(IpNumberCacheTest, TableGrowsWhenHalfFull) {
    auto hosts = [](int count) {
        std::vector<std::string> list;
        // The last part runs from 1 to 200 before the third goes up, so the texts are distinct and
        // valid: i = 500 gives 10.1.2.101.
        for (int i = 0; i < count; i++) list.push_back("10.1." + std::to_string(i / 200) + "." + std::to_string(i % 200 + 1));
        return list;
    };
    struct Case {
        int hosts;
        long factor;
        uint32_t slots;
    };
    // 500 entries still fit in 1000 slots and the 501st enlarges the table. Factors 0 and 1 act
    // like 2, since they could not enlarge it. 1001 entries grow it twice, from 1000 to 2000 to
    // 4000.
    for (Case c : {Case{500, 2, 1000}, Case{501, 2, 2000}, Case{501, 1, 2000}, Case{501, 0, 2000}, Case{501, 3, 3000},
                   Case{1001, 2, 4000}}) {
        unlink(cacheFile.c_str());
        resolver.nameQuestions = 0;
        p.cs.hash_table_expansion_factor = c.factor;
        std::vector<std::string> list = hosts(c.hosts);
        EXPECT_EQ(list, Run(list));
        std::string bytes = ReadFile(cacheFile);
        uint32_t poolSize = ReadLE32(bytes, 1);
        EXPECT_EQ(c.slots, ReadLE32(bytes, 5 + poolSize)) << c.hosts << " hosts, factor " << c.factor;
        // All of them come back from the file without asking again.
        EXPECT_EQ(list, Run(list));
        // The count was reset before two runs and equals one question per host, so the second run
        // asked none.
        EXPECT_EQ(c.hosts, resolver.nameQuestions);
    }
}

TEST_F(IpNumberCacheTest, PoolGrowsForLongNames) {
    std::vector<std::string> list, names;
    for (int i = 1; i <= 60; i++) {
        std::string ip = "192.0.2." + std::to_string(i);
        // Each name has 252 characters, 253 with its NUL. The letters repeat after 26 names, so 1
        // and 27 share a name, and the expected 60 * 253 bytes show that equal names are stored
        // separately.
        std::string name = std::string(240, 'a' + i % 26) + ".example.com";
        resolver.names[ip] = name;
        list.push_back(ip);
        names.push_back(name);
    }
    EXPECT_EQ(names, Run(list));
    EXPECT_EQ(names, Run(list));
    EXPECT_EQ(60, resolver.nameQuestions);
    EXPECT_EQ(60u * 253u, ReadLE32(ReadFile(cacheFile), 1));
}

TEST_F(IpNumberCacheTest, OnlyDottedQuadsAreLookedUpOrCached) {
    std::vector<std::string> odd = {"10.0.0.1.99", "0.0.0.0", "256.1.1.1", "10.0.1", "010.0.0.1", "1..2.3", ""};
    EXPECT_EQ(odd, Run(odd));
    EXPECT_EQ(0, resolver.nameQuestions);
    EXPECT_EQ(CacheFile("", 1000), ReadFile(cacheFile));
}

TEST(IpNumberCacheNumbers, GetIPNumberFromString) {
    const std::pair<const char*, uint32_t> cases[] = {
        {"10.0.0.1", IP(10, 0, 0, 1)},
        {"10.0.0.1.99", IP(10, 0, 0, 1)},
        {"10.0.1", IP(10, 0, 1, 0)},
        {"10", IP(10, 0, 0, 0)},
        {"a.b.c.d", 0},
        {"1.x.3.4", IP(1, 0, 3, 4)},
        {"255.255.255.255", 0xFFFFFFFFu},
        {"256.0.0.0", 0},  // wraps
        {"0.0.0.0", 0},
    };
    for (auto& c : cases) EXPECT_EQ(c.second, GetIPNumberFromString(c.first)) << c.first;
    // A null text gives 0, the same as a text without digits.
    EXPECT_EQ(0u, GetIPNumberFromString(nullptr));
}

TEST_F(IpNumberCacheTest, CacheFilePath) {
    EXPECT_EQ(cacheFile, std::string(GetIPCacheFilePath(p.gs, p.cs).c_str()));
    p.cs.ip_numbers_cache_file = sstring((dir / "elsewhere.bin").c_str());
    EXPECT_EQ(dir / "elsewhere.bin", std::string(GetIPCacheFilePath(p.gs, p.cs).c_str()));
    Run({});
    EXPECT_EQ(CacheFile("", 1000), ReadFile(dir / "elsewhere.bin"));
}

TEST_F(IpNumberCacheTest, WriteFailuresAreReported) {
    p.cs.ip_numbers_cache_file = sstring((dir / "missing-folder/IPNumberCache").c_str());
    Run({});
    EXPECT_TRUE(p.gs.errorFlag);
    EXPECT_EQ("{ERROR_WRITE_FILE}", p.ErrorText());
    EXPECT_EQ(dir / "missing-folder/IPNumberCache", p.Local("PARAM1"));

    // A folder in the file's place: nothing is read, the rename fails, and no
    // temporary file is left behind.
    TestPair q;
    q.cs.ip_numbers_cache_file = "IPNumberCache";
    ASSERT_EQ(0, mkdir(cacheFile.c_str(), 0755));
    ReadIPCacheFile_E(q.gs, q.cs);
    EXPECT_FALSE(q.gs.errorFlag);
    WriteIPCacheFile_E(q.gs, q.cs);
    EXPECT_TRUE(q.gs.errorFlag);
    EXPECT_EQ("{ERROR_WRITE_FILE}", q.ErrorText());
    EXPECT_EQ(std::set<std::string>{}, HiddenFiles(dir.path()));
    CleanupIPNumberCache(q.gs);
}
