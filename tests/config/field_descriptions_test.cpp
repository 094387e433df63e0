/*
 * Checks the descriptions of log fields and database fields, from their defaults to the option
 * line that stores them. A log field keeps its type and position as names; look-ups turn these
 * into numeric codes and cache them in the object, so changes through Set or Normalize_E have to
 * drop the cached codes. A database field likewise keeps the name of a log field and remembers its
 * position once found. Tests that resolve names or read options run over an initialised pair,
 * since names may also be given as language labels.
 */
#include "config/field_descriptions.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/config_types.h"
#include "config/option_copies.h"
#include "config/post_config_setup.h"
#include "config/read_config_file.h"
#include "foundation/database_info.h"
#include "foundation/errors.h"
#include "initialised_pair.h"
#include "log/log_setup.h"
#include "test_support.h"

namespace {

// An initialised pair over an empty information directory (built-in English texts).
using FieldPair = InitialisedPair;

}  // namespace

TEST(LogFieldInfo, NewFieldHasDocumentedDefaults) {
    TestPair p;
    LogFieldInfo f(p.gs, p.cs);
    EXPECT_STREQ(f.name.c_str(), "untitled");
    EXPECT_STREQ(f.typeName.c_str(), "page");
    EXPECT_STREQ(f.positionTypeName.c_str(), "use_field_number");
    EXPECT_EQ(f.index, 0);
    EXPECT_EQ(f.subindex, 0);
    EXPECT_STREQ(f.dividers.c_str(), "/?");
    EXPECT_TRUE(f.leftToRight);
    EXPECT_TRUE(f.leadingDivider);
    EXPECT_STREQ(f.LeafIcon().c_str(), "file.gif");
    EXPECT_STREQ(f.InteriorIcon().c_str(), "dir.gif");
    EXPECT_STREQ(f.displayState.c_str(), "");
    EXPECT_STREQ(f.marker.c_str(), "");
    EXPECT_EQ(f.sourceField1, -1);
    EXPECT_EQ(f.sourceField2, -1);
    // Zero means not looked up yet; the type page itself has code 1.
    EXPECT_EQ(f.typeCode, 0);
    EXPECT_EQ(f.positionTypeCode, 0);
}

// The codes are planted first, to show that Set drops them and does not let them outlive the names
// they were found for.
TEST(LogFieldInfo, SetStoresPathAsPageAndForgetsCachedCodes) {
    TestPair p;
    LogFieldInfo f(p.gs, p.cs);
    f.typeCode = 6;
    f.positionTypeCode = 2;
    f.Set("Path", "host", "index_subindex", 3, 1, ".", false, false, "leaf.gif", "", "expanded", "derived");
    // "Path" given as a name is stored as "page".
    EXPECT_STREQ(f.name.c_str(), "page");
    EXPECT_STREQ(f.typeName.c_str(), "host");
    EXPECT_EQ(f.index, 3);
    EXPECT_EQ(f.subindex, 1);
    EXPECT_FALSE(f.leftToRight);
    // An empty icon is kept as given and does not fall back to dir.gif.
    EXPECT_STREQ(f.InteriorIcon().c_str(), "");
    EXPECT_STREQ(f.displayState.c_str(), "expanded");
    EXPECT_STREQ(f.marker.c_str(), "derived");
    EXPECT_EQ(f.typeCode, 0);
    EXPECT_EQ(f.positionTypeCode, 0);
}

// A type may be given by its internal name or its label, in any case: "date/time" and "Date/Time"
// both give 3.
TEST(LogFieldInfo, TypesResolveByNameOrLabelInAnyCase) {
    FieldPair fp;
    struct Case {
        const char* type;
        long code;
    } cases[] = {{"HOST", 6},    {"Host", 6},         {"host", 6},  {"page", 1},        {"URL", 2},
                 {"date/time", 3}, {"Date/Time", 3}, {"flat", 11}, {"Hierarchical", 10}, {"integer", 9}};
    for (const Case& c : cases) {
        // A new object for each case, since a code cached by the previous one could answer in
        // place of the look-up.
        LogFieldInfo f(fp.p.gs, fp.p.cs);
        f.typeName = c.type;
        EXPECT_EQ(f.GetLogFieldType_E(), c.code) << c.type;
        EXPECT_EQ(f.typeCode, c.code) << c.type;
        EXPECT_FALSE(fp.p.gs.errorFlag) << c.type << fp.p.ErrorText();
    }
    LogFieldInfo position(fp.p.gs, fp.p.cs);
    position.positionTypeName = "Index/subindex";
    EXPECT_EQ(position.GetPositionType_E(), 2);
}

TEST(LogFieldInfo, UnknownTypeIsReportedAndNotCached) {
    FieldPair fp;
    LogFieldInfo f(fp.p.gs, fp.p.cs);
    // Without the slash this matches neither the name nor the label of date/time.
    f.typeName = "datetime";
    EXPECT_EQ(f.GetLogFieldType_E(), 0);
    EXPECT_TRUE(fp.p.gs.errorFlag);
    EXPECT_EQ(fp.p.ErrorText(), "{ERROR_UNKNOWN_LOG_FIELD_TYPE}");
    EXPECT_EQ(fp.p.Local("PARAM1"), "datetime");
    // The failure is not cached, so a later call looks the name up again.
    EXPECT_EQ(f.typeCode, 0);

    // Both the error and its PARAM locals are cleared, so the second failure is judged by itself.
    ResetErrorStream(fp.p.gs, fp.p.cs);
    fp.p.gs.languageLocals.clear();
    f.positionTypeName = "column";
    EXPECT_EQ(f.GetPositionType_E(), 0);
    EXPECT_EQ(fp.p.ErrorText(), "{ERROR_UNKNOWN_LOG_POSITION_TYPE}");
}

// The result tells whether a name was replaced. Unlike the type look-up, this step needs the
// label's exact spelling: "Flat" becomes "flat", but "FLAT" stays.
TEST(LogFieldInfo, NormalizeReplacesLabelsByCanonicalNames) {
    FieldPair fp;
    struct Case {
        const char* type;
        const char* position;
        const char* wantType;
        const char* wantPosition;
        bool changed;
    } cases[] = {
        {"URL", "use_field_number", "url", "use_field_number", true},
        {"Flat", "Index/subindex", "flat", "index_subindex", true},
        {"Date/Time", "Regular expression", "date/time", "use_regular_expression", true},
        {"host", "index_subindex", "host", "index_subindex", false},
        // Labels match exactly; another spelling is left for the type look-up.
        {"FLAT", "field number", "FLAT", "field number", false},
    };
    for (const Case& c : cases) {
        LogFieldInfo f(fp.p.gs, fp.p.cs);
        f.typeName = c.type;
        f.positionTypeName = c.position;
        // A planted code, which must be gone once a name has been replaced.
        f.typeCode = 5;
        EXPECT_EQ(f.Normalize_E(), c.changed) << c.type;
        EXPECT_EQ(std::string(f.typeName.c_str()), c.wantType);
        EXPECT_EQ(std::string(f.positionTypeName.c_str()), c.wantPosition);
        if (c.changed) {
            EXPECT_EQ(f.typeCode, 0) << c.type;
        }
    }
}

TEST(LogFieldInfo, AsStringWritesTheTwelveValues) {
    FieldPair fp;
    LogFieldInfo f(fp.p.gs, fp.p.cs);
    // The name, the dividers and the last two values are always quoted, so an empty one still
    // holds its place in the line. Type, position and these icon names are written bare.
    EXPECT_STREQ(f.AsString_E(), "\"untitled\" page use_field_number 0 0 \"/?\" true true file.gif dir.gif \"\" \"\"");
    f.Set("referrer", "URL", "index_subindex", 11, 2, "/", true, false, "url.gif", "url.gif", "", "");
    // The label URL is written as url, so the line holds the internal name.
    EXPECT_STREQ(f.AsString_E(), "\"referrer\" url index_subindex 11 2 \"/\" true false url.gif url.gif \"\" \"\"");
}

// Whatever a description holds, its option line reads back as the same description.
TEST(LogFieldInfo, AsStringReadsBackUnchanged) {
    FieldPair fp;
    struct Case {
        const char* name;
        const char* dividers;
        const char* icon;
    } cases[] = {
        {"say \"hi\"", "/?", "a b.gif"},
        {"back\\slash #1", "\\", "%41.gif"},
        {"amp &034; and %20", "&", "x'y.gif"},
        {"line\nfeed\ttab", "", ""},
    };
    // The option counts fields from 1, log_fields from 0, so line n ends up at index n - 1.
    long n = 1;
    for (const Case& c : cases) {
        LogFieldInfo f(fp.p.gs, fp.p.cs);
        f.Set(c.name, "flat", "index_subindex", 4, 0, c.dividers, false, false, c.icon, c.icon, "expanded", "");
        // The printed description holds only the twelve values; the option name and the field
        // number have to be put in front.
        sstring line = sstring("lfi ") + std::to_string(n).c_str() + " " + f.AsString_E();
        ReadConfigString_E(fp.p.gs, fp.p.cs, line, "test", false, false, false, false);
        ASSERT_FALSE(fp.p.gs.errorFlag) << line << fp.p.ErrorText();
        // Has to run between reading the line and looking at log_fields, where the finished
        // description is expected.
        PostConfigSetupLog_E(fp.p.gs, fp.p.cs);
        ASSERT_FALSE(fp.p.gs.errorFlag) << fp.p.ErrorText();
        LogFieldInfo* back = fp.p.cs.log_fields[n - 1];
        EXPECT_EQ(std::string(back->name.c_str()), c.name);
        EXPECT_EQ(std::string(back->dividers.c_str()), c.dividers);
        EXPECT_EQ(std::string(back->LeafIcon().c_str()), c.icon);
        EXPECT_EQ(std::string(back->displayState.c_str()), "expanded");
        n++;
    }
}

TEST(LogFieldInfo, DatabaseFieldResolvesItsLogFieldOnceByName) {
    FieldPair fp;
    GlobalsStruct& gs = fp.p.gs;
    ConfigStruct& cs = fp.p.cs;
    // Makes room for two fields before they are named by index.
    SetNumLogFields_E(gs, cs, 2);
    cs.log_fields[0]->name = "host";
    cs.log_fields[1]->name = "page";
    DatabaseFieldInfo d(gs, cs);
    d.logFieldName = "page";
    EXPECT_EQ(d.GetLogFieldNum_E(), 1);
    EXPECT_EQ(d.logFieldNumber, 1);
    // The field is no longer called page, yet the next call still gives 1, because the number
    // found first is kept.
    cs.log_fields[1]->name = "other";
    EXPECT_EQ(d.GetLogFieldNum_E(), 1);

    // A new object has no number yet, so this one really searches. Its name is assigned directly,
    // not through a setter, so the look-up itself has to treat path as page.
    DatabaseFieldInfo path(gs, cs);
    path.logFieldName = "path";
    cs.log_fields[1]->name = "page";
    EXPECT_EQ(path.GetLogFieldNum_E(), 1);
}

TEST(LogFieldInfo, NewDatabaseFieldIsUnresolved) {
    TestPair p;
    DatabaseFieldInfo d(p.gs, p.cs);
    // Minus one marks a field not yet resolved, as 0 is the position of the first log field.
    EXPECT_EQ(d.logFieldNumber, -1);
    EXPECT_STREQ(d.logFieldName.c_str(), "");
    EXPECT_EQ(d.lowestUnsuppressedLevel, 2);
    EXPECT_FALSE(d.leavesOnly);
    EXPECT_FALSE(d.alwaysIncludeLeaves);
}
