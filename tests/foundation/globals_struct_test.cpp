// The per-run record: identity, status pages and what it owns.
#include "foundation/globals_struct.h"

#include <iostream>

#include <gtest/gtest.h>

#include "foundation/database_info.h"
#include "foundation/page_buffer.h"
#include "test_support.h"

// The format is checked first, so the inequality below compares two well-formed ids of 32
// lowercase hexadecimal digits.
TEST(GlobalsStructTest, RecordsGetDistinctRandomIds) {
    GlobalsStruct a, b;
    const char* hex32 = "^[0-9a-f]{32}$";
    EXPECT_TRUE(MatchesRegex(a.statusPageId.c_str(), hex32)) << a.statusPageId.c_str();
    EXPECT_TRUE(MatchesRegex(b.statusPageId.c_str(), hex32));
    EXPECT_NE(a.statusPageId, b.statusPageId);
}

TEST(GlobalsStructTest, StatusPagesAreFoundByIdAndReplaced) {
    TestPair p;
    EXPECT_EQ(p.gs.GetStatusPageBuffer("0123456789abcdef0123456789abcdef"), nullptr);
    PageBuffer* first = new PageBuffer(p.gs, p.cs, 100);
    first->AddString_E("first");
    // Registering hands the page to the record: the test never deletes it, and first is a dangling
    // pointer once the same id is registered again.
    p.gs.RegisterStatusPageBuffer("id1", first);
    EXPECT_EQ(p.gs.GetStatusPageBuffer("id1"), first);
    PageBuffer* second = new PageBuffer(p.gs, p.cs, 100);
    second->AddString_E("second");
    // The first page is deleted here; the sanitizer build would report a leak otherwise.
    p.gs.RegisterStatusPageBuffer("id1", second);
    EXPECT_STREQ(p.gs.GetStatusPageBuffer("id1")->GetString(), "second");
    EXPECT_EQ(p.gs.GetStatusPageBuffer("id2"), nullptr);
}

TEST(GlobalsStructTest, BorrowedDatabaseAndStandardOutputOutliveTheRecord) {
    GlobalsStruct master;
    master.dbInfo->numDatabaseFields = 3;
    GlobalsStruct* request = new GlobalsStruct;
    // A new record comes with a dbInfo of its own. It is freed by hand here, since overwriting the
    // pointer would leak it.
    delete request->dbInfo;
    request->dbInfo = master.dbInfo;
    request->master = &master;
    EXPECT_EQ(request->outputStream, &std::cout);
    // The owner in dbInfo is still master, so this delete must leave the borrowed object alone;
    // the reads below would otherwise touch freed memory.
    delete request;
    EXPECT_EQ(master.dbInfo->numDatabaseFields, 3);
    EXPECT_EQ(master.dbInfo->owner, &master);
    // An empty write and a flush exercise the stream without adding output; good() then shows that
    // it still works.
    std::cout << "" << std::flush;
    EXPECT_TRUE(std::cout.good());
}

TEST(GlobalsStructTest, NewRecordStartsAsThePartsExpect) {
    GlobalsStruct gs;
    EXPECT_TRUE(gs.GetActivelyInUse());
    EXPECT_EQ(gs.dbInfo->owner, &gs);
    EXPECT_EQ(gs.remoteHost, "unknown");
    for (long slot : gs.pendingChanges) EXPECT_EQ(slot, -1);
    for (long n : gs.specialLogFieldNumbers) EXPECT_EQ(n, -1);
    for (long n : gs.specialDatabaseFieldNumbers) EXPECT_EQ(n, -1);
    gs.SetActivelyInUse(false);
    EXPECT_FALSE(gs.GetActivelyInUse());
}
