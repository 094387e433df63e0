// The post-configuration step of the statistics pages: the page descriptors
// from their options.
#include "reports/page_setup.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "config/setup_pair.h"
#include "database/database_setup.h"
#include "foundation/errors.h"
#include "foundation/globals_struct.h"
#include "foundation/text_helpers.h"
#include "log/log_setup.h"
#include "reports/field_limit.h"
#include "reports/page_descriptor.h"

namespace {

// Four database fields: date/time, page, host, referrer.
struct PagePair : SetupPair {
    PagePair() {
        // The four fields must exist before the database and log steps run. The page step is left
        // to each test, which applies its own options first.
        Apply(Lfi(1, "date/time", "date/time") + Lfi(2, "page", "page") + Lfi(3, "host", "host") +
              Lfi(4, "referrer", "url") +
              "dfi 1 date/time extended2 0 2 f f\ndfi 2 page extended2 0 2 f f\n"
              "dfi 3 host extended2 0 2 f f\ndfi 4 referrer extended2 0 2 f f\n");
        PostConfigSetupDatabase_E(gs, cs);
        PostConfigSetupLog_E(gs, cs);
    }
    // Each field's limit as its numbers text ("1" is the root), "|" between fields.
    std::string Limits(const std::shared_ptr<PageDescriptor>& pd) {
        std::string out;
        for (long i = 0; i < pd->numFields; i++) {
            // The bar is written even around a field without items, so "2||4|1" shows that the
            // second field has none.
            if (i) out += "|";
            out += pd->GetFieldLimit(i)->GetLimitAsNumbers_E().c_str();
        }
        return out;
    }
};

}  // namespace

TEST(PostConfigSetupPages, DefaultsGiveUnlimitedPagesAndNoHitsQuery) {
    PagePair s;
    ASSERT_FALSE(s.gs.errorFlag) << s.p.ErrorText();
    // A value the defaults would not give, so the 0 expected below proves that the step resets it.
    s.cs.stats_page_field = 9;
    PostConfigSetupPages_E(s.gs, s.cs);
    ASSERT_FALSE(s.gs.errorFlag) << s.p.ErrorText();
    EXPECT_EQ(s.Limits(s.cs.stats_page_descriptor), "1|1|1|1");
    EXPECT_EQ(s.Limits(s.cs.apparent_root_descriptor), "1|1|1|1");
    EXPECT_EQ(s.cs.stats_page_field, 0);
    EXPECT_FALSE(s.cs.get_hits_given);
    for (long i = 0; i < 4; i++) EXPECT_FALSE(s.cs.stats_page_descriptor->GetFieldLimit(i)->IsLimited_E());
}

// Numbers are given per field, with ";" between items. In '5;1,1;5,5;5,0' the root 1 gives way to
// the 5 beside it, the repeated 5 is kept once and 0 leaves no item: "5|5|5|". Positions beyond
// the fourth field are dropped, missing ones at the end become the root, and a text that is no
// number is skipped. With none or '' as numbers, the sp text by name is used.
TEST(PostConfigSetupPages, ByNumberAndByNameTexts) {
    struct Case {
        const char* options;
        const char* limits;  // "error: ..." for a refused text
        // Counts from 0 where the option counts from 1, so view 2 is field 1; a view number that
        // names no field gives 0. Compared only for accepted texts.
        long field;
    } cases[] = {
        {"spbn '3,1' 2", "3|1|1|1", 1},
        {"spbn '5;1,1;5,5;5,0' 1", "5|5|5|", 0},
        {"spbn '7,8,9,10,11,12' 4", "7|8|9|10", 3},
        {"spbn '2,,4' 1", "2||4|1", 0},
        {"spbn '2;abc;3' 1", "2;3|1|1|1", 0},
        {"spbn 'allroots' 3", "1|1|1|1", 2},
        // A view after the tables names no field.
        {"spbn 'allroots' 5", "1|1|1|1", 0},
        {"spbn '3,1' 99", "3|1|1|1", 0},
        {"spbn none 1 sp allroots host", "1|1|1|1", 2},
        {"spbn '' 1 sp allroots path", "1|1|1|1", 1},
        {"spbn none 1 sp 'singlelimit:page' page", "error: Incorrect formatting in page descriptor: singlelimit:page",
         1},
        {"spbn none 1 sp 'singlelimit:nosuch:x' page",
         "error: Unknown database field name in page descriptor: nosuch", 1},
        {"spbn none 1 sp 'singlelimit:page:/index.html' page",
         "error: Unknown page field item /index.html in page descriptor", 1},
        {"spbn none 1 sp 'root,/a:b,x' page", "error: Unknown page field item /a:b in page descriptor", 1},
        {"spbn none 1 sp 'root,{config_password}' page",
         "error: Unknown page field item {config_password} in page descriptor", 1},
        {"spbn 'recentdays:0' 1", "error: Invalid number of days in recentdays: in page descriptor", 0},
        {"spbn '1,recentdays:1001' 1", "error: Invalid number of days in recentdays: in page descriptor", 0},
        {"spbn '2,recentdays:x' 1", "error: Invalid number of days in recentdays: in page descriptor", 0},
    };
    for (const Case& c : cases) {
        PagePair s;
        // The password makes the {config_password} row meaningful: if the name were expanded,
        // s3cret would stand in the message.
        s.Apply(std::string("cp s3cret ") + c.options);
        // Apply has to accept every text; a refusal may come only from the page step that follows.
        ASSERT_FALSE(s.gs.errorFlag) << c.options << s.p.ErrorText();
        PostConfigSetupPages_E(s.gs, s.cs);
        std::string want = c.limits;
        if (StartsWith(want, "error: ")) {
            // Descriptor texts may come from a request: they are shown, never expanded.
            EXPECT_EQ(s.Reported(), want.substr(7) + "\n") << c.options;
        } else {
            ASSERT_FALSE(s.gs.errorFlag) << c.options << s.p.ErrorText();
            EXPECT_EQ(s.Limits(s.cs.stats_page_descriptor), want) << c.options;
            EXPECT_EQ(s.cs.stats_page_field, c.field) << c.options;
        }
    }
}

TEST(PostConfigSetupPages, GetHitsAndRecentDays) {
    PagePair s;
    // The numbers decide the limits although gh holds a text too: the page field gets items 4 and
    // 5, and the fields not named stay at the root.
    s.Apply("ghbn '1,4;5' gh x");
    ASSERT_FALSE(s.gs.errorFlag) << s.p.ErrorText();
    PostConfigSetupPages_E(s.gs, s.cs);
    ASSERT_FALSE(s.gs.errorFlag) << s.p.ErrorText();
    EXPECT_TRUE(s.cs.get_hits_given);
    EXPECT_EQ(s.Limits(s.cs.get_hits_descriptor), "1|4;5|1|1");

    // Days the database does not hold count as no item; the date/time field
    // is limited wherever the element stands, and its own position stays at the root.
    s.Apply("ghbn '' gh '' spbn '1,recentdays:7,3' 1");
    // A second run over the same gs and cs: the earlier hits query must be switched off and the
    // page descriptor built anew.
    PostConfigSetupPages_E(s.gs, s.cs);
    ASSERT_FALSE(s.gs.errorFlag) << s.p.ErrorText();
    EXPECT_FALSE(s.cs.get_hits_given);
    EXPECT_EQ(s.Limits(s.cs.stats_page_descriptor), "|1|3|1");
    // An empty limit is not the root: it holds no item at all, while the root "1" leaves a field
    // unlimited.
    EXPECT_EQ(s.cs.stats_page_descriptor->GetFieldLimit(0)->GetNumLimitItems(), 0u);
}

// On a web page the descriptor's own text is shown escaped and never expanded.
TEST(PostConfigSetupPages, ErrorTextsAreInertOnPages) {
    PagePair s;
    // One text tests both rules: the tag must come out escaped and the name in braces must stay as
    // typed.
    s.Apply("cp s3cret spbn none 1 sp 'root,<b>{config_password}' page");
    ASSERT_FALSE(s.gs.errorFlag) << s.p.ErrorText();
    s.gs.webMode = true;
    PostConfigSetupPages_E(s.gs, s.cs);
    // The step only raises the flag; the message is read from gs.errorMessage after
    // RegisterError_E.
    ASSERT_TRUE(s.gs.errorFlag);
    RegisterError_E(s.gs, s.cs);
    EXPECT_EQ(std::string(s.gs.errorMessage.c_str()),
              "Unknown page field item &lt;b&gt;{config_password} in page descriptor");
    ResetErrorStream(s.gs, s.cs);
}
