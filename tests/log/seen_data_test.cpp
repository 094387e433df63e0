// The record of log data seen before: digests, the seen-data text and its updates.
#include "log/seen_data.h"

#include <string>

#include <gtest/gtest.h>

#include "foundation/config_struct.h"
#include "foundation/globals_struct.h"
#include "test_support.h"

namespace {

std::string Md5(const std::string& data) { return GetMD5Digest(data.data(), data.size()).c_str(); }

std::string SeenText(ConfigStruct& cs, GlobalsStruct& gs) { return SeenDataText(gs, cs).c_str(); }

}  // namespace

TEST(SeenDataDigest, IsTheMd5OfExactlyTheGivenBytes) {
    EXPECT_EQ(Md5(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Md5("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Md5("The quick brown fox jumps over the lazy dog"), "9e107d9d372bb6826bd81d3542a419d6");
    // Bytes after a NUL count.
    EXPECT_NE(Md5(std::string("a\0b", 3)), Md5("a"));
}

TEST(SeenData, TextReadsThreePiecesPerFile) {
    struct Case {
        const char* text;
        const char* rebuilt;
    } cases[] = {
        {"", ""},
        {"500:1234:aa:", "500:1234:aa:"},
        {"10:20:aa:30:40:bb:", "10:20:aa:30:40:bb:"},
        // An incomplete last group is dropped; so is everything after an empty length.
        {"10:20:aa:30:40", "10:20:aa:"},
        {"10:20:aa::5:bb:", "10:20:aa:"},
        // Positions beyond 32 bits stay exact.
        {"500:8589934592:cc:", "500:8589934592:cc:"},
    };
    for (const Case& c : cases) {
        TestPair p;
        p.cs.log_data_seen_before = c.text;
        EnsureSeenDataList_E(p.gs, p.cs);
        ASSERT_FALSE(p.gs.errorFlag);
        EXPECT_EQ(SeenText(p.cs, p.gs), c.rebuilt) << c.text;
    }
}

TEST(SeenData, UpdateMovesTheFileWithTheSameDigestOrAppends) {
    TestPair p;
    p.cs.log_data_seen_before = "300:300:aa:500:900:bb:";
    UpdateChecksum_E(p.gs, p.cs, "", 500, 7);
    EXPECT_EQ(SeenText(p.cs, p.gs), "");  // nothing built, nothing changed
    EXPECT_STREQ(p.cs.log_data_seen_before.c_str(), "300:300:aa:500:900:bb:");
    // The digest decides, not the length; the remembered files survive.
    UpdateChecksum_E(p.gs, p.cs, "aa", 500, 1000);
    UpdateChecksum_E(p.gs, p.cs, "cc", 42, 42);
    EXPECT_EQ(SeenText(p.cs, p.gs), "300:1000:aa:500:900:bb:42:42:cc:");
    EXPECT_STREQ(p.cs.log_data_seen_before.c_str(), "");
}
