// The overview and menu panels of a configuration's page, for a database
// that was never built and for one whose build was committed.
#include "admin/config_overview.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/dispatcher.h"
#include "config/config_types.h"
#include "database/database_folder.h"
#include "database/database_setup.h"
#include "foundation/database_info.h"
#include "foundation/page_buffer.h"
#include "foundation/process_globals.h"
#include "initialised_pair.h"
#include "log/scan_log_info.h"

namespace {

// A configuration named "my site" whose log does not exist, so the panels have to be drawn without
// reading a log. The database folder is the one that belongs to that name under the information
// directory; the blank in the name also tests the escaping in the URL.
struct PanelPair : InitialisedPair {
    std::string databaseFolder = std::string(GetQuorvelInfoDirectory().c_str()) + "Databases/my site/";

    PanelPair() {
        Apply("cn \"my site\" lp /nonexistent/access.log");
        gs.webMode = true;
    }
    // Runs the given drawing call with a buffer of its own as the current page and returns what
    // was written. The pointer is cleared before the buffer is destroyed.
    template <class Fn>
    std::string Capture(Fn fn) {
        PageBuffer page(gs, cs, 10000);
        gs.currentPageBuffer = &page;
        fn();
        gs.currentPageBuffer = nullptr;
        return page.GetString();
    }
    std::string Menu(bool preferences = false, bool defaultConfig = false) {
        return Capture([&] { GenerateConfigurationMenu_E(gs, cs, preferences, defaultConfig); });
    }
    std::string Overview(ScanLogInfo* scan) {
        return Capture([&] { GenerateConfigurationOverview_E(gs, cs, scan); });
    }
    // A committed build leaves the database's "config" file.
    void MarkBuilt() {
        std::filesystem::create_directories(databaseFolder);
        // An empty file is enough, as its presence is what makes the menu treat the database as
        // built. The stream is a temporary, so the file is closed by the end of the statement.
        std::ofstream(databaseFolder + "config") << "";
    }
};

// The names of the submit buttons in the order they appear.
std::vector<std::string> ButtonNames(const std::string& html) {
    std::vector<std::string> names;
    const std::string start = "<input type=submit name=";
    for (size_t at = html.find(start); at != std::string::npos; at = html.find(start, at + 1)) {
        // The name runs from the end of the searched text to the next blank: "<input type=submit
        // name=saveas value=" gives "saveas".
        size_t from = at + start.size();
        names.push_back(html.substr(from, html.find(' ', from) - from));
    }
    return names;
}

}  // namespace

TEST(GenerateConfigurationMenu, RowsOfAnUnbuiltAndABuiltDatabase) {
    // A database that was never built offers no statistics, no adding from the log source and no
    // HTML files, and its build button says "Build" and not "Rebuild". A built one with an expiry
    // setting gains expiredatabase, right after rebuilddb.
    struct Case {
        bool built;
        const char* expire;
        std::vector<std::string> buttons;
        const char* caption;
    } cases[] = {
        {false, "", {"rebuilddb", "addlogdata", "scanlogsource", "saveas", "mainmenu"}, "Build Database From Log Source"},
        {true,
         "",
         {"viewstats", "addlogsource", "rebuilddb", "addlogdata", "scanlogsource", "generatehtml", "saveas", "mainmenu"},
         "Rebuild Database From Log Source"},
        {true,
         "30",
         {"viewstats", "addlogsource", "rebuilddb", "expiredatabase", "addlogdata", "scanlogsource", "generatehtml",
          "saveas", "mainmenu"},
         "Rebuild Database From Log Source"},
    };
    for (const Case& c : cases) {
        // The two built cases share a caption, so the expiry value is added to tell them apart in
        // a failure message.
        SCOPED_TRACE(c.caption + std::string(c.expire));
        PanelPair p;
        if (c.built) p.MarkBuilt();
        p.cs.expire_database_data = c.expire;
        std::string html = p.Menu();
        EXPECT_FALSE(p.gs.errorFlag) << p.Reported();
        // Compares the whole list, so a missing button, an extra one or a changed order fails.
        EXPECT_EQ(ButtonNames(html), c.buttons);
        EXPECT_NE(html.find(std::string("<tr><td align=center>\n<input type=submit name=rebuilddb value=\"") +
                            c.caption + "\">\n</td></tr>\n"),
                  std::string::npos);
        EXPECT_NE(html.find("See "), std::string::npos);
        // The bordered table is the box for the last operation. There is no such file here, so
        // there must be no box, and drawing the menu must not create the file either.
        EXPECT_EQ(html.find("<table border=1"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(p.databaseFolder + "lastoperation"));
    }
}

TEST(GenerateConfigurationMenu, PreferencesAndDefaultConfigurationOfferOnlyTheWayBack) {
    for (bool preferences : {true, false}) {
        PanelPair p;
        // The database is marked as built so that the missing buttons can come only from the page
        // kind. Each pass sets exactly one of the two flags.
        p.MarkBuilt();
        std::string html = p.Menu(preferences, !preferences);
        EXPECT_EQ(ButtonNames(html), std::vector<std::string>{"mainmenu"});
        EXPECT_EQ(html.find("See "), std::string::npos);
    }
}

TEST(GenerateConfigurationMenu, LastOperationShownAsText) {
    PanelPair p;
    p.MarkBuilt();
    // The date in its bold tags is to stay markup, while everything after it must be escaped. The
    // stream is closed at the end of the statement, so the menu reads the complete file.
    std::ofstream(p.databaseFolder + "lastoperation")
        << "<b>15/Dec/2026 10:00:00:</b> Created configuration <script>alert(1)</script> & more.";
    std::string html = p.Menu();
    EXPECT_FALSE(p.gs.errorFlag) << p.Reported();
    EXPECT_NE(html.find("<table border=1 width=100% cellspacing=0 cellpadding=1>\n<tr><td bgcolor=#e0e0e0>"
                        "<b>15/Dec/2026 10:00:00:</b> Created configuration &lt;script&gt;alert(1)&lt;/script&gt; "
                        "&amp; more.</td></tr>\n</table>\n"),
              std::string::npos)
        << html;
    EXPECT_EQ(html.find("<script"), std::string::npos);
}

TEST(GenerateConfigurationOverview, UnbuiltDatabaseShowsNoAndNoDatabaseRows) {
    PanelPair p;
    // No scan is passed, so the rows about the current log source must be missing as well as those
    // that need a built database.
    std::string html = p.Overview(nullptr);
    EXPECT_FALSE(p.gs.errorFlag) << p.Reported();
    // The last piece is the configuration name as the link carries it: the quotes become %22 and
    // the blank %20.
    for (const char* row : {"Configuration name:</b></td><td>my site</td>", "Database type:</b></td><td>disk</td>",
                            "Database built:</b></td><td>no</td>", "Log source last modified:",
                            "Direct URL to view statistics:</b></td><td><a href=\"http://", "?rfcf+%22my%20site%22+cm+vs</a></td>"})
        EXPECT_NE(html.find(row), std::string::npos) << row << "\n" << html;
    for (const char* row : {"Earliest entry", "Latest entry", "Total database data size", "Files in current"})
        EXPECT_EQ(html.find(row), std::string::npos) << row;
    EXPECT_EQ(html.substr(0, 16), "<table border=0>");
    // Showing the overview creates nothing.
    EXPECT_FALSE(std::filesystem::exists(p.databaseFolder));
}

// The file name and the deepest item both hold tags, which must come out as text. The two entry
// counts differ, so rows with their numbers exchanged would fail.
TEST(GenerateConfigurationOverview, ScanRowsComeFirstAndAreEscaped) {
    PanelPair p;
    ScanLogInfo scan(&p.gs, &p.cs);
    scan.logFiles = "a.log, <b>.log";
    scan.entries = 12;
    scan.acceptedEntries = 10;
    // Without database information there are no fields: both lists are then empty and the field
    // check at the end is passed over.
    long fields = p.gs.dbInfo ? p.gs.dbInfo->numDatabaseFields : 0;
    // One depth and one item for each database field, so the two lists match the number of fields
    // in length.
    scan.fieldDepths.assign(static_cast<size_t>(fields), 2);
    scan.deepestItems.assign(static_cast<size_t>(fields), "/a/<i>/");
    std::string html = p.Overview(&scan);
    EXPECT_FALSE(p.gs.errorFlag) << p.Reported();
    size_t files = html.find("Files in current Log Source:</b></td><td>a.log, &lt;b&gt;.log</td>");
    EXPECT_NE(files, std::string::npos) << html;
    EXPECT_LT(files, html.find("Configuration name:"));
    EXPECT_NE(html.find("Number of entries in current Log Source:</b></td><td>12</td>"), std::string::npos);
    EXPECT_NE(html.find("Entries accepted by the filters:</b></td><td>10</td>"), std::string::npos);
    EXPECT_NE(html.find("<tr><td colspan=2><hr></td></tr>\n"), std::string::npos);
    EXPECT_EQ(html.find("<i>"), std::string::npos);
    if (fields > 0) {
        EXPECT_NE(html.find("field in Log Source:</b></td><td>2&nbsp;&nbsp;("), std::string::npos);
    }
}

TEST(GenerateConfigurationOverview, BuiltDatabaseShowsItsTimeRangeAndSizesAndStaysAsItWas) {
    TempDir site;
    const std::string head = "10.0.0.1 - - [";
    const std::string tail = " -0000] \"GET /a/b.html HTTP/1.0\" 200 10 \"-\" \"x\"\n";
    {
        // The inner block closes the log before the build reads it.
        std::ofstream log(site / "LOG");
        // The same time twice: the first leaf is both the earliest and the latest.
        log << head << "03/Mar/1999:09:34:56" << tail << head << "03/Mar/1999:09:34:56" << tail;
    }
    auto quoted = [](const std::string& text) { return std::string(QuoteOptionValue(text.c_str(), true).c_str()); };
    // The builder and the viewer apply the same options, which is what makes them name the same
    // log and database folder.
    const std::string options = "lff ApacheExtended dfi 1 page extended2 0 9 f f dfi 2 \"date/time\" extended2 0 3 f t "
                                "crg 1,2 cn site1 lp " + quoted(site / "LOG") + " dd " + quoted(site / "db");
    {
        // The build has a pair and a block of its own, so its state is gone before the overview is
        // drawn and the overview can know the database only from its files.
        PanelPair builder;
        builder.gs.webMode = false;
        builder.Apply(options + " cm create_database");
        // A configuration that failed to apply stops the test before the build starts.
        ASSERT_FALSE(builder.gs.errorFlag) << builder.Reported();
        // The order is fixed: connect, read the log into the database, then write it out. The lock
        // is released last, before the second pair turns to the same folder.
        ConnectToDatabase_E(builder.gs, builder.cs);
        ReadLogIntoDatabase_E(builder.gs, builder.cs, true, false);
        WriteDatabase_E(builder.gs, builder.cs, false);
        ASSERT_FALSE(builder.gs.errorFlag) << builder.Reported();
        UnlockDatabase(builder.gs);
    }
    // Maps each path under the database folder to its time of last change. Comparing this map with
    // a later one shows a file that was added, removed or written again.
    std::map<std::string, std::filesystem::file_time_type> before;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(site / "db"))
        before[entry.path().string()] = entry.last_write_time();

    PanelPair p;
    // The options are applied with web mode off, as in the build, and it is turned on again for
    // the page.
    p.gs.webMode = false;
    p.Apply(options);
    p.gs.webMode = true;
    // As the page derives it before drawing its panels.
    PostConfigSetupDatabase_E(p.gs, p.cs);
    std::string html = p.Overview(nullptr);
    EXPECT_FALSE(p.gs.errorFlag) << p.Reported();
    // The time stands in the log as 03/Mar/1999:09:34:56 and is shown with a blank between date
    // and time. Both ends of the range show the same value, as the log holds one time only.
    for (const char* row :
         {"Database fields:</b></td><td>page,<br>date/time</td>", "Database built:</b></td><td>yes</td>",
          "Earliest entry in database:</b></td><td>03/Mar/1999 09:34:56</td>",
          "Latest entry in database:</b></td><td>03/Mar/1999 09:34:56</td>", "Total database data size:</b></td><td>",
          "Resident database data size:</b></td><td>0 bytes", "Write buffer size:</b></td><td>0 bytes",
          "Items indices size:", "Hierarchies size:"})
        EXPECT_NE(html.find(row), std::string::npos) << row << "\n" << html;
    // The time range comes before the log source row, the sizes after it.
    EXPECT_LT(html.find("Latest entry"), html.find("Log source last modified"));
    EXPECT_GT(html.find("Total database data size"), html.find("Log source last modified"));
    // The cell's start tag is part of the text, so a size such as 10 bytes is not mistaken for 0
    // bytes.
    EXPECT_EQ(html.find("Total database data size:</b></td><td>0 bytes"), std::string::npos);

    std::map<std::string, std::filesystem::file_time_type> after;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(site / "db"))
        after[entry.path().string()] = entry.last_write_time();
    EXPECT_EQ(after, before);
}
