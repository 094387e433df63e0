// The road of a command line or CGI request around the default configuration
// file: program name, the order of reading, the security mode, request flags,
// view names and the help request.
#include "app/request_road.h"

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/road_pair.h"
#include "foundation/config_struct.h"
#include "foundation/errors.h"
#include "foundation/globals_struct.h"

namespace {

// Runs the request road on the given arguments; a web run finds the
// password file and the server directory of an installed program.
void RunRoad(RoadPair& p, const std::vector<std::string>& arguments, bool web, bool serverDirectory = true) {
    // The files must be in place before ReadCommandLineConfig_E runs, since it reads them. A
    // failed ASSERT in here returns from this helper only, and the calling test goes on.
    p.SetArguments(arguments);
    p.gs.webMode = web;
    if (web) {
        ASSERT_TRUE(WriteFile(p.info / "QuorvelPassword", "0123456789abcdef0123456789abcdef"));
    }
    if (web && serverDirectory) {
        // Appending keeps what the test has already written, and the leading line break guards
        // against a last line that was left open. It also creates the file if there is none, so a
        // web test that needs it absent passes false for serverDirectory.
        std::ofstream defaults(p.DefaultFile(), std::ios::app);
        defaults << "\nquorvel_server_directory \"" << (p.info / "www/") << "\"\nquorvel_server_url /qv/\n";
    }
    ReadCommandLineConfig_E(p.gs, p.cs);
}

}  // namespace

// Both kinds of slash end the folder part, so "C:\Program Files\q.exe" becomes "q.exe". The "qlmd"
// name alone turns the language trace on; the other three leave it off.
TEST(RequestRoad, ProgramNameAndLanguageTrace) {
    struct Case {
        const char* invocation;
        const char* name;
        bool trace;
    } cases[] = {
        {"/usr/local/bin/quorvel.cgi", "quorvel.cgi", false},
        {"C:\\Program Files\\q.exe", "q.exe", false},
        {"./qlmd", "qlmd", true},
        {"quorvel", "quorvel", false},
    };
    for (const Case& c : cases) {
        RoadPair p;
        testing::internal::CaptureStderr();  // the trace of the "lmd" name
        RunRoad(p, {c.invocation, "-v", "0"}, false);
        testing::internal::GetCapturedStderr();
        ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
        EXPECT_EQ(std::string(p.gs.programName.c_str()), c.name);
        EXPECT_EQ(p.Local("QUORVELEXE"), c.name);
        EXPECT_EQ(p.gs.traceLanguageVariables, c.trace) << c.invocation;
    }
}

// The site name is in both places and the command line wins; the sort order is only in the file
// and survives. The second option joins name and value with "+", and blanks and "#" stay part of
// the values. Browse-only mode does not stop a console run from changing options.
TEST(RequestRoad, CommandLineIsReadAroundTheDefaultFile) {
    RoadPair p;
    ASSERT_TRUE(WriteFile(p.DefaultFile(), "site_name \"from file\"\nsort_by \"bytes\"\nsecurity_mode browse_only\n"));
    RunRoad(p, {"q", "-sn", "a b #1", "-lp+/logs/my x.log"}, false);
    ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
    EXPECT_EQ(p.Option("site_name"), "a b #1");
    EXPECT_EQ(p.Option("log_pathname"), "/logs/my x.log");
    EXPECT_EQ(p.Option("sort_by"), "bytes");
    EXPECT_EQ(p.cs.security_level, 0) << "the level comes from the default file";
    EXPECT_EQ(std::string(p.cs.site_name.c_str()), "a b #1") << "the record holds the copied values";
}

// The empty argument has to count as the site name's value. If it were dropped, "-sb" would be
// taken as the value instead and the sort order would never be set.
TEST(RequestRoad, EmptyArgumentIsAnEmptyValue) {
    RoadPair p;
    RunRoad(p, {"q", "-sn", "", "-sb", "bytes"}, false);
    ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
    EXPECT_EQ(p.Option("site_name"), "");
    EXPECT_EQ(p.Option("sort_by"), "bytes");
}

// The file is written with default settings, so an option given for one run does not become
// permanent, yet the same run still uses it.
TEST(RequestRoad, MissingDefaultFileIsCreatedWithoutTheCommandLine) {
    RoadPair p;
    RunRoad(p, {"q", "-sn", "Zorb"}, false);
    ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
    std::string written = ReadFile(p.DefaultFile());
    EXPECT_NE(written.find("security_mode"), std::string::npos);
    EXPECT_EQ(written.find("Zorb"), std::string::npos);
    EXPECT_EQ(p.Option("site_name"), "Zorb");
}

// The error carries the rejected word in PARAM1, which lets the message show what was wrong in the
// file.
TEST(RequestRoad, BadSecurityModeInTheDefaultFileStopsTheRun) {
    RoadPair p;
    ASSERT_TRUE(WriteFile(p.DefaultFile(), "security_mode Bogus\n"));
    RunRoad(p, {"q", "-sb", "bytes"}, false);
    EXPECT_TRUE(p.gs.errorFlag);
    EXPECT_EQ(p.ErrorText(), "{ERROR_SECURITY_MODE}");
    EXPECT_EQ(p.Local("PARAM1"), "Bogus");
}

// The request comes as one word with "+" between option and value. The mode from the default file
// already applies when it is read, so the change is refused and the sort order keeps its value;
// PARAM2 tells where the setting came from.
TEST(RequestRoad, BrowseOnlyIsInForceBeforeTheRequest) {
    RoadPair p;
    ASSERT_TRUE(WriteFile(p.DefaultFile(), "security_mode browse_only\n"));
    RunRoad(p, {"q", "sb+bytes"}, true);
    EXPECT_EQ(p.ErrorText(), "{ERROR_CHANGE_OPTION_BROWSE_ONLY}");
    EXPECT_EQ(p.Local("PARAM2"), "CGI command line");
    EXPECT_NE(p.Option("sort_by"), "bytes");
}

// "%7B" and "%7D" decode to braces, giving "{BANNER_MESSAGE}[x]". From there the text must stay as
// it is: the braces name a language variable, and replacing it would let a request pull in text of
// its choice.
TEST(RequestRoad, RequestTextIsNeverExpanded) {
    RoadPair p;
    RunRoad(p, {"q", "sb+%7BBANNER_MESSAGE%7D[x]"}, true);
    ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
    EXPECT_EQ(p.Option("sort_by"), "{BANNER_MESSAGE}[x]");
}

// The single word splits at "+" into "bfp", "/tmp", "ASV" and "overview", and the flag has to be
// set from these items.
TEST(RequestRoad, RequestFlagsComeFromTheItems) {
    RoadPair p;
    RunRoad(p, {"q", "bfp+/tmp+ASV+overview"}, true);
    ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
    EXPECT_TRUE(p.gs.browsePathOnRequest);
}

// The name holds an apostrophe, double quotes, blanks and a "#", all of which can mean something
// in configuration text. It must arrive in the option unchanged and open the file of that exact
// name.
TEST(RequestRoad, ViewReadsAnyPlainNameFromConfigs) {
    const std::string name = "it's \"a b\" #1";
    RoadPair p;
    ASSERT_TRUE(WriteFile(p.Configs() + "/" + name, "sort_by \"bytes\"\n"));
    RunRoad(p, {"q", "view", name}, true);
    ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
    EXPECT_EQ(p.Option("read_from_config_file"), name);
    EXPECT_EQ(p.Option("configuration_mode"), "vs");
    EXPECT_EQ(p.Option("sort_by"), "bytes");
}

// The list covers climbing out, an absolute path, a leading dot, a subfolder and an empty name.
// "%2e%2e%2fx" decodes to "../x", so the check must also hold for the decoded form.
TEST(RequestRoad, ViewNamesOutsideConfigsAreRefused) {
    for (const char* name : {"../x", "/etc/passwd", "%2e%2e%2fx", ".x", "a/b", ""}) {
        RoadPair p;
        // This is the file that "../x" would reach from Configs. If it were read, the sort order
        // would become "bytes", which the last check would show.
        ASSERT_TRUE(WriteFile(p.info / "x", "sort_by \"bytes\"\n"));
        RunRoad(p, {"q", "view", name}, true);
        EXPECT_EQ(p.ErrorText(), "{ERROR_DIR_DIVIDER_IN_CGI}") << name;
        EXPECT_NE(p.Option("sort_by"), "bytes") << name;
    }
}

// The help page ends the run through the error path: the flag is set, but the text is the
// kNoErrorExit marker and not a real message. RunRoad is told not to write the server settings,
// because that would create the very file whose absence is checked.
TEST(RequestRoad, HelpRequestShowsHelpAndEnds) {
    RoadPair p;
    RunRoad(p, {"q", "ho+docs-toc"}, true, false);
    EXPECT_TRUE(p.gs.errorFlag);
    EXPECT_EQ(p.ErrorText(), std::string(kNoErrorExit));
    EXPECT_FALSE(std::ifstream(p.DefaultFile()).good()) << "nothing after the help page";
}
