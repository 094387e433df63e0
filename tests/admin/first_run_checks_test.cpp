// Finding the information directory, the default configuration file, the
// server directory answers and the log source check.
#include "admin/first_run_checks.h"

#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "config/config_types.h"
#include "foundation/process_globals.h"
#include "initialised_pair.h"

namespace {

// A pair whose information directory is not yet located, working in a
// folder of its own as the program does in its folder.
struct FirstRunPair : InitialisedPair {
    // Members are built in the order written and destroyed in reverse. The folder thus exists
    // before it becomes the working directory, and is the last of the three to go.
    TempDir programFolder;
    ScopedWorkingDirectory cwd{programFolder.path()};
    ScopedDefaultConfigFilename defaults{""};
    FirstRunPair() {
        // Cleared so that VerifyInfoDirectory_E has to search; with the flag set the directory
        // would count as already located.
        gs.infoDirectoryKnown = false;
    }
    std::string InfoDirectory() { return GetQuorvelInfoDirectory().c_str(); }
};

// A CGI request of the server directory page.
struct ServerDirectoryPair : InitialisedPair {
    ScopedDefaultConfigFilename defaults{info / "QuorvelDefaultConfig"};
    // Fills in a posted form: "ssd" carries the directory and "ssu" the URL. The password is left
    // unproven on purpose, and tests that want the answers accepted set passwordGiven themselves.
    ServerDirectoryPair(const char* directory, const char* url) {
        gs.webMode = true;
        gs.httpMethod = "POST";
        gs.clientAddress = "192.0.2.7";
        gs.cgiVariables["i"] = "chooseserverdir";
        gs.cgiVariables["ip"] = "sd";
        gs.cgiVariables["ssd"] = directory;
        gs.cgiVariables["ssu"] = url;
    }
    std::string DefaultFile() { return ReadFile(info / "QuorvelDefaultConfig"); }
};

// Gives one option as configuration text. The cases below join several of these with "+" and apply
// them as one text.
std::string Set(const char* name, const std::string& value) {
    return OptionSetting(name, sstring(value.c_str())).c_str();
}

}  // namespace

TEST(VerifyInfoDirectory, FolderBesideTheProgramWinsOverTheLocationFile) {
    FirstRunPair p;
    std::filesystem::create_directory(p.programFolder / "QuorvelInfo");
    // Both ways of finding the directory are open here. The expected relative "QuorvelInfo/" can
    // only come from the folder, since the file names another place.
    ASSERT_TRUE(WriteFile(p.programFolder / "QuorvelInfoDirLoc", p.info.path() + "\n"));
    VerifyInfoDirectory_E(p.gs, p.cs, true);
    ASSERT_FALSE(p.gs.errorFlag) << p.Reported();
    EXPECT_EQ(p.InfoDirectory(), "QuorvelInfo/");
    EXPECT_EQ(std::string(GetDefaultConfigFilename().c_str()), "QuorvelInfo/QuorvelDefaultConfig");
    EXPECT_TRUE(p.gs.infoDirectoryKnown);
}

TEST(VerifyInfoDirectory, LocationFileNamesTheFolderAndIsReadUpTo1000Bytes) {
    FirstRunPair p;
    ASSERT_TRUE(WriteFile(p.programFolder / "QuorvelInfoDirLoc", p.info.path() + "\n"));
    VerifyInfoDirectory_E(p.gs, p.cs, true);
    ASSERT_FALSE(p.gs.errorFlag) << p.Reported();
    // The line break that ends the file is not part of the path, and a slash is added after it.
    EXPECT_EQ(p.InfoDirectory(), p.info.path() + "/");
    EXPECT_TRUE(p.gs.infoDirectoryKnown);

    FirstRunPair q;
    // The file is 1004 bytes long, so the four "b" fall past the limit and must not show up in the
    // directory. The path is cut without an error being expected here.
    ASSERT_TRUE(WriteFile(q.programFolder / "QuorvelInfoDirLoc", std::string(1000, 'a') + "bbbb"));
    VerifyInfoDirectory_E(q.gs, q.cs, true);
    EXPECT_EQ(q.InfoDirectory(), std::string(1000, 'a'));
}

TEST(VerifyInfoDirectory, CreatesTheFolderAndConfirmsItNextTime) {
    FirstRunPair p;
    VerifyInfoDirectory_E(p.gs, p.cs, false);
    ASSERT_FALSE(p.gs.errorFlag) << p.Reported();
    EXPECT_TRUE(std::filesystem::is_directory(p.programFolder / "QuorvelInfo"));
    EXPECT_EQ(p.InfoDirectory(), "QuorvelInfo/");
    EXPECT_EQ(std::string(GetDefaultConfigFilename().c_str()), "QuorvelInfo/QuorvelDefaultConfig");
    // Making the folder does not yet count as having located it. Only the second call, which finds
    // it in place, sets the flag.
    EXPECT_FALSE(p.gs.infoDirectoryKnown);
    VerifyInfoDirectory_E(p.gs, p.cs, false);
    EXPECT_TRUE(p.gs.infoDirectoryKnown);
}

TEST(VerifyInfoDirectory, AFolderThatCannotBeMadeIsAskedForOnTheWebAndNamedOnTheConsole) {
    struct Case {
        bool interactive, web;
        std::string error;
    } cases[] = {
        {false, false, ""},  // the start-up check goes on in silence
        {false, true, ""},
        {true, true, kNoErrorExit},  // after sending the page that asks for it
        {true, false, "{ERROR_INFO_DIRECTORY_UNUSABLE}"},
    };
    for (const Case& c : cases) {
        FirstRunPair p;
        // A file where the folder belongs: nobody can make it, root included.
        ASSERT_TRUE(WriteFile(p.programFolder / "QuorvelInfo", "x"));
        std::ostringstream page;
        p.gs.redirectStream = &page;
        p.gs.webMode = c.web;
        VerifyInfoDirectory_E(p.gs, p.cs, c.interactive);
        // kNoErrorExit marks a run that ends because its page has been sent, so it travels as
        // error text without being a failure to report. Only the interactive web case expects it.
        EXPECT_EQ(p.p.ErrorText(), c.error) << c.interactive << c.web;
        // The directory is named even when it could not be made, and in all four cases.
        EXPECT_EQ(p.InfoDirectory(), "QuorvelInfo/");
        EXPECT_EQ(Contains(page.str(), "chooseinfodir"), c.error == kNoErrorExit) << page.str();
        if (c.interactive && !c.web) {
            // The console is told the full path instead of the relative one. The expected value
            // goes through canonical because the temporary folder may itself be reached by a
            // symbolic link.
            EXPECT_EQ(p.p.Local("PARAM1"),
                      std::filesystem::canonical(p.programFolder.path()).string() + "/QuorvelInfo/");
        }
    }
}

TEST(VerifyInfoDirectory, ConsoleNeedsTheFolderItFindsToBeADirectory) {
    // Named by the location file but missing: the web takes it as given.
    for (bool web : {false, true}) {
        FirstRunPair p;
        ASSERT_TRUE(WriteFile(p.programFolder / "QuorvelInfoDirLoc", p.info / "none"));
        p.gs.webMode = web;
        VerifyInfoDirectory_E(p.gs, p.cs, true);
        EXPECT_EQ(p.p.ErrorText(), web ? "" : "{ERROR_INFO_DIRECTORY_UNUSABLE}");
        if (!web) {
            // The missing folder is reported just as the file names it, without the slash that an
            // existing one is given.
            EXPECT_EQ(p.p.Local("PARAM1"), p.info / "none");
        }
    }
    // Once located, a later console check still looks at it.
    FirstRunPair q;
    std::filesystem::create_directory(q.programFolder / "QuorvelInfo");
    VerifyInfoDirectory_E(q.gs, q.cs, false);
    ASSERT_TRUE(q.gs.infoDirectoryKnown);
    // A file takes the folder's place after it was located. The flag is still set, so the error
    // below shows that the console check does not rely on it alone.
    std::filesystem::remove(q.programFolder / "QuorvelInfo");
    ASSERT_TRUE(WriteFile(q.programFolder / "QuorvelInfo", "x"));
    VerifyInfoDirectory_E(q.gs, q.cs, true);
    EXPECT_EQ(q.p.ErrorText(), "{ERROR_INFO_DIRECTORY_UNUSABLE}");
}

TEST(VerifyDefaultConfig, CreatesAMissingFileAndNeverRewritesOne) {
    InitialisedPair p;
    const std::string path = p.info / "QuorvelDefaultConfig";
    ScopedDefaultConfigFilename defaults(path);
    p.Apply("default_configuration_file_permissions 640");
    VerifyDefaultConfig(p.gs, p.cs);
    ASSERT_FALSE(p.gs.errorFlag) << p.Reported();
    ASSERT_TRUE(std::filesystem::exists(path));
    // The option's "640" is read as octal digits and gives mode 0640; taken as decimal it would
    // set quite different bits.
    EXPECT_EQ(FileMode(path), 0640u);
    EXPECT_TRUE(Contains(ReadFile(path), "quorvel_server_directory")) << "written whole with the options";

    // The text is not what the program would write, so any rewriting by the second call would
    // show.
    ASSERT_TRUE(WriteFile(path, "kept\n"));
    VerifyDefaultConfig(p.gs, p.cs);
    EXPECT_FALSE(p.gs.errorFlag);
    EXPECT_EQ(ReadFile(path), "kept\n");
}

TEST(VerifyServerDirectory, AnswersApplyOnlyWithTheProvenPassword) {
    {
        // Without the proof the page is asked again, and nothing is kept.
        ServerDirectoryPair p("/www/images", "/qv/");
        VerifyServerDirectory_E(p.gs, p.cs);
        // Accepted answers end with this same text further down, so it cannot tell refusal from
        // success. The empty option and the missing file are what prove that nothing was kept.
        EXPECT_EQ(p.p.ErrorText(), kNoErrorExit);
        EXPECT_EQ(std::string(p.cs.quorvel_server_directory.c_str()), "");
        EXPECT_FALSE(std::filesystem::exists(p.info / "QuorvelDefaultConfig"));
    }
    struct Case {
        const char* given;
        const char* stored;
    } cases[] = {{"images", "images/"}, {"my images/", "my images/"}};
    // "images" gains a slash, while "my images/" has one already and must not get a second. The
    // blank in the latter also exercises the way the file writes paths.
    for (const Case& c : cases) {
        // The pages drawn after the answers make their icons there.
        TempDir root;
        std::string given = root / c.given;
        std::string stored = root / c.stored;
        ServerDirectoryPair p(given.c_str(), "/qv/");
        p.gs.passwordGiven = true;
        VerifyServerDirectory_E(p.gs, p.cs);
        ASSERT_EQ(p.p.ErrorText(), kNoErrorExit) << p.Reported();
        EXPECT_EQ(std::string(p.cs.quorvel_server_directory.c_str()), stored);
        EXPECT_EQ(std::string(p.cs.server_directory.c_str()), stored);
        EXPECT_EQ(std::string(p.cs.server_url.c_str()), "/qv/");
        // The file keeps a blank of a path as %20, which reads back as the blank.
        std::string filed = stored;
        // Turns "my images/" into "my%20images/". The replacement holds no blank, so each pass
        // leaves one fewer and the loop ends.
        for (size_t at = filed.find(' '); at != std::string::npos; at = filed.find(' '))
            filed.replace(at, 1, "%20");
        // The line break in front and the blank and line break behind pin the setting to a whole
        // line, so a longer path or another option's name cannot match.
        EXPECT_TRUE(Contains(p.DefaultFile(), "\nquorvel_server_directory " + filed + " \n"))
            << given << "\n"
            << p.DefaultFile();
    }
}

TEST(VerifyServerDirectory, BrowsingAndTheBuiltInServerChangeNothing) {
    ServerDirectoryPair p("/www/images", "/qv/");
    p.gs.passwordGiven = true;
    // Pressing Browse posts the whole form too, with the path perhaps half chosen. Even with the
    // password proven the answers must wait, and the check returns without an error.
    p.gs.cgiVariables["browsefor_ssd"] = "Browse";
    VerifyServerDirectory_E(p.gs, p.cs);
    EXPECT_FALSE(p.gs.errorFlag);
    EXPECT_EQ(std::string(p.cs.quorvel_server_directory.c_str()), "");

    ServerDirectoryPair q("/www/images", "/qv/");
    q.gs.passwordGiven = true;
    // Under the built-in server the same valid answers, password included, are passed over, and no
    // file is written.
    q.gs.serverRequest = true;
    VerifyServerDirectory_E(q.gs, q.cs);
    EXPECT_FALSE(q.gs.errorFlag);
    EXPECT_EQ(std::string(q.cs.quorvel_server_directory.c_str()), "");
    EXPECT_FALSE(std::filesystem::exists(q.info / "QuorvelDefaultConfig"));
}

TEST(VerifyLogFileExistence, ChecksBySourceType) {
    TempDir logs;
    // The braces are part of a real file name here, and the first case passes because the name is
    // looked up as it stands. The backquoted name in the next case is likewise reported unchanged.
    ASSERT_TRUE(WriteFile(logs / "a{{b}}", "x\n"));
    ASSERT_TRUE(WriteFile(logs / "plain", "x\n"));
    struct Case {
        std::string options;
        const char* error;  // null: passes
        std::string param;
    } cases[] = {
        {Set("log_source_type", "File") + Set("log_pathname", logs / "a{{b}}"), nullptr, ""},
        {Set("log_source_type", "File") + Set("log_pathname", "`id`"), "ERROR_LOG_FILE_DOES_NOT_EXIST", "`id`"},
        {Set("log_source_type", "File") + Set("log_pathname", logs / "x{{.*}}"), "ERROR_LOG_FILE_DOES_NOT_EXIST",
         logs / "x{{.*}}"},
        {Set("log_source_type", "File") + Set("log_pathname", ""), "ERROR_LOG_FILE_NOT_SPECIFIED", ""},
        {Set("log_source_type", "Command") + Set("log_command", "cat /nowhere"), nullptr, ""},
        {Set("log_source_type", "RegularExpression") + Set("log_regular_expression_directory", logs.path()) +
             Set("log_filename_regular_expression", ".*"),
         nullptr, ""},
        {Set("log_source_type", "RegularExpression") + Set("log_regular_expression_directory", logs / "none") +
             Set("log_filename_regular_expression", ".*"),
         "ERROR_REGEXP_DIRECTORY_DOES_NOT_EXIST", logs / "none"},
        {Set("log_source_type", "RegularExpression") + Set("log_regular_expression_directory", logs / "plain") +
             Set("log_filename_regular_expression", ".*"),
         "ERROR_REGEXP_DIRECTORY_IS_FILE", logs / "plain"},
    };
    // A file source needs a name that exists, and a regular expression source a directory that
    // exists and is no plain file. The command source passes with "cat /nowhere", so the files a
    // command names are not looked for.
    for (const Case& c : cases) {
        InitialisedPair p;
        p.Apply(c.options.c_str());
        ASSERT_FALSE(p.gs.errorFlag) << c.options << p.Reported();
        VerifyLogFileExistence_E(p.gs, p.cs);
        if (!c.error) {
            EXPECT_FALSE(p.gs.errorFlag) << c.options << ": " << p.p.ErrorText();
            continue;
        }
        EXPECT_TRUE(p.gs.errorFlag) << c.options;
        // Only the bare name is looked for, since the error text may carry more around it, such as
        // braces.
        EXPECT_TRUE(Contains(p.p.ErrorText(), c.error)) << c.options << ": " << p.p.ErrorText();
        // An empty parameter in the table means that it is not compared, as for the log file that
        // was not specified.
        if (!c.param.empty()) {
            EXPECT_EQ(p.p.Local("PARAM1"), c.param) << c.options;
        }
    }
}
