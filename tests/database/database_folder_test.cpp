// The database directory in one process: the "config" and "info" files, the
// commit list and its recovery, erasing, the writers' lock, and the web
// create that asks before it erases.
#include "database/database_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/program.h"
#include "config/option_copies.h"
#include "config/post_config_setup.h"
#include "config/read_config_file.h"
#include "database/compute_subs.h"
#include "database/database_setup.h"
#include "database/itemnums.h"
#include "database/segment.h"
#include "database/segment_table.h"
#include "foundation/config_struct.h"
#include "foundation/database_info.h"
#include "foundation/errors.h"
#include "foundation/globals_struct.h"
#include "foundation/process_globals.h"
#include "initialised_pair.h"
#include "log/log_setup.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// A run pair configured like the acceptance configuration, its database
// directory in a temporary folder.
struct DirectoryPair : InitialisedPair {
    // Declared before db because db is built from it, and members are initialised in order of
    // declaration. It also outlives the destructor body, so the clean-up still finds the directory
    // on disk.
    TempDir folder;
    // Keeps its trailing slash: the tests append file names straight to it, as in db + "config".
    std::string db = folder / "db/";

    // The extra options come last in the text, after the defaults, so a test can give its own
    // value for one of them, such as "nds 50".
    explicit DirectoryPair(const std::string& extra = "") {
        std::string text = CombinedDefaultConfig();
        text += "\nlff ApacheExtended\nlp \"" + folder / "a.log" + "\"\ndd \"" + db + "\"\n" + extra;
        ReadConfigString_E(gs, cs, sstring(text.c_str()), "test configuration", false, false, false, false);
        // The steps share one error flag, and a failed step stops the later ones. The constructor
        // does not report the failure itself, so a test that depends on its extra options checks
        // errorFlag first.
        if (!gs.errorFlag) CopyConfigToGlobals_E(gs, cs);
        // The set-up a run does before it connects.
        void (*const setup[])(GlobalsStruct&, ConfigStruct&) = {
            PostConfigSetupDirectories_E, PostConfigSetupDatabase_E, PostConfigSetupLog_E, PostConfigSetupFilters_E};
        for (auto step : setup)
            if (!gs.errorFlag) step(gs, cs);
        // Made even after a failed set-up, so tests can put files in it at once. Those that need
        // it missing remove it again.
        fs::create_directories(db);
    }
    // The groups and segments the set-up and connect made go with the pair,
    // as a run's clean-up releases them.
    ~DirectoryPair() {
        // Many tests end with a refusal still flagged. Clearing it lets the clean-up start as it
        // would after a good run.
        gs.errorFlag = false;
        CleanupDatabase_E(gs, cs);
    }
    std::string Error() { return TakeReportedError(gs, cs); }
};

// Lists files and folders at all depths by their path below the folder, so
// <folder>/hits_by_page/db3 becomes "hits_by_page/db3". The iterator does not follow links to
// folders by default: a link shows up as one name and nothing behind it is listed.
std::set<std::string> Tree(const std::string& folder) {
    std::set<std::string> names;
    std::string base = fs::path(folder).string();
    // Callers pass the folder with or without a final slash. Without this the names would keep a
    // leading slash and match none of the expected sets. The folder name must not be empty, since
    // back() reads its last character.
    if (base.back() != '/') base += "/";
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.insert(entry.path().string().substr(base.size()));
    return names;
}

}  // namespace

// Pair a writes the file and is destroyed, then pair b, configured differently, reads a copy of
// it. What b holds afterwards can only have come from the file.
TEST(WriteDatabaseConfig, HoldsOnlyTheDefiningOptionsAndTheyFollowTheDatabase) {
    std::string db;
    TempDir keep;
    {
        DirectoryPair a("nds 100\n");
        ASSERT_FALSE(a.gs.errorFlag) << a.Error();
        WriteDatabaseConfig_E(a.gs, a.cs);
        ASSERT_FALSE(a.gs.errorFlag) << a.Error();
        // Copied out now because a's temporary folder is deleted at the end of this block.
        fs::copy(a.db + "config", keep / "config");
        struct stat st;
        ASSERT_EQ(stat((a.db + "config").c_str(), &st), 0);
        // The mask keeps the set-user, set-group and sticky bits as well, so the file must be
        // readable and writable by its owner and carry no other mode bit.
        EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
    std::string text = ReadFile(keep / "config");
    std::set<std::string> seen;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // The option name runs up to the first space. A line without a space is taken whole and
        // fails the check below unless it is a bare option name.
        std::string name = line.substr(0, line.find(' '));
        EXPECT_TRUE((std::set<std::string>{"dwbs", "sle", "lmt", "ch", "cb", "nds", "ldsb", "lfi", "crg", "dfi"})
                        .count(name))
            << line;
        seen.insert(name);
    }
    // The loop proves that no other name occurs, and this count proves that none of the ten is
    // absent. Repeated lines, such as one dfi per field, count once in the set.
    EXPECT_EQ(seen.size(), 10u) << text;

    // Another configuration opening the database gets the stored values.
    DirectoryPair b("nds 50\ncrg 1,2\n");
    fs::copy(keep / "config", b.db + "config");
    // Shows that b starts with its own value, so the 100 expected after the read is a real change.
    ASSERT_EQ(b.gs.dbInfo->num_database_segments, 50);
    ReadDatabaseConfig_E(b.gs, b.cs);
    ASSERT_FALSE(b.gs.errorFlag) << b.Error();
    EXPECT_EQ(b.gs.dbInfo->num_database_segments, 100);
    // b was configured with "1,2". The stored groups replace that value whole and are not merged
    // with it.
    EXPECT_EQ(std::string(b.gs.dbInfo->cross_reference_groups.c_str()), "1,2,3,4;7,5,6,2;8,2;9,2;10,2;11,2;12,2");
    EXPECT_EQ(b.gs.dbInfo->numDatabaseFields, 12);
    EXPECT_NE(b.gs.dbInfo->databaseConfigTime.tv_sec, 0);
}

// Each file has one good line followed by a bad one. The reader has to check the whole file before
// it applies anything, since a half-applied file would leave the record matching neither the
// configuration nor the database.
TEST(WriteDatabaseConfig, AnyOtherLineRefusesTheDatabaseBeforeAnythingApplies) {
    const char* const bad[] = {
        "log_command \"touch /tmp/quorvel-never\"\n",
        "nds 100 lc \"touch /tmp/quorvel-never\"\n",  // a second option hidden on the line
        "dfi 1 page extended2 0 9 f\n",              // a value short: the next line's name would be read as one
        "unknown_option 3\n",
        "nds \"100\n",                               // open quote
        "crg 1,2\n\x01\x02\n",
    };
    for (const char* line : bad) {
        DirectoryPair p("nds 50\n");
        // A good line first: it must not be applied either.
        ASSERT_TRUE(WriteFile(p.db + "config", std::string("nds 7\n") + line));
        ReadDatabaseConfig_E(p.gs, p.cs);
        ASSERT_TRUE(p.gs.errorFlag) << line;
        std::string said = p.Error();
        EXPECT_NE(said.find("is damaged"), std::string::npos) << said;
        EXPECT_NE(said.find(p.db + "config"), std::string::npos) << said;
        // Still the 50 of the configuration: 7 would mean that the good line was applied before
        // the bad one was found.
        EXPECT_EQ(p.gs.dbInfo->num_database_segments, 50) << line;
    }
    // A NUL byte inside the file.
    DirectoryPair p;
    // The length is given because a string built from a plain literal ends at the first NUL. It is
    // 6 bytes for "nds 7\n", 1 for the NUL and 6 for "nds 8\n", 13 in all.
    ASSERT_TRUE(WriteFile(p.db + "config", std::string("nds 7\n\0nds 8\n", 13)));
    ReadDatabaseConfig_E(p.gs, p.cs);
    EXPECT_TRUE(p.gs.errorFlag);
}

TEST(WriteDatabaseInfo, RoundTripAndRefusals) {
    DirectoryPair p;
    p.gs.dbInfo->latestEntryTime = "05/Mar/2001 13:05:00";
    WriteDatabaseInfo_E(p.gs, p.cs);
    ASSERT_FALSE(p.gs.errorFlag) << p.Error();
    EXPECT_EQ(ReadFile(p.db + "info"), "all_hosts_are_fully_qualified true\nlatest_entry_time \"05/Mar/2001 13:05:00\"\n");
    // Both values are set to something other than what was written, so the checks after the read
    // cannot pass on leftovers in memory.
    p.gs.dbInfo->latestEntryTime = "";
    p.gs.dbInfo->allHostsAreFullyQualified = false;
    ReadDatabaseInfo_E(p.gs, p.cs);
    ASSERT_FALSE(p.gs.errorFlag) << p.Error();
    EXPECT_TRUE(p.gs.dbInfo->allHostsAreFullyQualified);
    EXPECT_EQ(std::string(p.gs.dbInfo->latestEntryTime.c_str()), "05/Mar/2001 13:05:00");

    // A flag without its value, an option that does not belong in this file, and a quote that is
    // never closed. The same pair is used for all three, and Error() is called after each refusal
    // before the next read.
    for (const char* text : {"all_hosts_are_fully_qualified\n", "log_command \"x\"\n", "latest_entry_time \"x\n"}) {
        ASSERT_TRUE(WriteFile(p.db + "info", text));
        ReadDatabaseInfo_E(p.gs, p.cs);
        ASSERT_TRUE(p.gs.errorFlag) << text;
        EXPECT_NE(p.Error().find("is damaged"), std::string::npos);
        // A refused file leaves the value from the last good read in place.
        EXPECT_EQ(std::string(p.gs.dbInfo->latestEntryTime.c_str()), "05/Mar/2001 13:05:00");
    }

    // Without a database field for hosts the flag is written false.
    p.gs.specialDatabaseFieldNumbers[kSpecialDbHost] = -1;
    p.gs.dbInfo->allHostsAreFullyQualified = true;
    WriteDatabaseInfo_E(p.gs, p.cs);
    // The first line is 29 characters of name, a space, "false" and the line end, 36 in all. The
    // record said true just before, so the missing host field decides what is written, not the
    // record.
    EXPECT_EQ(ReadFile(p.db + "info").substr(0, 36), "all_hosts_are_fully_qualified false\n");
}

// The folder is laid out as a run killed in the middle of its commit would leave it. In the list,
// R renames a staged file over its final name and D deletes a file, with tabs between the parts.
// Recovery finishes the listed steps and then clears away the staged and temporary files that the
// list does not name.
TEST(WriteDatabaseRecovery, FinishesAListedCommitAndDropsUnlistedLeftovers) {
    DirectoryPair p;
    fs::create_directories(p.db + "hits_by_page");
    WriteFile(p.db + "all_pages", "old items");
    WriteFile(p.db + ".qvstage-all_pages", "new items");
    WriteFile(p.db + "hits_by_page/db3", "old segment");
    WriteFile(p.db + "hits_by_page/.qvstage-db3", "new segment");
    // A staged file counts only when the list names it. This one must be deleted, not renamed to
    // db4.
    WriteFile(p.db + "hits_by_page/.qvstage-db4", "never listed");
    WriteFile(p.db + "hits_by_page/.qvstage-db3_cache_0", "a cache file of the killed run");
    WriteFile(p.db + ".qvtmp-77-1", "half a file");
    WriteFile(p.db + "subpages", "renamed already");  // its staged file is gone
    WriteFile(p.db + "lastoperation", "old");
    WriteFile(p.db + "notes.txt", "not the program's");
    WriteFile(p.db + ".qvcommit",
              "quorvel-commit 1\n"
              "R\t.qvstage-all_pages\tall_pages\n"
              "R\t.qvstage-subpages\tsubpages\n"
              "R\thits_by_page/.qvstage-db3\thits_by_page/db3\n"
              "D\tlastoperation\n"
              "end\n");
    // Recovery renames and deletes files, so the writers' lock is taken first, as a writing run
    // would hold it.
    ASSERT_TRUE(LockDatabaseForWriting_E(p.gs, p.cs));
    RecoverDatabaseDirectory_E(p.gs, p.cs);
    ASSERT_FALSE(p.gs.errorFlag) << p.Error();
    // The commit list is gone as well, so the next run finds nothing to recover. A file the
    // program does not know stays.
    EXPECT_EQ(Tree(p.db), (std::set<std::string>{"all_pages", "subpages", "notes.txt", "hits_by_page", "hits_by_page/db3"}));
    EXPECT_EQ(ReadFile(p.db + "all_pages"), "new items");
    // A rename whose staged file is absent counts as already done and is no error. That is what
    // lets a commit interrupted between two renames be finished later.
    EXPECT_EQ(ReadFile(p.db + "subpages"), "renamed already");
    EXPECT_EQ(ReadFile(p.db + "hits_by_page/db3"), "new segment");
    UnlockDatabase(p.gs);
}

// Each list breaks one rule of the format: header, end line, paths that stay inside the folder,
// staged source names, known letters, or the number of parts. One broken line condemns the whole
// list.
TEST(WriteDatabaseRecovery, ADamagedCommitListChangesNothing) {
    const char* const lists[] = {
        "R\t.qvstage-all_pages\tall_pages\nend\n",                                   // no header
        "quorvel-commit 1\nR\t.qvstage-all_pages\tall_pages\n",                      // no end
        "quorvel-commit 1\nR\t.qvstage-all_pages\t../outside\nend\n",                // leaves the folder
        "quorvel-commit 1\nR\t.qvstage-all_pages\t/etc/outside\nend\n",
        "quorvel-commit 1\nR\tall_pages\tsubpages\nend\n",                           // not a staged name
        "quorvel-commit 1\nD\t../../x\nend\n",
        "quorvel-commit 1\nD\thits_by_page/../all_pages\nend\n",
        "quorvel-commit 1\nX\tall_pages\nend\n",
        "quorvel-commit 1\nR\t.qvstage-all_pages\tall_pages\textra\nend\n",
    };
    for (const char* list : lists) {
        // A new pair for each list, so no file or error is carried over from the one before.
        DirectoryPair p;
        WriteFile(p.db + "all_pages", "old");
        WriteFile(p.db + ".qvstage-all_pages", "new");
        WriteFile(p.db + ".qvcommit", list);
        RecoverDatabaseDirectory_E(p.gs, p.cs);
        ASSERT_TRUE(p.gs.errorFlag) << list;
        EXPECT_NE(p.Error().find("is damaged"), std::string::npos);
        EXPECT_EQ(ReadFile(p.db + "all_pages"), "old") << list;
        // The staged file has to survive too. It may be the only copy of the new data, so a
        // refusal must not clean up leftovers as a successful recovery does.
        EXPECT_EQ(ReadFile(p.db + ".qvstage-all_pages"), "new") << list;
    }
}

// These lists are well formed and name paths inside the database, but the path on disk leads
// elsewhere. The check has to look at the files themselves, since the text of the list shows
// nothing wrong.
TEST(WriteDatabaseRecovery, AListLeadingThroughALinkIsNeverCarriedOut) {
    struct Case {
        const char* what;
        const char* list;
    };
    const Case cases[] = {
        {"a segment folder that is a link",
         "R\thits_by_page/.qvstage-db0\thits_by_page/db0\nD\thits_by_page/db66\n"},
        {"a staged file that is a link", "R\t.qvstage-all_pages\tall_pages\n"},
    };
    for (const Case& c : cases) {
        for (const char* mode : {"update_database", "create_database"}) {
            DirectoryPair p;
            TempDir outside;
            WriteFile(outside / "db0", "decoy");
            WriteFile(outside / "db66", "decoy");
            WriteFile(outside / ".qvstage-db0", "decoy");
            WriteFile(outside / "new", "decoy");
            // If this link were followed, the first list would rename .qvstage-db0 over db0 and
            // delete db66 in the outside folder.
            fs::create_symlink(outside.path(), p.db + "hits_by_page");
            // Both links exist in both cases, and only the list decides which one the recovery
            // meets.
            fs::create_symlink(outside / "new", p.db + ".qvstage-all_pages");
            WriteFile(p.db + "all_pages", "old");
            WriteFile(p.db + ".qvcommit", std::string("quorvel-commit 1\n") + c.list + "end\n");
            p.cs.configuration_mode = mode;
            RecoverDatabaseDirectory_E(p.gs, p.cs);
            std::string said = p.Error();
            // An update needs the old data, so it stops and keeps the list as it found it.
            if (std::string(mode) == "update_database") {
                EXPECT_NE(said.find(p.db + ".qvcommit is damaged"), std::string::npos) << c.what << ": " << said;
                EXPECT_TRUE(fs::exists(p.db + ".qvcommit")) << c.what;
            } else {
                // A create replaces the whole database: it drops the list unused.
                EXPECT_EQ(said, "") << c.what;
                EXPECT_FALSE(fs::exists(p.db + ".qvcommit")) << c.what;
            }
            // The names are checked as well as the contents because all the decoys hold the same
            // text: a rename of .qvstage-db0 over db0 would show only as a missing name.
            EXPECT_EQ(Tree(outside.path()), (std::set<std::string>{"db0", "db66", ".qvstage-db0", "new"})) << c.what;
            for (const char* name : {"db0", "db66", ".qvstage-db0", "new"})
                EXPECT_EQ(ReadFile(outside / name), "decoy") << c.what << " " << name;
            EXPECT_EQ(ReadFile(p.db + "all_pages"), "old") << c.what;
            // The link itself is not removed either, in both modes.
            EXPECT_TRUE(fs::is_symlink(p.db + "hits_by_page")) << c.what;
        }
    }
}

// The folder mixes what erasing should take with lookalikes it should leave: links with matching
// names, an unknown file, and a folder holding a file that is not the database's.
TEST(WriteDatabaseErase, DeletesByNameOnlyRegularFilesAndKeepsTheRest) {
    DirectoryPair p;
    TempDir outside;
    WriteFile(outside / "precious", "keep");
    fs::create_directories(outside / "folder");
    WriteFile(outside / "folder/db1", "keep too");
    const std::string d = p.db;
    for (const char* name : {"all_pages", "subpages", "config", "info", "lastoperation"}) WriteFile(d + name, "x");
    fs::create_directories(d + "hits_by_page");
    WriteFile(d + "hits_by_page/db0", "x");
    WriteFile(d + "hits_by_page/db0_cache_1", "x");
    fs::create_directories(d + "hit_data");  // starts with the entry name "hit"
    WriteFile(d + "hit_data/db7", "x");
    fs::create_directories(d + "hits_by_page_grp_1");
    WriteFile(d + "hits_by_page_grp_1/db0", "x");
    WriteFile(d + "hits_by_page_grp_1/readme", "x");  // keeps its folder
    // Both link names look like the database's own, one like an item file and one like a segment
    // folder. Neither the links nor what they lead to may be deleted.
    fs::create_symlink(outside / "precious", d + "all_link");
    fs::create_symlink(outside / "folder", d + "hits_by_link");
    WriteFile(d + "notes.txt", "x");
    p.cs.entry_name = "hit";
    EraseDiskDatabase_E(p.gs, p.cs);
    ASSERT_FALSE(p.gs.errorFlag) << p.Error();
    // hits_by_page_grp_1 lost its db0 but stays because readme is still in it. hits_by_page and
    // hit_data were emptied and are gone themselves.
    EXPECT_EQ(Tree(d), (std::set<std::string>{"all_link", "hits_by_link", "notes.txt", "hits_by_page_grp_1",
                                              "hits_by_page_grp_1/readme"}));
    EXPECT_EQ(ReadFile(outside / "precious"), "keep");
    EXPECT_EQ(ReadFile(outside / "folder/db1"), "keep too");
    // No lock may be left held once the erasing is over.
    EXPECT_EQ(p.gs.dbInfo->lockFile, -1);

    // An empty entry name matches no folder; an emptied folder D goes too.
    DirectoryPair q;
    fs::create_directories(q.db + "other");
    WriteFile(q.db + "other/db1", "x");
    // Every folder name starts with an empty string, so a plain prefix test would match "other"
    // and delete its db1.
    q.cs.entry_name = "";
    EraseDiskDatabase_E(q.gs, q.cs);
    EXPECT_EQ(Tree(q.db), (std::set<std::string>{"other", "other/db1"}));
    // With the last foreign entry gone the database directory is empty, and the next erase removes
    // the directory itself.
    fs::remove_all(q.db + "other");
    EraseDiskDatabase_E(q.gs, q.cs);
    EXPECT_FALSE(fs::exists(q.db));
}

TEST(WriteDatabaseLock, HeldUntilLetGoAndFolderMadeWhenMissing) {
    DirectoryPair p;
    // The lock is taken on the directory, so a missing one has to be made before it can be locked.
    fs::remove_all(p.db);
    ASSERT_TRUE(LockDatabaseForWriting_E(p.gs, p.cs)) << p.Error();
    ASSERT_TRUE(fs::is_directory(p.db));
    // flock locks belong to an open file description, not to the process. This second open
    // therefore conflicts with the lock just as another process would, and one process is enough
    // for the test.
    int other = open(p.db.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(other, 0);
    // LOCK_NB makes the attempt fail at once. Without it this line would wait for ever on a lock
    // held by the same thread.
    EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_TRUE(LockDatabaseForWriting_E(p.gs, p.cs));  // held already: no wait
    UnlockDatabase(p.gs);
    // Succeeds only if UnlockDatabase really let go of the lock.
    EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    close(other);
}

namespace {

// The value of a hidden field of a page, "(none)" when it has none.
std::string HiddenField(const std::string& page, const std::string& name) {
    // Matches the exact spelling of the tag, with type before name and no quotes around either. A
    // page that wrote its attributes in another order would give "(none)".
    std::string start = "<input type=hidden name=" + name + " value=\"";
    size_t at = page.find(start);
    if (at == std::string::npos) return "(none)";
    at += start.size();
    // The value is the raw text up to the next quote, with no character entities decoded:
    // value="site" gives site.
    return page.substr(at, page.find('"', at) - at);
}

}  // namespace

// A create over an existing database from the web asks first: the
// confirmation page ends the run and nothing is touched, until the run is
// the one that has just completed that confirmation. The page comes back in
// create mode through the stored configuration, or through a copy of the
// run's configuration when none is stored.
TEST(WriteDatabaseConnect, WebCreateOverADatabaseAsksUntilConfirmed) {
    // The page is expected when web, prompt and database are all true and the previous interview
    // is not verifydbdelete. The last four rows each change one of these conditions.
    struct Case {
        const char* what;
        bool web, prompt, database;
        const char* previous;
        const char* stored;  // the configuration's name in Configs, or ""
        bool asks;
    } cases[] = {
        {"web over a database", true, true, true, "", "site", true},
        {"a configuration stored nowhere", true, true, true, "", "", true},
        {"after another interview", true, true, true, "requirepasswordc", "site", true},
        {"confirmed", true, true, true, "verifydbdelete", "site", false},
        {"prompting off", true, false, true, "", "site", false},
        {"console", false, true, true, "", "site", false},
        {"no database yet", true, true, false, "", "site", false},
    };
    for (const Case& c : cases) {
        DirectoryPair p;
        sstring configs = GetQuorvelInfoDirectory() + "Configs/";
        if (*c.stored) {
            fs::create_directories(configs.c_str());
            WriteFile(std::string(configs.c_str()) + c.stored, "config_name \"" + std::string(c.stored) + "\"\n");
            p.cs.config_name = c.stored;
        }
        // The config file alone makes the folder count as a database. all_pages is written in
        // every case, so the row without a database still has a file that must survive.
        if (c.database) WriteFile(p.db + "config", "nds 100\n");
        WriteFile(p.db + "all_pages", "x");
        std::set<std::string> before = Tree(p.db);
        p.gs.webMode = c.web;
        // A create from the web comes with the administrative proof.
        p.gs.passwordGiven = c.web;
        p.gs.programName = "quorvel";
        p.gs.previousInterview = c.previous;
        p.cs.prompt_before_erasing_database = c.prompt;
        p.cs.configuration_mode = "create_database";
        std::ostringstream page;
        // Collects what would go to the browser. It is set back to null after the call because the
        // stream is destroyed before the pair is.
        p.gs.redirectStream = &page;
        ConnectToDatabase_E(p.gs, p.cs);
        p.gs.redirectStream = nullptr;
        std::set<std::string> after = Tree(p.db);
        if (c.asks) {
            EXPECT_EQ(after, before) << c.what;
            // Ending the run after a page uses the error flag with a special text, so the callers
            // unwind as they would on an error although nothing failed. Both parts are checked,
            // since a real error would set the flag too.
            EXPECT_TRUE(p.gs.errorFlag && p.p.ErrorText() == kNoErrorExit) << c.what << p.p.ErrorText();
            EXPECT_EQ(HiddenField(page.str(), "i"), "verifydbdelete") << c.what << page.str();
            EXPECT_NE(page.str().find(p.db), std::string::npos) << c.what << ": names the database";
            EXPECT_EQ(HiddenField(page.str(), "cm"), "create_database") << c.what;
            std::string form = HiddenField(page.str(), "rfcf");
            if (*c.stored)
                EXPECT_EQ(form, std::string(configs.c_str()) + c.stored) << c.what;
            else
                EXPECT_TRUE(Contains(form, "/TempConfigs/") && fs::is_regular_file(form)) << c.what << form;
            // The run ends while the user decides, so it must not keep other writers out.
            EXPECT_EQ(p.gs.dbInfo->lockFile, -1) << c.what;
        } else {
            EXPECT_FALSE(p.gs.errorFlag) << c.what << p.Error();
            EXPECT_EQ(page.str(), "") << c.what;
            EXPECT_GE(p.gs.dbInfo->lockFile, 0) << c.what << ": connected as the writer";
            // The old database goes only when the new one is committed.
            for (const std::string& name : before) EXPECT_EQ(after.count(name), 1u) << c.what << " " << name;
        }
        UnlockDatabase(p.gs);
    }
}

// Each place where the database keeps something of its own is replaced by a link in turn, and each
// of three modes must refuse to connect. The viewing mode is included because it would otherwise
// read data from outside the folder.
TEST(WriteDatabaseConnect, ALinkWhereTheDatabaseKeepsItsOwnStopsEveryRunBeforeItWrites) {
    const char* const links[] = {"hits_by_page", "hits_by_page_grp_1", "all_pages", "config", "hits_by_page/db3",
                                 "hits_by_page/.qvstage-db0", ".qvcommit"};
    for (const char* link : links) {
        for (const char* mode : {"create_database", "update_database", "view_statistics"}) {
            DirectoryPair p;
            TempDir outside;
            WriteFile(outside / "db0", "decoy");
            fs::create_directories(p.db + "hits_by_page");
            // The folder is needed for the links inside it, but has to make way when the link
            // takes its place. It is still empty here, so a plain remove is enough.
            if (std::string(link) == "hits_by_page") fs::remove(p.db + "hits_by_page");
            // A top-level name links to the outside folder and a nested one to a file in it:
            // "all_pages" leads to the folder, "hits_by_page/db3" to its db0.
            fs::create_symlink(std::string(link).find('/') == std::string::npos ? outside.path() : outside / "db0",
                               p.db + link);
            std::set<std::string> before = Tree(p.db);
            p.cs.configuration_mode = mode;
            ConnectToDatabase_E(p.gs, p.cs);
            ASSERT_TRUE(p.gs.errorFlag) << link << " " << mode;
            std::string said = p.Error();
            // A linked commit list is refused as the damaged list it is.
            EXPECT_NE(said.find(p.db + link + " is "), std::string::npos) << said;
            // Taken before connecting, the list shows that the refusal came before any lock,
            // staged or temporary file was made.
            EXPECT_EQ(Tree(p.db), before) << link << " " << mode;
            EXPECT_EQ(Tree(outside.path()), std::set<std::string>{"db0"}) << link << " " << mode;
            EXPECT_EQ(ReadFile(outside / "db0"), "decoy");
            UnlockDatabase(p.gs);
        }
    }
}

TEST(WriteDatabaseConnect, ADatabaseFolderThatIsNoFolderIsNamedForWhatItIs) {
    struct Case {
        const char* what;
        bool dangling;
        const char* mode;
        const char* key;
    };
    const Case cases[] = {
        {"a dangling link", true, "update_database", "{ERROR_DATABASE_DANGLING_LINK}"},
        {"a dangling link", true, "create_database", "{ERROR_DATABASE_DANGLING_LINK}"},
        {"a dangling link", true, "view_statistics", "{ERROR_DATABASE_DANGLING_LINK}"},
        {"a file", false, "update_database", "{ERROR_DATABASE_IS_FILE}"},
        {"a file", false, "create_database", "{ERROR_DATABASE_IS_FILE_CREATE}"},
    };
    for (const Case& c : cases) {
        DirectoryPair p;
        fs::remove_all(p.db);
        // Without the final slash, since the link or file is to stand where the folder itself
        // would be.
        std::string path = p.db.substr(0, p.db.size() - 1);
        if (c.dangling)
            fs::create_symlink(p.folder / "nowhere", path);
        else
            WriteFile(path, "a file");
        p.cs.configuration_mode = c.mode;
        ConnectToDatabase_E(p.gs, p.cs);
        ASSERT_TRUE(p.gs.errorFlag) << c.what << " " << c.mode;
        // Looks for the message key, not its wording, so the test does not depend on the language
        // of the text.
        EXPECT_NE(p.p.ErrorText().find(c.key), std::string::npos) << c.what << " " << c.mode << ": " << p.p.ErrorText();
        p.Error();
        // A missing database folder is normally made on demand. Here that must not happen through
        // the link, which would create its target.
        EXPECT_FALSE(fs::exists(p.folder / "nowhere")) << c.what;
    }
    // A writer taking the lock by itself says the same.
    DirectoryPair p;
    fs::remove_all(p.db);
    fs::create_symlink(p.folder / "nowhere", p.db.substr(0, p.db.size() - 1));
    EXPECT_FALSE(LockDatabaseForWriting_E(p.gs, p.cs));
    EXPECT_NE(p.p.ErrorText().find("{ERROR_DATABASE_DANGLING_LINK}"), std::string::npos) << p.p.ErrorText();
    EXPECT_FALSE(fs::exists(p.folder / "nowhere"));
}

// A record connected to a whole database that finds a listed file gone when
// it first reads it (a record kept between requests) says it is missing: a
// segment is not taken for one never written, nor a field for one without
// items or links.
TEST(WriteDatabaseConnect, AListedFileGoneAfterConnectingIsMissing) {
    // Holds one complete database, built once and copied for each case, because each case destroys
    // a file.
    TempDir keep;
    {
        // Two segments, so that hits_by_page/db1 exists for the first case.
        DirectoryPair a("nds 2\n");
        std::ostringstream progress;
        a.gs.consoleStream = &progress;
        a.cs.configuration_mode = "create_database";
        ConnectToDatabase_E(a.gs, a.cs);
        ASSERT_FALSE(a.gs.errorFlag) << a.Error();
        WriteDatabase_E(a.gs, a.cs, false);
        ASSERT_FALSE(a.gs.errorFlag) << a.Error();
        UnlockDatabase(a.gs);
        // The stream is local and is destroyed before the pair, so the pointer is cleared first.
        a.gs.consoleStream = nullptr;
        fs::copy(a.db, keep.path(), fs::copy_options::recursive);
    }
    // Pairs a file with the call that first reads it: segment 1 of group 0 for db1, and item 1 of
    // database field 0 for the other two.
    struct Case {
        const char* file;
        std::function<void(GlobalsStruct&, ConfigStruct&)> read;
    } cases[] = {
        {"hits_by_page/db1",
         [](GlobalsStruct& gs, ConfigStruct& cs) { gs.dbInfo->segments[0][1]->LoadHeaderFromDisk_E(gs, cs); }},
        {"all_pages", [](GlobalsStruct& gs, ConfigStruct& cs) { GetItemFromNum_E(gs, cs, 0, 1); }},
        {"subpages", [](GlobalsStruct& gs, ConfigStruct& cs) { NumTrueSubitems_E(gs, cs, 0, 1); }},
    };
    for (const Case& c : cases) {
        DirectoryPair p;
        fs::copy(keep.path(), p.db, fs::copy_options::recursive);
        p.cs.configuration_mode = "view_statistics";
        ConnectToDatabase_E(p.gs, p.cs);
        ASSERT_FALSE(p.gs.errorFlag) << c.file << ": " << p.Error();
        // Removed only after connecting succeeded, so the check made at connect time cannot be
        // what reports it. The assertion also proves that the file was there.
        ASSERT_TRUE(fs::remove(p.db + c.file));
        c.read(p.gs, p.cs);
        EXPECT_TRUE(p.gs.errorFlag) << c.file;
        std::string said = p.Error();
        EXPECT_NE(said.find("Database file " + p.db + c.file + " is missing."), std::string::npos) << said;
    }
}

// The segment arrays are built by hand, 2 groups of 3, and the counts must agree with them because
// the release goes by both.
TEST(DatabaseInfoRecord, CleanupReleasesSegmentsOnlyForTheOwner) {
    TestPair owner;
    TestPair other;
    DatabaseInfo& info = *owner.gs.dbInfo;
    TempDir dir;
    info.segmentGroups = 2;
    info.segmentsPerGroup = 3;
    info.segments = new Database**[2];
    for (long g = 0; g < 2; g++) {
        info.segments[g] = new Database*[3];
        for (long s = 0; s < 3; s++) {
            std::string path = dir / ("db" + std::to_string(s));
            info.segments[g][s] = new Segment(owner.gs, owner.cs, s, 2, path.c_str());
        }
    }
    // A record that only borrows the database may not release it.
    DatabaseInfo* own = other.gs.dbInfo;
    other.gs.dbInfo = &info;
    CleanupDatabase_E(other.gs, other.cs);
    other.gs.dbInfo = own;
    EXPECT_TRUE(other.gs.errorFlag);
    // Must stop the test on failure, since the owner's release below works on these same arrays.
    ASSERT_NE(info.segments, nullptr);

    CleanupDatabase_E(owner.gs, owner.cs);
    EXPECT_FALSE(owner.gs.errorFlag);
    // The pointer and the count are reset together, which is how the second call can tell that
    // nothing is left.
    EXPECT_EQ(info.segments, nullptr);
    EXPECT_EQ(info.segmentGroups, 0);
    // Nothing left to release: a second call is harmless.
    CleanupDatabase_E(owner.gs, owner.cs);
    EXPECT_FALSE(owner.gs.errorFlag);
}
