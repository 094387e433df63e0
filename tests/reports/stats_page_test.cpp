// The statistics page request: the checks of a requested page, pinning and
// narrowing, the page as sent and as kept, and the image answer.
#include "reports/stats_page.h"

#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "chrome_pair.h"
#include "database/itemnums.h"
#include "foundation/page_buffer.h"
#include "reports/field_limit.h"
#include "table_fixture.h"

namespace {

// The hits build the directory shapes the tests count on: /d/ holds two leaves, while /e/ holds
// only /e/f/, which holds two leaves itself. Another hit under /d/ or /e/ can change the results
// expected of the narrowing tests below.
struct PageDb : TableDb {
    PageDb() {
        // The database keeps its shape when the page copies the options again.
        Apply("nds 3");
        db.Count("/a.html", "05/Mar/2001 13:04:59", "1.2.3.4", 100);
        db.Count("/d/x.html", "05/Mar/2001 14:00:00", "1.2.3.4", 10);
        db.Count("/d/y.html", "06/Mar/2001 10:00:00", "5.6.7.8", 50);
        db.Count("/e/f/g.html", "06/Mar/2001 11:00:00", "1.2.3.4", 30);
        db.Count("/e/f/h.html", "06/Mar/2001 11:00:00", "1.2.3.4", 30);
        gs.programName = "quorvel";
        // The page kept after a request is fetched back under this id, so a test that calls
        // GetStatusPageBuffer has to pass the same text.
        gs.statusPageId = "id1";
    }
    // Without an item name the descriptor keeps the limits it was made with. With one, the name is
    // turned into its number first, so it must be a page counted above.
    PageDescriptor Page(const char* pageItem = nullptr) {
        PageDescriptor page(gs, cs);
        if (pageItem) page.SetFieldLimit(kHitPage, new FieldLimit(gs, cs, kHitPage, db.Num(kHitPage, pageItem)));
        return page;
    }
    // Reads only the first item of the page limit; at() throws on an empty list instead of reading
    // past it.
    std::string PageItem(const PageDescriptor& page) {
        return db.f.Item(kHitPage, page.GetFieldLimit(kHitPage)->items.at(0));
    }
};

}  // namespace

TEST(GenerateStatsPage, SendsThePageAndKeepsItWithoutTheProof) {
    PageDb d;
    // A marker that does not otherwise occur in the page, so a plain search tells the sent copy,
    // which has it, from the kept copy, which must not.
    ScopedProof proof("PROOF");
    d.Apply("cn t asv 1");
    d.gs.webMode = true;
    PageDescriptor page = d.Page();
    GenerateStatsPage_E(d.gs, d.cs, page);
    ASSERT_FALSE(d.gs.errorFlag) << d.db.f.p.ErrorText() << d.db.f.p.Local("PARAM1");
    std::string sent = d.Take();
    // Searching backwards from position 0 can match only at the start, so this checks a prefix:
    // nothing may precede the header.
    EXPECT_EQ(sent.rfind("Content-type: text/html\r\n\r\n<html>", 0), 0u) << sent.substr(0, 200);
    EXPECT_NE(sent.find("<option selected > top pages and directories"), std::string::npos);
    EXPECT_NE(sent.find("<b>Total</b>"), std::string::npos);
    EXPECT_NE(sent.find("value=\"PROOF\""), std::string::npos);
    EXPECT_NE(sent.find("</html>"), std::string::npos);
    PageBuffer* kept = GlobalsStruct::Master()->GetStatusPageBuffer("id1");
    ASSERT_NE(kept, nullptr);
    std::string keptText = kept->GetString();
    // The hidden field itself stays in the kept page; only its value is emptied.
    EXPECT_NE(keptText.find("<input name=password_checksum type=hidden value=\"\">"), std::string::npos);
    EXPECT_EQ(keptText.find("PROOF"), std::string::npos);
    EXPECT_NE(keptText.find("<b>Total</b>"), std::string::npos);
    EXPECT_FALSE(d.gs.generatingStatistics);
    EXPECT_EQ(d.gs.currentPageBuffer, nullptr);

    // The temporary configuration every link names: private, without passwords.
    std::string temp = d.gs.tempConfigFilename.c_str();
    EXPECT_NE(temp.find("/TempConfigs/"), std::string::npos) << temp;
    // Read and write for the owner, nothing for group or others.
    EXPECT_EQ(FileMode(temp), 0600u);
    EXPECT_EQ(ReadFile(temp).find("password \""), std::string::npos);
}

TEST(GenerateStatsPage, ItemNumbersOutsideTheirFieldAreRefusedBeforeAnyOutput) {
    for (unsigned long past : {0ul, 1ul, 999999ul}) {
        PageDb d;
        // Zero is tested as it stands, since a plain sum would give the item count instead. The
        // other two values are offsets from that count, so 1 gives the number just past it.
        unsigned long item = past == 0 ? 0 : NumItems(d.gs, kHitHost) + past;
        d.Apply("cn t");
        d.gs.webMode = true;
        PageDescriptor page = d.Page();
        // Writing the number straight into the list skips the lookup by name, which could not
        // yield a number outside the field.
        page.GetFieldLimit(kHitHost)->items = {item};
        GenerateStatsPage_E(d.gs, d.cs, page);
        EXPECT_EQ(d.db.f.p.Local("PARAM1"), "host") << item;
        EXPECT_EQ(d.db.TakeError(), "{ERROR_BAD_FIELD_LIMIT}");
        // In web mode a header would show here if output had begun before the check.
        EXPECT_EQ(d.Take(), "");
        EXPECT_EQ(d.gs.tempConfigFilename.length(), 0ul) << "nothing was written";
        EXPECT_EQ(d.gs.currentPageBuffer, nullptr);
    }
}

TEST(GenerateStatsPage, ImageRequestWithoutADateGraphIsAnError) {
    PageDb d;
    // Compared with the options of the first test only "gi t" is added, and that alone turns the
    // page answer into this error.
    d.Apply("cn t asv 1 gi t");
    d.gs.webMode = true;
    PageDescriptor page = d.Page();
    GenerateStatsPage_E(d.gs, d.cs, page);
    EXPECT_EQ(d.db.TakeError(), "{ERROR_NO_DATE_GRAPH_IMAGE}");
    EXPECT_EQ(d.Take(), "");
    EXPECT_EQ(d.gs.statsPageBuffer, nullptr);
}

TEST(SendDateGraphImage, HeaderLinesThenTheBytes) {
    TempDir dir;
    // The length is given because the text holds a zero byte, at which a plain C string would end:
    // six letters and three bytes make the 9 of Content-Length.
    std::string gif = std::string("GIF89a\0\1\2", 9);
    WriteFile(dir / "graph.gif", gif);
    for (bool server : {true, false}) {
        ChromePair c;
        c.gs.webMode = true;
        c.gs.serverRequest = server;
        c.gs.lastDateGraphImagePath = (dir / "graph.gif").c_str();
        SendDateGraphImage_E(c.gs, c.cs);
        ASSERT_FALSE(c.gs.errorFlag) << c.p.ErrorText();
        std::string head = "Content-Length: 9\nContent-type: image/gif\n\n";
        std::string text = c.Page();
        if (server) {
            EXPECT_EQ(text.rfind("HTTP/1.0 200 OK\nServer: Quorvel/", 0), 0u) << text;
            // The status line is 15 characters long with its newline at index 15, so a search from
            // 16 finds the end of the Server line. The rest of that line is left open, and
            // everything after it must match exactly.
            EXPECT_EQ(text.substr(text.find("\n", 16) + 1), head + gif);
        } else {
            EXPECT_EQ(text, head + gif);
        }
    }
    // With the file missing, the path goes into PARAM1 and the page stays empty, so no header
    // lines may be sent ahead of the read.
    ChromePair c;
    c.gs.lastDateGraphImagePath = (dir / "missing.gif").c_str();
    SendDateGraphImage_E(c.gs, c.cs);
    EXPECT_EQ(c.p.Local("PARAM1"), dir / "missing.gif");
    EXPECT_EQ(c.Reported().find("Unable to read file"), 0u);
    EXPECT_EQ(c.Page(), "");
}

// With /d/ as the root, both a page above it and one beside it are moved to /d/, while a page
// below it keeps its own item.
TEST(PinPageInsideApparentRoot, PagesOutsideTheRootShowTheRoot) {
    PageDb d;
    d.cs.apparent_root_descriptor = std::make_shared<PageDescriptor>(d.Page("/d/"));
    PageDescriptor top = d.Page();
    PinPageInsideApparentRoot_E(d.gs, d.cs, top);
    EXPECT_EQ(d.PageItem(top), "/d/");
    PageDescriptor beside = d.Page("/e/f/");
    PinPageInsideApparentRoot_E(d.gs, d.cs, beside);
    EXPECT_EQ(d.PageItem(beside), "/d/");
    PageDescriptor inside = d.Page("/d/y.html");
    PinPageInsideApparentRoot_E(d.gs, d.cs, inside);
    EXPECT_EQ(d.PageItem(inside), "/d/y.html");
    EXPECT_FALSE(d.gs.errorFlag) << d.db.f.p.ErrorText();

    // A root without a page limit takes in every page, so nothing is moved.
    d.cs.apparent_root_descriptor = std::make_shared<PageDescriptor>(d.Page());
    PageDescriptor any = d.Page("/e/f/g.html");
    PinPageInsideApparentRoot_E(d.gs, d.cs, any);
    EXPECT_EQ(d.PageItem(any), "/e/f/g.html");
}

TEST(OptimizeStatsPage, DescendsThroughSingleInteriorChildren) {
    struct Case {
        const char* options;
        const char* from;
        const char* to;
    } cases[] = {
        {"", "/e/", "/e/f/"},         // the only child has two pages
        {"", "/e/f/", "/e/f/"},       // two children
        {"", "/d/", "/d/"},           // two leaves
        {"o f", "/e/", "/e/"},
        {"ss f", "/e/", "/e/"},
    };
    // A new database for each case keeps the options of one from reaching the next.
    for (const Case& c : cases) {
        PageDb d;
        d.Apply(c.options);
        PageDescriptor page = d.Page(c.from);
        OptimizeStatsPage_E(d.gs, d.cs, page, kHitPage);
        ASSERT_FALSE(d.gs.errorFlag) << d.db.f.p.ErrorText();
        EXPECT_EQ(d.PageItem(page), c.to) << c.options << " " << c.from;
    }
    // A single leaf below stays a one-row table on its directory.
    PageDb d;
    d.db.Count("/k/only.html", "06/Mar/2001 11:00:00", "1.2.3.4", 30);
    PageDescriptor page = d.Page("/k/");
    // This differs from Optimize_E, which the table tests expect to go on down to a single leaf.
    OptimizeStatsPage_E(d.gs, d.cs, page, kHitPage);
    EXPECT_EQ(d.PageItem(page), "/k/");
}
