// Item labels and the links between statistics pages: the online query, the
// offline path and its queue, the rules that withhold links, and the label cell.
#include "reports/item_labels.h"

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/process_globals.h"
#include "foundation/text_helpers.h"
#include "limit_db_fixture.h"
#include "reports/page_descriptor.h"
#include "reports/static_page_queue.h"

namespace {

// What one call of MakeLabelAndLink_E gave back. hasLink is kept apart from link so that the tests
// can check that the two agree.
struct Made {
    std::string label, link;
    bool hasLink = false;
};

// Asks for the link from one page to another in the given view. The extra text holds options to
// append to an online query, and control marks a toolbar link, which is spared some of the rules
// that withhold links.
Made Make(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& from, const PageDescriptor& to, long view,
          const char* extra = "", bool control = false) {
    sstring label, link;
    // The two flags start at the opposite of what would hide a mistake: unused has to be turned to
    // false by the call, and hasLink stays false unless the call sets it.
    bool unused = true, hasLink = false;
    MakeLabelAndLink_E(gs, cs, from, to, view, extra, "", control, label, link, unused, hasLink);
    EXPECT_FALSE(unused);
    return {label.c_str(), link.c_str(), hasLink};
}

// The page with each listed field limited to the given items.
PageDescriptor Page(GlobalsStruct& gs, ConfigStruct& cs,
                    const std::vector<std::pair<long, std::vector<unsigned long>>>& limits) {
    PageDescriptor page(gs, cs);
    for (const auto& limit : limits) {
        // The limit is first made with item 1 and its list then replaced, which is how a field
        // gets several items, such as 7 and 9.
        FieldLimit* fieldLimit = new FieldLimit(gs, cs, static_cast<unsigned long>(limit.first), 1UL);
        fieldLimit->items = limit.second;
        page.SetFieldLimit(limit.first, fieldLimit);
    }
    return page;
}

// The limit database seen from a page request of program q.cgi.
struct LabelDb : LimitDb {
    std::ostringstream out;
    LabelDb() {
        gs.programName = "q.cgi";
        // The space in the path is there on purpose: it has to appear as %20 in the links expected
        // below.
        cs.read_from_config_file = "/tmp/a b";
        // This is the width at which labels are cut, and the dot leaders below count their columns
        // from it.
        cs.max_table_item_length = 60;
        gs.redirectStream = &out;
    }
    PageDescriptor Root() { return PageDescriptor(gs, cs); }
    PageDescriptor On(long field, const char* text) { return Page(gs, cs, {{field, {Num(field, text)}}}); }
    // Links from the page without limits to the item's own table. The field number also serves as
    // the view number, as the table views come first and in field order.
    Made To(long field, const char* text, const char* extra = "", bool control = false) {
        PageDescriptor from = Root();
        return Make(gs, cs, from, On(field, text), field, extra, control);
    }
    // The label cell of the item, as written.
    std::string Label(long field, const char* text, long indent = 0, bool goIcons = false) {
        // The stream is emptied first, so the returned text is this one cell and not those written
        // before it.
        out.str("");
        PageDescriptor from = Root();
        GenerateHTMLLabel_E(gs, cs, from, On(field, text), field, indent, goIcons);
        EXPECT_FALSE(gs.errorFlag) << TakeError();
        return out.str();
    }
    StaticPageQueue& Queue() { return StaticPages(gs); }
};

}  // namespace

TEST(MakeLabelAndLink, OnlineLinkIsTheQuotedQueryOfThePage) {
    // The fixture has two fields, page and host, so a query lists two entries. The target page
    // holds item 3 of the first and items 7 and 9 of the second.
    FieldsPair f({{"page", "page", "/?", true, true, 0, 0, false}, {"host", "host", ".", false, false, 0, 0, false}});
    f.gs.programName = "q.cgi";
    PageDescriptor from(f.gs, f.cs);
    PageDescriptor to = Page(f.gs, f.cs, {{0, {3}}, {1, {7, 9}}});
    // In the expected links a comma parts the fields and a semicolon the items of one field, and
    // the view follows counted from 1: items 3 and 7;9 in view 1 give 3,7;9+2. The options come
    // last, after another plus.
    struct Case {
        const char* rfcf;
        const char* extra;
        bool connected;
        const char* link;
    } cases[] = {
        {"/tmp/a b", "", true, "\"q.cgi?rfcf+%22/tmp/a%20b%22+spbn+3,7;9+2\""},
        {"/tmp/a b", "sfiosh+t", true, "\"q.cgi?rfcf+%22/tmp/a%20b%22+spbn+3,7;9+2+sfiosh+t\""},
        {"/tmp/x#y\\z", "", true, "\"q.cgi?rfcf+%22/tmp/x%23y%5cz%22+spbn+3,7;9+2\""},
        // Nothing from the texts can close the attribute or open a tag.
        {"/tmp/c\"d", "a\"><b>&'", true, "\"q.cgi?rfcf+%22/tmp/c%22d%22+spbn+3,7;9+2+a%22%3E%3Cb%3E&amp;%27\""},
        {"/tmp/a b", "", false, "\"q.cgi?rfcf+%22/tmp/a%20b%22\""},
        {"/tmp/a b", "x", false, "\"q.cgi?rfcf+%22/tmp/a%20b%22+x\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        f.cs.read_from_config_file = c.rfcf;
        // Without an open database the query carries the configuration and the options but no
        // page, as item numbers have no meaning then.
        f.gs.dbInfo->initialized = c.connected;
        Made made = Make(f.gs, f.cs, from, to, 1, c.extra);
        EXPECT_EQ(made.link, c.link);
        EXPECT_TRUE(made.hasLink);
        // The label names the items of the field whose table is shown, here field 1, and does not
        // depend on the connection.
        EXPECT_EQ(made.label, "7;9");
    }
    f.gs.dbInfo->initialized = true;
    // View -1 stands for no view and clears both texts, although the page itself is valid.
    Made none = Make(f.gs, f.cs, from, to, -1);
    EXPECT_EQ(none.link, "");
    EXPECT_EQ(none.label, "");
    EXPECT_FALSE(none.hasLink);
}

TEST(TruncLabel, CutsTheMiddleOfLongLabels) {
    std::string alphabet;
    // The letters repeat every 26 places, so a tail cut at the wrong place shows up in the
    // comparison.
    for (int i = 0; i < 100; i++) alphabet += static_cast<char>('A' + i % 26);
    // The spare width is the maximum less the length and the extra width, and a negative value
    // means the label is cut. With a maximum of 60 the head keeps 60 / 2 - 3 = 27 characters, the
    // dots take 3 and the tail 30. An extra width of 5 shortens the tail to 25, so it starts at 35
    // of 60.
    struct Case {
        long max, length, extra;
        std::string expected;
        long spare;
    } cases[] = {
        {60, 60, 0, alphabet.substr(0, 60), 0},
        {60, 61, 0, alphabet.substr(0, 27) + "..." + alphabet.substr(31, 30), -1},
        {60, 100, 0, alphabet.substr(0, 27) + "..." + alphabet.substr(70, 30), -40},
        {61, 62, 0, alphabet.substr(0, 27) + "..." + alphabet.substr(32, 30), -1},
        // The extra width counts against the tail, which never runs past the end.
        {60, 60, 5, alphabet.substr(0, 27) + "..." + alphabet.substr(35, 25), -5},
        {10, 5, 0, alphabet.substr(0, 5), 5},
        // Widths too small for the dots keep no characters, never fail.
        {1, 5, 0, "...", -4},
        {0, 5, 0, "...", -5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.max) + "/" + std::to_string(c.length) + "/" + std::to_string(c.extra));
        TestPair p;
        p.cs.max_table_item_length = c.max;
        sstring label = alphabet.substr(0, static_cast<size_t>(c.length)).c_str();
        // 99 is not an expected result, so a call that leaves the value alone is noticed.
        long spare = 99;
        bool truncated = false;
        TruncLabel(p.cs, label, c.extra, spare, truncated);
        EXPECT_EQ(std::string(label.c_str()), c.expected);
        EXPECT_EQ(spare, c.spare);
        // A label that fits exactly is not cut; one character more is enough.
        EXPECT_EQ(truncated, c.length + c.extra > c.max);
    }
}

TEST(MakeLabelAndLink, OfflineLinksQueueEachPageOnce) {
    LabelDb db;
    db.gs.online = false;
    db.cs.omit_cross_reference_links_offline = true;
    // One step away from the starting page is allowed, so links made from the root may still add
    // pages to the queue.
    db.cs.generate_html_click_depth = 1;
    db.cs.stats_page_field = kHitPage;

    Made first = db.To(kHitPage, "/a/");
    // The path has one folder per field, with the item number or 1 for no limit, then one for the
    // view, counted from 0 here. Page item 3 in view 0 gives 3/1/1/0, and the four steps up leave
    // a folder of the same depth.
    EXPECT_EQ(first.link, "../../../../3/1/1/0/index.html");
    EXPECT_EQ(first.label, "/a/");
    EXPECT_TRUE(first.hasLink);
    ASSERT_EQ(db.Queue().QueuedCount(), 1u);
    const PageToGenerateInfo& entry = db.Queue().Last();
    EXPECT_EQ(entry.view, 0);
    // The entry is one step deeper than the page it was linked from.
    EXPECT_EQ(entry.clickDepth, 1);
    EXPECT_EQ(entry.numFields, 3);
    EXPECT_TRUE(*entry.page == db.On(kHitPage, "/a/"));

    // The same page again, and a toolbar link to it, get the same path and no second entry.
    EXPECT_EQ(db.To(kHitPage, "/a/").link, first.link);
    // A file path has no room for options, so the toolbar link with extra text gets the very same
    // file.
    Made control = db.To(kHitPage, "/a/", "sfiosh+t", true);
    EXPECT_EQ(control.link, first.link);
    EXPECT_EQ(db.Queue().QueuedCount(), 1u);

    // A generated page is linked and not queued again.
    db.Queue().TakeLast();
    EXPECT_EQ(db.To(kHitPage, "/a/").link, first.link);
    EXPECT_TRUE(db.Queue().Empty());

    // A cross-reference link to another field's table gets neither label nor link.
    PageDescriptor from = db.Root();
    // The page limit is the same as before but the view is the host table, which is not the table
    // of stats_page_field; that makes it a cross-reference link.
    Made cross = Make(db.gs, db.cs, from, db.On(kHitPage, "/a/"), kHitHost);
    EXPECT_EQ(cross.label, "");
    EXPECT_EQ(cross.link, "");
    EXPECT_FALSE(cross.hasLink);
    EXPECT_TRUE(db.Queue().Empty());
}

// The queue is put in the state it has while a page is being generated: the page is queued, taken
// out again and announced as being written. The rule tested here depends on that last call.
TEST(MakeLabelAndLink, OfflineOptionsOnThePageBeingWrittenAreNoLink) {
    LabelDb db;
    db.gs.online = false;
    db.cs.generate_html_click_depth = 1;
    db.cs.stats_page_field = kHitPage;
    db.Queue().Enqueue(db.On(kHitPage, "/a/"), kHitPage, 0, 3);
    db.Queue().StartWriting(db.Queue().TakeLast());

    // The file carries no options: the link would only lead back to it.
    Made options = db.To(kHitPage, "/a/", "sfi+t", true);
    EXPECT_EQ(options.link, "");
    EXPECT_FALSE(options.hasLink);
    // The page itself without options, and options on another view, still
    // lead to their files.
    const std::string self = "../../../../3/1/1/0/index.html";
    // The link to the page itself climbs out of its folder and back into it.
    EXPECT_EQ(db.To(kHitPage, "/a/", "", true).link, self);
    PageDescriptor from = db.Root();
    // View 5 changes the last folder of the path alone; the options are dropped from it as before.
    EXPECT_EQ(Make(db.gs, db.cs, from, db.On(kHitPage, "/a/"), 5, "asv+overview", true).link,
              "../../../../3/1/1/5/index.html");
    // Online the options are the link's point.
    db.gs.online = true;
    EXPECT_TRUE(Contains(db.To(kHitPage, "/a/", "sfi+t", true).link, "+sfi+t"));
}

TEST(MakeLabelAndLink, ClickDepthKeepsOnlyPagesAlreadyQueued) {
    LabelDb db;
    db.gs.online = false;
    // With a depth of 0 no new page may be queued from the root, so the page queued by hand below
    // is the one that can still be linked.
    db.cs.generate_html_click_depth = 0;
    db.cs.stats_page_field = kHitPage;
    db.Queue().Enqueue(db.On(kHitPage, "/a/"), kHitPage, 0, 3);

    Made queued = db.To(kHitPage, "/a/");
    EXPECT_EQ(queued.link, "../../../../3/1/1/0/index.html");
    EXPECT_TRUE(queued.hasLink);
    Made deeper = db.To(kHitPage, "/d.html");
    // The label survives when the depth rule withholds a link, unlike with a cross reference,
    // where both are empty.
    EXPECT_EQ(deeper.label, "/d.html");
    EXPECT_EQ(deeper.link, "");
    EXPECT_FALSE(deeper.hasLink);
    // The refused page must not have slipped into the queue.
    EXPECT_EQ(db.Queue().QueuedCount(), 1u);
}

TEST(MakeLabelAndLink, OfflineBottomLevelItemsGetNoLink) {
    LabelDb db;
    db.gs.online = false;
    db.cs.omit_leaf_links_offline = true;
    db.cs.generate_html_click_depth = 1;
    // A bottom-level item has nothing below it: a file as against a folder, or a full time as
    // against a day. The underscores stand for the parts of a time that the item leaves open.
    struct Case {
        long field;
        const char* item;
        bool linked;
    } cases[] = {
        {kHitPage, "/a/b.html", false},
        {kHitPage, "/a/", true},
        {kHitDate, "05/Mar/2001 13:04:59", false},
        {kHitDate, "05/Mar/2001 __:__:__", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        // Makes the field of the case the table being shown, so that no link in this loop is a
        // cross reference.
        db.cs.stats_page_field = c.field;
        Made made = db.To(c.field, c.item);
        EXPECT_EQ(made.hasLink, c.linked);
        EXPECT_EQ(made.link.empty(), !c.linked);
        EXPECT_FALSE(made.label.empty());
    }
    // The page being shown is not linked from itself.
    db.cs.stats_page_field = kHitPage;
    // The same folder was linked from the root in the cases above; here source and target are
    // equal, and that alone withholds the link.
    PageDescriptor here = db.On(kHitPage, "/a/");
    EXPECT_FALSE(Make(db.gs, db.cs, here, here, kHitPage).hasLink);
}

TEST(MakeLabelAndLink, HitCutoffAndEmptyPagesKeepTheLabelOnly) {
    LabelDb db;
    db.cs.count_hits = true;
    // With a cutoff of 3, /a/c/x.html has too few hits for a link and /d.html has enough. The
    // label is written in both cases.
    db.cs.page_hits_link_cutoff = 3;
    Made rare = db.To(kHitPage, "/a/c/x.html");
    EXPECT_EQ(rare.label, "/a/c/x.html");
    EXPECT_EQ(rare.link, "");
    EXPECT_FALSE(rare.hasLink);
    EXPECT_TRUE(db.To(kHitPage, "/d.html").hasLink);
    // A toolbar link is never cut off.
    EXPECT_TRUE(db.To(kHitPage, "/a/c/x.html", "", true).hasLink);

    // The cutoff is lowered so that what withholds the next link is the rule about empty pages.
    // /d.html has no items below it, while /a/ does.
    db.cs.page_hits_link_cutoff = 1;
    db.cs.omit_empty_page_links = true;
    Made leaf = db.To(kHitPage, "/d.html");
    EXPECT_EQ(leaf.label, "/d.html");
    EXPECT_FALSE(leaf.hasLink);
    EXPECT_EQ(leaf.link, "");
    EXPECT_TRUE(db.To(kHitPage, "/a/").hasLink);
}

// An item at the bottom of its tree has no deeper table of its own field, so its link is turned to
// another field of the same group. A leaf page goes to view 2, the date table, and a leaf date to
// view 1, the page table.
TEST(RedirectLink, LeavesLinkToAnotherFieldsTableThroughAGroup) {
    LabelDb db;
    PageDescriptor from = db.Root();
    struct Case {
        long field;
        const char* item;
        const char* ending;  // of the link; "" for the unchanged link
    } cases[] = {
        {kHitPage, "/d.html", "+2\""},
        {kHitDate, "05/Mar/2001 13:04:59", "+1\""},
        {kHitPage, "/a/", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        // The starting text tells a link left alone, as for /a/, from one that was replaced or
        // cleared.
        sstring link = "kept";
        RedirectLink_E(db.gs, db.cs, from, db.On(c.field, c.item), c.field, link);
        ASSERT_FALSE(db.gs.errorFlag) << db.TakeError();
        std::string text = link.c_str();
        if (*c.ending) {
            EXPECT_TRUE(EndsWith(text, c.ending)) << text;
            // The redirected link is a complete query of its own, built from the start and not
            // added to the old text.
            EXPECT_EQ(text.find("\"q.cgi?rfcf+%22/tmp/a%20b%22+spbn+"), 0u) << text;
        } else {
            EXPECT_EQ(text, "kept");
        }
    }

    // With only one-field groups a leaf has no other table to go to.
    HitDb single("1;2;3");
    single.Count("/d.html", "04/Mar/2001 10:00:00", "1.2.3.4", 80);
    PageDescriptor singleFrom(single.gs, single.cs);
    PageDescriptor leaf = Page(single.gs, single.cs, {{kHitPage, {single.Num(kHitPage, "/d.html")}}});
    sstring link = "kept";
    RedirectLink_E(single.gs, single.cs, singleFrom, leaf, kHitPage, link);
    // The link is cleared and not kept, so the caller can tell that this leaf leads nowhere.
    EXPECT_EQ(std::string(link.c_str()), "");
}

TEST(GenerateHTMLLabel, LabelIsEscapedTextAndGoIconsOnlyForWebAddresses) {
    LabelDb db;
    // The name holds a tag and an ampersand, so both the visible text and the addresses built from
    // it need their own escaping.
    db.Count("/<b>x&y", "06/Mar/2001 13:04:59", "1.2.3.4", 5);
    std::string cell = db.Label(kHitPage, "/<b>x&y");
    EXPECT_NE(cell.find(">/&lt;b&gt;x&amp;y</a>"), std::string::npos) << cell;
    EXPECT_EQ(cell.find("<b>"), std::string::npos) << cell;
    // Without go icons the cell starts directly with the link to the item's page.
    EXPECT_EQ(cell.find("<a href=\"q.cgi?rfcf+%22/tmp/a%20b%22+spbn+"), 0u) << cell;

    // The go address is the server root followed by the item. Angle brackets are percent-coded in
    // it, and the ampersand is written as &amp; because the address stands in an attribute. The
    // scheme is matched without regard to case; other schemes and an empty root give no icon.
    struct Case {
        const char* root;
        const char* go;  // the icon's opening tag, or "" for none
    } cases[] = {
        {"http://x.org", "<a href=\"http://x.org/%3Cb%3Ex&amp;y\" target=\"quorvel_go\">"},
        {"FTP://x.org", "<a href=\"FTP://x.org/%3Cb%3Ex&amp;y\" target=\"quorvel_go\">"},
        {"javascript:alert(1)", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.root);
        db.cs.server_root = c.root;
        std::string withIcons = db.Label(kHitPage, "/<b>x&y", 0, true);
        if (*c.go) {
            EXPECT_EQ(withIcons.find(c.go), 0u) << withIcons;
            EXPECT_NE(withIcons.find("go.gif\"></a>"), std::string::npos) << withIcons;
        } else {
            EXPECT_EQ(withIcons.find("quorvel_go"), std::string::npos) << withIcons;
        }
    }
}

TEST(GenerateHTMLLabel, DotLeadersFillTheTextLayoutColumn) {
    LabelDb db;
    db.Count("/d.html", "04/Mar/2001 10:00:00", "abcdefghij", 1);
    db.cs.use_tables = false;
    db.cs.generate_domain_descriptions = true;
    db.gs.specialDatabaseFieldNumbers[kSpecialDbHost] = kHitHost;
    // This width is global to the process, so it is saved here and put back right after the call,
    // before a check can fail, to keep other tests unaffected.
    long kept = max_domain_description_length;
    max_domain_description_length = 20;
    // An indent of -1 stands for the column of the label icon, and it is this value that brings
    // the dots.
    std::string cell = db.Label(kHitHost, "abcdefghij", -1);
    max_domain_description_length = kept;
    // The label takes 10 of the 60 columns and leaves 50; the 20 for a description and 3 more
    // bring the dots to 73.
    EXPECT_TRUE(EndsWith(cell, ("abcdefghij</a>" + std::string(73, '.')).c_str())) << cell;
    // Without the label icon's column there are no dots.
    EXPECT_TRUE(EndsWith(db.Label(kHitHost, "abcdefghij", 0), "abcdefghij</a>"));
}

TEST(GenerateHTMLLabel, WeekdayAfterADay) {
    LabelDb db;
    db.gs.specialDatabaseFieldNumbers[kSpecialDbDateTime] = kHitDate;
    db.cs.generate_weekdays = true;
    // Dots fill the column in the text layout, which is used when tables are off.
    db.cs.use_tables = false;
    // The column allows 9 characters for the weekday, 12 where there is none.
    std::string day = db.Label(kHitDate, "05/Mar/2001 __:__:__", -1);
    // The day takes 11 of the 60 columns and "(Monday)" 8 of the 9 allowed, which leaves 50 dots.
    EXPECT_TRUE(EndsWith(day, (">05/Mar/2001</a> (Monday)" + std::string(60 - 11 + 9 - 8, '.')).c_str())) << day;
    std::string month = db.Label(kHitDate, "__/Mar/2001 __:__:__", -1);
    EXPECT_EQ(month.find("("), std::string::npos) << month;
    // A month has no weekday, so its 8 characters leave 52 columns, and the 12 kept free for the
    // weekday make 64 dots.
    EXPECT_TRUE(EndsWith(month, ("</a>" + std::string(60 - 8 + 12, '.')).c_str())) << month;
}

TEST(GeneratePathReferenceLink, PageFoundAsReferrerLinksItsVisitorsNextPages) {
    LabelDb db;
    // The host field stands in for the referrer (url) field here.
    db.gs.specialDatabaseFieldNumbers[kSpecialDbURL] = kHitHost;
    // The first two hits make the referrer items to be found, one under the full address and one
    // under {default}. The third makes /index.html an item of the page field.
    db.Count("/x.html", "06/Mar/2001 13:04:59", "http://x.org/d.html", 5);
    db.Count("/y.html", "06/Mar/2001 13:04:59", "http://x.org/{default}", 5);
    db.Count("/index.html", "06/Mar/2001 13:04:59", "1.2.3.4", 5);
    db.cs.server_root = "http://x.org";
    // A page with this name is looked up as {default}, which is how /index.html finds the second
    // referrer.
    db.cs.default_page_name = "index.html";
    db.cs.generate_path_reference_icons = true;
    const std::string blank = "<img border=0 width=14 height=12 src=\"blank.gif\">";
    struct Case {
        const char* page;
        const char* referrer;  // the url item linked, or null for the blank icon
    } cases[] = {{"/d.html", "http://x.org/d.html"}, {"/index.html", "http://x.org/{default}"}, {"/a/", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        db.out.str("");
        PageDescriptor from = db.Root();
        GeneratePathReferenceLink_E(db.gs, db.cs, from, db.On(kHitPage, c.page), kHitPage);
        ASSERT_FALSE(db.gs.errorFlag) << db.TakeError();
        std::string expected = blank;
        // The link drops the page limit, limits the referrer field to the item found and opens
        // view 1, the page table. The item number is looked up, as it depends on the order of
        // counting.
        if (c.referrer)
            expected = "<a href=\"q.cgi?rfcf+%22/tmp/a%20b%22+spbn+1,1," + std::to_string(db.Num(kHitHost, c.referrer)) +
                       "+1\"><img border=0 width=14 height=12 src=\"pathurl.gif\"></a>";
        EXPECT_EQ(db.out.str(), expected);
    }
    // Only for the page field, and only when asked for.
    db.out.str("");
    PageDescriptor from = db.Root();
    // The options are still on for this call, so it is the date field that stops it; the next call
    // has the right field but the option off.
    GeneratePathReferenceLink_E(db.gs, db.cs, from, db.On(kHitDate, "05/Mar/2001 __:__:__"), kHitDate);
    db.cs.generate_path_reference_icons = false;
    GeneratePathReferenceLink_E(db.gs, db.cs, from, db.On(kHitPage, "/d.html"), kHitPage);
    // In both cases nothing at all is written, not even the blank icon.
    EXPECT_EQ(db.out.str(), "");
}
