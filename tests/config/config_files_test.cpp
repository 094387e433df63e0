// Writing whole configurations (commented, short and default-file forms), the
// places files go to, the atomic replacement, and reading them back.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "config/read_config_file.h"
#include "foundation/errors.h"
#include "foundation/process_globals.h"
#include "foundation/text_helpers.h"
#include "options/option_test_support.h"
#include "test_support.h"

namespace {

using Lines = std::vector<std::string>;

// The order of a directory iterator is unspecified, so the names are sorted before tests compare
// them with fixed lists. Names starting with a dot are included, so a leftover temporary file
// cannot hide.
std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// The mask keeps the setuid, setgid and sticky bits. A file that cannot be examined gives 0, which
// no test expects as a mode.
unsigned FileMode(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? static_cast<unsigned>(info.st_mode & 07777) : 0u;
}

// Finds an option by its full name, not its shortcut. A name that does not match gives null, and
// the helpers and tests use the result unchecked, so a misspelt name crashes the test.
ConfigCommand* Settable(OptionsPair& p, const char* name) {
    for (ConfigCommand* c : p.Table())
        if (c->IsSettable() && std::string(c->name) == name) return c;
    return nullptr;
}

// The stored text of a text or path option.
std::string TextOf(OptionsPair& p, const char* name) {
    // Only the first value is read. A null text counts as empty, and an option that is neither
    // text nor path gives "?", which makes the comparison fail visibly.
    ConfigVar* v = Settable(p, name)->values[0];
    if (auto* s = dynamic_cast<ConfigString*>(v)) return s->text ? s->text : "";
    if (auto* q = dynamic_cast<ConfigPathname*>(v)) return q->text ? q->text : "";
    return "?";
}

// The value goes straight to the setter and not through the configuration reader, so quotes, line
// breaks and escapes need no special writing. Options of other kinds are left as they are without
// a message.
void SetText(OptionsPair& p, const char* name, const std::string& value) {
    ConfigVar* v = Settable(p, name)->values[0];
    if (auto* s = dynamic_cast<ConfigString*>(v)) s->Set_E(p.gs, p.cs, value.c_str());
    if (auto* q = dynamic_cast<ConfigPathname*>(v)) q->Set_E(p.gs, p.cs, value.c_str());
}

// The two flags choose the form: comments without globals for a named configuration, both for the
// default file, neither for the short form.
std::string TotalText(OptionsPair& p, bool comments, bool globals) {
    sstring text;
    GetTotalConfigString_E(p.gs, p.cs, comments, globals, text);
    return text.c_str();
}

// The default file name is shared by the whole process, so it is put back when the object ends.
// Objects may be nested: each saves the name it found, and the inner one ends first.
class ScopedDefaultConfigFilename {
public:
    explicit ScopedDefaultConfigFilename(const std::string& path) : old(GetDefaultConfigFilename()) {
        SetDefaultConfigFilename(sstring(path.c_str()));
    }
    ~ScopedDefaultConfigFilename() { SetDefaultConfigFilename(old); }

private:
    sstring old;
};

// The working directory also belongs to the process. Declared after the TempDir it points into,
// the object goes back to the old folder before that directory object ends.
class ScopedWorkingDirectory {
public:
    explicit ScopedWorkingDirectory(const std::string& folder) : old(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~ScopedWorkingDirectory() { std::filesystem::current_path(old); }

private:
    std::filesystem::path old;
};

class ScopedUmask {
public:
    // umask returns the previous mask while setting the new one, so one call both saves and
    // changes it.
    explicit ScopedUmask(mode_t mask) : old(umask(mask)) {}
    ~ScopedUmask() { umask(old); }

private:
    mode_t old;
};

std::string Header() { return std::string("# Quorvel") + VersionNumber() + " auto-generated configuration file"; }

}  // namespace

// The commented form of a named configuration and of the default file: the
// blocks, the lines and which options they hold.
TEST(ConfigFilesWriter, CommentedFormsHoldTheRightOptions) {
    OptionsPair p;
    // The options may be written with or without a leading dash, as both kinds here show.
    p.Apply("-v 0 -mhtr 30 cn q.cfg");
    ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();

    Lines named = SplitLines(TotalText(p, true, false));
    ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
    ASSERT_GE(named.size(), 3u);
    EXPECT_EQ(named[0], Header());
    EXPECT_EQ(named[1], "# Configuration name: q.cfg");
    EXPECT_EQ(named[2], "");
    EXPECT_EQ(named[3], "##");
    EXPECT_EQ(named[4], "## CATEGORY: Log Source Options");
    EXPECT_EQ(CountLinesStarting(named, "## CATEGORY: "), 19u);
    Lines options = OptionLines(named);
    EXPECT_EQ(options.size(), 192u);
    // The writer puts a blank after the last value, so the expected lines end in one.
    EXPECT_TRUE(HasLine(options, "max_hits_table_rows 30 "));
    EXPECT_TRUE(HasLine(options, "active_category menu "));
    // None of these options may appear in a named configuration. Some of them, such as the
    // security mode and the default permissions, are written to the default file, as checked
    // below.
    for (const char* absent : {"read_from_config_file", "write_to_config_file", "log_data_seen_before",
                               "security_mode", "quorvel_info_directory", "default_permissions"})
        EXPECT_EQ(CountLinesStarting(options, std::string(absent) + " "), 0u) << absent;

    // Twenty pie colours in index order under one description and format pair.
    Lines pies;
    for (const std::string& l : options)
        if (StartsWith(l, "pie_chart_slice_color ")) pies.push_back(l);
    ASSERT_EQ(pies.size(), 20u);
    EXPECT_EQ(pies.front(), "pie_chart_slice_color 1 102 102 255 ");
    EXPECT_EQ(pies.back(), "pie_chart_slice_color 20 51 204 204 ");
    // Twenty pie colour lines share one format line, which leaves 19 option lines without their
    // own: 192 lines need 173 format lines.
    EXPECT_EQ(CountLinesStarting(named, "# Format: "), 192u - 19u);

    // Every option line follows its own (or its run's) description and format lines.
    for (size_t i = 0; i < named.size(); i++) {
        // Each format line anchors a group of four: a blank line, the description, the format and
        // the option itself. The index is checked on both sides before its neighbours are read.
        if (!StartsWith(named[i], "# Format: ")) continue;
        SCOPED_TRACE(named[i]);
        ASSERT_GE(i, 2u);
        EXPECT_EQ(named[i - 2], "");
        EXPECT_TRUE(StartsWith(named[i - 1], "# ") && named[i - 1].size() > 2);
        ASSERT_LT(i + 1, named.size());
        // The prefix "# Format: " is 10 characters long, and the shortcut runs to the next blank.
        // In "# Format: mhtr  {integer" that blank is at 14, so four characters are taken: "mhtr".
        std::string shortcut = named[i].substr(10, named[i].find(' ', 10) - 10);
        ConfigCommand* option = nullptr;
        for (ConfigCommand* c : p.Table())
            if (shortcut == c->shortcut) option = c;
        ASSERT_NE(option, nullptr);
        EXPECT_TRUE(StartsWith(named[i + 1], std::string(option->name) + " "));
    }
    EXPECT_EQ(CountLinesStarting(named, "# Format: mhtr  {integer"), 1u);
    EXPECT_EQ(CountLinesStarting(named, "# Format: lp  {pathname}"), 1u);

    Lines defaults = SplitLines(TotalText(p, true, true));
    // The default file has four more categories, and the global ones now come first. It gains 29
    // lines overall although active_category is left out, so options are both added and dropped
    // between the two forms.
    EXPECT_EQ(CountLinesStarting(defaults, "## CATEGORY: "), 23u);
    EXPECT_EQ(defaults[4], "## CATEGORY: Global Server Options");
    Lines globalOptions = OptionLines(defaults);
    EXPECT_EQ(globalOptions.size(), 221u);
    for (const char* line : {"security_mode browse_and_modify ", "web_server_port 0 ", "default_permissions 644 ",
                             "password_file_permissions 600 ", "quorvel_info_directory_permissions 755 "})
        EXPECT_TRUE(HasLine(globalOptions, line)) << line;
    EXPECT_EQ(CountLinesStarting(globalOptions, "active_category "), 0u);
}

TEST(ConfigFilesWriter, ShortFormIsOneLinePerOption) {
    OptionsPair p;
    std::string text = TotalText(p, false, false);
    ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
    Lines lines = SplitLines(text);
    // The count equals that of the commented form, so the short form drops comments and long names
    // but no option.
    EXPECT_EQ(lines.size(), 192u);
    EXPECT_EQ(OptionLines(lines).size(), lines.size());
    EXPECT_TRUE(HasLine(lines, "ac menu "));
    EXPECT_EQ(CountLinesStarting(lines, "active_category"), 0u);
    EXPECT_EQ(text.back(), '\n');
}

// A description or header text with a line break stays one comment line, so the
// rest of it can never be read as option text.
TEST(ConfigFilesWriter, CommentsStayOnTheirLine) {
    OptionsPair p;
    // Without the replacement, the comment would break after "evil" and the next line would be
    // read as an option of its own. Both kinds of line break become blanks in the comment.
    SetText(p, "config_name", "evil\nsm browse_only\rx");
    Lines lines = SplitLines(TotalText(p, true, false));
    EXPECT_EQ(lines[1], "# Configuration name: evil sm browse_only x");
    OptionsPair back(OptionsPair::kDefaults);
    ReadConfigString_E(back.gs, back.cs, TotalText(p, true, false).c_str(), "test", false, false, false, false);
    EXPECT_FALSE(back.gs.errorFlag) << back.ErrorText();
    // Only the comment is flattened. The option's own line still carries both line breaks in a
    // form the reader turns back.
    EXPECT_EQ(TextOf(back, "config_name"), "evil\nsm browse_only\rx");
}

// Every value kind written in each form reads back exactly.
TEST(ConfigFilesRoundTrip, EveryValueKindComesBackUnchanged) {
    // The hard cases are values that look like escapes, such as "&034;" and "%41", which must not
    // be decoded, and backslashes or quotes at the end of a value, where they could swallow the
    // closing quote. Empty text and outer blanks must survive too.
    const std::vector<std::string> texts = {
        "say \"hi\" C:\\dir #1", "back\\slash\\", "it's", "#hash", "tab\there", "line\nfeed", "&034;", "%41",
        "\\%41", "", "a&1b", "100%", "  blanks  ", "\\\\server\\share", "\"", "\\",
    };
    const std::vector<std::string> paths = {"/var/log/my logs/a.log", "/logs/#1/x.log", "C:\\logs\\a.log",
                                            "/p/%20/%41", "", "/a b/c\\d#e%f"};
    const std::vector<long> bytes = {512, 4096, 5000, 1024 * 1024, 3 * 1024 * 1024, 0, 1};

    TempDir dir;
    ASSERT_EQ(mkdir((dir / "TempConfigs").c_str(), 0755), 0);
    ScopedInfoDirectory info(dir.path());
    std::string defaultFile = dir / "DefaultConfig";
    ScopedDefaultConfigFilename defaultName(defaultFile);

    struct Target {
        std::string path;
        bool defaults;
    };
    // The three paths lead to three forms: commented, short, and commented with the global
    // options. The flag also tells the reader below which kind it gets.
    const std::vector<Target> targets = {
        {dir / "named", false}, {dir / "TempConfigs/1700000000-x", false}, {defaultFile, true}};
    // The longest list sets the number of rounds, 16 here, and the shorter ones start over. Round
    // 7 pairs text 7 with path 1 and size 0: "%41", "/logs/#1/x.log" and 512.
    size_t rounds = std::max({texts.size(), paths.size(), bytes.size()});
    for (const Target& target : targets) {
        for (size_t i = 0; i < rounds; i++) {
            std::string text = texts[i % texts.size()], path = paths[i % paths.size()];
            long size = bytes[i % bytes.size()];
            SCOPED_TRACE(target.path + " / [" + text + "] / [" + path + "] / " + std::to_string(size));
            OptionsPair p;
            SetText(p, "site_name", text);
            // Doubling the text puts its quotes, breaks and trailing backslashes in the middle of
            // a value as well as at its end.
            SetText(p, "page_header", text + text);
            SetText(p, "log_pathname", path);
            // These casts are not checked at run time, so they hold only as long as each named
            // option keeps its kind of value.
            static_cast<ConfigBytes*>(Settable(p, "database_write_buffer_size")->values[0])->Set_E(p.gs, p.cs, size);
            static_cast<ConfigPermissions*>(Settable(p, "default_permissions")->values[0])->Set_E(p.cs, 01777);
            static_cast<ConfigBool*>(Settable(p, "filter_before_skipping")->values[0])->Set_E(p.gs, p.cs, true);
            WriteConfigFile_E(p.gs, p.cs, sstring(target.path.c_str()));
            ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();

            OptionsPair back(OptionsPair::kDefaults);
            ReadConfigFile_E(back.gs, back.cs, sstring(target.path.c_str()), target.defaults, false, false, false);
            ASSERT_FALSE(back.gs.errorFlag) << back.ErrorText() << "\n" << ReadFile(target.path);
            EXPECT_EQ(TextOf(back, "site_name"), text);
            EXPECT_EQ(TextOf(back, "page_header"), text + text);
            EXPECT_EQ(TextOf(back, "log_pathname"), path);
            EXPECT_EQ(static_cast<ConfigBytes*>(Settable(back, "database_write_buffer_size")->values[0])->value, size);
            EXPECT_TRUE(static_cast<ConfigBool*>(Settable(back, "filter_before_skipping")->values[0])->value);
            // Permission options are written only to the default file, so only there can the mode
            // come back. It is 01777 in octal and includes the sticky bit.
            if (target.defaults) {
                EXPECT_EQ(static_cast<ConfigPermissions*>(Settable(back, "default_permissions")->values[0])->mode,
                          01777u);
            }
            // Everything else came back too: the whole written text is the same.
            EXPECT_EQ(TotalText(back, true, target.defaults), TotalText(p, true, target.defaults));
        }
    }
    // The last round left its default file behind. The mode stands there as octal digits without a
    // leading zero.
    EXPECT_NE(ReadFile(dir / "DefaultConfig").find("\ndefault_permissions 1777 \n"), std::string::npos);
}

// Names and places: decoding, the trailing blank, web mode's Configs folder,
// the program folder outside web mode, and the form chosen by the path.
TEST(ConfigFilesWriter, NamesDecidePlaceAndForm) {
    TempDir dir;
    ScopedInfoDirectory info(dir.path());
    ScopedDefaultConfigFilename defaultName(dir / "QuorvelDefaultConfig");
    ASSERT_EQ(mkdir((dir / "program").c_str(), 0755), 0);
    ScopedWorkingDirectory cwd(dir / "program");

    // The check has to come after decoding: "my%20conf%20" has no trailing blank until it becomes
    // "my conf ".
    for (const char* name : {"my conf ", "my%20conf%20", "x%20"}) {
        SCOPED_TRACE(name);
        OptionsPair p;
        WriteConfigFile_E(p.gs, p.cs, name);
        EXPECT_EQ(p.ErrorText(), "{ERROR_CONFIG_NAME_ENDS_IN_SPACE}");
    }
    // The refusal comes before anything is created, so there is no file and not even the Configs
    // folder.
    EXPECT_TRUE(FolderEntries(dir / "program").empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "Configs"));

    {
        OptionsPair p;
        p.Apply("cn sales");
        // "%6c" decodes to "l", so the file is called "sales". Outside web mode a bare name goes
        // into the working directory.
        WriteConfigFile_E(p.gs, p.cs, "sa%6ces");
        ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
        EXPECT_EQ(FolderEntries(dir / "program"), std::vector<std::string>{"sales"});
        EXPECT_EQ(FileMode(dir / "program/sales"), 0600u);
        EXPECT_EQ(SplitLines(ReadFile(dir / "program/sales"))[1], "# Configuration name: sales");
    }
    {
        OptionsPair p;
        // This option sets the mode of the Configs folder, which does not exist yet and is created
        // by the write. The file inside keeps its own mode, 0600.
        p.Apply("cdp 750");
        p.gs.webMode = true;
        WriteConfigFile_E(p.gs, p.cs, "sales");
        ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
        EXPECT_EQ(FileMode(dir / "Configs"), 0750u);
        EXPECT_EQ(FileMode(dir / "Configs/sales"), 0600u);
        EXPECT_EQ(CountLinesStarting(SplitLines(ReadFile(dir / "Configs/sales")), "## CATEGORY: "), 19u);
    }
    {
        // Reading finds the program folder's file first, Configs second.
        OptionsPair p(OptionsPair::kDefaults);
        // Both files called "sales" get different sort orders, so the value read back tells which
        // was opened. "other" exists only in Configs and shows the second place being tried.
        ASSERT_TRUE(WriteFile(dir / "program/sales", "sb program\n"));
        ASSERT_TRUE(WriteFile(dir / "Configs/sales", "sb configs\n"));
        ASSERT_TRUE(WriteFile(dir / "Configs/other", "sb other\n"));
        ReadConfigFile_E(p.gs, p.cs, "sales", false, false, false, false);
        EXPECT_EQ(TextOf(p, "sort_by"), "program");
        ReadConfigFile_E(p.gs, p.cs, "other", false, false, false, false);
        EXPECT_EQ(TextOf(p, "sort_by"), "other");
        EXPECT_FALSE(p.gs.errorFlag) << p.ErrorText();
    }
    {
        // A temporary configuration: short form, its own permission option, read back by the same reader.
        ASSERT_EQ(mkdir((dir / "TempConfigs").c_str(), 0755), 0);
        OptionsPair p;
        p.Apply("tcfp 640 sb visitors");
        p.gs.webMode = true;
        // The full path is used as given, even in web mode, and its TempConfigs folder selects the
        // short form.
        std::string temp = dir / "TempConfigs/1700000000-sales";
        WriteConfigFile_E(p.gs, p.cs, temp.c_str());
        ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
        EXPECT_EQ(FileMode(temp), 0640u);
        std::string text = ReadFile(temp);
        // No "#" means no comment at all. The search below begins with a line break, so "sb" must
        // start a line and cannot be the tail of another word.
        EXPECT_EQ(text.find('#'), std::string::npos);
        EXPECT_NE(text.find("\nsb visitors \n"), std::string::npos);
        OptionsPair back(OptionsPair::kDefaults);
        ReadConfigFile_E(back.gs, back.cs, temp.c_str(), false, false, false, false);
        EXPECT_FALSE(back.gs.errorFlag) << back.ErrorText();
        EXPECT_EQ(TextOf(back, "sort_by"), "visitors");
    }
    {
        // The default configuration file name stands as it is, "%" and all.
        std::string odd = dir / "Default%41Config";
        ScopedDefaultConfigFilename oddName(odd);
        OptionsPair p;
        p.Apply("dcfp 0640");
        WriteConfigFile_E(p.gs, p.cs, odd.c_str());
        ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
        EXPECT_EQ(FileMode(odd), 0640u);
        EXPECT_EQ(CountLinesStarting(SplitLines(ReadFile(odd)), "## CATEGORY: "), 23u);
        EXPECT_FALSE(std::filesystem::exists(dir / "DefaultAConfig"));
    }
}

// Modes come from the permission options whatever the umask, special bits
// included, and the umask is left as it was.
TEST(ConfigFilesWriter, ModeIsExactAndUmaskUntouched) {
    TempDir dir;
    // This mask removes all group and other permissions, so a mode merely passed when creating the
    // file would turn 644 into 600. The expected 644 therefore has to be set explicitly.
    ScopedUmask mask(0077);
    for (const char* mode : {"644", "1640", "400"}) {
        SCOPED_TRACE(mode);
        OptionsPair p;
        p.Apply(std::string("cfp ") + mode);
        std::string path = dir / (std::string("c") + mode);
        WriteConfigFile_E(p.gs, p.cs, path.c_str());
        ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
        // The option text is read as octal, so "1640" is compared as 01640, sticky bit included.
        EXPECT_EQ(FileMode(path), std::stoul(mode, nullptr, 8));
        // Rewriting a read-only file replaces it as well.
        WriteConfigFile_E(p.gs, p.cs, path.c_str());
        EXPECT_FALSE(p.gs.errorFlag) << p.ErrorText();
    }
    // The mask can be read only by setting it, so the same value is set again and the returned one
    // is checked.
    mode_t now = umask(0077);
    EXPECT_EQ(now, 0077u);
}

// A write that fails at any point reports it, leaves the old file byte for byte
// and leaves no temporary file behind.
TEST(ConfigFilesWriter, FailedWriteKeepsTheOldFile) {
    TempDir dir;
    const std::string old = "sb kept # the old file\n";
    std::string path = dir / "site";
    ASSERT_TRUE(WriteFile(path, old));

    {
        // The file system refuses the bytes part-way (a file size limit).
        OptionsPair p;
        struct rlimit before;
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
        struct rlimit small = before;
        // Only the soft limit is lowered, so the process may raise it again afterwards. The full
        // configuration is longer than 4096 bytes, so the write stops part-way.
        small.rlim_cur = 4096;
        // Exceeding the limit raises SIGXFSZ, which by default ends the process. With the signal
        // ignored, the write returns an error instead, and that is the case to test.
        auto previous = signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        WriteConfigFile_E(p.gs, p.cs, path.c_str());
        // Limit and signal handling are restored before the checks, so that a failure report or a
        // later file is not cut off as well.
        setrlimit(RLIMIT_FSIZE, &before);
        signal(SIGXFSZ, previous);
        EXPECT_EQ(p.ErrorText(), "{ERROR_WRITE_FILE}");
        EXPECT_EQ(p.Local("PARAM1"), path);
        EXPECT_EQ(ReadFile(path), old);
        // The folder listing proves that the half-written temporary file was removed.
        EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"site"});
    }
    {
        // The rename cannot replace a folder: the folder stays, nothing else appears.
        ASSERT_EQ(mkdir((dir / "folder").c_str(), 0755), 0);
        OptionsPair p;
        // A file cannot be renamed over a folder, so this write gets through everything except its
        // last step and must still clean up.
        WriteConfigFile_E(p.gs, p.cs, (dir / "folder").c_str());
        EXPECT_EQ(p.ErrorText(), "{ERROR_WRITE_FILE}");
        EXPECT_TRUE(std::filesystem::is_directory(dir / "folder"));
        EXPECT_EQ(FolderEntries(dir.path()), (std::vector<std::string>{"folder", "site"}));
    }
    {
        // No folder to write into.
        OptionsPair p;
        // Here the first step already fails, which gives the create message and not the write one.
        // PARAM1 names the file asked for, not a temporary one.
        WriteConfigFile_E(p.gs, p.cs, (dir / "missing/site").c_str());
        EXPECT_EQ(p.ErrorText(), "{ERROR_CREATE_FILE}");
        EXPECT_EQ(p.Local("PARAM1"), dir / "missing/site");
    }
    {
        OptionsPair p;
        // An empty name takes the same way out as a missing folder.
        WriteConfigFile_E(p.gs, p.cs, "");
        EXPECT_EQ(p.ErrorText(), "{ERROR_CREATE_FILE}");
    }
}

// A web run never reads a bare name from the program folder, only from Configs/.
TEST(ConfigFilesReader, WebRunsReadBareNamesOnlyFromConfigs) {
    TempDir dir;
    ScopedInfoDirectory info(dir.path());
    ASSERT_EQ(mkdir((dir / "program").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir / "Configs").c_str(), 0755), 0);
    ASSERT_TRUE(WriteFile(dir / "program/site", "site_name fromprogram\n"));
    ScopedWorkingDirectory cwd(dir / "program");
    {
        OptionsPair p;
        // Outside web mode the program folder's file is found, which proves that the file the web
        // run must ignore is really there and readable.
        ReadConfigFile_E(p.gs, p.cs, "site", false, false, false, false);
        ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
        EXPECT_EQ(TextOf(p, "site_name"), "fromprogram");
    }
    {
        OptionsPair p;
        p.gs.webMode = true;
        // Configs has no such file yet, so the web run must fail although the program folder has
        // one. PARAM1 holds the path in Configs, the place that was tried.
        ReadConfigFile_E(p.gs, p.cs, "site", false, false, false, false);
        EXPECT_TRUE(p.gs.errorFlag);
        EXPECT_EQ(p.Local("PARAM1"), dir / "Configs/site");
        ASSERT_TRUE(WriteFile(dir / "Configs/site", "site_name fromconfigs\n"));
        // The pair is used again, and its error flag stays set until it is cleared. Without this
        // call the assertion after the second read would see the old error.
        ResetErrorStream(p.gs, p.cs);
        ReadConfigFile_E(p.gs, p.cs, "site", false, false, false, false);
        ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
        EXPECT_EQ(TextOf(p, "site_name"), "fromconfigs");
    }
}
