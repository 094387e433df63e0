/*
 * Pins the exact text the number helpers produce, and the byte counts and colour codes they derive
 * from their inputs. Functions ending in _E take both records of a TestPair and hand back one
 * shared empty text while an error is pending. HitsOrBytes returns its result and PrintHitsOrBytes
 * writes to a stream; both take the entry name and the skip count from the second record.
 * SizeToLong and ColorToHTMLColor work from their arguments alone.
 */
#include "foundation/number_format.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "foundation/temp_string.h"
#include "foundation/text_helpers.h"
#include "test_support.h"

namespace {

TEST(NumberFormatTest, IntegerTexts) {
    TestPair p;
    EXPECT_STREQ(LongToString_E(p.gs, p.cs, 42), "42");
    EXPECT_STREQ(LongToString_E(p.gs, p.cs, -7), "-7");
    EXPECT_STREQ(LongToString_E(p.gs, p.cs, LONG_MIN), "-9223372036854775808");
    // The result is at least two characters wide, filled with a leading zero. A minus sign counts
    // towards the width, so 5 becomes 05 but -5 stays as it is.
    EXPECT_STREQ(LongToString2_E(p.gs, p.cs, 0), "00");
    EXPECT_STREQ(LongToString2_E(p.gs, p.cs, 5), "05");
    EXPECT_STREQ(LongToString2_E(p.gs, p.cs, 123), "123");
    EXPECT_STREQ(LongToString2_E(p.gs, p.cs, -5), "-5");
    EXPECT_STREQ(ULongToString_E(p.gs, p.cs, 42), "42");
    // The argument is converted to unsigned long first, so -1 wraps to 2^64 - 1.
    EXPECT_STREQ(ULongToString_E(p.gs, p.cs, -1), "18446744073709551615");
    EXPECT_FALSE(p.gs.errorFlag);
}

TEST(NumberFormatTest, DoubleTexts) {
    TestPair p;
    EXPECT_STREQ(DoubleToString_E(p.gs, p.cs, 2.5), "2.50");
    EXPECT_STREQ(DoubleToString_E(p.gs, p.cs, 3.14159), "3.14");
    // -0.125 is exact in binary and lies halfway between two results; the tie goes to the even
    // digit, hence -0.12 and not -0.13.
    EXPECT_STREQ(DoubleToString_E(p.gs, p.cs, -0.125), "-0.12");

    // Huge values are formatted whole.
    const char* huge = DoubleToString_E(p.gs, p.cs, 1e300);
    // 1e300 has 301 digits before the point and ".00" adds three. The 525 after the first 17
    // digits belongs to the nearest double, which is slightly above 1e300.
    ASSERT_EQ(strlen(huge), 304u);
    EXPECT_TRUE(StartsWith(huge, "10000000000000000525"));
    EXPECT_STREQ(huge + 301, ".00");
    const char* largest = DoubleToString_E(p.gs, p.cs, -DBL_MAX);
    // One sign, 309 digits and ".00" make 313 characters.
    EXPECT_EQ(strlen(largest), 313u);
    EXPECT_FALSE(p.gs.errorFlag);
}

TEST(NumberFormatTest, PendingErrorGivesEmptyText) {
    TestPair p;
    p.gs.errorFlag = true;
    // Both sides are pointers, so this checks for the shared text itself, not merely for some
    // empty string.
    EXPECT_EQ(LongToString_E(p.gs, p.cs, 42), kSharedEmptyText);
    EXPECT_EQ(LongToString2_E(p.gs, p.cs, 4), kSharedEmptyText);
    EXPECT_EQ(ULongToString_E(p.gs, p.cs, 4), kSharedEmptyText);
    EXPECT_EQ(DoubleToString_E(p.gs, p.cs, 1.0), kSharedEmptyText);
    EXPECT_EQ(DoubleToString_E(p.gs, p.cs, 1e300), kSharedEmptyText);
}

struct BytesCase {
    double value;
    const char* longForm;
    const char* compactForm;
};

// A unit is kept up to and including 4096 of it, and the quotient is cut, not rounded: 4097 / 1024
// is just over 4 and gives 4k. The singular depends on the uncut value, so 1.5 reads "1 bytes".
// The quotient of 1e30 is about 9.3e20, more than a 64-bit integer holds, yet its digits must come
// out whole.
TEST(NumberFormatTest, HitsOrBytesForBytes) {
    TestPair p;
    const BytesCase cases[] = {
        {0, "0 bytes", "0"},
        {1, "1 byte", "1"},
        {1.5, "1 bytes", "1"},
        {512, "512 bytes", "512"},
        {4096, "4096 bytes", "4096"},
        {4097, "4k", "4k"},
        {4194304, "4096k", "4096k"},
        {4194305, "4 Meg", "4M"},
        {3221225472.0, "3072 Meg", "3072M"},
        {4294967297.0, "4 Gig", "4G"},
        {5000000000.0, "4 Gig", "4G"},
        {1e15, "931322 Gig", "931322G"},
        {1e30, "931322574615478534144 Gig", "931322574615478534144G"},
    };
    for (const BytesCase& c : cases) {
        EXPECT_STREQ(HitsOrBytes(p.cs, false, c.value, true, false, false).c_str(), c.longForm) << c.value;
        EXPECT_STREQ(HitsOrBytes(p.cs, false, c.value, true, false, true).c_str(), c.compactForm) << c.value;
        std::ostringstream out;
        PrintHitsOrBytes(p.cs, out, false, c.value, true, false);
        EXPECT_EQ(out.str(), c.longForm) << c.value;
    }
}

TEST(NumberFormatTest, HitsOrBytesForHits) {
    TestPair p;
    p.cs.entry_name = "hit";
    EXPECT_STREQ(HitsOrBytes(p.cs, true, 1, true, false, false).c_str(), "1 hit");
    EXPECT_STREQ(HitsOrBytes(p.cs, true, 0, true, false, false).c_str(), "0 hits");
    EXPECT_STREQ(HitsOrBytes(p.cs, true, 2, true, false, true).c_str(), "2 hits");
    EXPECT_STREQ(HitsOrBytes(p.cs, true, 1.7, true, false, false).c_str(), "1 hits");
    EXPECT_STREQ(HitsOrBytes(p.cs, true, 5, false, false, false).c_str(), "5");
    // Counts above the 32-bit range keep all their digits, and a small negative value is cut to 0
    // without leaving a minus sign.
    EXPECT_STREQ(HitsOrBytes(p.cs, true, 6e9, false, false, false).c_str(), "6000000000");
    EXPECT_STREQ(HitsOrBytes(p.cs, true, -0.5, false, false, false).c_str(), "0");

    // With the fifth argument set, a value is multiplied by the skip count plus one, for hits and
    // bytes alike: 3 * (9 + 1) = 30.
    p.cs.skip_log_entries = 9;
    EXPECT_STREQ(HitsOrBytes(p.cs, true, 3, true, true, false).c_str(), "30 hits");
    EXPECT_STREQ(HitsOrBytes(p.cs, true, 3, true, false, false).c_str(), "3 hits");
    EXPECT_STREQ(HitsOrBytes(p.cs, false, 400, true, true, false).c_str(), "4000 bytes");

    // The stream form puts the unit right after the number.
    std::ostringstream out;
    PrintHitsOrBytes(p.cs, out, true, 3, true, true);
    out << "|";
    PrintHitsOrBytes(p.cs, out, true, 1, true, false);
    out << "|";
    PrintHitsOrBytes(p.cs, out, true, 7, false, false);
    EXPECT_EQ(out.str(), "30hits|1hit|7");
}

// A number without a unit means kilobytes, so "10" gives 10 * 1024 = 10240; plain bytes need a B.
// Digits stop at the point but the unit still counts, which makes "1.5M" one megabyte. Negative or
// unreadable text gives 0, and a product too large for the type, such as 20000000000000G, stays at
// ULONG_MAX.
TEST(NumberFormatTest, SizeToLong) {
    const struct {
        const char* text;
        unsigned long bytes;
    } cases[] = {
        {"10", 10240},
        {"10k", 10240},
        {"10K", 10240},
        {"2M", 2097152},
        {"2m", 2097152},
        {"2meg", 2097152},
        {"2Meg", 2097152},
        {"1G", 1073741824},
        {"3gig", 3221225472ul},
        {"4G", 4294967296ul},
        {"512B", 512},
        {"512b", 512},
        {"512bytes", 512},
        {"512Bytes", 512},
        {"1.5M", 1048576},
        {"10MB", 10485760},
        {"10mb", 10485760},
        {"10KB", 10240},
        {"10kB", 10240},
        {"2GB", 2147483648ul},
        {"", 0},
        {"abc", 0},
        {"  7k", 7168},
        {"-1", 0},
        {"-5B", 0},
        {"99999999999999999999G", ULONG_MAX},
        {"20000000000000G", ULONG_MAX},
    };
    for (const auto& c : cases) EXPECT_EQ(SizeToLong(c.text), c.bytes) << '"' << c.text << '"';
}

// A factor of 0.5 keeps the colour, lower ones darken it and higher ones move it towards white. At
// 0.75 red 16 goes half of the way to 255: 16 + 239 / 2 = 135.5, cut to 87 in hex. At 0.01 each
// part is scaled by 0.02, so 254 becomes 5. Zero, negative and NaN factors leave the colour
// unchanged.
TEST(NumberFormatTest, ColorToHTMLColor) {
    CCColor red;
    red.red = 255;
    EXPECT_STREQ(ColorToHTMLColor(red, 0.5).c_str(), "ff0000");
    EXPECT_STREQ(ColorToHTMLColor(red, 1).c_str(), "ffffff");
    EXPECT_STREQ(ColorToHTMLColor(red, 0.25).c_str(), "7f0000");
    EXPECT_STREQ(ColorToHTMLColor(red, 0).c_str(), "ff0000");
    EXPECT_STREQ(ColorToHTMLColor(red, -1).c_str(), "ff0000");

    CCColor mixed;
    mixed.red = 0x10;
    mixed.green = 0x80;
    mixed.blue = 0xfe;
    EXPECT_STREQ(ColorToHTMLColor(mixed, 0.5).c_str(), "1080fe");
    EXPECT_STREQ(ColorToHTMLColor(mixed, 0.75).c_str(), "87bffe");
    EXPECT_STREQ(ColorToHTMLColor(mixed, 0.01).c_str(), "000205");
    // Factors beyond the usual range still give six digits.
    EXPECT_STREQ(ColorToHTMLColor(mixed, 3).c_str(), "ffffff");
    EXPECT_STREQ(ColorToHTMLColor(mixed, NAN).c_str(), "1080fe");
}

}  // namespace
