// The run dispatcher and the "lastoperation" record.
#include "app/dispatcher.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <sstream>

#include <gtest/gtest.h>

#include "app/program.h"
#include "config/read_config_file.h"
#include "foundation/allocator.h"
#include "foundation/database_info.h"
#include "foundation/errors.h"
#include "foundation/process_globals.h"
#include "test_support.h"

namespace {

// The arguments are writable arrays because argv holds plain char pointers, which a string literal
// may not fill. One array serves runs with argc 1 and 2: with argc 1 the "-v" entry is still
// there, and only the count says it is not an argument.
char arg0[] = "./quorvel";
char arg1[] = "-v";
char* argvTwo[] = {arg0, arg1, nullptr};

// The default configuration of an installed program: web runs find their
// server directory set.
bool WriteServerDirectory(const TempDir& info) {
    // The directory is written in quotes so that a path with blanks stays one value.
    return WriteFile(info / "QuorvelDefaultConfig",
                     "quorvel_server_directory \"" + (info / "www/") + "\"\nquorvel_server_url /qv/\n");
}

}  // namespace

// Port 8987 is expected only when both conditions hold: no argument after the program name and no
// web mode. The other two cases each change one condition and expect the port to be 0.
TEST(StartRunningTest, BuiltInServerPortOnlyForBareConsoleRun) {
    struct Case {
        int argc;
        bool web;
        long port;
    } cases[] = {{1, false, 8987}, {2, false, 0}, {1, true, 0}};
    // Every case gets a new pair and a new info directory, so a port set by the first case cannot
    // show up in the next.
    for (const Case& c : cases) {
        TestPair p;
        Init_E(p.gs, p.cs);
        p.gs.infoDirectoryKnown = true;
        TempDir info;
        ScopedInfoDirectory scoped(info.path());
        ScopedMaster master(p.gs, p.cs);
        // The stream is declared after the pair and so is destroyed before it. Both stream
        // pointers therefore go back to std::cout at the end of the loop body, or the pair would
        // be torn down holding pointers to a dead stream.
        std::ostringstream console;
        p.gs.consoleStream = p.gs.outputStream = &console;
        p.gs.argc = c.argc;
        p.gs.argv = argvTwo;
        p.gs.webMode = c.web;
        // Already serving: the run goes on past the server instead of serving forever.
        p.gs.serving = true;
        // What the run prints is captured only to keep it out of the test's own output; the text
        // is thrown away and the port is the one thing checked.
        testing::internal::CaptureStdout();
        StartRunning_E(&p.gs, &p.cs);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(p.cs.web_server_port, c.port) << c.argc << " " << c.web;
        // The case makes no claim about errors, so whatever the run reported is cleared before the
        // pair is torn down.
        ResetErrorStream(p.gs, p.cs);
        p.gs.consoleStream = p.gs.outputStream = &std::cout;
    }
}

// Two requests try to save without passwordGiven being set. The first names a file through an
// option and gets the message about a wrong password; the second sends "writeover" with a value
// and is asked to enter one.
TEST(StartRunningTest, WebChangesNeedThePassword) {
    TempDir info;
    ScopedInfoDirectory scoped(info.path());
    // The password file has to exist before the run, in the directory that the scoped object has
    // just made the info directory.
    ASSERT_TRUE(WriteFile(info / "QuorvelPassword", "0123456789abcdef0123456789abcdef"));
    ScopedDefaultConfigFilename defaults(info / "QuorvelDefaultConfig");
    ASSERT_TRUE(WriteServerDirectory(info));
    TestPair p;
    Init_E(p.gs, p.cs);
    p.gs.infoDirectoryKnown = true;
    ScopedMaster master(p.gs, p.cs);
    p.gs.webMode = true;
    p.gs.argc = 1;
    p.gs.argv = argvTwo;
    // A form came with the request, so the run is no bare call of the main menu.
    p.gs.cgiVariables["writeover"] = "";
    // The option is set before the run starts, and the assertion after it separates a failure to
    // read the option from the refusal that StartRunning_E is expected to report.
    ReadConfigString_E(p.gs, p.cs, "wtcf saved.cfg", "test", false, false, false, false);
    ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
    testing::internal::CaptureStdout();
    StartRunning_E(&p.gs, &p.cs);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(p.gs.errorFlag);
    EXPECT_EQ(p.ErrorText(), "{ERROR_INCORRECT_PASSWORD}");

    // The first pair still holds its error, so the second request starts from a new one. Objects
    // end in reverse order: masterQ goes before q, and both go before the first pair and its
    // master.
    TestPair q;
    Init_E(q.gs, q.cs);
    q.gs.infoDirectoryKnown = true;
    ScopedMaster masterQ(q.gs, q.cs);
    q.gs.webMode = true;
    // The value is "yes" here and empty in the first run, and no option names a file to write,
    // which leads to the other message.
    q.gs.cgiVariables["writeover"] = "yes";
    testing::internal::CaptureStdout();
    StartRunning_E(&q.gs, &q.cs);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(q.ErrorText(), "{ERROR_ENTER_PASSWORD_TO_SAVE}");
}

TEST(StartRunningTest, WebWritesOnlyPlainConfigurationNames) {
    // The three names climb out of the folder, start at the root and begin with a dot. Each gets
    // its own directory and pair, so one refusal cannot hide the outcome of the next.
    for (const char* name : {"../escaped", "/tmp/escaped", ".escaped"}) {
        TempDir info;
        ScopedInfoDirectory scoped(info.path());
        ASSERT_TRUE(WriteFile(info / "QuorvelPassword", "0123456789abcdef0123456789abcdef"));
        ScopedDefaultConfigFilename defaults(info / "QuorvelDefaultConfig");
    ASSERT_TRUE(WriteServerDirectory(info));
        TestPair p;
        Init_E(p.gs, p.cs);
        p.gs.infoDirectoryKnown = true;
        ScopedMaster master(p.gs, p.cs);
        p.gs.webMode = true;
        p.gs.argc = 1;
        p.gs.argv = argvTwo;
        // With the password taken as given, the run gets beyond the refusal tested above, and the
        // error seen is the one about the name.
        p.gs.passwordGiven = true;
        // As with "writeover" above, one form variable keeps the run from being a bare call of the
        // main menu.
        p.gs.cgiVariables["recompute"] = "";
        ReadConfigString_E(p.gs, p.cs, OptionSetting("write_to_config_file", name), "test", false, false, false,
                           false);
        ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
        testing::internal::CaptureStdout();
        StartRunning_E(&p.gs, &p.cs);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(p.ErrorText(), "{ERROR_BAD_CONFIG_NAME}") << name;
        // These are the places the three names would reach: "../escaped" from Configs lands in the
        // info directory, the absolute name in /tmp, and ".escaped" inside Configs. The /tmp check
        // needs a machine where that file does not already exist.
        EXPECT_NE(access((info / "escaped").c_str(), F_OK), 0);
        EXPECT_NE(access("/tmp/escaped", F_OK), 0);
        EXPECT_NE(access((info / "Configs/.escaped").c_str(), F_OK), 0);
    }
}

TEST(StartRunningTest, LastOperationIsOneDatedLineReplacedEachTime) {
    TempDir info;
    ScopedInfoDirectory scoped(info.path());
    TestPair p;
    // Neither "Databases" nor "site" exists in the new directory, so the first record written has
    // to create both levels; the folder's mode is checked further down.
    std::string db = info / "Databases/site";
    p.cs.database_directory = db.c_str();
    LogLastOperation_E(p.gs, p.cs, "first text");
    // A line break inside the text (a log's name may hold one) stays out of the record.
    LogLastOperation_E(p.gs, p.cs, "Built the database from\n40 entries");
    ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
    std::string text = ReadFile(db + "/lastoperation");
    // The pattern is anchored at both ends, so a remnant of "first text" before or after the new
    // record would fail it. It fits a text such as "<b>05/Mar/2001 13:04:59:</b> Built the
    // database from 40 entries", in which the line break has become one blank.
    const char* line =
        "^<b>[0-3][0-9]/(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)/[0-9]{4} "
        "[0-2][0-9]:[0-5][0-9]:[0-5][0-9]:</b> Built the database from 40 entries$";
    EXPECT_TRUE(MatchesRegex(text, line)) << text;
    // The separate search also rules out a line break at the very end, which some regex engines
    // let "$" match in front of.
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
    struct stat st;
    ASSERT_EQ(stat((db + "/lastoperation").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    ASSERT_EQ(stat(db.c_str(), &st), 0);
    // The folder is compared with its setuid, setgid and sticky bits included, while the check of
    // the file above looks at the nine ordinary bits only.
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    CleanupConfig(p.gs, p.cs);
}
