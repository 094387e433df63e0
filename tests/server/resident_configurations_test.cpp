// Resident configurations: request records kept after their request so that
// later requests borrow their loaded database.
#include "server/resident_configurations.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/dispatcher.h"
#include "app/program.h"
#include "config/read_config_file.h"
#include "database/database_folder.h"
#include "foundation/connection.h"
#include "foundation/database_info.h"
#include "foundation/errors.h"
#include "foundation/temp_string.h"
#include "initialised_pair.h"
#include "log/scan_log_info.h"
#include "server/capturing_socket.h"
#include "server/http_request.h"
#include "test_support.h"

namespace {

// A request record as the server makes it: its own pair, linked to a master.
GlobalsStruct* MakeRequestRecord(GlobalsStruct& master) {
    GlobalsStruct* gs = new GlobalsStruct;
    ConfigStruct* cs = new ConfigStruct(*gs);
    gs->config = cs;
    gs->master = &master;
    gs->serverRequest = true;
    InitTempString_E(*gs, *cs);
    return gs;
}

std::string LogLine(int i) {
    return "10.0.0." + std::to_string(i % 200) + " - - [" + LogTimeText(1000000000 + i * 60) +
           " +0000] \"GET /p" + std::to_string(i % 7) + ".html HTTP/1.0\" 200 100 \"-\" \"Mozilla/4.0\"\n";
}

// A master (the server's top record) over an information directory with the
// configurations site1..site3, each with a log of its own, and request
// records that run the real dispatcher on console-style arguments.
class ResidencyTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string configs = top.info / "Configs";
        std::filesystem::create_directories(configs);
        for (const char* name : {"site1", "site2", "site3"}) {
            std::string log;
            for (int i = 0; i < 20; i++) log += LogLine(i);
            ASSERT_TRUE(WriteFile(top.info / (std::string(name) + ".log"), log));
            // Records are matched by the configuration's name, which its file gives.
            std::string config = CombinedDefaultConfig() + "\ncn " + name + "\nlff ApacheExtended\nlp \"" +
                                 top.info / (std::string(name) + ".log") + "\"\ndd \"" +
                                 top.info / (std::string("db_") + name) + "/\"\n";
            ASSERT_TRUE(WriteFile(configs + "/" + name, config));
        }
        SetResidentLimit(2);
    }

    void TearDown() override {
        while (!top.gs.residentConfigurations.empty()) PurgeConfiguration(top.gs.residentConfigurations.front());
    }

    void SetResidentLimit(long limit) { top.Apply("mrc " + std::to_string(limit)); }

    // A request record prepared as the dispatcher has it when it registers
    // the configuration as in use.
    GlobalsStruct* Prepared(const std::vector<std::string>& args) {
        GlobalsStruct* gs = Record(args);
        ConfigStruct& cs = *gs->config;
        std::string text;
        for (size_t i = 0; i + 1 < args.size(); i += 2) text += args[i] + " \"" + args[i + 1] + "\" ";
        ReadConfigString_E(*gs, cs, sstring(text.c_str()), "command line", true, false, false, false);
        if (!gs->errorFlag) CopyConfigToGlobals_E(*gs, cs);
        EXPECT_FALSE(gs->errorFlag) << gs->errorBuffer;
        return gs;
    }

    // Runs a request through the dispatcher and ends it as the server does;
    // returns the record, which may be gone when it was not kept.
    GlobalsStruct* Run(const std::vector<std::string>& args) {
        GlobalsStruct* gs = Record(args);
        StartRunning_E(gs, gs->config);
        EXPECT_FALSE(gs->errorFlag) << gs->errorBuffer;
        if (gs->errorFlag) ReportError_E(*gs, *gs->config);
        console << static_cast<std::ostringstream*>(gs->outputStream)->str();
        DoneUsingConfiguration(gs);
        return gs;
    }

    GlobalsStruct* Resident(const char* name) { return GetResidentConfigByName(top.gs, name); }

    // A GET of the built-in server from this machine; the answer it sent.
    std::string Served(const std::string& query) {
        CapturingSocket socket;
        std::string header = "GET /?" + query + " HTTP/1.0\r\nHost: 127.0.0.1";
        std::vector<char> text(header.begin(), header.end());
        text.push_back('\0');
        char body[] = "";
        RunServedRequest(top.gs, top.cs, &socket, text.data(), body, "127.0.0.1");
        return socket.written;
    }

    std::vector<std::string> ResidentNames() {
        std::vector<std::string> names;
        for (GlobalsStruct* r : top.gs.residentConfigurations) names.push_back(r->config->config_name.c_str());
        return names;
    }

    // Moves a resident record's last use into the past.
    void LastUsedAgo(const char* name, time_t seconds) {
        GlobalsStruct* r = Resident(name);
        ASSERT_NE(r, nullptr) << name;
        r->dbInfo->lastUseTime = time(nullptr) - seconds;
    }

    InitialisedPair top;
    std::ostringstream console;
    std::vector<std::vector<char*>> argvs;
    std::vector<std::string> texts;

private:
    GlobalsStruct* Record(const std::vector<std::string>& args) {
        GlobalsStruct* gs = MakeRequestRecord(top.gs);
        gs->serverRequest = false;
        Init_E(*gs, *gs->config);
        // The record owns its output stream.
        gs->consoleStream = gs->outputStream = new std::ostringstream;
        std::vector<char*> argv;
        static char program[] = "quorvel";
        argv.push_back(program);
        for (const std::string& a : args) argv.push_back(strdup(a.c_str()));
        argv.push_back(nullptr);
        argvs.push_back(argv);
        gs->argc = static_cast<int>(args.size() + 1);
        gs->argv = argvs.back().data();
        return gs;
    }

public:
    ~ResidencyTest() override {
        for (auto& argv : argvs)
            for (size_t i = 1; i + 1 < argv.size(); i++) free(argv[i]);
    }
};

}  // namespace

TEST_F(ResidencyTest, SecondRequestBorrowsTheResidentDatabase) {
    Run({"-rfcf", "site1", "-cm", "vs"});
    GlobalsStruct* owner = Resident("site1");
    ASSERT_NE(owner, nullptr);
    EXPECT_FALSE(owner->GetActivelyInUse());
    ASSERT_NE(owner->dbInfo->segments, nullptr);

    GlobalsStruct* second = Prepared({"-rfcf", "site1", "-cm", "vs"});
    UsingConfiguration_E(second);
    ASSERT_FALSE(second->errorFlag) << second->errorBuffer;
    EXPECT_EQ(second->dbInfo, owner->dbInfo);
    EXPECT_EQ(owner->dbInfo->userCount, 1);
    EXPECT_EQ(ResidentNames(), std::vector<std::string>({"site1"})) << "a borrower is not made resident";
    // A borrowed database is not evicted.
    PurgeConfigurationsAsNecessary(&top.gs, 0);
    EXPECT_EQ(Resident("site1"), owner);

    DoneUsingConfiguration(second);
    EXPECT_EQ(owner->dbInfo->userCount, 0);
    EXPECT_EQ(ResidentNames(), std::vector<std::string>({"site1"}));
}

TEST_F(ResidencyTest, BorrowedRunGivesTheSameAnswerAsItsOwner) {
    Run({"-rfcf", "site1", "-cm", "cd"});
    GlobalsStruct* owner = Resident("site1");
    ASSERT_NE(owner, nullptr);
    console.str("");
    Run({"-rfcf", "site1", "-ghbn", "allroots"});
    std::string borrowed = console.str();
    EXPECT_EQ(Resident("site1"), owner);
    EXPECT_EQ(owner->dbInfo->userCount, 0);
    EXPECT_TRUE(Contains(borrowed, ": 20 ")) << borrowed;
}

TEST_F(ResidencyTest, LimitEvictsTheLeastRecentlyUsedIdleRecord) {
    Run({"-rfcf", "site1", "-cm", "vs"});
    Run({"-rfcf", "site2", "-cm", "vs"});
    LastUsedAgo("site1", 20);
    LastUsedAgo("site2", 30);
    Run({"-rfcf", "site3", "-cm", "vs"});
    EXPECT_EQ(ResidentNames(), std::vector<std::string>({"site1", "site3"}));

    // A record used this very second is not evicted yet: the list may run
    // over. (Stamped ahead, so that a slow run crossing a second changes nothing.)
    LastUsedAgo("site1", -60);
    LastUsedAgo("site3", -60);
    Run({"-rfcf", "site2", "-cm", "vs"});
    EXPECT_EQ(ResidentNames().size(), 3u);
}

TEST_F(ResidencyTest, LimitZeroKeepsNone) {
    SetResidentLimit(0);
    Run({"-rfcf", "site1", "-cm", "vs"});
    Run({"-rfcf", "site1", "-cm", "vs"});
    EXPECT_TRUE(top.gs.residentConfigurations.empty());
}

TEST_F(ResidencyTest, UpdateNeverBorrowsAndStaysResident) {
    Run({"-rfcf", "site1", "-cm", "vs"});
    GlobalsStruct* viewer = Resident("site1");
    ASSERT_NE(viewer, nullptr);
    GlobalsStruct* update = Run({"-rfcf", "site1", "-cm", "ud"});
    GlobalsStruct* now = Resident("site1");
    EXPECT_EQ(now, update) << "the updating record replaced the viewer's";
    EXPECT_EQ(ResidentNames(), std::vector<std::string>({"site1"}));
    EXPECT_EQ(now->dbInfo->owner, now);
}

TEST_F(ResidencyTest, AnUpdateElsewhereIsSeenByTheNextRequest) {
    // Built here, so the record knows its database as it wrote it.
    Run({"-rfcf", "site1", "-cm", "cd"});
    ASSERT_NE(Resident("site1"), nullptr);
    GlobalsStruct* viewer = Prepared({"-rfcf", "site1", "-cm", "vs"});
    UsingConfiguration_E(viewer);
    EXPECT_NE(viewer->dbInfo->owner, viewer) << "unchanged, it is lent out";
    PurgeConfiguration(viewer);

    // A console update (another process) rewrites the database's files.
    SetResidentLimit(0);
    GlobalsStruct* console = Prepared({"-rfcf", "site1", "-cm", "ud"});
    console->master = nullptr;
    StartRunning_E(console, console->config);
    ASSERT_FALSE(console->errorFlag) << console->errorBuffer;
    PurgeConfiguration(console);
    SetResidentLimit(2);

    GlobalsStruct* next = Prepared({"-rfcf", "site1", "-cm", "vs"});
    UsingConfiguration_E(next);
    EXPECT_EQ(next->dbInfo->owner, next);
    PurgeConfiguration(next);
}

TEST_F(ResidencyTest, ChangedFilesAreLoadedAfresh) {
    struct Case {
        const char* what;
        std::string file;
    } cases[] = {{"configuration file", top.info / "Configs/site1"}, {"database config", top.info / "db_site1/config"}};
    for (const Case& c : cases) {
        Run({"-rfcf", "site1", "-cm", "vs"});
        GlobalsStruct* first = Resident("site1");
        ASSERT_NE(first, nullptr) << c.what;
        // Within the same second: only the nanoseconds differ.
        struct stat st;
        ASSERT_EQ(stat(c.file.c_str(), &st), 0) << c.file;
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        times[1].tv_nsec = (times[1].tv_nsec + 1) % 1000000000;
        ASSERT_EQ(utimensat(AT_FDCWD, c.file.c_str(), times, 0), 0);

        GlobalsStruct* second = Prepared({"-rfcf", "site1", "-cm", "vs"});
        UsingConfiguration_E(second);
        ASSERT_FALSE(second->errorFlag) << second->errorBuffer;
        EXPECT_EQ(second->dbInfo->owner, second) << c.what;
        EXPECT_EQ(ResidentNames(), std::vector<std::string>({"site1"})) << c.what;
        EXPECT_EQ(Resident("site1"), second) << c.what << ": the old record is gone";
        PurgeConfiguration(second);
    }
}

TEST_F(ResidencyTest, RequestWithoutDatabaseEndsWithItsRequest) {
    // Registered like any other, but it never connects (a menu, say).
    GlobalsStruct* menu = Prepared({"-rfcf", "site2"});
    UsingConfiguration_E(menu);
    ASSERT_FALSE(menu->errorFlag) << menu->errorBuffer;
    EXPECT_EQ(ResidentNames(), std::vector<std::string>({"site2"}));
    DoneUsingConfiguration(menu);
    EXPECT_TRUE(top.gs.residentConfigurations.empty());
}

// The status request of an idle resident configuration opens its
// configuration page; one that asks after a log scan shows the scan the
// resident record finished, as it is.
TEST_F(ResidencyTest, StatusOfAnIdleConfigurationIsItsConfigurationPage) {
    ASSERT_TRUE(WriteFile(top.info / "QuorvelPassword", "0123456789abcdef0123456789abcdef"));
    Run({"-rfcf", "site1", "-cm", "vs"});
    GlobalsStruct* resident = Resident("site1");
    ASSERT_NE(resident, nullptr);
    resident->ownScanLogInfo = std::make_shared<ScanLogInfo>(resident, resident->config);
    ScanLogInfo& scan = *resident->ownScanLogInfo;
    scan.logFiles = "/logs/scanned-earlier.log";
    scan.entries = 14;
    scan.complete = true;
    resident->scanLogInfo = &scan;

    struct Case {
        const char* query;
        bool scanShown;
    } cases[] = {{"scs+site1+iso+scanlog", true}, {"scs+%22site1%22+iso+admin", false}};
    for (const Case& c : cases) {
        std::string page = Served(c.query);
        EXPECT_TRUE(Contains(page, "Configuration page for site1</title>")) << c.query << "\n" << page;
        EXPECT_TRUE(Contains(page, "overview_act_button.gif")) << c.query;
        EXPECT_EQ(Contains(page, "/logs/scanned-earlier.log"), c.scanShown) << c.query << "\n" << page;
    }
    EXPECT_EQ(std::string(scan.logFiles.c_str()), "/logs/scanned-earlier.log") << "not read again";
    EXPECT_EQ(scan.entries, 14);
    EXPECT_EQ(Resident("site1"), resident) << "the resident record stays";

    // A configuration saved to be built at once is left to that build.
    resident->saveClicked = true;
    EXPECT_FALSE(Contains(Served("scs+site1"), "Configuration page for")) << "left to the build";
    EXPECT_TRUE(Contains(Served("scs+site1+iso+scanlog"), "/logs/scanned-earlier.log"));
    resident->saveClicked = false;
    resident->scanLogInfo = nullptr;
}

TEST(ResidentConfigurations, PurgeRemovesResidentRecordAndDeletesPair) {
    TestPair master;
    GlobalsStruct* kept = MakeRequestRecord(master.gs);
    GlobalsStruct* purged = MakeRequestRecord(master.gs);
    master.gs.residentConfigurations.push_back(kept);
    master.gs.residentConfigurations.push_back(purged);

    // The sanitizer build reports the pair if it is not deleted.
    PurgeConfiguration(purged);
    ASSERT_EQ(master.gs.residentConfigurations.size(), 1u);
    EXPECT_EQ(master.gs.residentConfigurations.front(), kept);

    // A record that is not resident is deleted all the same.
    master.gs.residentConfigurations.clear();
    PurgeConfiguration(kept);
    PurgeConfiguration(nullptr);
}

TEST(ResidentConfigurations, DoneUsingTheTopRecordClearsActivelyInUse) {
    TestPair p;
    p.gs.SetActivelyInUse(true);
    DoneUsingConfiguration(&p.gs);
    EXPECT_FALSE(p.gs.GetActivelyInUse());
}
