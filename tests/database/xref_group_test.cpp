// Cross-reference groups: the group text, its bounds, the field-pair matrix,
// groups from form boxes and the group chosen for a page.
#include "database/xref_group.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "item_fields_fixture.h"
#include "options/config_init.h"

namespace {

// Compared in full, so the wording itself is under test. Group texts count fields from 1, while
// the lists in memory count from 0.
const char* const kOldStyle =
    "Old-style cross_reference_group value found; you need to manually edit the cross_reference_group line in "
    "your configuration file, increasing every number by 1";

std::vector<FieldSpec> FlatFields(int count) {
    std::vector<FieldSpec> specs;
    // The specs are built from pointers into these strings, so the vector is static to outlive the
    // call. All names are pushed before the first pointer is taken, because a growing vector can
    // move its strings. A second call clears them, so only the latest result is usable.
    static std::vector<std::string> names;
    names.clear();
    for (int i = 0; i < count; i++) names.push_back("f" + std::to_string(i));
    for (int i = 0; i < count; i++) specs.push_back({names[i].c_str(), "agent", "", true, true, 0, 0, false});
    return specs;
}

// Holds three fields, page 0, host 1 and date 2, unless a test passes its own, and rebuilds their
// groups from a text or from form boxes as often as a test asks.
class Groups {
public:
    explicit Groups(std::vector<FieldSpec> specs = {{"page", "page", "/?", true, true, 0, 0, false},
                                                    {"host", "host", ".", false, false, 0, 0, false},
                                                    {"date_time", "date/time", "", true, true, 0, 0, false}})
        : f(specs), gs(f.gs), cs(f.cs) {
        // The normalised group text is stored back through the option.
        ConfigInit_E(gs, cs);
    }
    ~Groups() {
        // The form pointers aim at members of this object and must not outlast it. The error flag
        // is lowered because tests may end on a refused text, and cleanup runs while f still
        // exists.
        gs.formXrefFields = nullptr;
        gs.formXrefFields2 = nullptr;
        gs.errorFlag = false;
        CleanupXrefs_E(gs, cs);
    }

    // Builds from a group text; the error text, "" when none.
    std::string Build(const char* text) {
        gs.dbInfo->cross_reference_groups = text;
        BuildXrefGroupsFromConfig_E(gs, cs);
        // A refused text must not spoil the next build: the sixty-field test builds again on the
        // same object and expects no error.
        return gs.errorFlag ? f.TakeError() : "";
    }

    // Builds from form boxes "xrefA_B".
    void BuildFromForm(const std::vector<std::pair<long, long>>& boxes) {
        first.clear();
        second.clear();
        // Entry i of both vectors together makes one pair: boxes {0,1} and {0,2} become 0,0 and
        // 1,2.
        for (const auto& box : boxes) {
            first.push_back(box.first);
            second.push_back(box.second);
        }
        gs.formXrefFields = &first;
        gs.formXrefFields2 = &second;
        BuildXrefGroupsFromCGI_E(gs, cs);
        EXPECT_FALSE(gs.errorFlag) << f.p.ErrorText();
    }

    std::vector<std::vector<long>> List() {
        std::vector<std::vector<long>> groups;
        for (long g = 0; g < gs.dbInfo->numXrefGroups; g++) {
            const XrefGroup* group = gs.dbInfo->xrefGroups[g];
            // Copies the fields, so the list stays valid after a rebuild.
            groups.emplace_back(group->fields, group->fields + group->count);
        }
        return groups;
    }

    std::string Text() { return gs.dbInfo->cross_reference_groups.c_str(); }
    bool Xreffed(long a, long b) { return IsXreffed(gs, cs, a, b); }

    // The group found for a page limited on the given fields, viewed for field.
    long GroupFor(std::vector<long> limited, unsigned long field) {
        // One entry per field; item 1, the root, stands for no limit.
        HitQuery query(static_cast<size_t>(gs.dbInfo->numDatabaseFields), FieldQuery{false, {1}});
        for (long l : limited) {
            // Any item but the root limits the field.
            unsigned long item = f.Num(l, l == 0 ? "/x.html" : l == 1 ? "a.b" : "05/Mar/2001 13:04:59");
            query[static_cast<size_t>(l)] = FieldQuery{true, {item}};
        }
        XrefGroup* found = FindXrefGroupForPage(gs, cs, query, field);
        EXPECT_FALSE(gs.errorFlag) << f.p.ErrorText();
        for (long g = 0; g < gs.dbInfo->numXrefGroups; g++)
            if (gs.dbInfo->xrefGroups[g] == found) return g;
        // No group matched, which includes a null result.
        return -1;
    }

    // Must stay declared before gs and cs, which are bound to its members: members are initialised
    // in declaration order.
    FieldsPair f;
    GlobalsStruct& gs;
    ConfigStruct& cs;
    std::vector<long> first, second;
};

}  // namespace

TEST(XrefGroupText, BuildsGroupsAndStoresTheNormalisedText) {
    // Blanks and trailing letters drop out of the stored text, but the order of the fields is
    // kept: "3,1,2" gives 2, 0, 1.
    const struct {
        const char* text;
        std::vector<std::vector<long>> groups;
        const char* stored;
    } cases[] = {
        {"default", {{0, 1, 2}}, "default"},
        {"1,2;1,3", {{0, 1}, {0, 2}}, "1,2;1,3"},
        {" 2 , 3", {{1, 2}}, "2,3"},
        {"1x,2", {{0, 1}}, "1,2"},
        {"3,1,2", {{2, 0, 1}}, "3,1,2"},
    };
    for (const auto& c : cases) {
        Groups g;
        EXPECT_EQ(g.Build(c.text), "") << c.text;
        EXPECT_EQ(g.List(), c.groups) << c.text;
        EXPECT_EQ(g.Text(), c.stored) << c.text;
    }
}

TEST(XrefGroupText, RefusesOldStyleAndOutOfRangeNumbers) {
    // Each text has a part that is zero or holds no number, such as the empty one after a trailing
    // comma.
    for (const char* text : {"0,1", "1,2,", "1,2;", "", "1;x"}) {
        Groups g;
        EXPECT_EQ(g.Build(text), kOldStyle) << text;
    }
    // Numbers outside 1..F name the option; a field twice in a group would
    // overrun the group's room for F fields.
    const struct {
        const char* text;
        // The closing brace in "ERROR_XREF_GROUP}" keeps it from matching the longer keys that
        // start the same way.
        const char* key;
    } refused[] = {{"1,4", "ERROR_XREF_GROUP}"},
                   {"-1,2", "ERROR_XREF_GROUP}"},
                   {"1;99999999999999999999", "ERROR_XREF_GROUP}"},
                   {"1,2,1", "ERROR_XREF_GROUP_REPEATED"}};
    for (const auto& c : refused) {
        Groups g;
        std::string error = g.Build(c.text);
        EXPECT_NE(error.find(c.key), std::string::npos) << c.text << ": " << error;
        EXPECT_EQ(g.f.p.Local("PARAM1"), "cross_reference_groups") << c.text;
    }
}

TEST(XrefGroupText, AGroupOverFiftyNineFieldsIsRefused) {
    Groups wide(FlatFields(60));
    std::string error = wide.Build("default");
    EXPECT_NE(error.find("ERROR_XREF_GROUP_TOO_LARGE"), std::string::npos) << error;
    std::string sixty, fiftyNine;
    // Appends to sixty either way: "sixty += ','" yields sixty itself, so the result is
    // "1,2,...,60" with no leading comma.
    for (int i = 1; i <= 60; i++) (i == 1 ? sixty : sixty += ",") += std::to_string(i);
    error = wide.Build(sixty.c_str());
    EXPECT_NE(error.find("ERROR_XREF_GROUP_TOO_LARGE"), std::string::npos) << error;
    // Cuts off ",60", which leaves the largest group still accepted.
    fiftyNine = sixty.substr(0, sixty.rfind(','));
    EXPECT_EQ(wide.Build(fiftyNine.c_str()), "");
    EXPECT_EQ(wide.List()[0].size(), 59u);
}

TEST(XrefGroupMatrix, FollowsTheGroups) {
    Groups g;
    ASSERT_EQ(g.Build("1,2;1,3"), "");
    // Host and date each share a group with the page but not with each other. Pairs count in both
    // directions, and field numbers outside 0..2 give false.
    EXPECT_FALSE(g.Xreffed(1, 2));
    EXPECT_TRUE(g.Xreffed(0, 2));
    EXPECT_TRUE(g.Xreffed(2, 0));
    EXPECT_TRUE(g.Xreffed(1, 1));
    EXPECT_FALSE(g.Xreffed(0, 3));
    EXPECT_FALSE(g.Xreffed(-1, 0));
    ASSERT_EQ(g.Build("default"), "");
    for (long a = 0; a < 3; a++)
        for (long b = 0; b < 3; b++) EXPECT_TRUE(g.Xreffed(a, b)) << a << "," << b;
}

TEST(XrefGroupForm, BuildsGroupsFromCheckedPairs) {
    Groups g;
    g.BuildFromForm({{0, 1}, {0, 2}});
    EXPECT_EQ(g.List(), (std::vector<std::vector<long>>{{0, 1}, {0, 2}}));
    EXPECT_EQ(g.Text(), "1,2;1,3");
    // With {1,2} added every pair is checked, so the two groups merge into one of all fields,
    // stored as "default".
    g.BuildFromForm({{0, 1}, {0, 2}, {1, 2}});
    EXPECT_EQ(g.List(), (std::vector<std::vector<long>>{{0, 1, 2}}));
    EXPECT_EQ(g.Text(), "default");
    // Pairs outside 0..F-1 are dropped.
    g.BuildFromForm({{0, 7}, {-1, 0}, {1, 2}, {0, 0}});
    // Only {1,2} and {0,0} remain. A field paired with itself forms a group of its own, written
    // after the real pair.
    EXPECT_EQ(g.Text(), "2,3;1");
}

TEST(XrefGroupForm, WebBoxesNeedTheAdministrativeProof) {
    Groups g;
    g.gs.dbInfo->cross_reference_groups = "1,2;1,3";
    g.gs.webMode = true;
    g.gs.passwordGiven = false;
    g.BuildFromForm({{1, 2}});
    // Without the password the box {1,2} is ignored and the groups come from the configured text.
    EXPECT_EQ(g.List(), (std::vector<std::vector<long>>{{0, 1}, {0, 2}}));
    EXPECT_EQ(g.Text(), "1,2;1,3");
    g.gs.passwordGiven = true;
    g.BuildFromForm({{1, 2}, {0, 0}});
    EXPECT_EQ(g.Text(), "2,3;1");
}

TEST(XrefGroupForPage, FirstGroupHoldingTheFieldAndEveryLimit) {
    Groups g;
    ASSERT_EQ(g.Build("1,2;1,3"), "");
    // Group 0 lacks the date and group 1 lacks the host, so neither holds both limits; the single
    // "default" group at the end does.
    EXPECT_EQ(g.GroupFor({1, 2}, 0), -1);
    EXPECT_EQ(g.GroupFor({}, 2), 1);
    EXPECT_EQ(g.GroupFor({0}, 1), 0);
    EXPECT_EQ(g.GroupFor({}, 3), -1);
    ASSERT_EQ(g.Build("default"), "");
    EXPECT_EQ(g.GroupFor({1, 2}, 0), 0);
}
