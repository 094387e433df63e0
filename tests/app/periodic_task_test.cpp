// The clean-up of day-old temporary entries, the purge of idle configurations
// and the periodic thread.
#include "app/periodic_task.h"

#include <ctime>
#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "foundation/database_info.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// A TempConfigs folder with one entry per name, each holding a file.
void MakeEntries(const std::string& folder, const std::vector<std::string>& names) {
    // Creating the first entry also creates the folder itself. The file inside keeps each entry
    // from being empty, so a clean-up that removes only empty folders would fail the tests.
    for (const std::string& name : names) {
        fs::create_directories(folder + "/" + name);
        WriteFile(folder + "/" + name + "/file", "x");
    }
}

}  // namespace

TEST(PeriodicTaskTest, CleanupKeepsOnlyEntriesOfTheLastDay) {
    TempDir dir;
    TempDir outside;
    WriteFile(outside / "precious", "keep me");
    std::string folder = dir / "TempConfigs";
    long now = static_cast<long>(time(nullptr));
    std::string current = std::to_string(now);
    // This entry is 86340 seconds old, 60 short of a day. The margin keeps a slow test run from
    // pushing it over the limit before the clean-up looks at the clock.
    std::string dayOld = std::to_string(now - 86400 + 60);
    // Apart from the two survivors, the list holds a time long past, a name that is no number, a
    // time one hour ahead and one 86401 seconds old. All four must go, so a time in the future
    // counts as invalid and not as new.
    MakeEntries(folder, {"1000", "abc", current, dayOld, std::to_string(now + 3600), std::to_string(now - 86401)});
    // The link's name reads as a very old time, so the link is removed. Its target lies outside
    // the folder, and the file in it must survive: the clean-up may delete the link but not follow
    // it.
    fs::create_directory_symlink(outside.path(), folder + "/999");
    // A plain file among the folders has to be removed as well.
    WriteFile(folder + "/12notdigits", "x");

    TestPair p;
    CleanupTempDirectory_E(p.gs, p.cs, folder.c_str());
    EXPECT_FALSE(p.gs.errorFlag);
    EXPECT_EQ(FolderNames(folder), std::set<std::string>({current, dayOld}));
    EXPECT_EQ(ReadFile(outside / "precious"), "keep me");
}

// An empty path, the root and a folder that does not exist all leave the error flag clear. The
// root is passed for real, so a change that let short paths through would set the clean-up to work
// on the top folders of the machine running the test.
TEST(PeriodicTaskTest, CleanupIgnoresShortAndMissingFolders) {
    TestPair p;
    CleanupTempDirectory_E(p.gs, p.cs, "");
    CleanupTempDirectory_E(p.gs, p.cs, "/");
    CleanupTempDirectory_E(p.gs, p.cs, "/no/such/folder/TempConfigs");
    EXPECT_FALSE(p.gs.errorFlag);
}

TEST(PeriodicTaskTest, PeriodicTasksCleanAtMostOncePerHour) {
    TempDir info;
    ScopedInfoDirectory scoped(info.path());
    std::string folder = info / "TempConfigs";
    TestPair p;
    time_t now = time(nullptr);

    // The entry is far older than a day, so whether it is still there tells whether the clean-up
    // ran.
    MakeEntries(folder, {"1000"});
    p.gs.lastCleanupTime = now - 3600;
    DoPeriodicTasks_E(p.gs, p.cs);
    EXPECT_EQ(FolderNames(folder).size(), 1u) << "cleaned only 3600 seconds after the last time";

    // At 3600 seconds the entry stayed; at 3602 the hour is over and it goes.
    p.gs.lastCleanupTime = now - 3602;
    DoPeriodicTasks_E(p.gs, p.cs);
    EXPECT_TRUE(FolderNames(folder).empty());
    // A clean-up stores the current time, which starts the next hour. The comparison allows for a
    // clock that has moved on since "now" was read.
    EXPECT_GE(p.gs.lastCleanupTime, now);
}

// The folders of requests without the proof ("<time>-<random>") last half an
// hour, whenever the periodic work runs; the others keep their day.
TEST(PeriodicTaskTest, TempConfigsOfRequestsWithoutTheProofAgeWithinTheHour) {
    TempDir info;
    ScopedInfoDirectory scoped(info.path());
    std::string folder = info / "TempConfigs";
    TestPair p;
    long now = static_cast<long>(time(nullptr));
    std::string random = "-0123456789abcdef0123456789abcdef";
    // The fresh folder is one minute old, the aged one 1801 seconds, which is one second more than
    // half an hour.
    std::string fresh = std::to_string(now - 60) + random, aged = std::to_string(now - 1801) + random;
    std::string withProof = std::to_string(now - 7200);
    MakeEntries(folder, {fresh, aged, withProof});
    // The hourly clean-up has only just been done, so it is not due. The aged folder can then
    // disappear only through the separate half-hour rule, while the two-hour-old folder with a
    // purely numeric name stays.
    p.gs.lastCleanupTime = now;
    DoPeriodicTasks_E(p.gs, p.cs);
    EXPECT_FALSE(p.gs.errorFlag);
    EXPECT_EQ(FolderNames(folder), std::set<std::string>({fresh, withProof}));
}

TEST(PeriodicTaskTest, PurgeUnloadsOnlyConfigurationsIdleForMoreThanTenMinutes) {
    TestPair master;
    ScopedMaster scoped(master.gs, master.cs);
    master.gs.serving = true;
    // Builds a pair by hand as the serving master would hold it. The configuration takes its
    // globals by reference, so the globals are created first and linked back afterwards. Marking
    // the pair as not in use leaves the idle time to decide.
    auto makeResident = [&](long idleSeconds) {
        GlobalsStruct* gs = new GlobalsStruct;
        ConfigStruct* cs = new ConfigStruct(*gs);
        gs->config = cs;
        gs->master = &master.gs;
        gs->SetActivelyInUse(false);
        gs->dbInfo->lastUseTime = time(nullptr) - idleSeconds;
        master.gs.residentConfigurations.push_back(gs);
        return gs;
    };
    // Exactly 600 seconds is still within the limit, so the first purge keeps this pair; the next
    // one, at 601 seconds, is unloaded.
    GlobalsStruct* recent = makeResident(600);
    PurgeInactiveDatabases_E(master.gs, master.cs);
    ASSERT_EQ(master.gs.residentConfigurations.size(), 1u);
    // The returned pointer is dropped: the test does not touch this pair again, and releasing it
    // is left to the purge.
    makeResident(601);
    PurgeInactiveDatabases_E(master.gs, master.cs);
    ASSERT_EQ(master.gs.residentConfigurations.size(), 1u);
    EXPECT_EQ(master.gs.residentConfigurations.front(), recent);
    // The list is emptied first so that the master keeps no pointer to a deleted record, and the
    // configuration pointer is read out before the globals that hold it are deleted.
    master.gs.residentConfigurations.clear();
    ConfigStruct* cs = recent->config;
    delete recent;
    delete cs;
}

// This build starts no threads, so no periodic thread either.
TEST(PeriodicTaskTest, NoPeriodicThreadIsStarted) {
    TestPair p;
    CreatePeriodicThread_E(p.gs, p.cs);
    EXPECT_EQ(p.gs.periodicThread, nullptr);
}
