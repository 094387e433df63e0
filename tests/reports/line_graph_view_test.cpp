// The graphs of traffic over time view: which rows it hands to the date
// graph, in which order and under which image name, and its notices.
#include "reports/line_graph_view.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "table_fixture.h"

namespace {

// What the view handed to the graph, as "image: item hits, ...".
std::string handed;

void FakeDateGraph(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor&, long field, const SortedRows& rows,
                   const sstring& imageName, bool askedAtRoot) {
    EXPECT_TRUE(gs.holdsGraphicsLock);
    handed = std::string(askedAtRoot ? "(root) " : "") + imageName.c_str() + ":";
    for (const SortedRow& row : rows)
        handed += std::string(" ") + GetItemFromNum_E(gs, cs, field, static_cast<unsigned long>(row.first)) + " " +
                  std::to_string(static_cast<long>(row.second.hits));
}

struct GraphViewDb : TableDb {
    explicit GraphViewDb(const char* groups = "1,2,3") : TableDb(groups, HitFields()) {
        db.Count("/a.html", "05/Mar/2001 13:04:59", "1.2.3.4", 100);
        db.Count("/a.html", "05/Mar/2001 14:00:00", "1.2.3.4", 100);
        db.Count("/b.html", "07/Mar/2001 10:00:00", "5.6.7.8", 50);
        db.Count("/b.html", "02/Apr/2001 10:00:00", "5.6.7.8", 50);
        cs.active_statistics_view = "graphs of traffic over time";
        handed = "not called";
    }
    std::string View(PageDescriptor& page) {
        GenerateLineGraphView_E(gs, cs, page, FakeDateGraph);
        EXPECT_FALSE(gs.errorFlag) << db.f.p.ErrorText();
        EXPECT_FALSE(gs.holdsGraphicsLock);
        return handed;
    }
};

}  // namespace

TEST(LineGraphView, RowsOfTheDateFieldInTimeOrder) {
    struct Case {
        const char* sortBy;
        std::vector<std::pair<long, const char*>> limits;
        const char* handed;
        // The date/time limit of the page after the view.
        const char* narrowedTo;
    } cases[] = {
        // The root narrows to 2001, whose months are the rows; a row of a
        // single hit is shown by its item, as in the tables. The graph still
        // learns that the page was asked for at the root.
        {"chronological", {}, "(root) lg.gif: __/Mar/2001 __:__:__ 3 02/Apr/2001 10:00:00 1", "__/___/2001 __:__:__"},
        {"entries", {}, "(root) lg.gif: __/Mar/2001 __:__:__ 3 02/Apr/2001 10:00:00 1", "__/___/2001 __:__:__"},
        {"reverse-chronological",
         {},
         "(root) rclg.gif: 02/Apr/2001 10:00:00 1 __/Mar/2001 __:__:__ 3",
         "__/___/2001 __:__:__"},
        {"reverse-chronological",
         {{kHitPage, "/b.html"}},
         "(root) rclg.gif: 02/Apr/2001 10:00:00 1 07/Mar/2001 10:00:00 1",
         "__/___/2001 __:__:__"},
        {"chronological",
         {{kHitDate, "__/___/2001 __:__:__"}},
         "lg.gif: __/Mar/2001 __:__:__ 3 02/Apr/2001 10:00:00 1",
         "__/___/2001 __:__:__"},
        {"chronological",
         {{kHitDate, "__/Mar/2001 __:__:__"}},
         "lg.gif: 05/Mar/2001 __:__:__ 2 07/Mar/2001 10:00:00 1",
         "__/Mar/2001 __:__:__"},
    };
    for (const Case& c : cases) {
        GraphViewDb v;
        v.cs.sort_by = c.sortBy;
        PageDescriptor page = v.Page();
        for (const auto& limit : c.limits)
            page.SetFieldLimit(limit.first, new FieldLimit(v.gs, v.cs, static_cast<unsigned long>(limit.first),
                                                           v.db.Num(limit.first, limit.second)));
        EXPECT_EQ(v.View(page), c.handed) << c.sortBy;
        // The page given is the page narrowed, and the current one.
        EXPECT_EQ(v.gs.forPage, &page) << c.sortBy;
        EXPECT_EQ(page.GetFieldLimit(kHitDate)->GetSingleLimitItemNum_E(), v.db.Num(kHitDate, c.narrowedTo))
            << c.sortBy;
    }
}

TEST(LineGraphView, DateTimeNotGroupedWithALimitShowsOnlyTheLimitsNotice) {
    GraphViewDb apart("1,2;1,3");
    PageDescriptor page = apart.Page({{kHitHost, "1.2.3.4"}});
    std::string notice = apart.View(page);
    EXPECT_EQ(notice, "not called");
    std::string text = apart.Take();
    EXPECT_TRUE(Contains(text, "The data on this page is not available because this database")) << text;
    EXPECT_TRUE(apart.gs.noDataReported);
}
