// Status pages kept in the master record: without the request's proof, and
// only the latest hundred.
#include "foundation/status_pages.h"

#include <string>

#include <gtest/gtest.h>

#include "foundation/page_buffer.h"
#include "test_support.h"

// Each pair differs at most inside the value of the field named exactly password_checksum. The
// case of tag and attribute names does not matter, and a bare, single-quoted or double-quoted
// value becomes a double-quoted empty one, while spacing and neighbouring fields stay as they
// were. The last case lacks its closing bracket, so it does not count as a tag and passes through
// unchanged.
TEST(StatusPages, KeptCopiesLoseTheProofOnly) {
    struct Case {
        const char* page;
        const char* kept;
    } cases[] = {
        {"<form><input name=password_checksum type=hidden value=\"0a1b\">\n<input name=x value=\"keep\"></form>",
         "<form><input name=password_checksum type=hidden value=\"\">\n<input name=x value=\"keep\"></form>"},
        {"<input type=hidden name=\"password_checksum\" value=0a1b>",
         "<input type=hidden name=\"password_checksum\" value=\"\">"},
        {"<INPUT TYPE=hidden NAME=password_checksum VALUE='0a1b' >",
         "<INPUT TYPE=hidden NAME=password_checksum VALUE=\"\" >"},
        // Text that merely mentions the name is not a field.
        {"<p>password_checksum value=1</p>", "<p>password_checksum value=1</p>"},
        {"<input name=password_checksum_2 value=\"x\">", "<input name=password_checksum_2 value=\"x\">"},
        {"no tags at all", "no tags at all"},
        {"<input name=password_checksum value=\"x\"", "<input name=password_checksum value=\"x\""},
    };
    for (const Case& c : cases) EXPECT_EQ(WithoutProof(c.page), c.kept) << c.page;
}

// The ids id0 to id99 fill the record exactly to its limit. Registering id0 again replaces its
// text and makes it the newest, which leaves id1 the oldest, so id100 pushes out id1 while id2
// stays.
TEST(StatusPages, AtMostAHundredAreKeptOldestDroppedFirst) {
    TestPair master;
    ScopedMaster scoped(master.gs, master.cs);
    auto keep = [&](const std::string& id, const std::string& text) {
        PageBuffer* page = new PageBuffer(master.gs, master.cs, 16);
        page->AddString_E(text.c_str());
        master.gs.RegisterStatusPageBuffer(id.c_str(), page);
    };
    for (int i = 0; i < 100; i++) keep("id" + std::to_string(i), "page " + std::to_string(i));
    // Registered again, a page counts as new.
    keep("id0", "page 0 again");
    keep("id100", "page 100");
    EXPECT_EQ(master.gs.GetStatusPageBuffer("id1"), nullptr);
    // Must be an ASSERT, since the next line reads through the pointer.
    ASSERT_NE(master.gs.GetStatusPageBuffer("id0"), nullptr);
    EXPECT_STREQ(master.gs.GetStatusPageBuffer("id0")->GetString(), "page 0 again");
    ASSERT_NE(master.gs.GetStatusPageBuffer("id100"), nullptr);
    EXPECT_NE(master.gs.GetStatusPageBuffer("id2"), nullptr);
}

TEST(StatusPages, KeepStoresACopyUnderTheRecordsId) {
    TestPair master;
    ScopedMaster scoped(master.gs, master.cs);
    TestPair request;
    // The request reaches the master record through this pointer, so it has to be set before the
    // page is kept.
    request.gs.master = &master.gs;
    std::string page = "<input name=password_checksum type=hidden value=\"0a1b\">";
    KeepStatusPage_E(request.gs, request.cs, page.c_str());
    // The id is read from the request's record but looked up in the master's, which shows that the
    // copy outlives the request's own data.
    PageBuffer* kept = master.gs.GetStatusPageBuffer(request.gs.statusPageId);
    ASSERT_NE(kept, nullptr);
    EXPECT_STREQ(kept->GetString(), "<input name=password_checksum type=hidden value=\"\">");
}
