// The table view: which rows a table collects, its totals and rejected items,
// and the two notices of a page without data.
#include "reports/table_view.h"

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "database/itemnums.h"
#include "foundation/allocator.h"
#include "foundation/markup.h"
#include "reports/field_limit.h"
#include "table_fixture.h"

namespace {

struct ViewDb : TableDb {
    ViewDb() {
        // /d/x.html has hits but no bytes; /d/y.html is a page of /d/ that only
        // the host 5.6.7.8 requested.
        db.Count("/a.html", "05/Mar/2001 13:04:59", "1.2.3.4", 100);
        db.Count("/a.html", "05/Mar/2001 13:05:00", "1.2.3.4", 100);
        db.Count("/d/x.html", "05/Mar/2001 14:00:00", "1.2.3.4", 0);
        db.Count("/d/y.html", "06/Mar/2001 10:00:00", "5.6.7.8", 50);
        db.Count("/e/f/g.html", "06/Mar/2001 11:00:00", "1.2.3.4", 30);
    }
    // The rows as "item:hits:bytes", with the totals and rejected count.
    std::string Collect(const PageDescriptor& page, long field) {
        SortedRows rows;
        SortedInfo maxima, totals;
        long rejected = 0;
        GetSortedData_E(gs, cs, page, field, &rows, maxima, rejected, totals);
        EXPECT_FALSE(gs.errorFlag) << db.f.p.ErrorText();
        std::map<std::string, std::string> sorted;
        for (const SortedRow& row : rows)
            sorted[db.f.Item(field, static_cast<unsigned long>(row.first))] =
                std::to_string(static_cast<long>(row.second.hits)) + ":" +
                std::to_string(static_cast<long>(row.second.bytes));
        std::string text;
        for (const auto& entry : sorted) text += entry.first + ":" + entry.second + " ";
        return text + "total " + std::to_string(static_cast<long>(totals.hits)) + ":" +
               std::to_string(static_cast<long>(totals.bytes)) + " rejected " + std::to_string(rejected);
    }
};

}  // namespace

TEST(GetSortedData, RowsOfALimitFollowTheCountedMeasures) {
    struct Case {
        const char* options;
        std::initializer_list<std::pair<long, const char*>> limits;
        const char* rows;
    } cases[] = {
        // Under host 5.6.7.8, /d/x.html has neither hits nor bytes: skipped
        // when both are counted, shown when only hits are.
        {"", {{kHitPage, "/d/"}, {kHitHost, "5.6.7.8"}}, "/d/y.html:1:50 total 1:50 rejected 0"},
        {"cb f", {{kHitPage, "/d/"}, {kHitHost, "5.6.7.8"}}, "/d/x.html:0:0 /d/y.html:1:50 total 1:50 rejected 0"},
        // A page with hits and no bytes is a row, flattened or not, and both
        // ways give the same total.
        {"", {{kHitPage, "/d/"}}, "/d/x.html:1:0 /d/y.html:1:50 total 2:50 rejected 0"},
        {"fph t", {{kHitPage, "/d/"}}, "/d/x.html:1:0 /d/y.html:1:50 total 2:50 rejected 0"},
        {"fph t", {}, "/a.html:2:200 /d/x.html:1:0 /d/y.html:1:50 /e/f/g.html:1:30 total 5:280 rejected 0"},
        // A row whose item has a single child is shown by its descendant.
        {"oi t", {}, "/a.html:2:200 /d/:2:50 /e/f/g.html:1:30 total 5:280 rejected 0"},
        {"oi f", {}, "/a.html:2:200 /d/:2:50 /e/:1:30 total 5:280 rejected 0"},
        // A leaf is its own one-row table.
        {"", {{kHitPage, "/a.html"}}, "/a.html:2:200 total 2:200 rejected 0"},
    };
    for (const Case& c : cases) {
        ViewDb v;
        v.Apply(c.options);
        ASSERT_FALSE(v.gs.errorFlag) << v.db.f.p.ErrorText();
        EXPECT_EQ(v.Collect(v.Page(c.limits), kHitPage), c.rows) << c.options;
    }
}

// A flattened table leaves out a leaf with nothing in a measure counted
// alone; with both counted, only a leaf with neither.
TEST(GetSortedData, FlattenedLeavesFollowTheCountedMeasures) {
    struct Case {
        const char* measures;
        const char* underHost;  // /d/ and host 5.6.7.8: /d/x.html has no hits and no bytes
        const char* underPage;  // /d/ alone: /d/x.html has a hit and no bytes
    } cases[] = {
        {"ch t cb t", "/d/y.html:1:50 total 1:50 rejected 0", "/d/x.html:1:0 /d/y.html:1:50 total 2:50 rejected 0"},
        {"ch t cb f", "/d/y.html:1:50 total 1:50 rejected 0", "/d/x.html:1:0 /d/y.html:1:50 total 2:50 rejected 0"},
        {"ch f cb t", "/d/y.html:1:50 total 1:50 rejected 0", "/d/y.html:1:50 total 1:50 rejected 0"},
        {"ch f cb f", "/d/x.html:0:0 /d/y.html:1:50 total 1:50 rejected 0",
         "/d/x.html:1:0 /d/y.html:1:50 total 2:50 rejected 0"},
    };
    for (const Case& c : cases) {
        ViewDb v;
        v.Apply(std::string("fph t ") + c.measures);
        ASSERT_FALSE(v.gs.errorFlag) << v.db.f.p.ErrorText();
        EXPECT_EQ(v.Collect(v.Page({{kHitPage, "/d/"}, {kHitHost, "5.6.7.8"}}), kHitPage), c.underHost) << c.measures;
        EXPECT_EQ(v.Collect(v.Page({{kHitPage, "/d/"}}), kHitPage), c.underPage) << c.measures;
    }
}

TEST(GetSortedData, OnlyWholeDateTimeItemsAreReasonable) {
    ViewDb v;
    unsigned long odd = GetNumFromItem_E(v.gs, v.cs, kHitDate, "5/Mar/2001 13:04:59");
    unsigned long second = v.db.Num(kHitDate, "05/Mar/2001 13:04:59");
    ASSERT_NE(odd, 0ul);
    EXPECT_FALSE(VerifyReasonableItem_E(v.gs, v.cs, kHitDate, static_cast<long>(odd)));
    EXPECT_TRUE(VerifyReasonableItem_E(v.gs, v.cs, kHitDate, static_cast<long>(second)));
    EXPECT_TRUE(VerifyReasonableItem_E(v.gs, v.cs, kHitPage, static_cast<long>(odd)));
}

TEST(GenerateTableView, WritesTheTableOrTheNoticeOfAPageWithoutData) {
    ViewDb v;
    v.cs.active_statistics_view = "top pages and directories";
    v.cs.stats_page_field = kHitPage;
    PageDescriptor page = v.Page({{kHitPage, "/"}});
    GenerateTableView_E(v.gs, v.cs, page, kHitPage);
    ASSERT_FALSE(v.gs.errorFlag) << v.db.f.p.ErrorText();
    std::string text = v.Take();
    EXPECT_NE(text.find("<b>Total</b>"), std::string::npos) << text;
    EXPECT_FALSE(v.gs.noDataReported);

    ReportNoData_E(v.gs, v.cs);
    EXPECT_TRUE(v.gs.noDataReported);
    EXPECT_NE(v.Take().find("None of the data in the database matches the limits."), std::string::npos);
}

// The view narrows the page it is given through levels of a single child and
// makes it the current page, whose descriptions the texts after it show.
TEST(GenerateTableView, NarrowsThePageItIsGivenAndMakesItCurrent) {
    struct Case {
        const char* limit;
        const char* narrowedTo;
        const char* description;
        const char* row;
    } cases[] = {
        // /e/ holds only /e/f/, which holds g.html: the page becomes /e/f/.
        {"/e/", "/e/f/", " on /e/f/", ">/e/f/g.html</a>"},
        // Two children: nothing changes.
        {"/d/", "/d/", " on /d/", ">/d/y.html</a>"},
        {"/", "/", "(no limit)", ">/a.html</a>"},
    };
    for (const Case& c : cases) {
        ViewDb v;
        v.cs.active_statistics_view = "top pages and directories";
        v.cs.stats_page_field = kHitPage;
        PageDescriptor page = v.Page({{kHitPage, c.limit}});
        SetForPage_E(v.gs, v.cs, &page);
        GenerateTableView_E(v.gs, v.cs, page, kHitPage);
        ASSERT_FALSE(v.gs.errorFlag) << v.db.f.p.ErrorText();
        EXPECT_NE(v.Take().find(c.row), std::string::npos) << c.limit;
        EXPECT_EQ(page.GetFieldLimit(kHitPage)->GetSingleLimitItemNum_E(), v.db.Num(kHitPage, c.narrowedTo))
            << c.limit;
        EXPECT_EQ(v.gs.forPage, &page) << c.limit;
        EXPECT_EQ(std::string(ProcessDocPage_E(v.gs, v.cs, "{FORPAGE_FIELD_page}")), c.description) << c.limit;
    }
}

TEST(GenerateTableView, AFieldNotGroupedWithTheLimitsShowsOnlyTheLimitsNotice) {
    TempDir info;
    ScopedInfoDirectory scopedInfo(info.path());
    HitDb db("1,2;1,3", 3);
    ScopedMaster master(db.gs, db.cs);
    db.Count("/a.html", "05/Mar/2001 13:04:59", "1.2.3.4", 100);
    GlobalsStruct& gs = db.gs;
    ConfigStruct& cs = db.cs;
    gs.infoDirectoryKnown = true;
    InitializeTokenBuffer_E(gs, cs);
    ConfigInit_E(gs, cs);
    ConfigDefaults_E(gs, cs);
    CopyConfigToGlobals_E(gs, cs);
    std::ostringstream out;
    gs.redirectStream = &out;
    PageDescriptor page(gs, cs);
    page.SetFieldLimit(kHitHost, new FieldLimit(gs, cs, kHitHost, db.Num(kHitHost, "1.2.3.4")));
    GenerateTableView_E(gs, cs, page, kHitDate);
    ASSERT_FALSE(gs.errorFlag) << db.f.p.ErrorText();
    EXPECT_TRUE(gs.noDataReported);
    EXPECT_NE(out.str().find("The data on this page is not available because this database"), std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find("date_time field"), std::string::npos) << out.str();
    EXPECT_EQ(out.str().find("<table"), std::string::npos);
    gs.redirectStream = nullptr;
    quorvel_free(gs.tokenBuffer);
    gs.tokenBuffer = nullptr;
}
