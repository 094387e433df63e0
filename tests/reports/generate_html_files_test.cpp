// The caption that announces each page of a static report.
#include "reports/generate_html_files.h"

#include <string>

#include <gtest/gtest.h>

#include "limit_db_fixture.h"
#include "reports/field_limit.h"
#include "reports/page_descriptor.h"

// One page object is captioned for both destinations and then given a second limit, so the
// assertions depend on the order of the steps. The host limit stands alone first, a page limit
// then joins it, and a fresh page without limits comes last.
TEST(GeneratingPageCaption, NamesTheLimitsAndTheViewEscapedForAPage) {
    LimitDb db;
    db.gs.specialDatabaseFieldNumbers[kSpecialDbHost] = kHitHost;
    db.Count("/x.html", "06/Mar/2001 10:00:00", "x&y'z.example.com", 10);
    PageDescriptor page(db.gs, db.cs);
    page.SetFieldLimit(kHitHost, new FieldLimit(db.gs, db.cs, kHitHost, db.Num(kHitHost, "x&y'z.example.com")));

    // The last argument picks the destination: true escapes the texts, so & becomes &amp; and '
    // becomes &#39;, while false leaves them as they were counted.
    std::string web = GeneratingPageCaption_E(db.gs, db.cs, page, "top <hosts>", true).c_str();
    ASSERT_FALSE(db.gs.errorFlag);
    EXPECT_EQ(web.find("host "), 0u) << web;
    EXPECT_NE(web.find("x&amp;y&#39;z.example.com (view: top &lt;hosts&gt;)"), std::string::npos) << web;
    EXPECT_EQ(web.find("x&y"), std::string::npos) << web;

    std::string console = GeneratingPageCaption_E(db.gs, db.cs, page, "top <hosts>", false).c_str();
    EXPECT_NE(console.find("x&y'z.example.com (view: top <hosts>)"), std::string::npos) << console;

    // Two limits are joined by "; "; none gives the no-limit words.
    page.SetFieldLimit(kHitPage, new FieldLimit(db.gs, db.cs, kHitPage, db.Num(kHitPage, "/a/")));
    std::string both = GeneratingPageCaption_E(db.gs, db.cs, page, "v", false).c_str();
    // The page limit was set second but is named first, so the caption follows the field numbers
    // and not the order of the SetFieldLimit calls.
    EXPECT_EQ(both.find("page "), 0u) << both;
    EXPECT_NE(both.find("; host "), std::string::npos) << both;
    PageDescriptor root(db.gs, db.cs);
    EXPECT_EQ(std::string(GeneratingPageCaption_E(db.gs, db.cs, root, "overview", true).c_str()),
              "(no limit) (view: overview)");
}
