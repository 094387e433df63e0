// Reading log_filter lines: the extended form, the older one-word forms, the
// filter number bounds and the placing of stored filters.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/config_types.h"
#include "config/read_config_file.h"
#include "foundation/errors.h"
#include "foundation/markup.h"
#include "options/option_test_support.h"

namespace {

// An OptionsPair with helpers to find and print the stored filters. In a stored filter, values[0]
// holds the filter number and the values after it hold the texts.
struct FilterPair : OptionsPair {
    FilterPair() : OptionsPair(kDefaults) {}

    // Returns the filters in table order. IsSettable keeps out the log_filter template, which
    // lives in the table but is not a filter itself.
    std::vector<ConfigCommand*> Filters() {
        std::vector<ConfigCommand*> found;
        for (ConfigCommand* c : Table())
            if (c->IsSettable() && std::string(c->Shortcut()) == "lf") found.push_back(c);
        return found;
    }
    // Gives the first filter with this number, or nullptr when there is none; Texts relies on the
    // null to answer "none".
    ConfigCommand* FilterNumbered(long n) {
        for (ConfigCommand* c : Filters())
            if (c->values[0]->GetAsLong() == n) return c;
        return nullptr;
    }
    // Values 2 to 19 of filter n joined by "|"; "none" when there is no filter n.
    std::string Texts(long n) {
        ConfigCommand* c = FilterNumbered(n);
        if (!c) return "none";
        std::string all;
        for (size_t i = 1; i < c->values.size(); i++) {
            // A value that is not a string, or has no text, prints as "?", so a badly built filter
            // fails the comparison instead of crashing the test.
            auto* s = dynamic_cast<ConfigString*>(c->values[i]);
            all += s && s->text ? s->text : "?";
            if (i + 1 < c->values.size()) all += "|";
        }
        return all;
    }
    std::string Error() { return ErrorText(); }
    void Clear() {
        ResetErrorStream(gs, cs);
        gs.languageLocals.clear();
    }
};

// The eighteen texts of a stored filter, from the form word on.
std::string Stored(const char* type, const char* leftType, const char* op, const char* rightType,
                   const char* rightValue, const char* then, const char* p1, const char* p2, const char* p3) {
    // Nine slots come from the arguments. The others are fixed for the older forms: an empty text
    // after the left type, goto_next_filter after the three parameters, and collapsed as the
    // sixteenth text, with empty texts around them.
    std::vector<std::string> v = {"extended", type, leftType, "",  op,  rightType, rightValue, then, p1,
                                  p2,         p3,   "goto_next_filter", "", "", "", "collapsed", "", ""};
    std::string all;
    for (size_t i = 0; i < v.size(); i++) all += v[i] + (i + 1 < v.size() ? "|" : "");
    return all;
}

}  // namespace

// Words with a condition become if_a_then_b_else_c, with the field on the left and the value on
// the right. Unconditional words become do_b_then_c, and the field moves behind the parameters:
// "replace_all_with page /old/ /new/" is stored with /old/, /new/ and page as its three
// parameters. Values are decoded on the way, so a%20b is stored as "a b". An unknown word keeps
// its field and value but leaves the operator and the action empty.
TEST(FilterLinesTest, OlderFormsAreRewritten) {
    const char* D = "do_b_then_c";
    const char* I = "if_a_then_b_else_c";
    const struct {
        const char* line;
        std::string stored;
    } cases[] = {
        {"lf 3 accept", Stored(D, "", "", "", "", "accept", "", "", "")},
        {"lf 3 'reject unconditionally'", Stored(D, "", "", "", "", "reject", "", "", "")},
        {"lf 4 reject_if_contains page admin", Stored(I, "page", "contains", "value", "admin", "reject", "", "", "")},
        {"lf 5 replace_all_with page /old/ /new/", Stored(D, "", "", "", "", "replace_all", "/old/", "/new/", "page")},
        {"lf 5 'replace last with' page a b", Stored(D, "", "", "", "", "replace_last", "a", "b", "page")},
        {"lf 5 replace_with page a b", Stored(D, "", "", "", "", "replace_first", "a", "b", "page")},
        {"lf 6 convert_to_lowercase host", Stored(D, "", "", "", "", "convert_to_lowercase", "", "", "host")},
        // The odd spaced spellings are the ones older files hold.
        {"lf 7 'accept if start with' page /a", Stored(I, "page", "starts_with", "value", "/a", "accept", "", "", "")},
        {"lf 7 'reject if greater then' size 9", Stored(I, "size", "greater_than", "value", "9", "reject", "", "", "")},
        {"lf 7 'reject if older then' date 30", Stored(I, "date", "older_than", "value", "30", "reject", "", "", "")},
        {"lf 7 accept_if_matches_regexp agent ^Mo", Stored(I, "agent", "matches", "value", "^Mo", "accept", "", "", "")},
        {"lf 7 accept_if_equal page a%20b", Stored(I, "page", "equals", "value", "a b", "accept", "", "", "")},
        // Unknown words (words are compared with their case) take a field and a value.
        {"lf 8 frobnicate page x", Stored(I, "page", "", "value", "x", "", "", "", "")},
        {"lf 8 ACCEPT page x", Stored(I, "page", "", "value", "x", "", "", "", "")},
        {"lf 8 'reject if greater than' size 9", Stored(I, "size", "", "value", "9", "", "", "", "")},
    };
    for (const auto& c : cases) {
        FilterPair p;
        p.Apply(std::string(c.line) + " cm vs");
        ASSERT_FALSE(p.gs.errorFlag) << c.line << ": " << p.Error();
        // Skips the three characters of "lf " and stops at the first non-digit, so "lf 3 accept"
        // gives 3.
        long n = std::stol(std::string(c.line).substr(3));
        EXPECT_EQ(p.Texts(n), c.stored) << c.line;
        // Exactly the form's tokens were taken: the next option still reads.
        EXPECT_STREQ(GetStringConfigVar_E(p.gs, p.cs, "configuration_mode", 0), "vs") << c.line;
        EXPECT_EQ(p.Filters().size(), 1u) << c.line;
    }
}

// If a spelling asked for a value after the field, it would swallow "cm" and leave "vs" to be read
// as an option name. Both the underscored and the quoted spaced spellings must stop after page.
TEST(FilterLinesTest, ConversionTakesOneFieldInEverySpelling) {
    for (const char* word : {"convert_to_uppercase", "'convert to uppercase'", "convert_to_lowercase",
                             "'convert to lowercase'"}) {
        FilterPair p;
        p.Apply(std::string("lf 6 ") + word + " page cm vs");
        ASSERT_FALSE(p.gs.errorFlag) << word << ": " << p.Error();
        EXPECT_STREQ(GetStringConfigVar_E(p.gs, p.cs, "configuration_mode", 0), "vs") << word;
    }
}

TEST(FilterLinesTest, TranslatedReplacementNameTakesAReplacement) {
    // Without a module text the name expands to itself; the word asks for a
    // replacement but is stored as a plain condition.
    FilterPair p;
    p.Apply("lf 9 Filter_Name_Replace_All_With page a b cm vs");
    ASSERT_FALSE(p.gs.errorFlag) << p.Error();
    // Both a and b are read, but only a is kept, as the right-hand value; b appears in none of the
    // stored texts. The operator and action stay empty, as for an unknown word.
    EXPECT_EQ(p.Texts(9), Stored("if_a_then_b_else_c", "page", "", "value", "a", "", "", "", ""));
    EXPECT_STREQ(GetStringConfigVar_E(p.gs, p.cs, "configuration_mode", 0), "vs");
}

TEST(FilterLinesTest, ExtendedFormIsStoredAsRead) {
    FilterPair p;
    // These are seventeen texts. With the filter number and the word "extended" they make the
    // nineteen values that the extended form needs.
    std::string values = "if_a_then_b_else_c page '' starts_with value /images/ reject '' '' '' goto_next_filter "
                         "'' '' '' expanded r1 r2";
    p.Apply("lf 2 extended " + values);
    ASSERT_FALSE(p.gs.errorFlag) << p.Error();
    EXPECT_EQ(p.Texts(2), "extended|if_a_then_b_else_c|page||starts_with|value|/images/|reject||||goto_next_filter"
                          "||||expanded|r1|r2");

    // Eighteen values: the nineteenth is missing and nothing is stored.
    FilterPair q;
    q.Apply("lf 2 extended if_a_then_b_else_c page '' starts_with value /images/ reject '' '' '' goto_next_filter "
            "'' '' '' expanded r1");
    EXPECT_EQ(q.Error(), "{ERROR_UNEXPECTED_CONFIG_TOKEN}");
    // PARAM2 is the position of the missing value, counted from 1 with the filter number as value
    // 1.
    EXPECT_EQ(q.Local("PARAM2"), "19");
    EXPECT_EQ(q.Local("PARAM3"), "log_filter");
    EXPECT_EQ(q.Local("PARAM4"), "command line");
    EXPECT_TRUE(q.Filters().empty());
}

TEST(FilterLinesTest, BadNumbersAndMissingTokensStoreNothing) {
    // The parameters change meaning with the error. For a number out of range, PARAM2 is the label
    // and PARAM3 the number, where 99999999999 is reported as 2147483647, the largest signed
    // 32-bit value. For a missing or malformed token, PARAM2 is the position and PARAM3 the
    // option: "lf 4 reject_if_contains page" has values 1 to 3, so it fails at 4.
    const struct {
        const char* line;
        const char* error;
        const char* param2;
        const char* param3;
    } cases[] = {
        {"lf 1001 accept", "{ERROR_GREATER_THAN_MAX}", "Log filter", "1001"},
        {"lf 99999999999 accept", "{ERROR_GREATER_THAN_MAX}", "Log filter", "2147483647"},
        {"lf -1 accept", "{ERROR_LESS_THAN_MIN}", "Log filter", "-1"},
        {"lf 3x accept", "{ERROR_UNEXPECTED_CONFIG_TOKEN}", "1", "log_filter"},
        {"lf", "{ERROR_UNEXPECTED_CONFIG_TOKEN}", "1", "log_filter"},
        {"lf 4", "{ERROR_UNEXPECTED_CONFIG_TOKEN}", "2", "log_filter"},
        {"lf 4 reject_if_contains", "{ERROR_UNEXPECTED_CONFIG_TOKEN}", "3", "log_filter"},
        {"lf 4 reject_if_contains page", "{ERROR_UNEXPECTED_CONFIG_TOKEN}", "4", "log_filter"},
        {"lf 4 replace_with page a", "{ERROR_UNEXPECTED_CONFIG_TOKEN}", "5", "log_filter"},
    };
    for (const auto& c : cases) {
        FilterPair p;
        // Filter 4 exists before the bad line is read, so the lines that fail partway through "lf
        // 4" would show up here if they replaced or emptied it.
        p.Apply("lf 4 accept");
        std::string before = p.Texts(4);
        p.Apply(c.line);
        EXPECT_EQ(p.Error(), c.error) << c.line;
        EXPECT_EQ(p.Local("PARAM2"), c.param2) << c.line;
        EXPECT_EQ(p.Local("PARAM3"), c.param3) << c.line;
        EXPECT_EQ(p.Filters().size(), 1u) << c.line;
        EXPECT_EQ(p.Texts(4), before) << c.line;
    }

    FilterPair p;
    p.Apply("lf 1001 accept");
    // Clears only the flag. The parameters set by the failed line stay in place, and the message
    // text is filled from them.
    p.gs.errorFlag = false;
    EXPECT_EQ(std::string(ProcessDocPage_E(p.gs, p.cs, "{ERROR_GREATER_THAN_MAX}")),
              "Value specified for variable 1 of \"Log filter\" (1001) is greater than maximum legal value (1000)");

    // Both ends of the range are legal: 0 and 1000 are stored, while -1 and 1001 are refused
    // above.
    for (const char* line : {"lf 0 accept", "lf 1000 accept"}) {
        FilterPair q;
        q.Apply(line);
        EXPECT_FALSE(q.gs.errorFlag) << line << ": " << q.Error();
        EXPECT_EQ(q.Filters().size(), 1u) << line;
    }
}

TEST(FilterLinesTest, NumbersReplaceInPlaceOrAppend) {
    FilterPair p;
    // Four lines leave two filters. The second "lf 2" replaces the contents of the first but keeps
    // its place, so the order is still 2, then 9.
    p.Apply("lf 2 accept lf 9 reject lf 2 reject_if_equal page x lf 9 reject");
    ASSERT_FALSE(p.gs.errorFlag) << p.Error();
    std::vector<ConfigCommand*> filters = p.Filters();
    ASSERT_EQ(filters.size(), 2u);
    EXPECT_EQ(filters[0]->values[0]->GetAsLong(), 2);
    EXPECT_EQ(filters[1]->values[0]->GetAsLong(), 9);
    EXPECT_EQ(p.Texts(2), Stored("if_a_then_b_else_c", "page", "equals", "value", "x", "reject", "", "", ""));
    // The template stays a template.
    ConfigCommand* option = FindCommand_E(p.gs, p.cs, "log_filter");
    EXPECT_FALSE(option->IsSettable());
}

TEST(FilterLinesTest, WrittenLineReadsBackUnchanged) {
    FilterPair p;
    // Holds characters that need care when written out: double quotes, backslashes, a hash sign,
    // an ampersand code and percent codes, both plain and after backslashes.
    p.Apply("lf 3 extended if_a_then_b_else_c page '' equals value "
            "'say \"hi\" C:\\\\dir #1 &034; %41 \\\\%41' set_field '' '' '' goto_next_filter '' '' '' collapsed '' ''");
    ASSERT_FALSE(p.gs.errorFlag) << p.Error();
    std::string before = p.Texts(3);
    // Once C++ has read the literal, two backslashes stand before dir and are stored as one; &034;
    // becomes a double quote and %41 becomes A. The search stops before the last word, the percent
    // code after backslashes, which is covered only by the comparison of the two filters below.
    EXPECT_NE(before.find("say \"hi\" C:\\dir #1 \" A "), std::string::npos) << before;
    std::string line = p.FilterNumbered(3)->AsString_E(p.gs, p.cs, true, false);

    // A fresh pair, so the filter can come only from the written line, which must therefore carry
    // the option name and number as well as the texts.
    FilterPair q;
    q.Apply(line);
    ASSERT_FALSE(q.gs.errorFlag) << line << ": " << q.Error();
    EXPECT_EQ(q.Texts(3), before) << line;
}
