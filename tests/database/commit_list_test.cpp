// The commit list's text: what the database writes reads back unchanged,
// and a list naming anything but the database's own files is refused.
#include "database/commit_list.h"

#include <string>

#include <gtest/gtest.h>

TEST(CommitList, ReadsBackWhatTheDatabaseWrites) {
    CommitList list;
    list.renames = {{".qvstage-all_pages", "all_pages"},
                    {".qvstage-subbrowser\ttypes\\x", "subbrowser\ttypes\\x"},
                    {".qvstage-config", "config"},
                    {"hits_by_page_grp_2/.qvstage-db17", "hits_by_page_grp_2/db17"}};
    list.deletions = {"lastoperation", "info", "hits_by_path/db3", "hits_by_path/db3_cache_0", "hit_data/db7"};
    list.folders = {"hits_by_path", "hit_data"};
    std::string text = CommitListText(list);
    CommitList back;
    ASSERT_TRUE(ParseCommitList(text, "hit", back)) << text;
    EXPECT_EQ(back.renames, list.renames);
    EXPECT_EQ(back.deletions, list.deletions);
    EXPECT_EQ(back.folders, list.folders);
    // Without the entry name "hit", "hit_data" is no folder of the database.
    CommitList other;
    EXPECT_FALSE(ParseCommitList(text, "", other));
}

TEST(CommitList, RefusesEveryOtherName) {
    const char* const lines[] = {
        "R\t.qvstage-y\tevil/target",                    // no folder of the database
        "D\tevil/victim",
        "F\tevil",
        "R\t.qvstage-y\tall_pages",                      // staged under another name
        "R\thits_by_page/.qvstage-db1\thits_by_page/db2",
        "R\t.qvstage-db1\thits_by_page/db1",             // staged in another folder
        "R\thits_by_page/.qvstage-notes\thits_by_page/notes",  // no segment file
        "R\thits_by_page/.qvstage-db\thits_by_page/db",
        "R\thits_by_page/.qvstage-db1_cache_0\thits_by_page/db1_cache_0",
        "R\t.qvstage-notes.txt\tnotes.txt",
        "D\tnotes.txt",
        "D\thits_by_page/notes",
        "D\thits_by_page/sub/db1",                       // one folder deep at most
        "D\t/etc/passwd",
        "D\t/all_pages",
        "D\t../all_pages",
        "D\thits_by_page/../all_pages",
        "D\thits_by_page/.qvstage-db1",
        "D\t.qvcommit",
        "D\t",
        "F\thits_by_page/db0",
        "F\t..",
        "F\t.hits_by_page",
    };
    for (const char* line : lines) {
        CommitList list;
        EXPECT_FALSE(ParseCommitList(std::string("quorvel-commit 1\n") + line + "\nend\n", "hit", list)) << line;
    }
}
