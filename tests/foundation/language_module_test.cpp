/*
 * Exercises language modules from two sides: how they are loaded from files, and what the built-in
 * English texts contain. The loading tests point the information directory at a temporary folder,
 * plant small module files in it, and let the first expansion or local-variable call load the
 * module. They then compare both the expanded text and the exact set of files left behind. The
 * built-in tests parse each part with the configuration reader and compare the resulting pairs
 * with expected texts and with the names used in the program's sources. The information directory
 * is process-wide, so each test that changes it must restore it.
 */
#include "foundation/language_module.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "config/read_config_file.h"
#include "foundation/builtin_texts.h"
#include "foundation/errors.h"
#include "foundation/markup.h"
#include "foundation/process_globals.h"
#include "foundation/text_helpers.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// Module files are named by language, part and version, as in English-Stats-v46.
const char* const kParts[] = {"Stats", "Docs", "Options", "Messages", "Admin"};

// An information directory with a Languages folder that tests fill with
// small module files.
struct LanguageFolder {
    LanguageFolder() : info(dir.path()) {}
    std::string Path(const std::string& name) const { return dir / ("Languages/" + name); }
    // The assertion needs a void function, and a failure returns only from here; the calling test
    // carries on.
    void Write(const std::string& name, const std::string& text) const {
        fs::create_directories(dir / "Languages");
        ASSERT_TRUE(WriteFile(Path(name), text));
    }
    // Every file under the information directory, relative to it.
    std::set<std::string> Files() const {
        // The recursive walk lists directories too, so the Languages folder itself is an entry in
        // the result.
        std::set<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
            names.insert(fs::relative(entry.path(), dir.path()).string());
        return names;
    }
    // Must stay declared before info, whose constructor takes its path. Members are destroyed in
    // reverse, so the directory setting is restored before the folder is removed.
    TempDir dir;
    ScopedInfoDirectory info;
};

// What a complete first load leaves in an otherwise empty information directory: the folder and
// one current file for each part.
std::set<std::string> EnglishFiles() {
    std::set<std::string> names = {"Languages"};
    for (const char* part : kParts) names.insert(std::string("Languages/English-") + part + "-v46");
    return names;
}

// Expansion loads the language module when the record has none yet, so tests can set a language
// name or plant files and call this directly.
std::string Expand(TestPair& p, const char* text) { return ProcessDocPage_E(p.gs, p.cs, text); }

// The pairs of one built-in part, read through the configuration reader.
std::map<std::string, std::string> ReadBuiltInPart(const char* part, std::string* error) {
    TestPair p;
    LanguageModule module;
    // The reader stores the pairs it parses in the record's current module, which is how this
    // local one gets filled.
    p.gs.currentLanguageModule = &module;
    const char* text = BuiltInText((std::string("English-") + part).c_str());
    // A part without a built-in text is not parsed: the result is empty and error stays as the
    // caller left it.
    if (text) ReadConfigString_E(p.gs, p.cs, text, "language module", false, false, false, true);
    // ErrorText is the unexpanded key, so the parameters are added to show what failed. The
    // joining spaces also keep the message from being empty whenever the flag is set.
    if (p.gs.errorFlag) *error = p.ErrorText() + " " + p.Local("PARAM1") + " " + p.Local("PARAM2");
    // The module is destroyed before the record, being declared after it, so the record must let
    // go of the pointer first.
    p.gs.currentLanguageModule = nullptr;
    std::map<std::string, std::string> pairs;
    // The pairs are copied into standard strings because the module ends with this function.
    for (const auto& entry : module.globals) pairs[entry.first.c_str()] = entry.second.c_str();
    return pairs;
}

}  // namespace

TEST(LanguageModuleTest, FirstUseWritesTheFiveEnglishFilesFromTheBuiltInTexts) {
    LanguageFolder folder;
    TestPair p;
    EnsureLanguageModuleInitialized_E(p.gs, p.cs);
    ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText() << " " << p.Local("PARAM1");
    EXPECT_EQ(folder.Files(), EnglishFiles()) << "no temporary file may remain";
    for (const char* part : kParts) {
        std::string path = folder.Path(std::string("English-") + part + "-v46");
        std::string text = ReadFile(path);
        // The files must be byte-for-byte copies of the built-in texts, comments included.
        EXPECT_EQ(text, BuiltInText((std::string("English-") + part).c_str())) << part;
        // Each opens with a comment block naming its part.
        EXPECT_TRUE(StartsWith(text, "#")) << part;
        // The opening block runs to the first empty line. If there is none, find gives npos and
        // the whole text is searched.
        EXPECT_NE(text.substr(0, text.find("\n\n")).find(part), std::string::npos) << part;
        struct stat info;
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        // The mask drops the file type bits from st_mode. The comparison is exact, so a bit
        // removed by the process umask would fail it.
        EXPECT_EQ(info.st_mode & 07777, p.cs.configuration_file_permissions) << part;
    }
    struct stat info;
    ASSERT_EQ(stat(folder.Path("").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, p.cs.quorvel_info_directory_permissions);
    EXPECT_EQ(p.gs.languageModules.count("English"), 1u);
    // The stored text is "Unable to read file {PARAM1}"; expansion works through the nested name
    // as well, so the local value x ends up in the result.
    SetLanguageModuleLocalVariable_E(p.gs, p.cs, "PARAM1", "x");
    EXPECT_EQ(Expand(p, "{ERROR_READ_FILE}"), "Unable to read file x");
    EXPECT_EQ(Expand(p, "{PLATFORM} {VERSION}"), std::string("UNIX ") + VersionNumber());
    EXPECT_EQ(Expand(p, "{QUORVELINFO_DIRECTORY}"), GetQuorvelInfoDirectory().c_str());
}

// A first use that cannot write the module files (a full disk) is an error
// naming the file; it once set the module up
// again and again to report that error, until the stack ran out.
TEST(LanguageModuleTest, FirstUseThatCannotWriteTheFilesReportsIt) {
    LanguageFolder folder;
    // Creating the folder beforehand makes the write of the first file the step that fails, not
    // the creation of the directory.
    fs::create_directories(folder.dir / "Languages");
    TestPair p;
    {
        // The limit lets a file grow to 1024 bytes, so writing a longer module text fails. The
        // block ends the limit before the checks run.
        ScopedFileSizeLimit limit(1024);
        EnsureLanguageModuleInitialized_E(p.gs, p.cs);
    }
    ASSERT_TRUE(p.gs.errorFlag);
    EXPECT_EQ(p.ErrorText(), "{ERROR_CREATE_FILE}");
    // Stats is the first part written, and loading stops there, so the parameter still names that
    // file and not a later one.
    EXPECT_EQ(p.Local("PARAM1"), folder.Path("English-Stats-v46"));
}

TEST(LanguageModuleTest, EditedFilesAreUsedAndNeverRewritten) {
    LanguageFolder folder;
    // These two lines stand in for the whole Messages file. The wording differs from the built-in
    // text, so the expansion below reveals which one was used.
    std::string edited = "BANNER_MESSAGE \"Quorvel {VERSION}\"\nERROR_UNKNOWN_CONFIG_COMMAND \"Zq {PARAM1}\"\n";
    folder.Write("English-Messages-v46", edited);
    TestPair p;
    SetLanguageModuleLocalVariable_E(p.gs, p.cs, "PARAM1", "-nosuchopt");
    SetLanguageModuleLocalVariable_E(p.gs, p.cs, "PARAM2", "command line");
    EXPECT_EQ(Expand(p, "{ERROR_UNKNOWN_CONFIG_COMMAND}"), "Zq -nosuchopt");
    EXPECT_EQ(ReadFile(folder.Path("English-Messages-v46")), edited);
    // The four parts that were absent are still written; having one file of the user's own does
    // not stop that.
    EXPECT_EQ(folder.Files(), EnglishFiles());

    // A file that lacks a name: the built-in English text shows.
    LanguageFolder bare;
    // This file has the banner but not the error text, which is what sends the lookups below to
    // the built-in English.
    std::string banner = "BANNER_MESSAGE \"Quorvel {VERSION}\"\n";
    bare.Write("English-Messages-v46", banner);
    TestPair q;
    SetLanguageModuleLocalVariable_E(q.gs, q.cs, "PARAM1", "-nosuchopt");
    SetLanguageModuleLocalVariable_E(q.gs, q.cs, "PARAM2", "command line");
    // Parameters are filled in the same way when the text comes from the built-in module.
    EXPECT_EQ(Expand(q, "{ERROR_UNKNOWN_CONFIG_COMMAND}"),
              "Unknown configuration command \"-nosuchopt\" in \"command line\".");
    EXPECT_TRUE(VariableDefined_E(q.gs, q.cs, "ERROR_UNKNOWN_CONFIG_COMMAND"));
    // A direct lookup returns the stored text with {PARAM1} still in it; expansion is a separate
    // step.
    EXPECT_EQ(q.gs.currentLanguageModule->GetVariable_E(q.gs, q.cs, "ERROR_CONFIG_MODE"),
              sstring("Unknown configuration mode: {PARAM1}"));
    // A name found neither in the file nor in the built-in texts expands to itself without the
    // brackets, and is not an error here.
    EXPECT_EQ(Expand(q, "{NOSUCHNAME}"), "NOSUCHNAME");
    EXPECT_EQ(ReadFile(bare.Path("English-Messages-v46")), banner);
}

TEST(LanguageModuleTest, OlderTranslationIsLaidOverEnglish) {
    LanguageFolder folder;
    folder.Write("French-Stats-v12", "FIELD_NAME_PAGE \"Page v12\"\nZQ_ONLY_IN_V12 \"x\"\n");
    folder.Write("French-Stats-v30", "FIELD_NAME_PAGE \"Page v30\"\n");
    TestPair p;
    p.cs.language_module_pathname = "French";
    // Only the newest of the older files is read. With v12 and v30 present, the page name comes
    // from v30, and the name that only v12 defines is undefined and shows as itself.
    EXPECT_EQ(Expand(p, "{FIELD_NAME_PAGE}|{ZQ_ONLY_IN_V12}"), "Page v30|ZQ_ONLY_IN_V12");
    EXPECT_TRUE(VariableDefined_E(p.gs, p.cs, "WEEKDAY_1"));
    EXPECT_EQ(p.gs.languageModules.count("French"), 1u);
    // An older translation does not replace the English part, so all five English files are
    // written next to the two French ones.
    std::set<std::string> expected = EnglishFiles();
    expected.insert({"Languages/French-Stats-v12", "Languages/French-Stats-v30"});
    EXPECT_EQ(folder.Files(), expected);

    // A current translation alone is read for its part; what it lacks is English.
    LanguageFolder current;
    current.Write("French-Stats-v46", "FIELD_NAME_PAGE \"Page v46\"\n");
    current.Write("French-Stats-v30", "FIELD_NAME_PAGE \"Page v30\"\n");
    TestPair q;
    q.cs.language_module_pathname = "French";
    // With both versions present, the current v46 file wins over v30.
    EXPECT_EQ(Expand(q, "{FIELD_NAME_PAGE}"), "Page v46");
    // The French file has no weekday names and no English Stats file is written in this case, so
    // this definition comes from the built-in text.
    EXPECT_TRUE(VariableDefined_E(q.gs, q.cs, "WEEKDAY_1"));
    // A current translation takes the place of the English file for its own part only. Stats is
    // covered, so its English file is not written; Admin has no French file, so its English one
    // is.
    EXPECT_FALSE(fs::exists(current.Path("English-Stats-v46")));
    EXPECT_TRUE(fs::exists(current.Path("English-Admin-v46")));
}

TEST(LanguageModuleTest, UnusableLanguageNamesGiveEnglish) {
    // French is a legal name without files here. The others fail as names: two contain a slash,
    // one is empty, and the last has 33 characters, one over the limit checked below.
    for (const char* name : {"French", "../x", "a/b", "", "abcdefghijklmnopqrstuvwxyz0123456"}) {
        LanguageFolder folder;
        // A file of an unrelated language must be neither picked up nor removed.
        folder.Write("ok-Stats-v46", "FIELD_NAME_PAGE \"other\"\n");
        TestPair p;
        p.cs.language_module_pathname = name;
        EnsureLanguageModuleInitialized_E(p.gs, p.cs);
        EXPECT_FALSE(p.gs.errorFlag) << name;
        // The module is cached under the language actually loaded, not under the name that was
        // asked for.
        EXPECT_EQ(p.gs.languageModules.count(name), 0u) << name;
        EXPECT_EQ(p.gs.languageModules.count("English"), 1u) << name;
        std::set<std::string> expected = EnglishFiles();
        expected.insert("Languages/ok-Stats-v46");
        EXPECT_EQ(folder.Files(), expected) << name;
        // If "../x" were used as a path, its Stats file would land here, one level above
        // Languages.
        EXPECT_FALSE(fs::exists(folder.dir / "x-Stats-v46")) << name;
    }
    // Letters of both cases, digits, underscore and hyphen are accepted, and a length of exactly
    // 32 still passes.
    EXPECT_TRUE(IsValidLanguageName("Pt_BR-2"));
    EXPECT_TRUE(IsValidLanguageName(std::string(32, 'a').c_str()));
}

TEST(LanguageModuleTest, LookupRulesAndTheSharedCache) {
    LanguageFolder folder;
    folder.Write("English-Stats-v46", "FIELD_NAME_PAGE \"Page\"\nshared \"global text\"\n");
    TestPair first;
    // Installs the first record as master, so that what it loads can be shared with the second
    // record below.
    ScopedMaster master(first.gs, first.cs);
    EnsureLanguageModuleInitialized_E(first.gs, first.cs);
    LanguageModule* module = first.gs.currentLanguageModule;
    ASSERT_NE(module, nullptr);

    TestPair second;
    second.gs.master = &first.gs;
    // With the files gone, a second load would have to create them again. The missing folder after
    // the next call therefore proves that the cache was used.
    fs::remove_all(folder.dir / "Languages");
    EnsureLanguageModuleInitialized_E(second.gs, second.cs);
    EXPECT_EQ(second.gs.currentLanguageModule, module) << "the cached module is shared";
    EXPECT_FALSE(fs::exists(folder.dir / "Languages")) << "nothing is loaded again";

    // Set as Shared and read as SHARED and shared: names match without regard to case, and a local
    // value hides the global one of the same name.
    SetLanguageModuleLocalVariable_E(second.gs, second.cs, "Shared", "local text");
    EXPECT_EQ(Expand(second, "{SHARED}|{shared}"), "local text|local text");
    // Locals belong to the record that set them. The module is shared, yet the first record still
    // sees the global text.
    EXPECT_EQ(Expand(first, "{SHARED}"), "global text");
    // An undefined name comes back exactly as it was passed, with its capitals kept.
    EXPECT_EQ(module->GetVariable_E(first.gs, first.cs, "NoSuch"), sstring("NoSuch"));
    EXPECT_TRUE(module->VariableDefined(second.gs, second.cs, "shared"));
    EXPECT_FALSE(module->VariableDefined(first.gs, first.cs, "NoSuch"));

    // Parameters of the first error stay for its report.
    SetLanguageModuleLocalVariable_E(first.gs, first.cs, "PARAM1", "first");
    // While the flag is set, setting a local variable has no effect, so code that runs after a
    // failure cannot overwrite the values the error text needs.
    first.gs.errorFlag = true;
    SetLanguageModuleLocalVariable_E(first.gs, first.cs, "PARAM1", "second");
    EXPECT_EQ(first.Local("PARAM1"), "first");
    // This name is defined in the file above, but the check answers false as long as the record is
    // in error. The flag must be cleared before lookups count again.
    EXPECT_FALSE(VariableDefined_E(first.gs, first.cs, "FIELD_NAME_PAGE"));
    first.gs.errorFlag = false;
    // The second record only borrowed the module, so it drops the pointer before the records are
    // destroyed.
    second.gs.currentLanguageModule = nullptr;
}

// A new module is locked from the start. Setting a global directly raises an internal error and
// stores nothing; ReadBuiltInPart fills the same kind of module through the reader instead.
TEST(LanguageModuleTest, LockedModuleRefusesGlobals) {
    TestPair p;
    LanguageModule module;
    module.SetGlobalVariable_E(p.gs, p.cs, "X", "y");
    EXPECT_TRUE(p.gs.errorFlag);
    EXPECT_EQ(p.ErrorText(), "{ERROR_INTERNAL_MISC}");
    EXPECT_EQ(module.globals.count("X"), 0u);
}

TEST(LanguageModuleTest, TraceGoesToStandardErrorCutAfterFortyCharacters) {
    LanguageFolder folder;
    // Fifty characters are ten more than the trace shows, so the value must end in three dots
    // after the fortieth. The 12-character name is printed whole.
    folder.Write("English-Messages-v46", "LONG_TEXT_ZQ \"" + std::string(50, 'g') + "\"\n");
    TestPair p;
    p.gs.traceLanguageVariables = true;
    // Capturing has to start before the call below, because that call also loads the module and so
    // traces the global variables.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    std::string name = std::string(45, 'N');
    // Both sides of a local variable are cut separately: the name of 45 characters and the value
    // of 50 each keep their first 40.
    SetLanguageModuleLocalVariable_E(p.gs, p.cs, name.c_str(), std::string(50, 'v').c_str());
    std::string err = testing::internal::GetCapturedStderr();
    std::string out = testing::internal::GetCapturedStdout();
    // Trace lines must stay out of standard output, which the program uses for its pages.
    EXPECT_EQ(out, "");
    EXPECT_NE(err.find("Set global variable LONG_TEXT_ZQ = " + std::string(40, 'g') + "...\n"), std::string::npos);
    EXPECT_NE(err.find("Set local variable " + std::string(40, 'N') + "... = " + std::string(40, 'v') + "...\n"),
              std::string::npos);
    // VERSION is set by the program and not by a module file, and it is traced all the same.
    EXPECT_NE(err.find("Set global variable VERSION = "), std::string::npos);
}

TEST(LanguageModuleTest, WithoutLanguagesFolderTheBuiltInTextsServeAndNothingIsWritten) {
    // Kept for the last line, since this test changes the process-wide setting by hand and not
    // through a ScopedInfoDirectory.
    sstring old = GetQuorvelInfoDirectory();
    TempDir work;
    // The default directory is a relative path, so the working folder must be an empty one for the
    // checks below to mean anything.
    ScopedWorkingDirectory cwd(work.path());
    // The default, QuorvelInfo/ in the working folder, does not exist yet.
    SetQuorvelInfoDirectory("");
    {
        TestPair p;
        EXPECT_EQ(Expand(p, "{END_OF_CONFIG} {PLATFORM}"), "end of configuration UNIX");
        EXPECT_FALSE(p.gs.errorFlag);
        // Expanding a text must not create the information directory when it is absent.
        EXPECT_TRUE(fs::is_empty(work.path()));
        // The built-in fallback is not entered in the cache. Otherwise the record would go on
        // using it after the directory is found.
        EXPECT_EQ(p.gs.languageModules.count("English"), 0u);

        // Once the directory is located the record takes up its files.
        TempDir info;
        SetQuorvelInfoDirectory((info.path() + "/").c_str());
        // The directory now exists, though without a Languages folder, so this expansion does a
        // normal first load and writes the English files.
        EXPECT_EQ(Expand(p, "{PLATFORM}"), "UNIX");
        EXPECT_TRUE(fs::exists(info / "Languages/English-Admin-v46"));
        EXPECT_EQ(p.gs.languageModules.count("English"), 1u);
        // Set back before info goes out of scope and removes the folder that the setting points
        // to.
        SetQuorvelInfoDirectory("");
    }
    SetQuorvelInfoDirectory(old);
}

// The built-in English module.

TEST(BuiltInLanguageTextTest, EveryPartReadsThroughTheReader) {
    for (const char* part : kParts) {
        std::string error;
        std::map<std::string, std::string> pairs = ReadBuiltInPart(part, &error);
        // An error always leaves at least the joining spaces in the string, so an empty one means
        // that the part parsed without error.
        EXPECT_EQ(error, "") << part;
    }
    std::string error;
    // The error string is passed only because the function needs it; the loop above has already
    // checked it for these parts.
    EXPECT_TRUE(ReadBuiltInPart("Stats", &error).count("FIELD_NAME_PAGE"));
    EXPECT_TRUE(ReadBuiltInPart("Stats", &error).count("WEEKDAY_1"));
    EXPECT_TRUE(ReadBuiltInPart("Admin", &error).count("MONTH_12"));
    EXPECT_EQ(ReadBuiltInPart("Admin", &error)["QUORVEL_ERROR"], "Quorvel Error");
    EXPECT_EQ(ReadBuiltInPart("Messages", &error)["ERROR_CONFIG_MODE"], "Unknown configuration mode: {PARAM1}");
}

TEST(BuiltInLanguageTextTest, KeyTextsAreExact) {
    // "\n" in an expected text is a line break, which the module writes as a
    // backslash and "n" or as a line feed.
    const struct {
        const char* part;
        const char* key;
        const char* text;
    } cases[] = {
        {"Messages", "MSG_VERSION", "Quorvel version {VERSION}\n"},
        {"Messages", "MSG_FOUND_TOKEN", "Found token {PARAM1} at line {PARAM2}\n"},
        {"Messages", "END_OF_CONFIG", "end of configuration"},
        {"Messages", "INTERNAL_ERROR", "Internal error.  "},
        {"Messages", "ERROR_INTERNAL_MISC", "{INTERNAL_ERROR}: Error in {PARAM1}.  {INTERNAL_CONTACT}"},
        {"Messages", "ERROR_CONFIG_VAR_NOT_SET",
         "{INTERNAL_ERROR}: a config var was never set in: {PARAM1}.  {INTERNAL_CONTACT}"},
        {"Messages", "ERROR_CONFIG_VAR_NOT_USED",
         "{INTERNAL_ERROR}: a config var was never used in: {PARAM1}.  {INTERNAL_CONTACT}"},
        {"Messages", "ERROR_OUT_OF_MEMORY2",
         "Unable to allocate {PARAM1} bytes of memory ({PARAM2}).  Quorvel has run out of memory-- please see "
         "[docs-troubleshooting] for suggestions on solving this problem."},
        {"Messages", "ERROR_READ_FILE", "Unable to read file {PARAM1}"},
        {"Messages", "ERROR_CREATE_FILE", "Unable to create file {PARAM1}"},
        {"Messages", "ERROR_CREATE_DIRECTORY", "Unable to create directory {PARAM1}"},
        {"Messages", "ERROR_DELETE_FILE", "Unable to delete file {PARAM1}"},
        {"Messages", "ERROR_DELETE_DIRECTORY", "Unable to delete directory {PARAM1}"},
        {"Messages", "ERROR_READ_DIR_CONTENTS", "Unable to read contents of directory/folder {PARAM1}"},
        {"Messages", "ERROR_SUBDIRECTORIES_FOUND",
         "Found subdirectories in {PARAM1} during recursive delete; only files were expected."},
        {"Messages", "ERROR_LANGUAGE_MODULE_DOES_NOT_EXIST", "Language module file {PARAM1} does not exist"},
        {"Messages", "ERROR_EXPECTED_LANG_MOD_VALUE",
         "Expected value for language module variable {PARAM1}; found end of module instead."},
        {"Messages", "ERROR_UNDEFINED_VARIABLE", "Undefined language module variable: {PARAM1}"},
        {"Messages", "ERROR_IFEQUAL",
         "Syntax error in IFEQUAL conditional {PARAM1}; expected six colon-separated parts, found {PARAM2}."},
        {"Messages", "ERROR_MISMATCHED_BRACKETS_IFEQUAL", "Mismatched curly brackets in IFEQUAL construct"},
        {"Messages", "ERROR_CONFIG_FILE_DOES_NOT_EXIST", "Configuration file {PARAM1} does not exist"},
        {"Messages", "ERROR_CONFIG_FILE_IS_DIRECTORY",
         "A configuration file was expected at {PARAM1}; instead, that is a directory/folder."},
        {"Messages", "ERROR_CONFIG_NAME_ENDS_IN_SPACE", "A configuration name cannot end with a space character"},
        {"Messages", "ERROR_CONFIG_MODE", "Unknown configuration mode: {PARAM1}"},
        {"Messages", "ERROR_SECURITY_MODE", "Invalid security mode specified: {PARAM1}"},
        {"Messages", "ERROR_UNKNOWN_CONFIG_COMMAND", "Unknown configuration command \"{PARAM1}\" in \"{PARAM2}\"."},
        {"Messages", "ERROR_UNEXPECTED_CONFIG_TOKEN",
         "{PARAM1} expected as parameter number {PARAM2} for {PARAM3} in configuration {PARAM4}; found {PARAM5} "
         "instead."},
        {"Messages", "ERROR_UNTERMINATED_QUOTE", "Unterminated quote in {PARAM1} at line {PARAM2}"},
        {"Messages", "ERROR_GREATER_THAN_MAX",
         "Value specified for variable {PARAM1} of \"{PARAM2}\" ({PARAM3}) is greater than maximum legal value "
         "({PARAM4})"},
        {"Messages", "ERROR_LESS_THAN_MIN",
         "Value specified for variable {PARAM1} of \"{PARAM2}\" ({PARAM3}) is less than minimum legal value "
         "({PARAM4})"},
        {"Messages", "ERROR_CHANGE_OPTION_BROWSE_ONLY",
         "Attempt to change an option ({PARAM1}) while in Browse Only Mode, in {PARAM2}"},
        {"Messages", "ERROR_CGI_PROTECTED",
         "Attempt to change a protected option ({PARAM1}) from the CGI command line, in {PARAM2}"},
        {"Messages", "ERROR_PROTECTED_PASSWORD",
         "Attempt to change a protected option ({PARAM1}) without entering a correct password, in {PARAM2}.\n"
         "  Please go back and enter the password at the top of the previous page."},
        {"Messages", "ERROR_DIR_DIVIDER_IN_CGI",
         "For security reasons, you cannot access configuration files outside the QuorvelInfo directory from the "
         "CGI command line; please use local pathnames only, without parent directory syntax."},
        {"Messages", "ERROR_UNEXPECTED_VALUE_CGI", "Expected another value for {PARAM1}; got {PARAM2}"},
        {"Messages", "ERROR_OUT_OF_SEQUENCE", "{PARAM1} is out of sequence"},
        {"Messages", "ERROR_ENTER_PASSWORD_TO_SAVE", "You must enter a password to save this configuration"},
        {"Messages", "ERROR_CANT_DELETE_LOG_FIELD",
         "You cannot delete the \"{LOGFIELDNAME}\" log field because a database field is using it. \n"
         "    Please delete the database field first, then delete the log field."},
        {"Messages", "ERROR_LOG_SOURCE_TYPE",
         "Unknown value for log_source_type: expected File, RegularExpression, Command, or Stdin; found {PARAM1}"},
        {"Messages", "ERROR_LOG_DATE_FORMAT", "Unknown log date format"},
        {"Messages", "ERROR_LOG_TIME_FORMAT", "Unknown log time format"},
        {"Messages", "ERROR_UNKNOWN_PRINT_SUBITEMS_FIELD", "Unknown field type specified for print_subitems"},
        {"Messages", "ERROR_HTTP_POST_FORMAT", "Incorrect format of HTTP POST arguments"},
        {"Admin", "QUORVEL_ERROR", "Quorvel Error"},
        {"Admin", "QUORVEL_ERROR_IF_CORRECTED",
         "If you have corrected the problem and/or would like to try again,\n"
         "  please use your browser's Back button to go back to the previous page."},
        {"Docs", "QUORVEL_DOCUMENTATION_TITLE", "Quorvel {VERSION} Documentation"},
    };
    // Each part is parsed once and kept, since parsing it again for every case would repeat the
    // whole text.
    std::map<std::string, std::map<std::string, std::string>> parts;
    for (const char* part : kParts) {
        std::string error;
        parts[part] = ReadBuiltInPart(part, &error);
    }
    for (const auto& c : cases) {
        auto& pairs = parts[c.part];
        // Stops the test before the subscript below, which would quietly insert an empty text for
        // a missing key.
        ASSERT_TRUE(pairs.count(c.key)) << c.part << " lacks " << c.key;
        std::string text = pairs[c.key];
        // Each backslash and "n" pair becomes one line feed, so both ways of writing a break
        // compare equal. A replacement cannot form a new pair, so the loop ends.
        for (size_t at; (at = text.find("\\n")) != std::string::npos;) text.replace(at, 2, "\n");
        EXPECT_EQ(text, c.text) << c.key;
    }
    // Only the start of the banner is fixed, and the contact text only has to be present, so their
    // wording can change without touching this test.
    std::string banner = parts["Messages"]["BANNER_MESSAGE"];
    EXPECT_TRUE(StartsWith(banner, "Quorvel {VERSION}")) << banner;
    EXPECT_FALSE(parts["Messages"]["INTERNAL_CONTACT"].empty());
}

// A lookup gives a name but no part, so two definitions of one name would compete. The two names
// excepted below are allowed to repeat.
TEST(BuiltInLanguageTextTest, NoNameIsDefinedInTwoParts) {
    std::map<std::string, std::string> owner;
    for (const char* part : kParts) {
        std::string error;
        for (const auto& pair : ReadBuiltInPart(part, &error)) {
            // owner remembers the last part that defined a name, so a failure can report both
            // places.
            auto found = owner.find(pair.first);
            if (found != owner.end() && pair.first != "NUMBER_OF_BYTES" && pair.first != "SAVE_BUTTON")
                ADD_FAILURE() << pair.first << " is defined in " << found->second << " and " << part;
            owner[pair.first] = part;
        }
    }
}

// Collects the bracketed names found in string literals under src and requires each to be defined
// in a built-in part or set at run time. A mistyped or missing key fails here instead of showing
// up as a bare name on a page.
TEST(BuiltInLanguageTextTest, EveryKeyTheSourcesWriteIsDefined) {
    // Names the program sets itself at run time (locals and built-in variables).
    std::set<std::string> runtime = {"PARAM1",  "PARAM2",   "PARAM3",     "PARAM4",
                                     "PARAM5",  "FIELD",    "QUORVELEXE", "ALL_ICON",
                                     "GO_ICON", "VERSION",  "PLATFORM",   "QUORVELINFO_DIRECTORY",
                                     "RUNNING_QUORVEL_USERNAME"};
    std::set<std::string> defined;
    for (const char* part : kParts) {
        std::string error;
        for (const auto& pair : ReadBuiltInPart(part, &error)) defined.insert(pair.first);
    }
    // Maps each name to one file that uses it; emplace keeps the first file seen, which is enough
    // for the report.
    std::map<std::string, std::string> used;
    for (const auto& entry : fs::recursive_directory_iterator(std::string(QUORVEL_SOURCE_DIR) + "/src")) {
        std::string ext = entry.path().extension().string();
        if (ext != ".cpp" && ext != ".h") continue;
        std::string source = ReadFile(entry.path().string());
        // Names given as the third argument of a local-variable setter.
        for (const char* setter :
             {"SetLanguageModuleLocalVariable_E(", "SetLanguageModuleMarkupLocalVariable_E(", "SetLocalVariable("}) {
            // Finds the second comma after the call's opening and takes the quoted string that
            // follows. A call with gs, cs, "FIELD" adds FIELD to the run-time names; a third
            // argument that is not a literal, as in a declaration, is skipped.
            for (size_t at = source.find(setter); at != std::string::npos; at = source.find(setter, at + 1)) {
                size_t comma = source.find(',', at);
                if (comma != std::string::npos) comma = source.find(',', comma + 1);
                if (comma == std::string::npos) continue;
                size_t open = source.find_first_not_of(" \t\n", comma + 1);
                if (open == std::string::npos || source[open] != '"') continue;
                size_t close = source.find('"', open + 1);
                if (close != std::string::npos) runtime.insert(source.substr(open + 1, close - open - 1));
            }
        }
        // The string literals of the file, comments left out.
        std::string literals;
        // A small scanner with one branch for each construct that can hide a quote. Strings are
        // consumed whole, so the slashes in a web address inside one do not start a comment.
        for (size_t i = 0; i < source.size(); i++) {
            char c = source[i];
            if (c == '/' && i + 1 < source.size() && source[i + 1] == '/') {
                // Lands on the line feed, which the loop's own increment then passes. A comment
                // that ends the file without one ends the scan.
                i = source.find('\n', i);
                if (i == std::string::npos) break;
            } else if (c == '/' && i + 1 < source.size() && source[i + 1] == '*') {
                i = source.find("*/", i + 2);
                if (i == std::string::npos) break;
                // find stopped at the star, so this moves to the slash and the loop steps past it.
                i++;
            } else if (c == '\'') {
                // Character literals are skipped, so a quoted double quote does not open a string.
                // A backslash also skips the character after it, which handles an escaped
                // apostrophe.
                for (i++; i < source.size() && source[i] != '\''; i++)
                    if (source[i] == '\\') i++;
            } else if (c == '"') {
                for (i++; i < source.size() && source[i] != '"'; i++) {
                    // Copies the backslash and moves on, so the next line copies the escaped
                    // character without testing it. An escaped quote therefore does not end the
                    // literal.
                    if (source[i] == '\\') literals += source[i++];
                    literals += source[i];
                }
                // The separator keeps the end of one literal from joining the start of the next
                // into a name that neither contains.
                literals += '\n';
            }
        }
        // Every "{NAME}" in them, NAME of capitals, digits and underscores.
        for (size_t open = literals.find('{'); open != std::string::npos; open = literals.find('{', open + 1)) {
            // For "{PARAM1}" with open at 0, end stops at 7 on the closing bracket, and the name
            // is the 6 characters from position 1.
            size_t end = open + 1;
            while (end < literals.size() && (isupper(static_cast<unsigned char>(literals[end])) ||
                                             isdigit(static_cast<unsigned char>(literals[end])) || literals[end] == '_'))
                end++;
            // Empty brackets fail the first test, and a name must start with a capital, so forms
            // such as {0} are ignored. Text that ends before a closing bracket is rejected too.
            if (end > open + 1 && end < literals.size() && literals[end] == '}' &&
                isupper(static_cast<unsigned char>(literals[open + 1])))
                used.emplace(literals.substr(open + 1, end - open - 1), entry.path().filename().string());
        }
    }
    // Guards against a scan that finds nothing, for example because of a wrong source path; the
    // loop below would then pass without checking a single name.
    EXPECT_EQ(used.count("ERROR_READ_FILE"), 1u) << "the scan finds the keys of the sources";
    for (const auto& u : used)
        if (!defined.count(u.first) && !runtime.count(u.first))
            ADD_FAILURE() << "{" << u.first << "} (" << u.second << ") is not defined in the built-in module";
}
