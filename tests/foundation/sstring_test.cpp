/*
 * Describes the string class by its edge cases, above all the gap between its stored length and
 * its text. The stored length may reach past an inner NUL, while comparison, printing and find
 * stop at the first one. Copying and adding count the length afresh, whereas assigning one string
 * to another keeps it. Reads, writes and ranges outside the text are harmless.
 */
#include "foundation/sstring.h"

#include <cstring>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace {

std::string Printed(const sstring& s) {
    std::ostringstream out;
    out << s;
    return out.str();
}

TEST(SstringTest, ConstructionAndLength) {
    sstring empty;
    ASSERT_NE(empty.c_str(), nullptr);
    EXPECT_STREQ(empty.c_str(), "");
    EXPECT_EQ(empty.length(), 0u);

    sstring text("hello");
    EXPECT_STREQ(text.c_str(), "hello");
    EXPECT_EQ(text.length(), 5u);

    // The counted form keeps its count even when the text ends sooner.
    sstring counted("hello", 3);
    EXPECT_STREQ(counted.c_str(), "hel");
    EXPECT_EQ(counted.length(), 3u);
    // Two characters are stored under a length of 5; the bytes behind them read as NUL.
    sstring longer("ab", 5);
    EXPECT_STREQ(longer.c_str(), "ab");
    EXPECT_EQ(longer.length(), 5u);
    EXPECT_EQ(longer[4], '\0');

    // A single NUL byte has length 1 but still equals the empty text, because comparison ends at
    // the first NUL.
    sstring nulChar('\0');
    EXPECT_EQ(nulChar.length(), 1u);
    EXPECT_STREQ(nulChar.c_str(), "");
    EXPECT_TRUE(nulChar == "");

    sstring x('x');
    EXPECT_EQ(x.length(), 1u);
    EXPECT_STREQ(x.c_str(), "x");
}

TEST(SstringTest, FindAndRfind) {
    sstring abab("abab");
    EXPECT_EQ(abab.find('b'), 1);
    EXPECT_EQ(abab.rfind("b"), 3);
    // The second argument is the last position where a match may begin, so the search tries 1 and
    // then 0. A start beyond the text is brought back to the last possible place.
    EXPECT_EQ(abab.rfind("ab", 1), 0);
    EXPECT_EQ(abab.rfind("ab", 100), 2);
    EXPECT_EQ(abab.find("ab", 1), 2);
    EXPECT_EQ(abab.find("ab", 2), 2);
    EXPECT_EQ(abab.find("x"), -1);
    EXPECT_EQ(abab.find('x'), -1);
    EXPECT_EQ(abab.find(sstring("ba")), 1);
    EXPECT_EQ(abab.rfind('a'), 2);
    EXPECT_EQ(sstring("ab").rfind("abc"), -1);
    EXPECT_EQ(sstring("aXaab").rfind("ab"), 3);
    // The only match begins at 1, after the permitted start 0, so nothing is found.
    EXPECT_EQ(sstring("aab").rfind("ab", 0), -1);
    EXPECT_EQ(sstring("xyz").rfind("x", 0), 0);
    // rfind looks at the whole stored length, past an inner NUL.
    sstring cut("abcab");
    // The stored bytes are now a, b, c, NUL, b: rfind still sees the last one, but find ends at
    // the NUL.
    cut.setChar(3, '\0');
    EXPECT_EQ(cut.rfind("b"), 4);
    EXPECT_EQ(cut.find("b", 2), -1);

    // The empty pattern and the NUL byte.
    EXPECT_EQ(abab.find(""), 0);
    EXPECT_EQ(abab.rfind(""), 4);
    // Searching for NUL finds the terminator, at the index equal to the length.
    EXPECT_EQ(abab.find('\0'), 4);
    EXPECT_EQ(sstring().rfind(""), 0);
    EXPECT_EQ(sstring().find("a"), -1);
}

TEST(SstringTest, FindStartOutsideTextFindsNothing) {
    sstring abc("abc");
    // A start equal to the length is still valid and matches the empty pattern there; one step
    // further matches nothing.
    EXPECT_EQ(abc.find("", 3), 3);
    EXPECT_EQ(abc.find("c", 3), -1);
    EXPECT_EQ(abc.find("", 4), -1);
    EXPECT_EQ(abc.find("a", 1000000), -1);
    // A start beyond an inner NUL is past the text as well.
    sstring cut("abc");
    cut.setChar(1, '\0');
    EXPECT_EQ(cut.find("c", 2), -1);
}

TEST(SstringTest, InnerNulFromSetChar) {
    sstring s("abc");
    s.setChar(1, '\0');
    EXPECT_TRUE(s == "a");
    EXPECT_TRUE(s == sstring("a"));
    EXPECT_EQ(Printed(s), "a");
    EXPECT_EQ(s.length(), 3u);
    // With an inner NUL the search stops there, at 1, and not at the terminator.
    EXPECT_EQ(s.find('\0'), 1);

    // A copy counts its length again; an assignment keeps the stored length.
    sstring copied(s);
    EXPECT_EQ(copied.length(), 1u);
    sstring assigned;
    assigned = s;
    EXPECT_EQ(assigned.length(), 3u);
    EXPECT_TRUE(assigned == "a");
    EXPECT_EQ(assigned[2], '\0');  // bytes past the first NUL are not carried over

    // The character form of + places the byte at the stored length.
    sstring plus = s + 'x';
    // The x lands at index 3, behind the NUL, and the result counts its length again, so both the
    // c and the x are lost.
    EXPECT_STREQ(plus.c_str(), "a");
    EXPECT_EQ(plus.length(), 1u);
}

TEST(SstringTest, ReadsAndWritesOutsideTheText) {
    sstring s("abc");
    EXPECT_EQ(s[0], 'a');
    EXPECT_EQ(s[2], 'c');
    EXPECT_EQ(s[3], '\0');
    EXPECT_EQ(s[1000000], '\0');
    s.setChar(3, 'x');  // the terminator is not overwritten
    s.setChar(1000000, 'x');
    EXPECT_STREQ(s.c_str(), "abc");
    EXPECT_EQ(s.length(), 3u);
    s.setChar(0, 'z');
    EXPECT_STREQ(s.c_str(), "zbc");
}

TEST(SstringTest, Substr) {
    sstring hello("hello");
    sstring el = hello.substr(1, 2);
    EXPECT_STREQ(el.c_str(), "el");
    EXPECT_EQ(el.length(), 2u);
    EXPECT_STREQ(hello.substr(3).c_str(), "lo");
    EXPECT_STREQ(hello.substr(5).c_str(), "");
    EXPECT_STREQ(hello.substr(0, 0).c_str(), "");

    // Ranges outside the text are clamped to it.
    sstring tail = hello.substr(3, 100);
    EXPECT_STREQ(tail.c_str(), "lo");
    EXPECT_EQ(tail.length(), 2u);
    EXPECT_EQ(hello.substr(100).length(), 0u);
    EXPECT_EQ(hello.substr(100, 5).length(), 0u);
    // The count becomes the largest unsigned long, and adding the start 2 to it would wrap to 1.
    // It must be limited to what is left instead: 5 - 2 = 3.
    EXPECT_EQ(hello.substr(2, static_cast<unsigned long>(-1)).length(), 3u);
}

TEST(SstringTest, Ordering) {
    EXPECT_TRUE(sstring("ab") < sstring("abc"));
    EXPECT_TRUE(sstring("abc") < sstring("b"));
    EXPECT_TRUE(sstring("B") < sstring("a"));
    EXPECT_FALSE(sstring("a") < sstring("a"));
    EXPECT_TRUE(sstring("") < sstring("a"));
    // Bytes compare as unsigned values, so 0x80 sorts after z; as signed characters high bytes
    // would be negative and come first.
    EXPECT_TRUE(sstring("z") < sstring("\x80"));
    EXPECT_TRUE(sstring("~") < sstring("\xe9"));

    // The map depends on this ordering for its keys: B, ab, b and then the one starting with 0xc3,
    // which reads 3412.
    std::map<sstring, int> sorted{{"b", 1}, {"\xc3\xa9", 2}, {"B", 3}, {"ab", 4}};
    std::string order;
    for (const auto& entry : sorted) order += std::to_string(entry.second);
    EXPECT_EQ(order, "3412");
}

TEST(SstringTest, Equality) {
    EXPECT_TRUE(sstring("abc") == "abc");
    EXPECT_TRUE(sstring("abc") != "abd");
    EXPECT_TRUE(sstring("abc") != sstring("ab"));
    EXPECT_FALSE(sstring("abc") != sstring("abc"));
    EXPECT_TRUE(sstring() == "");
}

TEST(SstringTest, Concatenation) {
    sstring a("foo");
    EXPECT_STREQ((a + sstring("bar")).c_str(), "foobar");
    EXPECT_STREQ((a + "bar").c_str(), "foobar");
    sstring withChar = a + 'x';
    EXPECT_STREQ(withChar.c_str(), "foox");
    EXPECT_EQ(withChar.length(), 4u);
    sstring withNul = a + '\0';
    EXPECT_STREQ(withNul.c_str(), "foo");
    // The added NUL does not count, because the length of the sum is taken from its text.
    EXPECT_EQ(withNul.length(), 3u);
    EXPECT_STREQ(a.c_str(), "foo");

    sstring s("ab");
    s += "cd";
    s += sstring("ef");
    s += 'g';
    EXPECT_STREQ(s.c_str(), "abcdefg");
    EXPECT_EQ(s.length(), 7u);
    // Source and target are the same object, so the old text must be read before its storage is
    // given up.
    s += s;
    EXPECT_STREQ(s.c_str(), "abcdefgabcdefg");
}

TEST(SstringTest, PlusEqualsReturnsACopy) {
    sstring s("a");
    // The operator returns a separate string, so changes to the result, even to an unnamed one,
    // never reach s.
    sstring returned = (s += "x");
    EXPECT_STREQ(s.c_str(), "ax");
    EXPECT_STREQ(returned.c_str(), "ax");
    returned.setChar(0, 'z');
    (s += 'y').setChar(0, 'q');
    EXPECT_STREQ(s.c_str(), "axy");
}

TEST(SstringTest, CopyAndSelfAssignment) {
    sstring a("text");
    sstring b(a);
    b.setChar(0, 'n');
    EXPECT_STREQ(a.c_str(), "text");
    EXPECT_STREQ(b.c_str(), "next");

    sstring& ref = a;
    a = ref;
    EXPECT_STREQ(a.c_str(), "text");
    EXPECT_EQ(a.length(), 4u);

    b = a;
    EXPECT_STREQ(b.c_str(), "text");
    b = sstring();
    EXPECT_STREQ(b.c_str(), "");
    EXPECT_EQ(b.length(), 0u);
}

// An assignment of the same stored length writes over the block: the result
// must still be what a fresh copy gives, zero bytes past a first NUL included.
TEST(SstringTest, AssignmentsOfEveryLength) {
    sstring innerNul("abc");
    innerNul.setChar(1, '\0');
    // Each case assigns either another string or plain text. The lengths cover equal, shorter and
    // longer than the start, and a null text must give an empty string.
    const struct {
        const char* start;
        const sstring* from;  // or text
        const char* text;
        const char* expected;
        unsigned long length;
    } kCases[] = {
        {"xyz", &innerNul, nullptr, "a", 3},
        {"xyz", nullptr, "abc", "abc", 3},
        {"xyz", nullptr, "ab", "ab", 2},
        {"xy", nullptr, "abcd", "abcd", 4},
        {"xyz", nullptr, nullptr, "", 0},
    };
    for (const auto& c : kCases) {
        sstring s(c.start);
        sstring before(s);
        if (c.from)
            s = *c.from;
        else
            s = c.text;
        EXPECT_STREQ(s.c_str(), c.expected) << c.start;
        EXPECT_EQ(s.length(), c.length) << c.start;
        // Runs up to and including the terminator. In the first case it checks indexes 1 to 3, so
        // neither the c of the source nor the z of the old text may remain.
        for (unsigned long i = strlen(c.expected); i <= c.length; i++) EXPECT_EQ(s.c_str()[i], '\0') << c.start << i;
        EXPECT_STREQ(before.c_str(), c.start);  // a copy shares nothing
    }
    // Its own text, of its own length.
    sstring own("text");
    own = own.c_str();
    EXPECT_STREQ(own.c_str(), "text");
    // The source points into the string's own storage and has a different length, so that storage
    // must outlive the copying.
    own = own.c_str() + 1;
    EXPECT_STREQ(own.c_str(), "ext");
    EXPECT_EQ(own.length(), 3u);
}

TEST(SstringTest, CaseConversionLeavesHighBytes) {
    // The characters @, [, ` and { sit directly beside the letter ranges in ASCII and catch a
    // bound that is off by one; the two high bytes must stay untouched too.
    sstring s("aZ9\xc3\xa9@[`{");
    s.ConvertToUppercase();
    EXPECT_STREQ(s.c_str(), "AZ9\xc3\xa9@[`{");
    s.ConvertToLowercase();
    EXPECT_STREQ(s.c_str(), "az9\xc3\xa9@[`{");
}

TEST(SstringTest, ConvertEscapeSequencesShortensLength) {
    // Each three-character escape becomes one byte, so 9 - 2 * 2 leaves 5, and the stored length
    // must follow.
    sstring s("a%20b%2Fc");
    s.ConvertEscapeSequencesS();
    EXPECT_STREQ(s.c_str(), "a b/c");
    EXPECT_EQ(s.length(), 5u);
}

TEST(SstringTest, StreamOutput) {
    EXPECT_EQ(Printed(sstring("x y")), "x y");
    EXPECT_EQ(Printed(sstring()), "");
}

}  // namespace
