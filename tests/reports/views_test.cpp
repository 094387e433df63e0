// The view list, table view labels, the view a request selects, the view
// menu, and the chronological-display tests.
#include "reports/views.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chrome_pair.h"
#include "config/field_descriptions.h"
#include "foundation/database_info.h"
#include "table_fixture.h"

namespace {

// Checks how statistics views are listed, labelled, selected and offered in the menu, and which of
// them count as chronological. Two settings are shared by most of this: active_statistics_view
// holds a view's label or number, and stats_page_field the field whose table is viewed.
// SelectActiveView_E brings the two into agreement, and the chronological tests read both. The
// labels here serve as expected results and as input, so they must match the built-in English
// texts exactly.
const char* const kPageTable = "top pages and directories";
const char* const kHostTable = "top domains, subdomains, and hosts";

struct Views : TableDb {
    // The menu's form posts to this name, which its test expects as the action.
    Views() { gs.programName = "quorvel"; }
    std::vector<std::string> Labels() {
        std::vector<sstring> labels;
        ComputeViewMenuLabels_E(gs, cs, &labels);
        EXPECT_FALSE(gs.errorFlag) << db.f.p.ErrorText();
        std::vector<std::string> texts;
        for (const sstring& label : labels) texts.push_back(label.c_str());
        return texts;
    }
    // Asks the tested code for this label, so the list tests check its place and leave its wording
    // to the label test.
    std::string DateTable() { return TableViewLabel_E(gs, cs, kHitDate).c_str(); }
};

// Makes one string of the list, so that a single comparison covers contents, order and length.
std::string Join(const std::vector<std::string>& labels) {
    std::string text;
    for (const std::string& label : labels) text += (text.empty() ? "" : "|") + label;
    return text;
}

}  // namespace

TEST(ViewMenuLabels, ListFollowsOptionsDateLevelsAndOfflinePages) {
    // A lowest level of 2 removes the day-of-week and the hour views, 3 only the hour views, and 0
    // neither. Offline pages lose the computed views unless the three options of the fifth case
    // are off; even then the individual hits and the sessions stay out, and an entry for all views
    // appears. Setting dacv drops the computed views online too.
    struct Case {
        const char* options;
        long suppress;
        bool online;
        const char* tail;  // the list after the three table views
    } cases[] = {
        {"", 0, true,
         "graphs of traffic over time|top days of the week (computed)|top days of the week, averaged (computed)|"
         "top hours of the day (computed)|top hours of the day, averaged (computed)|all hits individually (computed)|"
         "session statistics (computed)|calendar|overview"},
        {"", 2, true,
         "graphs of traffic over time|all hits individually (computed)|session statistics (computed)|calendar|overview"},
        {"", 3, true,
         "graphs of traffic over time|top days of the week (computed)|top days of the week, averaged (computed)|"
         "all hits individually (computed)|session statistics (computed)|calendar|overview"},
        {"", 0, false, "graphs of traffic over time|calendar|overview"},
        {"davv f davvo f dacvo f", 0, false,
         "graphs of traffic over time|top days of the week (computed)|top days of the week, averaged (computed)|"
         "top hours of the day (computed)|top hours of the day, averaged (computed)|all views (computed)|calendar|"
         "overview"},
        {"dacv t", 0, true, "graphs of traffic over time|calendar|overview"},
    };
    for (const Case& c : cases) {
        Views v;
        v.Apply(c.options);
        v.gs.dbInfo->databaseFields[kHitDate]->lowestUnsuppressedLevel = c.suppress;
        v.gs.online = c.online;
        // The table views come first, in the order of the fields: page, date_time, host.
        std::string expected = std::string(kPageTable) + "|" + v.DateTable() + "|" + kHostTable + "|" + c.tail;
        EXPECT_EQ(Join(v.Labels()), expected) << c.options << " " << c.suppress << " " << c.online;
    }
    Views v;
    // Without hits counted, the table views go, and with them the day and hour views; the other
    // computed views stay.
    v.Apply("ch f");
    EXPECT_EQ(Join(v.Labels()), "graphs of traffic over time|all hits individually (computed)|"
                                "session statistics (computed)|calendar|overview");
}

TEST(ViewMenuLabels, TableLabelsNameTheFieldAndRefuseOtherNumbers) {
    Views v;
    EXPECT_EQ(std::string(TableViewLabel_E(v.gs, v.cs, kHitPage).c_str()), kPageTable);
    EXPECT_EQ(std::string(TableViewLabel_E(v.gs, v.cs, kHitHost).c_str()), kHostTable);
    // date_time has no label of its own: the generic one names the field.
    EXPECT_NE(v.DateTable().find("field"), std::string::npos) << v.DateTable();
    EXPECT_FALSE(v.gs.errorFlag);
    // The database has fields 0 to 2, so 3 is the first number past the end.
    for (long field : {-1L, 3L, 13L}) {
        EXPECT_EQ(TableViewLabel_E(v.gs, v.cs, field).length(), 0ul);
        EXPECT_TRUE(v.gs.errorFlag) << field;
        // The message counts from 1 while fields count from 0: field 3 is reported as 4, and -1 as
        // 0.
        EXPECT_EQ(v.db.f.p.Local("PARAM1"), std::to_string(field + 1));
        EXPECT_EQ(v.db.TakeError(), "{ERROR_VIEW_NUMBER}");
    }
}

TEST(SelectActiveView, NumbersLabelsLinksAndTheMenuButton) {
    // A number in asv counts the menu list from 1, so 3 is the host table and 4 would be the
    // traffic graphs. Text that is no number, 0 and a number past the list stay as they are. In
    // the ninth case a link with view number 4 replaces asv 1 by the fourth view, but in the last
    // one the request named its view itself and keeps it.
    struct Case {
        const char* asv;
        long viewNumber;     // of the page link, 0 for none
        long viewedField;    // before selection
        bool requestNamedIt; // the request's own words hold "asv"
        const char* view;    // afterwards; "date" for the date/time table
        long field;          // viewed field afterwards
    } cases[] = {
        {"initial", 0, 0, false, "calendar", 0},
        {"3", 0, 0, false, kPageTable, 0},  // a table view follows the viewed field...
        {"3", 0, 0, true, kHostTable, 2},   // ...unless the request chose it
        {"0", 0, 0, false, "0", 0},
        {"abc", 0, 0, false, "abc", 0},
        {"99", 0, 0, false, "99", 0},
        // A link to the date table from the page table (view number 2 set the viewed field).
        {"1", 2, 1, false, "date", 1},
        // A link keeps a view that is not a table; a number beyond the tables names its view.
        {"graphs of traffic over time", 1, 0, false, "graphs of traffic over time", 0},
        {"1", 4, 0, false, "graphs of traffic over time", 0},
        {"overview", 4, 0, true, "overview", 0},
    };
    for (const Case& c : cases) {
        Views v;
        v.cs.active_statistics_view = c.asv;
        v.cs.stats_page_field = c.viewedField;
        // The selection looks through the request's words for asv to tell a view the request chose
        // from one that was merely configured.
        if (c.requestNamedIt) v.gs.splitArgs = {"quorvel", "-asv", c.asv};
        SelectActiveView_E(v.gs, v.cs, c.viewNumber);
        ASSERT_FALSE(v.gs.errorFlag) << v.db.f.p.ErrorText();
        // The date label can only be asked for once a Views exists, so the case table holds a
        // short word in its place.
        std::string expected = std::string(c.view) == "date" ? v.DateTable() : c.view;
        EXPECT_EQ(std::string(v.cs.active_statistics_view.c_str()), expected) << c.asv << " " << c.viewNumber;
        EXPECT_EQ(v.cs.stats_page_field, c.field) << c.asv << " " << c.viewNumber;
    }
    // The menu's button makes the chosen table the viewed field.
    Views v;
    v.cs.active_statistics_view = kHostTable;
    // The button's variable makes the chosen label decide: the viewed field becomes host, 2,
    // although view number 1 is passed, which belongs to the page table.
    v.gs.cgiVariables[sstring("changeview")] = "Change View";
    SelectActiveView_E(v.gs, v.cs, 1);
    EXPECT_EQ(v.cs.stats_page_field, kHitHost);
    for (long number : {-1L, 13L, 99L}) {
        Views w;
        SelectActiveView_E(w.gs, w.cs, number);
        // Here the number is reported as passed, unlike in TableViewLabel_E, because a view number
        // already counts from 1.
        EXPECT_EQ(w.db.f.p.Local("PARAM1"), std::to_string(number));
        EXPECT_EQ(w.db.TakeError(), "{ERROR_VIEW_NUMBER}");
    }
}

TEST(ViewMenu, FormCarriesTheTemporaryConfigurationAndOnlyAProof) {
    for (bool web : {true, false}) {
        Views v;
        // The quote in the proof, the one in the file name and the angle bracket in the third
        // label each have to come out escaped, or they would end the attribute or start a tag.
        ScopedProof proof("P\"1");
        v.gs.webMode = web;
        v.gs.tempConfigFilename = "/t/Temp\"Configs/x";
        v.cs.active_statistics_view = kHostTable;
        std::vector<sstring> labels = {kPageTable, kHostTable, "a<b"};
        PageDescriptor page(v.gs, v.cs);
        GenerateViewMenu_E(v.gs, v.cs, page, labels);
        ASSERT_FALSE(v.gs.errorFlag) << v.db.f.p.ErrorText();
        std::string text = v.Take();
        EXPECT_NE(text.find("<form action=quorvel method=POST>\n"), std::string::npos) << text;
        EXPECT_NE(text.find("<input type=hidden name=rfcf value=\"/t/Temp&quot;Configs/x\">\n"), std::string::npos);
        // The proof is set in both passes; it may appear in the form only in web mode.
        EXPECT_EQ(text.find("<input name=password_checksum type=hidden value=\"P&quot;1\">\n") != std::string::npos,
                  web);
        // Matching the whole list at once also shows that just the active view is marked as
        // selected.
        EXPECT_NE(text.find("<select name=asv>\n<option > top pages and directories\n"
                            "<option selected > top domains, subdomains, and hosts\n<option > a&lt;b\n</select>\n"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("name=changeview>"), std::string::npos);
    }
}

TEST(ChronDisplay, ViewedFieldAndViewDecide) {
    Views v;
    v.cs.active_statistics_view = kPageTable;
    EXPECT_FALSE(IsChronDisplay_E(v.gs, v.cs));
    // Viewing the date field makes a table chronological, but it can still be sorted in other
    // ways, so it is not chronological only.
    v.cs.stats_page_field = kHitDate;
    EXPECT_TRUE(IsChronDisplay_E(v.gs, v.cs));
    EXPECT_FALSE(IsChronOnlyDisplay_E(v.gs, v.cs));
    // Back to the page field, so that the hours view alone must make both answers true.
    v.cs.stats_page_field = kHitPage;
    v.cs.active_statistics_view = "top hours of the day (computed)";
    EXPECT_TRUE(IsChronDisplay_E(v.gs, v.cs));
    EXPECT_TRUE(IsChronOnlyDisplay_E(v.gs, v.cs));
}
