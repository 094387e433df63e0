/*
 * Walks the whole option table of a record pair that has only its table built and asks each option
 * for its label, short description and long description, checking that each lookup yields text.
 */
#include <string>

#include <gtest/gtest.h>

#include "option_test_support.h"
#include "options/option_table.h"

// Every option has an English label, a one-line short description and a long
// description in the built-in Options module.
TEST(OptionTexts, EveryOptionHasItsThreeTexts) {
    OptionsPair p(OptionsPair::kTableOnly);
    for (long i = 0; i < kOptionCount; i++) {
        ConfigCommand* option = p.Table()[i];
        std::string shortcut = option->Shortcut();
        std::string label = option->Label_E(p.gs, p.cs).c_str();
        EXPECT_FALSE(label.empty()) << shortcut;
        // A plain test for non-empty text would let the bare variable name pass as a label.
        EXPECT_NE(label, "OPTION_LABEL_" + shortcut);
        std::string description = option->Description_E(p.gs, p.cs).c_str();
        // The pair is shared by the whole loop, so the test stops at the first error.
        ASSERT_FALSE(p.gs.errorFlag) << shortcut << ": " << p.ErrorText() << " " << p.Local("PARAM1");
        EXPECT_FALSE(description.empty()) << shortcut;
        EXPECT_EQ(description.find('\n'), std::string::npos) << shortcut;
        std::string longDescription = option->LongDescription_E(p.gs, p.cs).c_str();
        ASSERT_FALSE(p.gs.errorFlag) << shortcut << ": " << p.ErrorText() << " " << p.Local("PARAM1");
        EXPECT_FALSE(longDescription.empty()) << shortcut;
    }
}
