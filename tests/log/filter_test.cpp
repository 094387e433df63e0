// The texts of a Filter: normalisation of translated names and the text forms.
#include "log/filter.h"

#include <string>

#include <gtest/gtest.h>

#include "config/field_descriptions.h"
#include "foundation/language_module.h"
#include "foundation/process_globals.h"
#include "options/option_test_support.h"

namespace {

// Expansions use the built-in English texts: no Languages folder can exist.
struct FilterTextPair : TestPair {
    // The current directory is saved before the body replaces it. The new path lies in a fresh
    // temporary folder where "missing" is never created.
    FilterTextPair() : old(GetQuorvelInfoDirectory()) {
        SetQuorvelInfoDirectory((dir.path() + "/missing/").c_str());
    }
    // Tests point cs.log_fields at local arrays that are gone by now, so the pointer is dropped
    // before the base is torn down. The info directory is process-wide and is put back for later
    // tests.
    ~FilterTextPair() {
        cs.log_fields = nullptr;
        SetQuorvelInfoDirectory(old);
    }
    TempDir dir;
    sstring old;
};

// Takes at most kFilterTextCount texts; positions past the end of a shorter list keep what they
// held.
void SetTexts(Filter& f, std::initializer_list<const char*> texts) {
    int i = 0;
    for (const char* t : texts) f.texts[i++] = t;
}

// The bar after each text keeps empty ones visible: "a", "" and "b" give "a||b|".
std::string Texts(const Filter& f) {
    std::string all;
    for (int i = 0; i < kFilterTextCount; i++) all += std::string(f.texts[i].c_str()) + "|";
    return all;
}

}  // namespace

TEST(FilterTest, NewFilterIsEmpty) {
    FilterTextPair p;
    Filter f(p.gs, p.cs);
    EXPECT_FALSE(f.compiled);
    EXPECT_FALSE(f.patternCompiled);
    EXPECT_EQ(Texts(f), std::string(kFilterTextCount, '|'));
}

TEST(FilterTest, NormalizeTurnsLabelsIntoNames) {
    FilterTextPair p;
    LogFieldInfo page(p.gs, p.cs), url(p.gs, p.cs), version(p.gs, p.cs);
    page.name = "page";
    url.name = "url";
    version.name = "browserversion";
    LogFieldInfo* fields[] = {&page, &url, &version};
    p.cs.log_fields = fields;
    p.cs.log_field_count = 3;

    // In the first case "path" becomes page, "=" becomes equals and "datetime" becomes date/time.
    // In the last, "URL " keeps its trailing blank and so is no label, and "=" stays where it is a
    // value or parameter, not the operator.
    const struct {
        std::initializer_list<const char*> in;
        const char* out;
    } cases[] = {
        {{"If A is true, then do B; otherwise do C", "path", "", "=", "entire log line", "x", "goto next filter", "",
          "", "URL", "set field", "a", "", "datetime", "expanded"},
         "if_a_then_b_else_c|page||equals|entire_line|x|goto_next_filter|||url|set_field|a||date/time|expanded|"},
        {{"Do B only", "browser version", "", "starts with", "value", "", "replace all", "", "", "", "", "", "", "",
          ""},
         "do_b|browserversion||starts_with|value||replace_all|||||||||"},
        // Only whole labels are names; value texts are never touched.
        {{"Do B, then do C ", "URL ", "=", "contains", "(none)", "=", "accept", "=", "", "page", "goto filter number",
          "", "", "path", ""},
         "Do B, then do C |URL |=|contains|none|=|accept|=||page|goto_filter_number|||page||"},
    };
    for (const auto& c : cases) {
        Filter f(p.gs, p.cs);
        SetTexts(f, c.in);
        // The result tells whether a text changed. The second call must return false, so
        // normalising twice is the same as normalising once.
        EXPECT_TRUE(f.Normalize_E());
        EXPECT_FALSE(p.gs.errorFlag) << p.ErrorText();
        EXPECT_EQ(Texts(f), c.out);
        EXPECT_FALSE(f.Normalize_E()) << "canonical names stay: " << c.out;
        EXPECT_EQ(Texts(f), c.out);
    }
}

TEST(FilterTest, FieldNamesAreNotReadAsMarkup) {
    FilterTextPair p;
    LogFieldInfo odd(p.gs, p.cs);
    odd.name = "{PARAM1}";
    LogFieldInfo* fields[] = {&odd};
    p.cs.log_fields = fields;
    p.cs.log_field_count = 1;
    // With this variable set, expanding the field name "{PARAM1}" would give "x", and the left
    // text FIELD_NAME_x would wrongly match the field.
    SetLanguageModuleLocalVariable_E(p.gs, p.cs, "PARAM1", "x");
    Filter f(p.gs, p.cs);
    f.texts[kFilterLeftExpressionType] = "FIELD_NAME_x";
    f.texts[kFilterRightExpressionType] = "FIELD_NAME_{PARAM1}";
    // The left text matches no field and stays; the right one matches the raw name and is replaced
    // by it, braces included.
    f.Normalize_E();
    EXPECT_EQ(std::string(f.texts[kFilterLeftExpressionType].c_str()), "FIELD_NAME_x");
    EXPECT_EQ(std::string(f.texts[kFilterRightExpressionType].c_str()), "{PARAM1}");
}

TEST(FilterTest, ConfigurationTextReadsBack) {
    OptionsPair p(OptionsPair::kDefaults);
    Filter f(p.gs, p.cs);
    // The value mixes quotes, a hash sign, a backslash and a percent escape, which must come back
    // unchanged after being written and read as option text.
    SetTexts(f, {"if_a_then_b_else_c", "page", "", "equals", "value", "say \"hi\" #1 \\ %41", "set_field", "a b", "",
                 "page", "goto_next_filter", "", "", "", "collapsed"});
    std::string text = f.AsString_E(true).c_str();
    EXPECT_EQ(text.substr(0, 31), "\"if_a_then_b_else_c\" \"page\" \"\" ");
    const std::string end = "\"goto_next_filter\" \"\" \"\" \"\" \"collapsed\" ";
    // Asserted first because the unsigned subtraction below would wrap around if the text were
    // shorter than the expected end.
    ASSERT_GT(text.size(), end.size());
    EXPECT_EQ(text.substr(text.size() - end.size()), end);

    // The number and "extended" come before the fifteen texts, and two empty values follow them.
    p.Apply("lf 1 extended " + text + "'' ''");
    ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
    ConfigCommand* stored = nullptr;
    for (ConfigCommand* c : p.Table())
        if (c->IsSettable() && std::string(c->Shortcut()) == "lf") stored = c;
    ASSERT_NE(stored, nullptr);
    for (int i = 0; i < kFilterTextCount; i++) {
        // The offset of 2 skips the filter number and the word "extended".
        auto* s = dynamic_cast<ConfigString*>(stored->values[i + 2]);
        EXPECT_EQ(std::string(s->text), std::string(f.texts[i].c_str())) << i;
    }
}

TEST(FilterTest, ReadableDescriptionAndVariables) {
    FilterTextPair p;
    Filter f(p.gs, p.cs);
    SetTexts(f, {"if_a_then_b_else_c", "page", "", "starts_with", "value", "/images/", "reject", "", "", "",
                 "goto_next_filter", "", "", "", "collapsed"});
    // Only the compared value is quoted, and empty parameters leave no trace in the sentence.
    EXPECT_EQ(std::string(f.AsString_E(false).c_str()),
              "If the page field starts with \"/images/\", then reject; otherwise goto next filter.");

    f.texts[kFilterThenParam3] = "{PARAM9}";
    // The argument counts from 0 and the variable from 1, so 4 is shown as 5. The third parameter
    // must arrive as "{PARAM9}", unexpanded.
    f.SetLanguageModuleVariables_E(4);
    EXPECT_EQ(p.Local("THIS_FILTER_NUMBER"), "5");
    EXPECT_EQ(p.Local("THIS_FILTER_EXPRESSION_OPERATOR"), "starts_with");
    EXPECT_EQ(p.Local("THIS_FILTER_RIGHT_EXPRESSION_VALUE"), "/images/");
    EXPECT_EQ(p.Local("THIS_FILTER_THEN_STATEMENT_PARAM3"), "{PARAM9}");
    EXPECT_EQ(p.Local("THIS_FILTER_ELSE_STATEMENT_TYPE"), "goto_next_filter");

    // With an error already pending, both text forms return an empty text.
    p.gs.errorFlag = true;
    EXPECT_EQ(std::string(f.AsString_E(false).c_str()), "");
    EXPECT_EQ(std::string(f.AsString_E(true).c_str()), "");
}

TEST(FilterTest, ResultNames) {
    FilterTextPair p;
    Filter f(p.gs, p.cs);
    EXPECT_EQ(std::string(f.FilterResultName_E(kFilterResultAccept).c_str()), "accept");
    EXPECT_EQ(std::string(f.FilterResultName_E(kFilterResultReject).c_str()), "reject");
    EXPECT_EQ(std::string(f.FilterResultName_E(kFilterResultGotoNext).c_str()), "goto_next_filter");
    // A result other than the three named ones is a jump, shown with its number as passed in.
    EXPECT_EQ(std::string(f.FilterResultName_E(4).c_str()), "goto 4");
}
