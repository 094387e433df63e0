/*
 * Checks how search terms are taken from referrer urls, against the table of search services that
 * decides which urls count and which key holds the query. With the flag false the reader returns a
 * cleaned-up phrase; with it true it adds the words of the query to a map, weighted by the last
 * argument. The table test comes first because later tests build urls from rows picked by number,
 * so they depend on the row order it fixes. Counts gather in one map across calls, while phrases
 * come back as text.
 */
#include "log/search_terms.h"

#include <cstring>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

// A referrer of search-service row i (0-based) carrying the given query text.
std::string Referrer(long i, const std::string& query) {
    // The key in the table already ends in "=", so the query text follows it directly. Row 6 with
    // "tea" gives a url whose query part is "?q=tea".
    return std::string("http://") + kSearchServices[i].hostFragment + "example.net/results?" +
           kSearchServices[i].queryKey + query;
}

std::string Phrase(TestPair& p, const std::string& url) {
    // Flag false with a null map asks for the phrase alone. A null result becomes "<null>" below,
    // since building a std::string from a null pointer is undefined; this way it shows up as an
    // ordinary mismatch.
    const char* got = GetSearchTerms_E(p.gs, p.cs, url.c_str(), false, nullptr, 1);
    EXPECT_FALSE(p.gs.errorFlag);
    return got ? std::string(got) : std::string("<null>");
}

}  // namespace

TEST(SearchTermsTable, KeysInFixedOrderAndFragmentsDistinct) {
    const char* keys[] = {"p=", "query=", "search=", "MT=", "Keywords=", "searchText=",
                          "q=", "qt=", "keyword=", "text=", "ask=", "qr="};
    std::set<std::string> fragments;
    for (long i = 0; i < kSearchServiceCount; i++) {
        EXPECT_STREQ(kSearchServices[i].queryKey, keys[i]);
        // insert().second is false for a fragment already in the set, so two rows with the same
        // fragment fail here. With equal fragments the later row could not be told from the
        // earlier one.
        EXPECT_TRUE(fragments.insert(kSearchServices[i].hostFragment).second);
    }
}

TEST(SearchTermsPhrase, ReferrersOfRealServices) {
    TestPair p;
    struct Case {
        const char* url;
        const char* phrase;
    } cases[] = {
        {"https://www.google.com/search?q=puppet+modules", "puppet modules"},
        {"https://www.google.co.uk/search?client=firefox&q=tea+cosy&ie=UTF-8", "tea cosy"},
        {"https://search.yahoo.com/search?p=cheap+flights&fr=yfp-t", "cheap flights"},
        {"https://search.naver.com/search.naver?where=nexearch&query=%ED%95%9C%EA%B8%80", "\xED\x95\x9C\xEA\xB8\x80"},
        {"https://en.wikipedia.org/w/index.php?search=log+analysis&title=Special%3ASearch", "log analysis"},
        {"https://yandex.ru/search/?text=nginx+access+log&lr=213", "nginx access log"},
        {"https://shopee.sg/search?keyword=usb+cable", "usb cable"},
        {"http://search.goo.ne.jp/web.jsp?MT=kyoto+hotel&IE=UTF-8", "kyoto hotel"},
        {"http://www.ask.com/main/askjeeves.asp?ask=why+is+the+sky+blue", "why is the sky blue"},
        // A service outside the table gives no phrase.
        {"https://www.example.com/search?q=tea", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(Phrase(p, c.url), c.phrase);
    }
}

TEST(SearchTermsPhrase, Cases) {
    TestPair p;
    // The rows tell two kinds of empty result apart: a url without "?" gives the fixed text "(no
    // search terms)", while a query that no service claims, or an empty value, gives "".
    // Shortening blanks is not a full collapse: three encoded blanks become one, yet the two from
    // "++" stay two.
    struct Case {
        std::string url;
        const char* phrase;
    } cases[] = {
        {"http://www.example.com/page.html", "(no search terms)"},
        {"http://www.example.com/page.html?id=3", ""},
        {Referrer(0, "noodle+recipes"), "noodle recipes"},
        {Referrer(6, "noodle+recipes&lang=en"), "noodle recipes"},
        // Decoded, quotes dropped, runs of blanks shortened, lower case, trimmed.
        {Referrer(1, "%22Green%20Tea%22"), "green tea"},
        {Referrer(2, "+++Spaced++Out+"), "spaced  out"},
        {Referrer(3, "a%20%20%20b"), "a b"},
        {Referrer(4, "it%27s"), "its"},
        {Referrer(11, ""), ""},
        {Referrer(11, "&x=1"), ""},
        // The value starts after the first occurrence of the key in the url.
        {"https://shopee.co.id/search?keyword=one&keyword=two", "one"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(Phrase(p, c.url), c.phrase);
    }
}

TEST(SearchTermsPhrase, FirstApplicableRowWins) {
    TestPair p;
    // The url holds the fragments of rows 1 and 7; row 1's key "p=" is found first.
    std::string url = std::string("http://") + kSearchServices[6].hostFragment + kSearchServices[0].hostFragment +
                      "example.com/?q=later&p=first";
    // Row 0 wins although both its fragment and its key stand later in the url than those of row
    // 6. Table order decides, not position in the text; otherwise the result would be "later".
    EXPECT_EQ(Phrase(p, url), "first");
}

TEST(SearchTermsPhrase, ResultIsWritablePoolText) {
    TestPair p;
    const char* none = GetSearchTerms_E(p.gs, p.cs, "/no-query", false, nullptr, 1);
    ASSERT_STREQ(none, "(no search terms)");
    const_cast<char*>(none)[0] = '[';  // the caller may change its copy in place
    // The first result was just overwritten, so getting the full text again proves that each call
    // hands out fresh text and not one shared buffer. The null url on the next line is treated
    // like a url without a query.
    EXPECT_STREQ(GetSearchTerms_E(p.gs, p.cs, "/no-query", false, nullptr, 1), "(no search terms)");
    EXPECT_STREQ(GetSearchTerms_E(p.gs, p.cs, nullptr, false, nullptr, 1), "(no search terms)");
}

TEST(SearchTermsWords, CountsWeightedWords) {
    TestPair p;
    SearchWordCounts counts;
    // Weight 3 is added per occurrence: "Tea," and "tea" fold to one word and give 6, "green"
    // gives 3. The "Tea" after "&" lies outside the value and adds nothing.
    GetSearchTerms_E(p.gs, p.cs, Referrer(6, "Tea,+green+tea&x=Tea").c_str(), true, &counts, 3);
    // "tea%21" loses its encoded mark and adds 4 to "tea", making 10. The second word consists of
    // two encoded commas, so nothing is left of it to count.
    GetSearchTerms_E(p.gs, p.cs, Referrer(0, "tea%21+%2C%2C").c_str(), true, &counts, 4);
    // Without "?" or without a service nothing is counted.
    GetSearchTerms_E(p.gs, p.cs, "http://www.google.com/q=tea", true, &counts, 5);
    GetSearchTerms_E(p.gs, p.cs, "http://www.example.net/?q=tea", true, &counts, 5);
    ASSERT_FALSE(p.gs.errorFlag);
    // The size has to be checked before the lookups below, because operator[] inserts a zero entry
    // for a word that is absent.
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_EQ(counts[sstring("tea")], 3 + 3 + 4);
    EXPECT_EQ(counts[sstring("green")], 3);
}

TEST(SearchTermsWords, EncodedBlanksSeparateWords) {
    TestPair p;
    SearchWordCounts counts;
    // "%20" splits as "+" does, runs of blanks count nothing; other encoded
    // punctuation is dropped and joins its neighbours.
    GetSearchTerms_E(p.gs, p.cs, Referrer(6, "a%20b").c_str(), true, &counts, 2);
    // The blanks at the start, in the middle and before "+" produce no empty words, and
    // "tea%2Dpot" becomes "teapot". The whole map is compared, so an extra empty entry would fail.
    GetSearchTerms_E(p.gs, p.cs, Referrer(6, "%20Green%20%20tea%20+tea%2Dpot").c_str(), true, &counts, 1);
    ASSERT_FALSE(p.gs.errorFlag);
    SearchWordCounts expected = {{sstring("a"), 2}, {sstring("b"), 2}, {sstring("green"), 1}, {sstring("tea"), 1},
                                 {sstring("teapot"), 1}};
    EXPECT_EQ(counts, expected);
}

TEST(SearchTermsStandard, StartPositionsStayInsideTheUrl) {
    TestPair p;
    const char* url = "?q=alpha+beta&z";
    // Position 3 is the first character after "?q=". The value ends at "&", so "z" is not part of
    // it.
    EXPECT_STREQ(GetStandardSearchTerms_E(p.gs, p.cs, url, 3, false, nullptr, 1), "alpha beta");
    // The url has 15 characters, so 15 points at its end and 99 well past it. Both must give an
    // empty phrase without an error, and the word mode further down must count nothing for 99.
    EXPECT_STREQ(GetStandardSearchTerms_E(p.gs, p.cs, url, 15, false, nullptr, 1), "");
    EXPECT_STREQ(GetStandardSearchTerms_E(p.gs, p.cs, url, 99, false, nullptr, 1), "");
    SearchWordCounts counts;
    GetStandardSearchTerms_E(p.gs, p.cs, url, 99, true, &counts, 1);
    EXPECT_TRUE(counts.empty());
    EXPECT_FALSE(p.gs.errorFlag);
}
