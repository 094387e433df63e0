// The limits summary bar, the Field Limits panel and page links, over the
// small hit database of the table tests.
#include "reports/navigation.h"

#include <string>

#include <gtest/gtest.h>

#include "chrome_pair.h"
#include "database/xref_group.h"
#include "reports/field_limit.h"
#include "reports/page_descriptor.h"

namespace {

// Each test builds its own hit database, generates one piece of navigation and compares the HTML
// with exact fragments or with counts of them. Limited turns item texts into a page with limits,
// and SummaryBar and Panel take such a page, run the generator, check that it raised no error and
// return the text from Take. Take gives back what was written since the last call, so one database
// can serve several renderings in a row. The constructor adds a page whose name is markup, for the
// escaping test.
struct NavigationDb : ChromeDb {
    NavigationDb() {
        db.Count("/<script>alert(1)</script>", "06/Mar/2001 10:00:00", "5.6.7.8", 10);
    }
    // A page limited to the item of each given field.
    PageDescriptor Limited(std::initializer_list<std::pair<long, const char*>> limits) {
        // The page starts with no limits, so a field that is not listed stays at its root.
        PageDescriptor limited(gs, cs);
        for (const auto& limit : limits) {
            unsigned long item = db.Num(limit.first, limit.second);
            // Zero is no item number, so a text that was not counted is reported here by name and
            // not as a puzzling difference in the HTML later. It is an EXPECT because a gtest
            // ASSERT cannot be used in a function that returns a value.
            EXPECT_NE(item, 0UL) << limit.second;
            limited.SetFieldLimit(limit.first, new FieldLimit(gs, cs, static_cast<unsigned long>(limit.first), item));
        }
        return limited;
    }
    std::string SummaryBar(const PageDescriptor& page) {
        GenerateLimitsSummaryBar_E(gs, cs, page);
        EXPECT_FALSE(gs.errorFlag) << db.f.p.ErrorText();
        return Take();
    }
    std::string Panel(const PageDescriptor& page) {
        GenerateNavigationSection_E(gs, cs, page);
        EXPECT_FALSE(gs.errorFlag) << db.f.p.ErrorText();
        return Take();
    }
};

}  // namespace

TEST(LimitsSummaryBar, AllTheLogDataWithoutLimits) {
    NavigationDb d;
    PageDescriptor page(d.gs, d.cs);
    EXPECT_EQ(d.SummaryBar(page),
              "<table border=1 cellspacing=0 width=100%>\n"
              "<tr><td align=center bgcolor=#e0e0e0>This page shows hits \n for all the log data</td></tr>\n"
              "</table>\n");
    // The page is the same as before, so the empty bar comes from this setting alone.
    d.Apply("plat true");
    EXPECT_EQ(d.SummaryBar(page), "");
}

TEST(LimitsSummaryBar, LimitedFieldsJoinedAndRemovableOnlyOnline) {
    NavigationDb d;
    PageDescriptor page = d.Limited({{kHitPage, "/a/b.html"}, {kHitHost, "1.2.3.4"}});
    std::string bar = d.SummaryBar(page);
    // The date_time field lies between the two but has no limit and adds nothing. A comma and a
    // break follow the first limit; the last has no comma and runs on into the link.
    EXPECT_NE(bar.find("This page shows hits \n on /a/b.html,<br>\n from 1.2.3.4<br><a href="), std::string::npos)
        << bar;
    EXPECT_NE(bar.find(">remove all limits</a></td></tr>\n</table>\n"), std::string::npos) << bar;
    // The link leads to every field at its root.
    EXPECT_NE(bar.find("+spbn+1,1,1+1"), std::string::npos) << bar;

    // Offline, the break before the link goes as well, so the last limit's text ends the cell
    // directly.
    d.gs.online = false;
    bar = d.SummaryBar(page);
    EXPECT_NE(bar.find(" from 1.2.3.4</td></tr>\n"), std::string::npos) << bar;
    EXPECT_EQ(bar.find("<a "), std::string::npos) << bar;
}

TEST(LimitsSummaryBar, ItemTextIsEscapedNeverMarkup) {
    NavigationDb d;
    PageDescriptor page = d.Limited({{kHitPage, "/<script>alert(1)</script>"}});
    std::string bar = d.SummaryBar(page);
    // The escaped text is looked for first, since the check for no script tag would also pass on
    // an empty bar.
    EXPECT_NE(bar.find(" on /&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos) << bar;
    EXPECT_EQ(bar.find("<script"), std::string::npos) << bar;
}

TEST(NavigationSection, UnlimitedPageShowsGreyRemoveAndRelax) {
    NavigationDb d;
    PageDescriptor page(d.gs, d.cs);
    std::string panel = d.Panel(page);
    EXPECT_NE(panel.find("<table border=1 cellspacing=0 width=100%><tr><td bgcolor=#e0e0e0>\n<table border=0><tr>\n"
                         "<td bgcolor=#e0e0e0 valign=top width=1% rowspan=4>"),
              std::string::npos)
        << panel;
    EXPECT_NE(panel.find("<td align=right width=100 rowspan=4><font size=+2><b>Field Limits:</b></font><br>\n"),
              std::string::npos);
    EXPECT_NE(panel.find("<td width=1 rowspan=4 bgcolor=#000000>.</td>\n"), std::string::npos);
    // Three fields, all at their root: there is nothing to remove or relax, so both controls are
    // grey three times.
    EXPECT_EQ(Occurrences(panel, "<font color=#A0A0A0>remove limit</font>"), 3u);
    EXPECT_EQ(Occurrences(panel, "<font color=#A0A0A0>relax limit</font>"), 3u);
    EXPECT_EQ(Occurrences(panel, "<font color=#ff0000>(no limit)</font>"), 3u);
    // One group holds every field: each can be edited.
    EXPECT_EQ(Occurrences(panel, "<font color=#A0A0A0>edit limit</font>"), 0u);
    EXPECT_EQ(Occurrences(panel, "<tr>\n"), 2u + 1u);  // rows of fields 2 and 3, and the outer table's
    // The edit link names its field in quotes, which appear in the address as %22.
    EXPECT_NE(panel.find("el+%22date_time%22"), std::string::npos) << panel;
    EXPECT_TRUE(EndsWith(panel, "</tr>\n</tr>\n</table>\n</td></tr></table>\n")) << panel;
}

TEST(NavigationSection, RemoveAndRelaxFollowTheLimit) {
    NavigationDb d;
    // /a/b.html widens to /a/, still a limit; /a/ widens to the root.
    PageDescriptor leaf = d.Limited({{kHitPage, "/a/b.html"}});
    std::string panel = d.Panel(leaf);
    // One field of three is limited: its two controls are links, and the other two fields keep the
    // grey text.
    EXPECT_EQ(Occurrences(panel, "<font color=#A0A0A0>remove limit</font>"), 2u) << panel;
    EXPECT_EQ(Occurrences(panel, "<font color=#A0A0A0>relax limit</font>"), 2u) << panel;
    EXPECT_EQ(Occurrences(panel, ">remove limit</a>"), 1u);
    EXPECT_EQ(Occurrences(panel, ">relax limit</a>"), 1u);
    EXPECT_NE(panel.find("<font color=#ff0000> on /a/b.html</font>"), std::string::npos) << panel;

    PageDescriptor directory = d.Limited({{kHitPage, "/a/"}});
    panel = d.Panel(directory);
    EXPECT_EQ(Occurrences(panel, ">remove limit</a>"), 1u);
    // Relaxing is offered only while the wider item is still a limit. From /a/ it would give the
    // same page as removing the limit, so all three relax controls are grey while remove stays a
    // link.
    EXPECT_EQ(Occurrences(panel, "<font color=#A0A0A0>relax limit</font>"), 3u) << panel;
}

TEST(NavigationSection, FieldOutsideTheLimitedGroupCannotBeEdited) {
    NavigationDb d;
    // Groups {page, date_time} and {host}: no group shows hosts with a page limit.
    ResetXrefGroups_E(d.gs, d.cs);
    // Group strings count fields from 1, while kHitPage is 0: "1,2" is page and date_time, "3" is
    // host. The reset comes first because the fixture starts with a group of all three, which
    // would leave the host editable.
    AddXrefGroupFromString_E(d.gs, d.cs, "1,2");
    AddXrefGroupFromString_E(d.gs, d.cs, "3");
    PageDescriptor page = d.Limited({{kHitPage, "/d.html"}});
    std::string panel = d.Panel(page);
    // The single grey control is the host's: date_time shares a group with the limited page field
    // and keeps its link.
    EXPECT_EQ(Occurrences(panel, "<font color=#A0A0A0>edit limit</font>"), 1u) << panel;
    EXPECT_EQ(panel.find("el+%22host%22"), std::string::npos);
    EXPECT_NE(panel.find("el+%22date_time%22"), std::string::npos);
}

TEST(NavigationSection, OnlyTheControlWhenOffOrNothingOffline) {
    NavigationDb d;
    PageDescriptor page(d.gs, d.cs);
    d.Apply("sflep false");
    std::string panel = d.Panel(page);
    // Something may still be written online with the panel off, so the test asks for no table and
    // not for empty text.
    EXPECT_EQ(panel.find("<table"), std::string::npos) << panel;
    // The panel is turned on again first, so that the empty result below is due to being offline.
    d.Apply("sflep true");
    d.gs.online = false;
    EXPECT_EQ(d.Panel(page), "");
}

TEST(PageLink, WithheldLinkWritesNothingAndTheCurrentPageComesBack) {
    NavigationDb d;
    PageDescriptor current(d.gs, d.cs);
    PageDescriptor target = d.Limited({{kHitPage, "/d.html"}});
    // Links are written for target while current is the page in force. Text such as
    // {FORPAGE_FIELD_page} depends on forPage, so it must point to current again after either
    // call, whether or not a link came out.
    SetForPage_E(d.gs, d.cs, &current);
    GeneratePageLink_E(d.gs, d.cs, current, target, -1, sstring(), false, "text");
    EXPECT_EQ(d.Take(), "");
    EXPECT_EQ(d.gs.forPage, &current);
    GeneratePageLink_E(d.gs, d.cs, current, target, 0, sstring("sb+entries"), true, "text");
    std::string link = d.Take();
    EXPECT_TRUE(StartsWith(link, "<a href=\"quorvel?rfcf+%22/tmp/t.cfg%22+spbn+")) << link;
    // The extra settings come last in the address, just before the closing quote.
    EXPECT_NE(link.find("+1+sb+entries\">text</a>"), std::string::npos) << link;
    EXPECT_EQ(d.gs.forPage, &current);
}
