// The default configuration file, old preference files and the set-and-used check.
#include "config/preferences.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "config/read_config_file.h"
#include "foundation/process_globals.h"
#include "options/option_test_support.h"

namespace {

std::string TextOf(OptionsPair& p, const char* name) { return GetStringConfigVar_E(p.gs, p.cs, name, 0); }

long Count(const std::string& text, const std::string& what) {
    long n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

// A program folder and an information directory in a fresh temporary folder,
// with the default configuration file where a run keeps it.
class PreferencesTest : public ::testing::Test {
protected:
    PreferencesTest() { std::filesystem::create_directory(dir / "QuorvelInfo"); }

    TempDir dir;
    ScopedInfoDirectory info{dir / "QuorvelInfo"};
    std::string defaultFile = dir / "QuorvelInfo/QuorvelDefaultConfig";
    ScopedWorkingDirectory cwd{dir.path()};
    ScopedDefaultConfigFilename defaultName{defaultFile};
};

}  // namespace

// A missing default file is created from the built-in defaults alone; the
// command line read before it stays in the run but never reaches the file.
TEST_F(PreferencesTest, MissingDefaultFileIsWrittenFromTheBuiltInDefaults) {
    OptionsPair p;
    p.Apply("-sn Zorb -sm browse_only -i startup -dcfp 644");
    ReadDefaultConfig_E(p.gs, p.cs);
    ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();

    std::string text = ReadFile(defaultFile);
    EXPECT_EQ(FileMode(defaultFile), 0600u);
    EXPECT_EQ(Count(text, "\n## CATEGORY: "), 23);
    EXPECT_NE(text.find("\nsecurity_mode browse_and_modify \n"), std::string::npos);
    EXPECT_EQ(text.find("Zorb"), std::string::npos);
    EXPECT_EQ(text.find("\nactive_category "), std::string::npos);
    EXPECT_EQ(TextOf(p, "site_name"), "Zorb");
    EXPECT_EQ(TextOf(p, "security_mode"), "browse_only");
    EXPECT_EQ(TextOf(p, "interview"), "");

    // The next run reads it back and finds its own values.
    OptionsPair next;
    next.Apply("-sn Other");
    ReadDefaultConfig_E(next.gs, next.cs);
    ASSERT_FALSE(next.gs.errorFlag) << next.ErrorText();
    EXPECT_EQ(ReadFile(defaultFile), text);
    EXPECT_EQ(TextOf(next, "site_name"), "");
}

// An existing default file sets global options too, and never the interview.
TEST_F(PreferencesTest, ExistingDefaultFileIsReadWithGlobalOptions) {
    ASSERT_TRUE(WriteFile(defaultFile, "security_mode browse_only sn \"From file\" i startup ip configname\n"));
    OptionsPair p;
    ReadDefaultConfig_E(p.gs, p.cs);
    ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
    EXPECT_EQ(TextOf(p, "security_mode"), "browse_only");
    EXPECT_EQ(TextOf(p, "site_name"), "From file");
    EXPECT_EQ(TextOf(p, "interview"), "");
    EXPECT_EQ(TextOf(p, "interview_page"), "");
    EXPECT_STREQ(p.cs.language_module_pathname.c_str(), "English");

    ASSERT_TRUE(WriteFile(defaultFile, "security_mode \"unterminated\n"));
    OptionsPair bad;
    ReadDefaultConfig_E(bad.gs, bad.cs);
    EXPECT_EQ(bad.ErrorText(), "{ERROR_UNTERMINATED_QUOTE}");
}

TEST_F(PreferencesTest, DefaultFileThatIsAFolderIsReported) {
    std::filesystem::create_directory(defaultFile);
    OptionsPair p;
    ReadDefaultConfig_E(p.gs, p.cs);
    EXPECT_EQ(p.ErrorText(), "{ERROR_CONFIG_FILE_IS_DIRECTORY}");
    EXPECT_EQ(p.Local("PARAM1"), defaultFile);
}

// The administration pages rewrite the default file from the current options;
// a place that cannot take it is passed over in silence.
TEST_F(PreferencesTest, WriteDefaultConfigWritesTheCurrentOptions) {
    OptionsPair p;
    p.Apply("-sn Zorb -sm browse_only");
    WriteDefaultConfig_E(p.gs, p.cs, defaultFile.c_str());
    ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
    std::string text = ReadFile(defaultFile);
    EXPECT_NE(text.find("\nsite_name Zorb \n"), std::string::npos);
    EXPECT_NE(text.find("\nsecurity_mode browse_only \n"), std::string::npos);

    for (std::string path : {std::string(), dir / "nowhere/QuorvelDefaultConfig", dir / "QuorvelInfo"}) {
        SCOPED_TRACE(path);
        WriteDefaultConfig_E(p.gs, p.cs, path.c_str());
        EXPECT_FALSE(p.gs.errorFlag) << p.ErrorText();
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "QuorvelInfo"));
}

// An old preference file sets the directories for the run, from line 1 on,
// and creates no default file.
TEST_F(PreferencesTest, OldPreferenceFilesAreConverted) {
    std::string infoFolder = dir / "old info";
    std::filesystem::create_directory(infoFolder);
    ASSERT_TRUE(WriteFile(dir / "ccsecurity", "/ignored/\nx\n/ignored/\nhttp://ignored/\n"));
    ASSERT_TRUE(WriteFile(dir / "QuorvelPrefs",
                          infoFolder + "\nnot used\n/srv/my site/#1\\x\nhttp://example.com/q uo\"te/\n"));
    OptionsPair p;
    ReadDefaultConfig_E(p.gs, p.cs);
    ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
    EXPECT_EQ(std::string(GetQuorvelInfoDirectory().c_str()), infoFolder + "/");
    EXPECT_EQ(TextOf(p, "quorvel_info_directory"), infoFolder + "/");
    EXPECT_EQ(TextOf(p, "quorvel_server_directory"), "/srv/my site/#1\\x");
    EXPECT_EQ(TextOf(p, "quorvel_server_url"), "http://example.com/q uo\"te/");
    EXPECT_STREQ(p.cs.server_directory.c_str(), "/srv/my site/#1\\x");
    EXPECT_FALSE(std::filesystem::exists(defaultFile));

    // Without QuorvelPrefs the other name is read; a four-line file needs no final line feed.
    std::filesystem::remove(dir / "QuorvelPrefs");
    ASSERT_TRUE(WriteFile(dir / "ccsecurity", infoFolder + "\nx\n/srv/\nhttp://h/"));
    OptionsPair second;
    ReadDefaultConfig_E(second.gs, second.cs);
    ASSERT_FALSE(second.gs.errorFlag) << second.ErrorText();
    EXPECT_EQ(TextOf(second, "quorvel_server_url"), "http://h/");
    EXPECT_FALSE(std::filesystem::exists(defaultFile));
}

TEST_F(PreferencesTest, ShortOldPreferenceFilesStopTheRun) {
    for (const char* text : {"", "/info/\n", "/info/\nline two\n", "/info/\nline two"}) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(WriteFile(dir / "QuorvelPrefs", text));
        OptionsPair p;
        ReadOldStylePrefs_E(p.gs, p.cs, "QuorvelPrefs");
        EXPECT_EQ(p.ErrorText(), "{ERROR_INTERNAL_MISC}");
    }
    OptionsPair p;
    ReadOldStylePrefs_E(p.gs, p.cs, "");
    EXPECT_FALSE(p.gs.errorFlag);
    ReadOldStylePrefs_E(p.gs, p.cs, "no such file");
    EXPECT_EQ(p.ErrorText(), "{ERROR_READ_FILE}");
    EXPECT_EQ(p.Local("PARAM1"), "no such file");
}

// Every settable option must be set and read, except the eight that only some runs read.
TEST(PreferencesCheck, EveryOptionSetAndUsed) {
    {
        // The copy reads most values; the set-up steps read the rest.
        OptionsPair p;
        ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
        for (ConfigCommand* c : p.Table())
            for (ConfigVar* v : c->values) v->used = true;
        CheckConfigErrors_E(p.gs, p.cs);
        EXPECT_FALSE(p.gs.errorFlag) << p.ErrorText() << " " << p.Local("PARAM1");

        // The exceptions, and templates, may stay unset and unread.
        for (ConfigCommand* c : p.Table()) {
            static const std::string skipped = " lfi lf dfi pcsc gh ghbn sp spbn ";
            if (!c->IsSettable() || skipped.find(std::string(" ") + c->shortcut + " ") != std::string::npos)
                for (ConfigVar* v : c->values) v->set = v->used = false;
        }
        CheckConfigErrors_E(p.gs, p.cs);
        EXPECT_FALSE(p.gs.errorFlag) << p.ErrorText() << " " << p.Local("PARAM1");

        FindCommand_E(p.gs, p.cs, "sort_by")->values[0]->used = false;
        CheckConfigErrors_E(p.gs, p.cs);
        EXPECT_EQ(p.ErrorText(), "{ERROR_CONFIG_VAR_NOT_USED}");
        EXPECT_EQ(p.Local("PARAM1"), "sort_by");
    }
    {
        // Only the first violation is reported; a value never set comes before one never read.
        OptionsPair p(OptionsPair::kDefaults);
        ConfigCommand* first = nullptr;
        for (ConfigCommand* c : p.Table())
            if (!first && c->IsSettable()) first = c;
        ASSERT_NE(first, nullptr);
        first->values[0]->set = false;
        CheckConfigErrors_E(p.gs, p.cs);
        EXPECT_EQ(p.ErrorText(), "{ERROR_CONFIG_VAR_NOT_SET}");
        EXPECT_EQ(p.Local("PARAM1"), first->name);
    }
    {
        // The built-in defaults without the copy: set, but nothing read yet.
        OptionsPair p(OptionsPair::kDefaults);
        CheckConfigErrors_E(p.gs, p.cs);
        EXPECT_EQ(p.ErrorText(), "{ERROR_CONFIG_VAR_NOT_USED}");
    }
}
