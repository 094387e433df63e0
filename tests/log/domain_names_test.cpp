/*
 * Checks the table of top-level domains in three steps: the raw rows, the map built from them, and
 * the lookup that turns a host name into a description. The map is shared by the process, so tests
 * that need it call EnsureDomainNames first and can run in any order. The lookup goes by the text
 * after the last dot, ignores case, and gives null when nothing matches.
 */
#include "log/domain_names.h"

#include <cstring>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

// The table is filled once per process; filling it again changes nothing.
void EnsureDomainNames() {
    if (domainDescriptions.empty()) InitDomainNames();
}

}  // namespace

TEST(DomainNamesTable, RowsAreLowerCaseUniqueAndComplete) {
    std::set<std::string> keys;
    long rows = 0;
    // The row with a null domain ends the table, so 252 rows put it at index 252.
    for (const DomainData* row = domainData; row->domain; row++, rows++) {
        SCOPED_TRACE(row->domain);
        for (const char* c = row->domain; *c; c++) EXPECT_TRUE(*c >= 'a' && *c <= 'z');
        EXPECT_GT(strlen(row->description), 0u);
        EXPECT_TRUE(keys.insert(row->domain).second);
    }
    EXPECT_EQ(rows, 252);
    EXPECT_EQ(domainData[0].domain, std::string("ad"));
    EXPECT_EQ(domainData[251].domain, std::string("zw"));
    EXPECT_EQ(domainData[252].domain, nullptr);
}

TEST(DomainNamesTable, InitFillsMapAndLongestLength) {
    EnsureDomainNames();
    EXPECT_EQ(domainDescriptions.size(), 252u);
    // The longest description is the one checked below, at 30 characters.
    EXPECT_EQ(max_domain_description_length, 30);
    EXPECT_EQ(domainDescriptions.find("gs")->second, "S. Georgia & S. Sandwich Isls.");
}

TEST(DomainNamesLookup, HostCases) {
    EnsureDomainNames();
    TestPair p;
    struct Case {
        const char* host;
        const char* description;  // null: none
    } cases[] = {
        {"a.example.FR", "France"},
        {"www.example.Com", "Commercial"},
        {"cs.example.edu", "Educational"},
        {"x.example.org", "Non-profit"},
        {"x.example.uk", "United Kingdom"},
        {"x.example.ci", "Ivory Coast (Cote D'Ivoire)"},
        {"x.example.nato", "NATO"},
        {"localhost", nullptr},
        {"x.example.zz", nullptr},
        {"10.0.0.1", nullptr},
        {"x.example.", nullptr},
        {"", nullptr},
        {"a.averyveryverylongtoplevelname", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        const char* found = GetDomainDescription_E(p.gs, p.cs, c.host);
        ASSERT_FALSE(p.gs.errorFlag);
        if (c.description) {
            ASSERT_NE(found, nullptr);
            EXPECT_STREQ(found, c.description);
        } else {
            EXPECT_EQ(found, nullptr);
        }
    }
    // A null host gives null, as an unknown one does.
    EXPECT_EQ(GetDomainDescription_E(p.gs, p.cs, nullptr), nullptr);
}

TEST(DomainNamesLookup, ResultIsAPoolCopy) {
    EnsureDomainNames();
    TestPair p;
    const char* found = GetDomainDescription_E(p.gs, p.cs, "host.example.de");
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found, "Germany");
    // The text is equal but the address differs, so the result does not point into the shared map.
    EXPECT_NE(found, domainDescriptions.find("de")->second.c_str());
}
