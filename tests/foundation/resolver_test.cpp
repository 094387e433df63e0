/*
 * Checks name and address lookups without asking the network. One resolver is current for the
 * whole process; a table resolver that knows nothing is installed before the tests run, and a
 * ScopedResolver replaces it for the length of a block. Lookups such as GetLocalIPNumber_E go
 * through the current resolver, so a test steers them by filling the tables.
 */
#include "foundation/resolver.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

// No test of this binary may ask the network: until a test installs its own
// resolver, every question goes to one that knows nothing.
TableResolver offlineResolver;
// The comma expression exists for its side effect: initialising this constant installs the
// resolver before main runs. The resolver must be defined above it, since objects in one source
// file are initialised in order.
const bool offlineInstalled = (SetResolver(&offlineResolver), true);

}  // namespace

TEST(ResolverTest, TestBinaryStartsOffline) {
    EXPECT_TRUE(offlineInstalled);
    EXPECT_EQ(&GetResolver(), &offlineResolver);
}

// Exactly four decimal parts from 0 to 255 are accepted, with nothing around them: a trailing
// blank, a hex part, an empty part or a fifth part fails.
TEST(ResolverTest, ParseIPv4AcceptsOnlyStrictDottedQuads) {
    struct Case {
        const char* text;
        bool ok;
        unsigned char bytes[4];
    };
    const Case cases[] = {
        {"10.0.0.1", true, {10, 0, 0, 1}},
        {"255.255.255.255", true, {255, 255, 255, 255}},
        {"0.0.0.0", true, {0, 0, 0, 0}},
        {"192.168.1.200", true, {192, 168, 1, 200}},
        {"256.1.1.1", false, {}},
        {"10.0.1", false, {}},
        {"10.0.0.1.99", false, {}},
        {"10..0.1", false, {}},
        {"1.2.3.4 ", false, {}},
        {"0x7f.0.0.1", false, {}},
        {"", false, {}},
        {"....", false, {}},
        {"host.example.com", false, {}},
    };
    for (const Case& c : cases) {
        unsigned char bytes[4] = {9, 9, 9, 9};
        EXPECT_EQ(c.ok, ParseIPv4(c.text, bytes)) << c.text;
        if (c.ok) {
            EXPECT_EQ(0, memcmp(bytes, c.bytes, 4)) << c.text;
        }
    }
    unsigned char bytes[4];
    EXPECT_FALSE(ParseIPv4(nullptr, bytes));
}

// Scopes must end in the reverse order of their creation, as each puts back the resolver it found.
// Here c ends before a, which then restores the first one.
TEST(ResolverTest, ScopedResolverInstallsAndRestores) {
    Resolver& before = GetResolver();
    TableResolver outer, inner;
    {
        ScopedResolver a(outer);
        EXPECT_EQ(&GetResolver(), &outer);
        {
            ScopedResolver b(inner);
            EXPECT_EQ(&GetResolver(), &inner);
        }
        EXPECT_EQ(&GetResolver(), &outer);
        // Installing the system's own resolver is the same as installing none.
        ScopedResolver c(SystemResolver());
        EXPECT_EQ(&GetResolver(), &SystemResolver());
    }
    EXPECT_EQ(&GetResolver(), &before);
}

TEST(ResolverTest, TableResolverAnswersFromItsTablesAndCounts) {
    TableResolver r;
    r.addresses["www"] = "10.1.2.3";
    r.names["10.1.2.3"] = "www.example.com";
    std::string text;
    int error = 0;
    EXPECT_TRUE(r.AddressOfName("www", text));
    EXPECT_EQ("10.1.2.3", text);
    EXPECT_FALSE(r.AddressOfName("other", text));
    const unsigned char known[4] = {10, 1, 2, 3}, unknown[4] = {10, 1, 2, 4};
    EXPECT_TRUE(r.NameOfAddress(known, text));
    EXPECT_EQ("www.example.com", text);
    EXPECT_FALSE(r.NameOfAddress(unknown, text));
    // Failed lookups count as well: one hit and one miss in each direction.
    EXPECT_EQ(2, r.addressQuestions);
    EXPECT_EQ(2, r.nameQuestions);
    EXPECT_TRUE(r.HostName(text, error));
    EXPECT_EQ("localhost", text);
    // A nonzero error makes the host name question fail and is passed on to the caller.
    r.hostNameError = ENAMETOOLONG;
    EXPECT_FALSE(r.HostName(text, error));
    EXPECT_EQ(ENAMETOOLONG, error);
}

// Only what needs no name service: gethostname, and a numeric address, which
// getaddrinfo answers by itself.
TEST(ResolverTest, SystemResolverWithoutTheNetwork) {
    Resolver& system = SystemResolver();
    std::string name;
    int error = 0;
    char expected[HOST_NAME_MAX + 1] = {0};
    // The last byte is kept out of the call and stays zero, so the name is terminated even if it
    // fills the space.
    ASSERT_EQ(0, gethostname(expected, sizeof expected - 1));
    ASSERT_TRUE(system.HostName(name, error));
    EXPECT_EQ(std::string(expected), name);

    std::string address;
    EXPECT_TRUE(system.AddressOfName("192.0.2.7", address));
    EXPECT_EQ("192.0.2.7", address);
    EXPECT_FALSE(system.AddressOfName(nullptr, address));
}

// The host name is asked first and then looked up; if either step fails the loopback address is
// returned and no error is raised. Each call asks again, so the address added to the table between
// two calls shows up at once.
TEST(ResolverTest, LocalIPNumber) {
    TableResolver resolver;
    // Declared after the resolver it installs, so the old one is restored before the table is
    // destroyed.
    ScopedResolver scoped(resolver);
    TestPair p;
    resolver.hostName = "buildhost";
    EXPECT_STREQ("127.0.0.1", GetLocalIPNumber_E(p.gs, p.cs));  // the name does not resolve
    resolver.addresses["buildhost"] = "10.9.8.7";
    EXPECT_STREQ("10.9.8.7", GetLocalIPNumber_E(p.gs, p.cs));
    resolver.hostNameError = EINVAL;
    EXPECT_STREQ("127.0.0.1", GetLocalIPNumber_E(p.gs, p.cs));  // no name at all
    EXPECT_FALSE(p.gs.errorFlag);
}
