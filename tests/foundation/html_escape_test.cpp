/*
 * Pins the escaping functions to exact output for HTML text, percent-encoding, link targets and
 * offsite schemes, with inputs that must pass through unchanged as well as ones that must change.
 */
#include "foundation/html_escape.h"

#include <gtest/gtest.h>

#include "test_support.h"

TEST(HtmlEscapeTest, EscapesTheFiveCharactersAndNothingElse) {
    EXPECT_EQ(HTMLEscape("<a href=\"x\">Tom & Jerry's</a>"),
              sstring("&lt;a href=&quot;x&quot;&gt;Tom &amp; Jerry&#39;s&lt;/a&gt;"));
    EXPECT_EQ(HTMLEscape("plain {text} [ok] %41 \\"), sstring("plain {text} [ok] %41 \\"));
    TestPair p;
    EXPECT_STREQ(HTMLEscapeTemp_E(p.gs, p.cs, "<&>"), "&lt;&amp;&gt;");
}

TEST(HtmlEscapeTest, PercentEncodingKeepsOnlyUnreservedBytes) {
    EXPECT_EQ(PercentEncode("a-Z_0.9~"), sstring("a-Z_0.9~"));
    EXPECT_EQ(PercentEncode("a b/c?d=e&f%\"<\xe9"), sstring("a%20b%2Fc%3Fd%3De%26f%25%22%3C%E9"));
    EXPECT_EQ(PercentEncode("dir/a b", true), sstring("dir/a%20b"));
}

TEST(HtmlEscapeTest, LinkTargetsStayInsideTheirQuotes) {
    // The percent sign of an existing escape is kept, so %20 does not turn into %2520.
    EXPECT_EQ(EscapeLinkTarget("http://x.org/a?b=1;c,d%20+~"), sstring("http://x.org/a?b=1;c,d%20+~"));
    EXPECT_EQ(EscapeLinkTarget("a b\"'<>`\\^{|}&\x7f\xe9\t"),
              sstring("a%20b%22%27%3C%3E%60%5C%5E%7B%7C%7D&amp;%7F%E9%09"));
}

TEST(HtmlEscapeTest, MapLinksAreQuotedOnce) {
    // A report's relative path gets its quotes; a page link already has them.
    EXPECT_STREQ(QuotedLink("../1/0/index.html").c_str(), "\"../1/0/index.html\"");
    // Two escapings meet here: the quote becomes %22 so that it cannot end the attribute, and the
    // ampersand becomes an HTML entity.
    EXPECT_STREQ(QuotedLink("a\"b&c").c_str(), "\"a%22b&amp;c\"");
    // A link that arrives in quotes comes back unchanged, so its entity is not escaped a second
    // time.
    EXPECT_STREQ(QuotedLink("\"quorvel?rfcf+t&amp;x\"").c_str(), "\"quorvel?rfcf+t&amp;x\"");
}

TEST(HtmlEscapeTest, OffsiteLinksOnlyForWebAndFtpSchemes) {
    // Schemes are compared without regard to case, and Http:x shows that no slashes are needed
    // after the colon.
    for (const char* url : {"http://x.org/", "HTTPS://x.org/a", "ftp://x.org/f", "Http:x"})
        EXPECT_TRUE(IsAllowedOffsiteURL(url));
    for (const char* url : {"javascript:alert(1)", "data:text/html,x", "//x.org", "httpx://x", "", "file:///etc"})
        EXPECT_FALSE(IsAllowedOffsiteURL(url)) << url;
    EXPECT_FALSE(IsAllowedOffsiteURL(nullptr));
}

TEST(HtmlEscapeTest, EscapeSpacesEscapesBlankBackslashAndHash) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"a b", "a%20b"},
        {"C:\\Logs\\x", "C:%5cLogs%5cx"},
        {"#1", "%231"},
        {" \\# ", "%20%5c%23%20"},
        {"%20", "%20"},
    };
    for (const Case& c : cases) {
        // A percent sign is left alone, so "a b" and "a%20b" both give "a%20b".
        EXPECT_STREQ(EscapeSpaces(sstring(c.in)).c_str(), c.out) << "input: " << c.in;
    }
}
