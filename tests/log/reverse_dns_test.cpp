/*
 * Checks the translation between host names and addresses against a resolver that answers from two
 * tables. The fixture fills the tables and puts the resolver in use; each test then calls the
 * functions with the fixture's record pair and compares the returned text. Question counters show
 * whether the resolver was consulted, which the text alone cannot tell. Tests may add entries or
 * set an error, since the test framework builds a new fixture for each one.
 */
#include "log/reverse_dns.h"

#include <cerrno>
#include <cstring>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "foundation/resolver.h"
#include "test_support.h"

namespace {

struct ReverseDnsTest : ::testing::Test {
    ReverseDnsTest() : use(resolver) {
        resolver.hostName = "buildhost";
        resolver.addresses["buildhost"] = "10.9.8.7";
        resolver.addresses["intranet"] = "10.1.1.1";
        resolver.addresses["www.example.com"] = "192.0.2.80";
        // Capitals and trailing blanks give the clean-up something to do; the next entry is
        // already in its final form.
        resolver.names["192.0.2.1"] = "Mail.EXAMPLE.Org  \t ";
        resolver.names["192.0.2.2"] = "plain.example.net";
    }
    // Declared before the object that refers to it, so it is built first and destroyed last.
    TableResolver resolver;
    ScopedResolver use;
    TestPair p;
};

}  // namespace

// Neither the number of parts nor their range counts here: "999.1" passes, and so does an empty
// text.
TEST(ReverseDnsIsIPNumber, DigitsAndDotsOnly) {
    EXPECT_TRUE(IsIPNumber("10.0.0.1"));
    EXPECT_TRUE(IsIPNumber("..."));
    EXPECT_TRUE(IsIPNumber(""));
    EXPECT_TRUE(IsIPNumber("999.1"));
    EXPECT_FALSE(IsIPNumber("10.0.0.a"));
    EXPECT_FALSE(IsIPNumber("host"));
    EXPECT_FALSE(IsIPNumber("10.0.0.1:80"));
}

TEST_F(ReverseDnsTest, NameToAddress) {
    EXPECT_STREQ("10.1.1.1", GetIPNumberFromHostname_E(p.gs, p.cs, "intranet"));
    EXPECT_STREQ("unknown-name", GetIPNumberFromHostname_E(p.gs, p.cs, "unknown-name"));
    // Taken after the lookups above, so that only a question about the IP text could change it.
    long asked = resolver.addressQuestions;
    // An IP text is taken as it is, without asking.
    EXPECT_STREQ("10.0.0.1", GetIPNumberFromHostname_E(p.gs, p.cs, "10.0.0.1"));
    EXPECT_EQ(asked, resolver.addressQuestions);
    EXPECT_STREQ("10.1.1.1", GetIPNumberFromHostname2_E(p.gs, p.cs, "intranet"));
    EXPECT_FALSE(p.gs.errorFlag);
}

TEST_F(ReverseDnsTest, FullyQualifiedHostname) {
    const char* cases[][2] = {
        {"intranet", "10.1.1.1"},                    // a single label that resolves
        {"nowhere", "nowhere"},                      // one that does not
        {"10.0.0.1", "10.0.0.1"},                    // an IP text
        {"www.example.com.", "www.example.com"},     // trailing dot after com
        {"a.b.gov.", "a.b.gov"},                     // and gov
        {"www.example.fr.", "www.example.fr."},      // a country domain keeps it
        {"www.example.COM.", "www.example.COM."},    // compared case-sensitively
        {"www.example.com", "www.example.com"},
    };
    for (auto& c : cases) EXPECT_STREQ(c[1], GetFullyQualifiedHostname_E(p.gs, p.cs, c[0])) << c[0];
    EXPECT_FALSE(p.gs.errorFlag);
}

TEST_F(ReverseDnsTest, SafeHostname) {
    const char* cases[][2] = {
        {"www.example.com", "www.example.com"},  // an ordinary dotted name stays
        {"intranet", "10.1.1.1"},                // a single label resolves
        {"nowhere", "nowhere"},                  // or stays when it cannot
        {"www.example.com:8080", "www.example.com:8080"},  // unresolvable as given
        {"a/b.example.com", "a/b.example.com"},
    };
    for (auto& c : cases) EXPECT_EQ(sstring(c[1]), GetSafeHostname_E(p.gs, p.cs, c[0])) << c[0];
    resolver.addresses["www.example.com:8080"] = "192.0.2.80";
    EXPECT_EQ(sstring("192.0.2.80"), GetSafeHostname_E(p.gs, p.cs, "www.example.com:8080"));
}

TEST_F(ReverseDnsTest, LocalNames) {
    EXPECT_STREQ("buildhost", GetLocalHostname_E(p.gs, p.cs));
    EXPECT_STREQ("", GetLocalDomainName_E(p.gs, p.cs));
    EXPECT_STREQ("www", GetUnqualifiedHostname_E(p.gs, p.cs, "www.example.com"));
    EXPECT_STREQ("intranet", GetUnqualifiedHostname_E(p.gs, p.cs, "intranet"));

    std::ostringstream console;
    p.gs.consoleStream = &console;
    p.cs.verbose = 2;
    resolver.hostNameError = EPERM;
    EXPECT_STREQ("(unresolvable)", GetLocalHostname_E(p.gs, p.cs));
    EXPECT_EQ("gethostname returned -1\nstrerror(err): " + std::string(strerror(EPERM)) + "\n", console.str());
    EXPECT_FALSE(p.gs.errorFlag);
    // The stream is local and ends before the fixture's pair does, so the pointer must not outlast
    // it.
    p.gs.consoleStream = nullptr;
}

TEST_F(ReverseDnsTest, NSLookupLowerCasesAndTrimsTheAnswer) {
    EXPECT_STREQ("mail.example.org", NSLookup_E(p.gs, p.cs, "192.0.2.1"));
    EXPECT_STREQ("plain.example.net", NSLookup_E(p.gs, p.cs, "192.0.2.2"));
    // No name: the caller's own text comes back.
    const char* ip = "192.0.2.3";
    // Compares pointers, not characters: the very same text must come back.
    EXPECT_EQ(ip, NSLookup_E(p.gs, p.cs, ip));
    // The lookup that found no name counts too.
    EXPECT_EQ(3, resolver.nameQuestions);
    EXPECT_FALSE(p.gs.errorFlag);
}

// Each text breaks one rule: three parts, five parts, a part above 255, nothing at all, an empty
// part.
TEST_F(ReverseDnsTest, NSLookupAsksOnlyAboutDottedQuads) {
    for (const char* text : {"10.0.1", "1.2.3.4.5", "300.1.1.1", "", "1..2.3"}) {
        EXPECT_STREQ(text, NSLookup_E(p.gs, p.cs, text));
    }
    EXPECT_EQ(0, resolver.nameQuestions);
}

TEST_F(ReverseDnsTest, NSLookupNeverAsksWhenLookupsAreOff) {
    p.cs.never_look_up_ip_numbers = true;
    // This address has a name in the table, so getting the number back shows that the setting took
    // effect.
    const char* ip = "192.0.2.1";
    const char* result = NSLookup_E(p.gs, p.cs, ip);
    EXPECT_STREQ(ip, result);
    EXPECT_NE(ip, result);  // a pool copy
    EXPECT_EQ(0, resolver.nameQuestions);
}
