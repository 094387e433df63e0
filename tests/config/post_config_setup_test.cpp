// The post-configuration steps of the configuration floor: security, mode,
// networking, directories, graph, output and the log field count.
#include "config/post_config_setup.h"

#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/config_types.h"
#include "config/field_descriptions.h"
#include "config/field_names.h"
#include "config/option_copies.h"
#include "config/read_config_file.h"
#include "config/setup_pair.h"
#include "foundation/database_info.h"
#include "foundation/globals_struct.h"
#include "foundation/process_globals.h"
#include "foundation/text_helpers.h"
#include "log/filter.h"
#include "options/option_table.h"

// ---- Security, mode, networking, directories, graph

TEST(PostConfigSetupSecurity, ModesGiveLevelsAndOthersAreRefused) {
    // The levels do not follow the order of the names: browse_only is 0, full modification is 1
    // and limited modification is 2.
    struct Case {
        const char* mode;
        long level;
    } cases[] = {{"browse_and_modify", 1}, {"browse_and_modify_limited", 2}, {"browse_only", 0}};
    for (const Case& c : cases) {
        SetupPair s;
        // No mode gives 7, so a matching level afterwards proves that the call stored it.
        s.cs.security_level = 7;
        s.cs.security_mode = c.mode;
        PostConfigSetupSecurity_E(s.gs, s.cs);
        EXPECT_FALSE(s.gs.errorFlag) << c.mode;
        EXPECT_EQ(s.cs.security_level, c.level) << c.mode;
    }
    // Covers a known mode in the wrong case, an unknown word and an empty text; the comparison is
    // exact, and an empty mode gets no default.
    for (const char* bad : {"Browse_Only", "Bogus", ""}) {
        SetupPair s;
        s.cs.security_level = 2;
        s.cs.security_mode = bad;
        PostConfigSetupSecurity_E(s.gs, s.cs);
        EXPECT_EQ(s.Reported(), std::string("Invalid security mode specified: ") + bad + "\n");
        // A refused mode leaves the earlier level in place.
        EXPECT_EQ(s.cs.security_level, 2) << bad;
    }
}

// The mode is held twice, as a field of the record and as a value in the option table. Both are
// checked because code may read either one, and a short form left in one of them would make them
// disagree.
TEST(PostConfigSetupConfigMode, ShortFormsBecomeCanonicalInRecordAndTable) {
    struct Case {
        const char* given;
        const char* canonical;
    } cases[] = {{"cd", "create_database"},       {"createdatabase", "create_database"},
                 {"ud", "update_database"},       {"updatedatabase", "update_database"},
                 {"ed", "expire_database"},       {"expiredatabase", "expire_database"},
                 {"vs", "view_statistics"},       {"browselog", "view_statistics"},
                 {"browsedatabase", "view_statistics"}, {"ghf", "generate_html_files"},
                 {"generate_html_files", "generate_html_files"}, {"", ""}};
    for (const Case& c : cases) {
        SetupPair s;
        // The quotes make an empty mode count as a value; without them, -cm would have nothing
        // after it.
        s.Apply(std::string("-cm \"") + c.given + "\"");
        PostConfigSetupConfigMode_E(s.gs, s.cs);
        ASSERT_FALSE(s.gs.errorFlag) << c.given << s.p.ErrorText();
        EXPECT_EQ(s.cs.configuration_mode, c.canonical) << c.given;
        EXPECT_STREQ(GetStringConfigVar_E(s.gs, s.cs, "configuration_mode", 0), c.canonical) << c.given;
    }
    // Short and long forms are matched by exact case, so "UD" is refused although "ud" means
    // update_database.
    for (const char* bad : {"bogus", "UD", "View_Statistics"}) {
        SetupPair s;
        s.Apply(std::string("-cm ") + bad);
        PostConfigSetupConfigMode_E(s.gs, s.cs);
        EXPECT_EQ(s.Reported(), std::string("Unknown configuration mode: ") + bad + "\n");
        // The refused text stays in the table as it was given.
        EXPECT_STREQ(GetStringConfigVar_E(s.gs, s.cs, "configuration_mode", 0), bad);
    }
}

TEST(PostConfigSetupNetworking, WebPort) {
    {
        SetupPair s;
        s.Apply("-sh example.org -wsp 8987");
        PostConfigSetupNetworking_E(s.gs, s.cs);
        EXPECT_FALSE(s.gs.errorFlag) << s.p.ErrorText();
        EXPECT_EQ(s.cs.web_server_port, 8987);
    }
    {
        SetupPair s;
        s.Apply("-wsp 8987");
        // In web mode the port given as an option is not kept: 8987 becomes 0.
        s.gs.webMode = true;
        PostConfigSetupNetworking_E(s.gs, s.cs);
        EXPECT_FALSE(s.gs.errorFlag) << s.p.ErrorText();
        EXPECT_EQ(s.cs.web_server_port, 0);
    }
}

TEST(PostConfigSetupDirectories, UrlsRootsAndDatabaseDirectory) {
    SetupPair s;
    // This path ends in a slash, which is why folder names are appended to it directly below.
    std::string info = GetQuorvelInfoDirectory().c_str();
    // A URL gains a final slash if it has none, while a root loses one: "/var/www/" becomes
    // "/var/www" and "/" becomes empty. The root "http:/" is the exception and keeps its slash.
    struct Case {
        const char* url;
        const char* root;
        const char* wantUrl;
        const char* wantRoot;
    } cases[] = {{"http://x/q", "/var/www/", "http://x/q/", "/var/www"},
                 {"http://x/q/", "/", "http://x/q/", ""},
                 {"", "http:/", "http://x/q/", "http:/"},
                 {"/s/", "a", "/s/", "a"}};
    for (const Case& c : cases) {
        s.cs.quorvel_server_url = c.url;
        s.cs.server_root = c.root;
        PostConfigSetupDirectories_E(s.gs, s.cs);
        ASSERT_FALSE(s.gs.errorFlag) << s.p.ErrorText();
        EXPECT_EQ(s.cs.server_url, c.wantUrl) << c.url;
        EXPECT_EQ(s.cs.server_root, c.wantRoot) << c.root;
    }
    EXPECT_EQ(std::string(s.cs.server_directory.c_str()), info + "QuorvelRoot/");
    EXPECT_EQ(s.cs.cgi_directory, "/cgi-bin/");

    // With neither a database directory nor a configuration name there is nothing to derive a path
    // from, so the directory stays empty.
    s.cs.database_directory = "";
    s.cs.config_name = "";
    PostConfigSetupDirectories_E(s.gs, s.cs);
    EXPECT_EQ(s.cs.database_directory, "");
    s.cs.config_name = "site1";
    PostConfigSetupDirectories_E(s.gs, s.cs);
    // The record holds the derived path without a final slash, while the database information
    // holds it with one.
    EXPECT_EQ(std::string(s.cs.database_directory.c_str()), info + "Databases/site1");
    EXPECT_EQ(std::string(s.gs.dbInfo->databaseDirectory), info + "Databases/site1/");

    // A request of the built-in server always uses its own folder and URL.
    s.gs.serverRequest = true;
    // Names a different folder on purpose; the checks below show that a server request overrides
    // it, and that "/" replaces the "/s/" left by the last case.
    s.cs.quorvel_server_directory = s.info.path().c_str();
    PostConfigSetupDirectories_E(s.gs, s.cs);
    EXPECT_EQ(s.cs.server_url, "/");
    EXPECT_EQ(std::string(s.cs.server_directory.c_str()), info + "QuorvelRoot/");
}

TEST(PostConfigSetupDirectories, OnlyRunsThatDrawPagesMakeImageFolders) {
    // Image folders are expected in web mode, for a server request, or when HTML files are
    // generated. Viewing statistics from the command line makes none. Both "ghf" and the long name
    // are listed because the mode is put straight into the record here, without the step that
    // turns short forms into long ones.
    struct Case {
        bool webMode;
        bool serverRequest;
        const char* mode;
        bool images;
    } cases[] = {
        {false, false, "", false},    {false, false, "cd", false}, {false, false, "view_statistics", false},
        {false, false, "ghf", true},  {false, false, "generate_html_files", true},
        {true, false, "", true},      {false, true, "vs", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + (c.webMode ? " web" : "") + (c.serverRequest ? " server" : ""));
        // A new pair for each case, so a folder made by one case cannot satisfy the check of the
        // next.
        SetupPair s;
        s.gs.webMode = c.webMode;
        s.gs.serverRequest = c.serverRequest;
        s.cs.configuration_mode = c.mode;
        PostConfigSetupDirectories_E(s.gs, s.cs);
        ASSERT_FALSE(s.gs.errorFlag) << s.p.ErrorText();
        std::string root = s.cs.server_directory.c_str();
        EXPECT_EQ(std::filesystem::is_directory(root + "picts"), c.images);
        // The server folder itself must be absent too, not just the picture folder inside it.
        EXPECT_EQ(std::filesystem::exists(root), c.images);
    }
}

TEST(PostConfigSetupGraph, LightVectorAndPieColours) {
    SetupPair s;
    PostConfigSetupGraph_E(s.gs, s.cs);
    ASSERT_FALSE(s.gs.errorFlag) << s.p.ErrorText();
    // The default direction is scaled to length 1: the squares 0.138, 0.310 and 0.552 add up to 1.
    EXPECT_NEAR(s.cs.light_direction_vector.x, -0.371, 0.001);
    EXPECT_NEAR(s.cs.light_direction_vector.y, -0.557, 0.001);
    EXPECT_NEAR(s.cs.light_direction_vector.z, 0.743, 0.001);

    // A direction of 0 0 0 has no length to scale by, which is the case the fallback to (-1, 0, 0)
    // covers. With the maximum set to 25, slices 0 and 26 lie just outside the range at either
    // end, while 2 and 24 lie inside.
    s.Apply("-ldv 0 0 0 -mpcs 25 pcsc 0 1 2 3 pcsc 26 4 5 6 pcsc 2 7 8 9 pcsc 24 10 11 12");
    ASSERT_FALSE(s.gs.errorFlag) << s.p.ErrorText();
    PostConfigSetupGraph_E(s.gs, s.cs);
    ASSERT_FALSE(s.gs.errorFlag) << s.p.ErrorText();
    EXPECT_EQ(s.cs.light_direction_vector.x, -1);
    EXPECT_EQ(s.cs.light_direction_vector.y, 0);
    EXPECT_EQ(s.cs.light_direction_vector.z, 0);
    // Slices count from 1 and take three bytes each, so slice 2 is read from bytes 3 to 5.
    auto slice = [&](long n) {
        const unsigned char* c = s.cs.pie_slice_colors + 3 * (n - 1);
        return std::vector<int>{c[0], c[1], c[2]};
    };
    auto builtIn = [](long n) {
        const unsigned char* c = BuiltInPieSliceColor(n);
        return std::vector<int>{c[0], c[1], c[2]};
    };
    EXPECT_EQ(slice(2), (std::vector<int>{7, 8, 9}));
    EXPECT_EQ(slice(24), (std::vector<int>{10, 11, 12}));
    EXPECT_EQ(slice(1), builtIn(1));
    // Slices no instance names take the built-in colour ((n - 1) mod 20) + 1.
    EXPECT_EQ(slice(23), builtIn(3));
    EXPECT_EQ(slice(25), builtIn(5));
    // The instance for 26 is above the maximum of 25, so its colour 4 5 6 is not used; (25 mod 20)
    // + 1 gives built-in colour 6.
    EXPECT_EQ(slice(26), builtIn(6));
}

// A console stream of the run's own is closed once the output stream takes over.
TEST(PostConfigSetupOutput, ConsoleFollowsTheOutputStream) {
    SetupPair s;
    std::ostringstream output;
    s.gs.outputStream = &output;
    // Allocated here without a delete in the test, since the call below is expected to release it
    // when it replaces it.
    s.gs.consoleStream = new std::ostringstream;
    PostConfigSetupOutput_E(s.gs, s.cs);
    EXPECT_EQ(s.gs.consoleStream, &output);
    // The console is now the output stream itself, a local object, so a second call must leave it
    // alone and not delete it.
    PostConfigSetupOutput_E(s.gs, s.cs);
    EXPECT_EQ(s.gs.consoleStream, &output);
    // Standard output does not belong to the run either: it has to be replaced without being
    // deleted.
    s.gs.consoleStream = &std::cout;
    PostConfigSetupOutput_E(s.gs, s.cs);
    EXPECT_EQ(s.gs.consoleStream, &output);
    // The local stream is destroyed before the pair, which was declared first, so the pair must
    // not be left pointing at it.
    s.gs.outputStream = &std::cout;
    s.gs.consoleStream = &std::cout;
}

// ---- Log field count

TEST(SetNumLogFields, CountIsBoundedAndLoweringKeepsTheFields) {
    SetupPair s;
    // The largest count allowed; the capacity is one slot more than the count.
    SetNumLogFields_E(s.gs, s.cs, 100);
    ASSERT_FALSE(s.gs.errorFlag) << s.p.ErrorText();
    EXPECT_EQ(s.cs.log_fields_capacity, 101);
    SetNumLogFields_E(s.gs, s.cs, 101);
    std::string message = s.Reported();
    EXPECT_NE(message.find("(101) is greater than maximum legal value (100)"), std::string::npos) << message;
    // The refused 101 leaves the count at 100.
    EXPECT_EQ(s.cs.log_field_count, 100);
    // Lowering the count keeps the descriptions.
    s.cs.log_fields[50]->name = "kept";
    // Field 50 lies above the new count of 3, yet its description must survive, because lowering
    // the count neither shrinks nor clears the array.
    SetNumLogFields_E(s.gs, s.cs, 3);
    EXPECT_EQ(s.cs.log_field_count, 3);
    EXPECT_EQ(s.cs.log_fields_capacity, 101);
    EXPECT_EQ(s.cs.log_fields[50]->name, "kept");
}
