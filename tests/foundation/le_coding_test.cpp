#include "foundation/le_coding.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The bytes of each width, low byte first, read and written at every
// alignment: the files store numbers packed, so most sit unaligned.
TEST(LittleEndianCoding, EveryWidthAtEveryAlignment) {
    struct Case {
        unsigned width;
        std::uint64_t value;
        std::vector<unsigned char> bytes;
    };
    const Case cases[] = {
        {1, 0xA5, {0xA5}},
        {2, 0xBEEF, {0xEF, 0xBE}},
        {4, 0x12345678, {0x78, 0x56, 0x34, 0x12}},
        {4, 0xFFFFFFFE, {0xFE, 0xFF, 0xFF, 0xFF}},
        {8, 0x0102030405060708ULL, {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}},
    };
    for (const Case& c : cases) {
        for (unsigned at = 0; at < 8; at++) {
            unsigned char buffer[24];
            for (unsigned char& b : buffer) b = 0x5A;
            WriteUnsigned(buffer + at, c.width, c.value);
            EXPECT_EQ(std::vector<unsigned char>(buffer + at, buffer + at + c.width), c.bytes) << c.width << "@" << at;
            // Nothing around the value is touched.
            for (unsigned i = 0; i < sizeof buffer; i++) {
                if (i < at || i >= at + c.width) {
                    EXPECT_EQ(buffer[i], 0x5A) << c.width << "@" << at << " byte " << i;
                }
            }
            EXPECT_EQ(ReadUnsigned(buffer + at, c.width), c.value) << c.width << "@" << at;
            if (c.width == 4) {
                EXPECT_EQ(ReadU32(buffer + at), c.value) << at;
            }
        }
    }
    // A value wider than its width keeps its low bytes.
    unsigned char two[2];
    WriteUnsigned(two, 2, 0x123456);
    EXPECT_EQ(ReadUnsigned(two, 2), 0x3456u);
    unsigned char four[5] = {0, 0, 0, 0, 0x77};
    WriteU32(four, 0xCAFEF00D);
    EXPECT_EQ(std::vector<unsigned char>(four, four + 5), (std::vector<unsigned char>{0x0D, 0xF0, 0xFE, 0xCA, 0x77}));
}

// Widths no file states read as 0 and write nothing.
TEST(LittleEndianCoding, OtherWidthsReadZeroAndWriteNothing) {
    for (unsigned width : {0u, 3u, 5u, 16u}) {
        unsigned char buffer[16];
        for (unsigned char& b : buffer) b = 0x11;
        EXPECT_EQ(ReadUnsigned(buffer, width), 0u) << width;
        WriteUnsigned(buffer, width, ~0ULL);
        for (unsigned char b : buffer) EXPECT_EQ(b, 0x11) << width;
    }
}

}  // namespace
