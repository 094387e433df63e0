// Page descriptors on a small hit database (fields page, date_time, host).
#include "reports/page_descriptor.h"

#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "database/database_key.h"
#include "foundation/language_module.h"
#include "foundation/markup.h"
#include "reports/field_limit.h"
#include "reports/limit_db_fixture.h"

namespace {

// Each field's limit as its numbers text, "|" between fields.
std::string Limits(const PageDescriptor& page) {
    std::string out;
    // The loop runs over the database's three fields and not over the page's own count; a field
    // the page has no entry for reads as item 1, the root.
    for (long i = 0; i < 3; i++) {
        if (i) out += "|";
        out += page.GetFieldLimit(i)->GetLimitAsNumbers_E().c_str();
    }
    return out;
}

}  // namespace

TEST(PageDescriptor, PrintsTheDescriptionsOfItsLimits) {
    LimitDb db;
    PageDescriptor page(db.gs, db.cs);
    std::ostringstream out;
    out << page;
    EXPECT_EQ(out.str(), "(((no limit), (no limit), (no limit)))");
    // The stream adds to what it holds, so it is emptied before each new text.
    out.str("");
    page.Print(out);
    // Print puts a space after each limit, the last included, where the stream operator puts a
    // comma between them.
    EXPECT_EQ(out.str(), "(((no limit) (no limit) (no limit) ))");

    // Item text is printed as it is: no escaping, no markup.
    db.Count("/{PARAM1}<i>.html", "01/Mar/2001 13:04:59", "1.2.3.4", 1);
    page.SetFieldLimit(kHitPage, new FieldLimit(db.gs, db.cs, kHitPage, db.Num(kHitPage, "/{PARAM1}<i>.html")));
    // An empty text makes a limit on no items. It is not the same as no limit and prints as "
    // during " with nothing after it.
    page.SetFieldLimit(kHitDate, "");
    out.str("");
    page.PrintByName_E(out);
    EXPECT_EQ(out.str(), "(( on /{PARAM1}<i>.html,  during , (no limit)))");

    db.gs.consoleStream = &out;
    // With verbose at 1, calls with 2 and 1 print nothing and a call with -1 does.
    db.cs.verbose = 1;
    out.str("");
    page.OutputPage_E(2);
    page.OutputPage_E(1);
    EXPECT_EQ(out.str(), "");
    page.OutputPage_E(-1);
    EXPECT_EQ(out.str(), "[ on /{PARAM1}<i>.html,  during , (no limit)]\n");
    EXPECT_FALSE(db.gs.errorFlag) << db.TakeError();
}

TEST(PageDescriptor, KeysCopiesAssignmentAndEquality) {
    LimitDb db;
    // A key holds one item number per field: 3 is /a/, 1 is the root and so no limit, and 7 is a
    // host item.
    DBId key(3);
    key.items[0] = 3;
    key.items[1] = 1;
    key.items[2] = 7;
    PageDescriptor page(db.gs, db.cs, 0, key, 0);
    EXPECT_EQ(Limits(page), "3|1|7");
    EXPECT_TRUE(page.GetFieldLimit(0)->IsLimited_E());
    EXPECT_FALSE(page.GetFieldLimit(1)->IsLimited_E());

    PageDescriptor copy(page);
    EXPECT_TRUE(copy == page);
    copy.SetFieldLimit(kHitDate, "5;13");
    // The copy has limits of its own, so changing its date leaves the first page as it was.
    EXPECT_EQ(Limits(page), "3|1|7");
    EXPECT_TRUE(copy != page);

    PageDescriptor assigned(db.gs, db.cs);
    assigned = copy;
    EXPECT_EQ(Limits(assigned), Limits(copy));
    // Assigning a page to itself must keep its limits; an assignment that dropped the old ones
    // first would have nothing left to copy.
    assigned = assigned;
    EXPECT_EQ(Limits(assigned), Limits(copy));
    EXPECT_NE(assigned.GetFieldLimit(0), copy.GetFieldLimit(0));

    PageDescriptor reordered(copy);
    reordered.SetFieldLimit(kHitDate, "13;5");
    // Equality looks at the order of the items as well: 13;5 is not 5;13.
    EXPECT_TRUE(reordered != copy);

    PageDescriptor firstTwo(db.gs, db.cs, 2, copy);
    // Only the first two fields are taken over, so the host falls back from 7 to the root, 1.
    EXPECT_EQ(Limits(firstTwo), "3|5;13|1");
}

TEST(PageDescriptor, AFieldAddedAfterThePageWasMadeReadsAsRoot) {
    LimitDb db;
    // The database claims two fields while the page is made and three afterwards, which leaves the
    // page one entry short.
    db.info().numDatabaseFields = 2;
    PageDescriptor old(db.gs, db.cs);
    old.SetFieldLimit(kHitPage, "3");
    db.info().numDatabaseFields = 3;
    ASSERT_EQ(old.numFields, 2);

    const FieldLimit* host = old.GetFieldLimit(kHitHost);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->GetLimitAsNumbers_E(), sstring("1"));
    EXPECT_FALSE(host->IsLimited_E());
    // Index 3 is beyond the database's own fields, so there is no root to stand in and the result
    // is null.
    EXPECT_EQ(old.GetFieldLimit(3), nullptr);

    PageDescriptor fresh(db.gs, db.cs);
    fresh.SetFieldLimit(kHitPage, "3");
    // A missing entry equals a root limit, so the older and the newer page compare equal.
    EXPECT_TRUE(old == fresh);
    PageDescriptor copy(old);
    EXPECT_EQ(Limits(copy), "3|1|1");
    std::ostringstream out;
    out << old;
    EXPECT_EQ(out.str(), "(( on /a/, (no limit), (no limit)))");

    HitQuery query = PageQuery_E(old);
    EXPECT_EQ(Hits_E(db.gs, db.cs, query).hits, db.Query({{kHitPage, "/a/"}}).hits);
    SetForPage_E(db.gs, db.cs, &old);
    EXPECT_EQ(std::string(ProcessDocPage_E(db.gs, db.cs, "{FORPAGE_FIELD_host}")), "(no limit)");
    EXPECT_FALSE(PageLimitsField_E(db.gs, db.cs, kHitHost));
    EXPECT_TRUE(PageLimitsField_E(db.gs, db.cs, kHitPage));
    // The page in force is kept by address, so it is cleared before the local page goes away.
    SetForPage_E(db.gs, db.cs, nullptr);

    // Limiting the new field gives it an entry of its own.
    old.SetFieldLimit(kHitHost, "2");
    EXPECT_EQ(old.numFields, 3);
    EXPECT_EQ(Limits(old), "3|1|2");
    EXPECT_FALSE(db.gs.errorFlag) << db.TakeError();
}

TEST(PageDescriptor, ForPageLocalsShowItemLabelsLiterally) {
    LimitDb db;
    const char* page = "/<b>{PARAM1}[x]\\n%41.html";
    db.Count(page, "01/Mar/2001 13:04:59", "1.2.3.4", 1);
    // The page's name contains {PARAM1}. With a value set for it, any expansion of item text would
    // show up as "secret".
    SetLanguageModuleLocalVariable_E(db.gs, db.cs, "PARAM1", "secret");
    PageDescriptor pd(db.gs, db.cs);
    pd.SetFieldLimit(kHitPage, new FieldLimit(db.gs, db.cs, kHitPage, db.Num(kHitPage, page)));
    SetForPage_E(db.gs, db.cs, &pd);
    // The angle brackets of the template stay as they are while those of the item are escaped; the
    // braces, brackets, backslash and percent code come through unchanged.
    EXPECT_EQ(std::string(ProcessDocPageForPage_E(db.gs, db.cs, "<{FORPAGE_FIELD_page}>")),
              "< on /&lt;b&gt;{PARAM1}[x]\\n%41.html>");
    EXPECT_EQ(std::string(ProcessDocPage_E(db.gs, db.cs, "{FORPAGE_FIELD_page}")), " on /<b>{PARAM1}[x]\\n%41.html");
    SetForPage_E(db.gs, db.cs, nullptr);
    EXPECT_FALSE(db.gs.errorFlag) << db.TakeError();
}

TEST(PageDescriptor, BroadenPageWidensUntilTheCountsGrow) {
    LimitDb db;
    PageDescriptor page(db.gs, db.cs);
    // A field already at its root has nothing wider, so the call returns false and changes
    // nothing.
    EXPECT_FALSE(BroadenPage_E(db.gs, db.cs, page, kHitPage));
    EXPECT_EQ(Limits(page), "1|1|1");

    // /d.html at one second: its minute, hour and day hold that entry only,
    // its month one more.
    page.SetFieldLimit(kHitPage, new FieldLimit(db.gs, db.cs, kHitPage, 6UL));
    unsigned long second = db.Num(kHitDate, "04/Mar/2001 10:00:00");
    page.SetFieldLimit(kHitDate, new FieldLimit(db.gs, db.cs, kHitDate, second));
    EXPECT_TRUE(BroadenPage_E(db.gs, db.cs, page, kHitDate));
    // The fixture also counted /d.html on 3 March, so March holds two of its entries and is the
    // first step up from the second where the count grows.
    EXPECT_EQ(page.GetFieldLimit(kHitDate)->GetSingleLimitItemNum_E(), db.Num(kHitDate, "__/Mar/2001 __:__:__"));
    // Only the field named in the call is widened; the page limit remains /d.html.
    EXPECT_EQ(page.GetFieldLimit(kHitPage)->GetSingleLimitItemNum_E(), 6ul);

    // A root limit outside the apparent root cannot widen: the walk ends.
    db.cs.apparent_root_descriptor = std::make_shared<PageDescriptor>(db.gs, db.cs);
    // The apparent root becomes /a/, item 3, so a page at item 1 lies outside it.
    db.cs.apparent_root_descriptor->SetFieldLimit(kHitPage, "3");
    PageDescriptor outside(db.gs, db.cs);
    EXPECT_FALSE(BroadenPage_E(db.gs, db.cs, outside, kHitPage));
    EXPECT_EQ(Limits(outside), "1|1|1");
    db.cs.apparent_root_descriptor.reset();
    EXPECT_FALSE(db.gs.errorFlag) << db.TakeError();
}
