#include "foundation/text_helpers.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

struct AffixCase {
    std::string text;  // may hold a NUL
    const char* piece;
    bool starts;
    bool ends;
};

TEST(TextHelpers, StartsAndEndsWithTheirPieces) {
    const AffixCase cases[] = {
        {"", "", true, true},                 // the empty text has the empty piece at both ends
        {"", "a", false, false},              // and nothing else
        {"abc", "", true, true},              // every text begins and ends with the empty piece
        {"abc", "abc", true, true},           // exact length
        {"abc", "abcd", false, false},        // a piece longer than the text
        {"abc", "ab", true, false},
        {"abc", "bc", false, true},
        {"abc", "b", false, false},
        {"abc", "ABC", false, false},         // case counts
        {"a/", "/", false, true},
        {"a\\\"", "\\\"", false, true},
        {std::string("ab\0cd", 5), "ab", true, false},
        {std::string("ab\0cd", 5), "cd", false, true},  // only a std::string's end is past its NUL
    };
    for (const AffixCase& c : cases) {
        const bool hasNul = c.text.find('\0') != std::string::npos;
        SCOPED_TRACE("\"" + c.text + "\" / \"" + c.piece + "\"");
        EXPECT_EQ(StartsWith(c.text, c.piece), c.starts);
        EXPECT_EQ(StartsWith(c.text, std::string(c.piece)), c.starts);
        EXPECT_EQ(EndsWith(c.text, c.piece), c.ends);
        EXPECT_EQ(HeadEndsWith(c.text.data(), c.text.size(), c.piece), c.ends);
        // A C text and an sstring end at their first NUL.
        const bool cEnds = hasNul ? EndsWith(c.text.substr(0, c.text.find('\0')), c.piece) : c.ends;
        EXPECT_EQ(StartsWith(c.text.c_str(), c.piece), c.starts);
        EXPECT_EQ(StartsWith(sstring(c.text.c_str()), c.piece), c.starts);
        EXPECT_EQ(EndsWith(c.text.c_str(), c.piece), cEnds);
        EXPECT_EQ(EndsWith(sstring(c.text.c_str()), c.piece), cEnds);
    }
}

TEST(TextHelpers, HeadEndsWithLooksAtTheFirstBytesOnly) {
    struct Case {
        const char* text;
        size_t length;
        const char* suffix;
        bool ends;
    } cases[] = {
        {"10MB", 3, "M", true},  {"10MB", 4, "M", false}, {"10Meg", 5, "Meg", true},
        {"10", 0, "", true},     {"10", 0, "0", false},   {"k", 1, "k", true},
        {"k", 1, "kk", false},
    };
    for (const Case& c : cases) EXPECT_EQ(HeadEndsWith(c.text, c.length, c.suffix), c.ends) << c.text << " " << c.length;
}

TEST(TextHelpers, DigitsAreAsciiOnly) {
    for (int c = CHAR_MIN; c <= CHAR_MAX; c++)
        EXPECT_EQ(IsDigit(static_cast<char>(c)), c >= '0' && c <= '9') << c;
}

TEST(TextHelpers, TakeDigitsReadsExactlyCountDigits) {
    struct Case {
        const char* text;
        int count;
        bool ok;
        long value;     // also the value before a non-digit
        long consumed;  // where p stands afterwards
    } cases[] = {
        {"07/Mar", 2, true, 7, 2},
        {"2001 ", 4, true, 2001, 4},
        {"123", 3, true, 123, 3},              // exact length
        {"12", 3, false, 12, 2},               // the text ends first: its NUL is no digit
        {"", 1, false, 0, 0},                  // empty text
        {"ab", 2, false, 0, 0},                // no digits
        {"1a3", 3, false, 1, 1},
        {"-1", 2, false, 0, 0},                // no sign
        {" 1", 2, false, 0, 0},                // no blanks
        {"999999999999999999", 18, true, 999999999999999999L, 18},
        {"5", 0, true, 0, 0},                  // nothing asked, nothing read
    };
    for (const Case& c : cases) {
        const char* p = c.text;
        long value = -1;
        EXPECT_EQ(TakeDigits(p, c.count, value), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(p - c.text, c.consumed) << c.text;
    }
}

TEST(TextHelpers, HexDigitValues) {
    struct Case {
        char c;
        int value;
    } cases[] = {{'0', 0}, {'9', 9}, {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15},
                 {'g', -1}, {'G', -1}, {'/', -1}, {':', -1}, {'\0', -1}, {' ', -1}};
    for (const Case& c : cases) EXPECT_EQ(HexDigitValue(c.c), c.value) << c.c;
}

TEST(TextHelpers, LowerAsciiAndEqualNoCase) {
    EXPECT_EQ(LowerAscii('A'), 'a');
    EXPECT_EQ(LowerAscii('Z'), 'z');
    EXPECT_EQ(LowerAscii('a'), 'a');
    EXPECT_EQ(LowerAscii('@'), '@');
    EXPECT_EQ(LowerAscii('['), '[');
    EXPECT_EQ(LowerAscii('\xC4'), '\xC4');  // not ASCII: as it is
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"", "", true},          {"True", "true", true}, {"T", "t", true},
        {"true", "tru", false},  {"tru", "true", false}, {"asv", "-asv", false},
        {"\xC4x", "\xC4X", true}, {"\xC4", "\xE4", false}, {"", nullptr, true},
        {"x", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + (c.b ? c.b : "(null)"));
        EXPECT_EQ(EqualNoCase(c.a, c.b), c.equal);
        EXPECT_EQ(EqualNoCase(sstring(c.a), c.b), c.equal);
        EXPECT_EQ(EqualNoCase(std::string(c.a), c.b), c.equal);
        EXPECT_EQ(EqualNoCase(c.b, c.a), c.equal);
    }
    EXPECT_TRUE(EqualNoCase(nullptr, nullptr));
    // A std::string is all of its bytes.
    EXPECT_FALSE(EqualNoCase(std::string("ab\0", 3), "ab"));
}

TEST(TextHelpers, LongTextIsDecimal) {
    struct Case {
        long value;
        const char* text;
    } cases[] = {{0, "0"}, {7, "7"}, {-7, "-7"}, {1000, "1000"},
                 {LONG_MAX, "9223372036854775807"}, {LONG_MIN, "-9223372036854775808"}};
    for (const Case& c : cases) EXPECT_EQ(LongText(c.value), sstring(c.text)) << c.text;
}

TEST(TextHelpers, ToSstringKeepsEveryByte) {
    EXPECT_EQ(ToSstring("abc"), sstring("abc"));
    EXPECT_EQ(ToSstring("").length(), 0u);
    sstring withNul = ToSstring(std::string("a\0b", 3));
    EXPECT_EQ(withNul.length(), 3u);
    EXPECT_STREQ(withNul.c_str(), "a");
}

TEST(TextHelpers, WriteAllWritesEverything) {
    TempDir dir;
    for (size_t size : {size_t(0), size_t(1), size_t(4096), size_t(1) << 20}) {
        std::string path = dir / ("f" + std::to_string(size));
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        std::string data(size, 'x');
        for (size_t i = 0; i < size; i++) data[i] = static_cast<char>('a' + i % 26);
        EXPECT_TRUE(WriteAll(fd, data.data(), data.size())) << size;
        close(fd);
        EXPECT_EQ(ReadFile(path), data) << size;
    }
    // A pipe takes less than a large buffer at once: the rest follows.
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    std::string big(1 << 20, 'p');
    std::string got;
    std::thread reader([&] {
        char buffer[4096];
        ssize_t n;
        while ((n = read(pipeEnds[0], buffer, sizeof buffer)) > 0) got.append(buffer, static_cast<size_t>(n));
    });
    EXPECT_TRUE(WriteAll(pipeEnds[1], big.data(), big.size()));
    close(pipeEnds[1]);
    reader.join();
    close(pipeEnds[0]);
    EXPECT_EQ(got, big);
    // A descriptor that takes nothing fails.
    EXPECT_FALSE(WriteAll(-1, "x", 1));
    int readOnly = open(dir.path().c_str(), O_RDONLY);
    ASSERT_GE(readOnly, 0);
    EXPECT_FALSE(WriteAll(readOnly, "x", 1));
    close(readOnly);
}

TEST(TextHelpers, ReadAllReadsExactlyTheBytesAsked) {
    TempDir dir;
    std::string data(1 << 20, 'x');
    for (size_t i = 0; i < data.size(); i++) data[i] = static_cast<char>('a' + i % 26);
    ASSERT_TRUE(WriteFile(dir / "f", data));
    int fd = open((dir / "f").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    std::string head(1000, '\0'), rest(data.size() - 1000, '\0');
    EXPECT_TRUE(ReadAll(fd, &head[0], head.size()));
    EXPECT_TRUE(ReadAll(fd, &rest[0], rest.size()));
    EXPECT_EQ(head + rest, data);
    // At the end of the file nothing more is there: nothing asked is still read.
    char c = 0;
    EXPECT_TRUE(ReadAll(fd, &c, 0));
    EXPECT_FALSE(ReadAll(fd, &c, 1));
    close(fd);

    // A pipe hands the bytes over in pieces as they are written: all arrive.
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    std::thread writer([&] {
        for (size_t at = 0; at < data.size(); at += 4096) WriteAll(pipeEnds[1], data.data() + at, 4096);
        close(pipeEnds[1]);
    });
    std::string got(data.size(), '\0');
    EXPECT_TRUE(ReadAll(pipeEnds[0], &got[0], got.size()));
    writer.join();
    EXPECT_EQ(got, data);
    close(pipeEnds[0]);

    // The writer stops short of what is asked.
    ASSERT_EQ(pipe(pipeEnds), 0);
    ASSERT_TRUE(WriteAll(pipeEnds[1], "0123456789", 10));
    close(pipeEnds[1]);
    char eleven[11];
    EXPECT_FALSE(ReadAll(pipeEnds[0], eleven, sizeof eleven));
    close(pipeEnds[0]);

    // A descriptor that gives nothing fails.
    EXPECT_FALSE(ReadAll(-1, &c, 1));
    int writeOnly = open((dir / "f").c_str(), O_WRONLY);
    ASSERT_GE(writeOnly, 0);
    EXPECT_FALSE(ReadAll(writeOnly, &c, 1));
    close(writeOnly);
}

}  // namespace
