#include "foundation/cgi_util.h"

#include <fcntl.h>
#include <stdio_ext.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/allocator.h"
#include "test_support.h"

namespace {

// Runs get_cgi_form_vars_E with standard input reading body and CONTENT_LENGTH
// set to length (unset when null).
void ReadForm(TestPair& p, const std::string& body, const char* length) {
    TempDir dir;
    std::string file = dir / "body";
    ASSERT_TRUE(WriteFile(file, body));
    int saved = dup(0);
    int fd = open(file.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    dup2(fd, 0);
    close(fd);
    __fpurge(stdin);
    clearerr(stdin);
    {
        ScopedEnv contentLength("CONTENT_LENGTH", length);
        get_cgi_form_vars_E(p.gs, p.cs);
    }
    __fpurge(stdin);
    dup2(saved, 0);
    close(saved);
    clearerr(stdin);
}

std::string Var(TestPair& p, const char* name) { return GetCGIVar(p.gs, p.cs, name).c_str(); }

}  // namespace

TEST(CgiUtilTest, StandardInputPairsAreDecodedAndLaterOnesWin) {
    TestPair p;
    ReadForm(p, "a=1&b=x+y%21&a=3", "16");
    EXPECT_FALSE(p.gs.errorFlag);
    EXPECT_EQ(Var(p, "a"), "3");
    EXPECT_EQ(Var(p, "b"), "x y!");
    EXPECT_EQ(p.gs.cgiVariableCount, 3);
    EXPECT_EQ(Var(p, "A"), "");
    EXPECT_EQ(p.gs.cgiVariables.size(), 2u);

    TestPair q;
    ReadForm(q, "name=%41%2B&a=b=c&flag&x%3Dy=z", "31");
    EXPECT_EQ(Var(q, "name"), "A+");
    EXPECT_EQ(Var(q, "a"), "b=c");
    EXPECT_EQ(Var(q, "flag"), "");
    EXPECT_EQ(Var(q, "x"), "y=z") << "an encoded = in a name ends the name";
    EXPECT_EQ(q.gs.cgiVariableCount, 4);
}

TEST(CgiUtilTest, ContentLengthBoundsWhatIsRead) {
    // Shorter than the data: the rest stays unread; longer: reading ends at the end.
    TestPair p;
    ReadForm(p, "a=12345&b=2", "5");
    EXPECT_EQ(Var(p, "a"), "123");
    EXPECT_EQ(Var(p, "b"), "");
    TestPair q;
    ReadForm(q, "a=1&b=22", "100");
    EXPECT_EQ(Var(q, "a"), "1");
    EXPECT_EQ(Var(q, "b"), "22");
    EXPECT_EQ(q.gs.cgiVariableCount, 2);

    // Anything but plain decimal digits reads nothing; so does no CONTENT_LENGTH.
    for (const char* length : {"-5", "abc", "", "+5", " 5", "5x", static_cast<const char*>(nullptr)}) {
        TestPair r;
        r.gs.cgiVariableCount = 7;
        ReadForm(r, "a=1", length);
        EXPECT_FALSE(r.gs.errorFlag) << (length ? length : "(unset)");
        EXPECT_TRUE(r.gs.cgiVariables.empty()) << (length ? length : "(unset)");
        EXPECT_EQ(r.gs.cgiVariableCount, 0);
    }

    TestPair atCap;
    ReadForm(atCap, "a=1", "10000000");
    EXPECT_FALSE(atCap.gs.errorFlag);
    EXPECT_EQ(Var(atCap, "a"), "1");

    for (const char* length : {"10000001", "99999999999999999999999999"}) {
        TestPair big;
        ReadForm(big, "a=1", length);
        EXPECT_TRUE(big.gs.errorFlag) << length;
        EXPECT_EQ(big.ErrorText(), "{ERROR_POST_TOO_LARGE}");
        EXPECT_EQ(big.Local("PARAM1"), length);
        EXPECT_TRUE(big.gs.cgiVariables.empty());
    }
}

TEST(CgiUtilTest, ParsedBodiesKeepNamesAsTheyAre) {
    TestPair p;
    std::vector<char> body(std::begin("name=%41%2B&n%41=x+y&e="), std::end("name=%41%2B&n%41=x+y&e="));
    ParseCGIPostArgs_E(p.gs, p.cs, body.data());
    EXPECT_FALSE(p.gs.errorFlag);
    EXPECT_EQ(Var(p, "name"), "A+");
    EXPECT_EQ(Var(p, "n%41"), "x y");
    EXPECT_EQ(Var(p, "e"), "");
    EXPECT_EQ(p.gs.cgiVariableCount, 0);

    TestPair q;
    char bad[] = "x=1&bad&y=2";
    ParseCGIPostArgs_E(q.gs, q.cs, bad);
    EXPECT_TRUE(q.gs.errorFlag);
    EXPECT_EQ(q.ErrorText(), "{ERROR_HTTP_POST_FORMAT}");
    EXPECT_EQ(Var(q, "x"), "1");
    EXPECT_EQ(Var(q, "y"), "");

    TestPair r;
    char empty[] = "";
    ParseCGIPostArgs_E(r.gs, r.cs, empty);
    EXPECT_EQ(r.ErrorText(), "{ERROR_HTTP_POST_FORMAT}");
}

TEST(CgiUtilTest, APostWithoutAnyPairHasNoForm) {
    struct Case {
        const char* body;
        const char* length;
        bool refused;
    } cases[] = {
        {"", nullptr, true},
        {"", "0", true},
        {"hello world", "11", true},
        {"a&b", "3", true},
        // One pair makes it a form; a word without "=" is a name with no value.
        {"a=1&flag", "8", false},
        {"a=", "2", false},
    };
    for (const Case& c : cases) {
        TestPair p;
        p.gs.httpMethod = "POST";
        ReadForm(p, c.body, c.length);
        EXPECT_EQ(p.gs.errorFlag, c.refused) << c.body;
        if (c.refused) {
            EXPECT_EQ(p.ErrorText(), "{ERROR_HTTP_POST_FORMAT}") << c.body;
        }
    }
    // Only a post must bring a form.
    TestPair get;
    get.gs.httpMethod = "GET";
    ReadForm(get, "", nullptr);
    EXPECT_FALSE(get.gs.errorFlag);
}

// "%00" would end a name early wherever it is used as a text: both readers
// refuse it and name the form data as it came.
TEST(CgiUtilTest, NulBytesInFormDataAreRefusedNotCut) {
    struct Case {
        const char* body;
        const char* shown;
    } cases[] = {
        {"cn=a%00b", "cn=a%00b"},
        {"write=t&wtcf=a%00b", "wtcf=a%00b"},
        {"x=%41%00", "x=%41%00"},
    };
    for (const Case& c : cases) {
        TestPair posted;
        posted.gs.httpMethod = "POST";
        ReadForm(posted, c.body, std::to_string(strlen(c.body)).c_str());
        EXPECT_EQ(posted.ErrorText(), "{ERROR_NUL_IN_NAME}") << c.body;
        EXPECT_EQ(posted.Local("PARAM1"), c.shown) << c.body;

        TestPair parsed;
        std::string body = c.body;
        ParseCGIPostArgs_E(parsed.gs, parsed.cs, &body[0]);
        EXPECT_EQ(parsed.ErrorText(), "{ERROR_NUL_IN_NAME}") << c.body;
        EXPECT_EQ(parsed.Local("PARAM1"), c.shown) << c.body;
        for (TestPair* p : {&posted, &parsed}) {
            EXPECT_EQ(Var(*p, "cn"), "") << c.body;
            EXPECT_EQ(Var(*p, "wtcf"), "") << c.body;
        }
    }
    // A name decoded on standard input is checked as well.
    TestPair name;
    name.gs.httpMethod = "POST";
    ReadForm(name, "c%00n=a", "7");
    EXPECT_EQ(name.ErrorText(), "{ERROR_NUL_IN_NAME}");
    EXPECT_EQ(name.Local("PARAM1"), "c%00n=a");
}

TEST(CgiUtilTest, DecodingKeepsANulByteAndSaysSo) {
    char text[] = "a%00b%41";
    EXPECT_EQ(ConvertEscapeSequences(text), 4u);
    EXPECT_EQ(std::string(text, 4), std::string("a\0bA", 4));
    EXPECT_EQ(PercentDecoded("a%00b").length(), 3u);
    EXPECT_TRUE(DecodesToNul("a%00b"));
    EXPECT_TRUE(DecodesToNul("%00"));
    EXPECT_FALSE(DecodesToNul("a%2500b"));
    EXPECT_FALSE(DecodesToNul("\\%00"));
    EXPECT_EQ(std::string(VisibleBytes("x\ty\r\n\x7f<").c_str()), "x%09y%0D%0A%7F<");
}

TEST(CgiUtilTest, PercentEscapes) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"%41%4", "A%4"}, {"%zz", "%zz"},     {"\\%41", "%41"},    {"%4", "%4"},
        {"%G1", "%G1"},   {"100%", "100%"},   {"%2b%2B", "++"},    {"%5c%20", "\\ "},
        {"a%", "a%"},     {"%%41", "%A"},     {"", ""},
    };
    for (const auto& c : cases) {
        std::vector<char> text(c.in, c.in + strlen(c.in) + 1);
        ConvertEscapeSequences(text.data());
        EXPECT_STREQ(text.data(), c.out) << c.in;
    }
    char plus[] = "a+b++";
    plustospace(plus);
    EXPECT_STREQ(plus, "a b  ");
}

TEST(CgiUtilTest, WordHelpers) {
    TestPair p;
    char line[] = "name=value=more";
    char* word = makeword_E(p.gs, p.cs, line, '=');
    EXPECT_STREQ(word, "name");
    EXPECT_STREQ(line, "value=more");
    quorvel_free(word);
    char single[] = "alone";
    word = makeword_E(p.gs, p.cs, single, '=');
    EXPECT_STREQ(word, "alone");
    EXPECT_STREQ(single, "");
    quorvel_free(word);

    // getword refuses a word that does not fit its buffer.
    char small[4];
    char fits[] = "abc&rest";
    EXPECT_TRUE(getword(small, sizeof small, fits, '&'));
    EXPECT_STREQ(small, "abc");
    EXPECT_STREQ(fits, "rest");
    char tooLong[] = "abcd&rest";
    EXPECT_FALSE(getword(small, sizeof small, tooLong, '&'));
    EXPECT_STREQ(small, "");
    EXPECT_STREQ(tooLong, "abcd&rest");

    EXPECT_EQ(rind("a/b/c", '/'), 3);
    EXPECT_EQ(rind("abc", '/'), -1);

    // A word longer than the first block grows its buffer.
    TempDir dir;
    std::string file = dir / "long";
    std::string longWord(250000, 'w');
    ASSERT_TRUE(WriteFile(file, longWord + "&x"));
    FILE* in = fopen(file.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    int remaining = 300000;
    word = fmakeword_E(p.gs, p.cs, in, '&', &remaining);
    ASSERT_NE(word, nullptr);
    EXPECT_EQ(std::string(word), longWord);
    EXPECT_EQ(remaining, 300000 - 250001);
    quorvel_free(word);
    fclose(in);
    EXPECT_FALSE(p.gs.errorFlag);
}

TEST(CgiUtil, NamesOtherOriginComparesSchemeHostAndPort) {
    struct Case {
        const char* value;
        const char* host;
        bool other;
    } cases[] = {
        {"http://127.0.0.1:8987", "127.0.0.1:8987", false},
        {"http://127.0.0.1:8987/x?y", "127.0.0.1:8987", false},
        {"HTTP://LocalHost:8987", "localhost:8987", false},
        {"http://example.com", "example.com:80", false},
        {"https://example.com:443/", "example.com", false},
        {"http://127.0.0.1:8988", "127.0.0.1:8987", true},
        {"http://evil.example", "127.0.0.1:8987", true},
        {"http://evil.example/127.0.0.1:8987", "127.0.0.1:8987", true},
        {"http://127.0.0.1:8987@evil.example/", "127.0.0.1:8987", true},
        {"null", "127.0.0.1:8987", true},
        {"ftp://127.0.0.1:8987", "127.0.0.1:8987", true},
        {"http://127.0.0.1:8987", "", true},
    };
    for (const Case& c : cases) EXPECT_EQ(NamesOtherOrigin(c.value, c.host), c.other) << c.value << " " << c.host;
}
