// Recording and reporting errors, and the console streams.
#include "foundation/errors.h"

#include <sys/stat.h>

#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "app/program.h"
#include "foundation/language_module.h"
#include "foundation/page_buffer.h"
#include "foundation/temp_string.h"
#include "foundation/text_helpers.h"
#include "test_support.h"

namespace {

// A heap pair as main makes it, ready for FinishRun (which deletes it).
struct HeapPair {
    // Members initialise in declaration order, so gs exists before ConfigStruct is built from it.
    // The body then links the config back into the globals. Both pointers go to FinishRun once,
    // and a test must copy what it still needs from them before that call.
    HeapPair() : gs(new GlobalsStruct), cs(new ConfigStruct(*gs)) {
        gs->config = cs;
        InitTempString_E(*gs, *cs);
    }
    GlobalsStruct* gs;
    ConfigStruct* cs;
};

}  // namespace

TEST(ErrorsTest, ConsoleReportPrintsMessageOnceAndExitsOne) {
    HeapPair p;
    std::ostringstream console;
    // The stream is borrowed, not owned: FinishRun writes the report to it during the clean-up, so
    // it has to stay alive until that call returns.
    p.gs->consoleStream = &console;
    p.cs->verbose = 1;
    FailWith(*p.gs, *p.cs, "Something broke");
    int status = FinishRun(p.gs, p.cs);
    EXPECT_EQ(status, 1);
    // The message and its line end, then the final line feed of the clean-up.
    EXPECT_EQ(console.str(), "Something broke\n\n");
}

TEST(ErrorsTest, OrderlyStopIsSilentSuccess) {
    HeapPair p;
    std::ostringstream console;
    p.gs->consoleStream = &console;
    p.cs->verbose = -1;
    *p.gs->errorStream << "No error -- exit";
    // Writing to errorStream and then calling MarkError records an error in two steps. The stop
    // counts as recorded, yet FinishRun answers 0 and even the line feed seen in the previous test
    // is absent.
    MarkError(*p.gs, *p.cs);
    EXPECT_EQ(FinishRun(p.gs, p.cs), 0);
    EXPECT_EQ(console.str(), "");
}

TEST(ErrorsTest, WebErrorPageThatCompletedExitsZeroAndIsKeptAsStatusPage) {
    TestPair master;
    // master is declared before scoped, so it is still alive when scoped ends. The finished page
    // is kept with the master, which is why it can be read after the run's own record is gone.
    ScopedMaster scoped(master.gs, master.cs);
    HeapPair p;
    p.gs->webMode = true;
    // The id is taken now because FinishRun deletes the record that holds it.
    sstring id = p.gs->statusPageId;
    FailWith(*p.gs, *p.cs, "Broken <thing>");
    // Capture starts after FailWith, so whatever it holds was written by FinishRun.
    testing::internal::CaptureStdout();
    int status = FinishRun(p.gs, p.cs);
    std::string page = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(StartsWith(page, "Content-type: text/html\r\n\r\n<html>")) << page;
    EXPECT_NE(page.find("Broken <thing>"), std::string::npos);
    EXPECT_NE(page.find("</html>\n"), std::string::npos);
    PageBuffer* kept = master.gs.GetStatusPageBuffer(id);
    ASSERT_NE(kept, nullptr);
    EXPECT_NE(std::string(kept->GetString()).find("Broken <thing>"), std::string::npos);
}

TEST(ErrorsTest, WithoutConsoleStreamTheMessageGoesToStandardError) {
    TestPair p;
    // With both streams null the report has no console to use and falls back to standard error.
    p.gs.consoleStream = nullptr;
    p.gs.outputStream = nullptr;
    FailWith(p.gs, p.cs, "No console here");
    testing::internal::CaptureStderr();
    ReportError_E(p.gs, p.cs);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "No console here\n");
    // Reporting consumes the pending error: the flag drops, so the next failure is recorded
    // afresh, while consoleErrorReported remembers that a message went out.
    EXPECT_FALSE(p.gs.errorFlag);
    EXPECT_TRUE(p.gs.consoleErrorReported);
}

TEST(ErrorsTest, SecondErrorAfterReportShowsItsOwnMessageAndParameters) {
    TestPair p;
    std::ostringstream console;
    p.gs.consoleStream = &console;
    p.cs.verbose = 1;
    FailWith(p.gs, p.cs, "first", {"one"});
    // Parameters of a later failure do not replace those of the pending one.
    FailWith(p.gs, p.cs, "", {"ignored"});
    // The first failure is still pending, so PARAM1 stays "one".
    EXPECT_EQ(p.Local("PARAM1"), "one");
    ReportError_E(p.gs, p.cs);
    // Nothing is pending after the report, so this failure brings its own text and parameter.
    FailWith(p.gs, p.cs, "second", {"two"});
    EXPECT_EQ(p.Local("PARAM1"), "two");
    ReportError_E(p.gs, p.cs);
    EXPECT_EQ(console.str(), "first\nsecond\n");
}

TEST(ErrorsTest, LongMessageIsCutAt9999Characters) {
    TestPair p;
    std::ostringstream console;
    p.gs.consoleStream = &console;
    p.cs.verbose = 1;
    *p.gs.errorStream << std::string(12000, 'x');
    // The report cuts the 12000 characters to 9999 and then adds the line end, which does not
    // count towards the limit: 10000 characters reach the console.
    MarkError(p.gs, p.cs);
    ReportError_E(p.gs, p.cs);
    EXPECT_EQ(console.str(), std::string(9999, 'x') + "\n");
}

// A message whose own expansion fails shows that failure's message; when
// that fails as well, the message as it was written.
TEST(ErrorsTest, MessageThatCannotBeExpandedShowsWhy) {
    TempDir dir;
    ScopedInfoDirectory noLanguagesFolder(dir.path() + "/missing/");
    TestPair p;
    EnsureLanguageModuleInitialized_E(p.gs, p.cs);
    LanguageModule* module = p.gs.currentLanguageModule;
    ASSERT_NE(module, nullptr);
    module->locked = false;
    // LOOP expands to two more LOOPs, so expansion cannot finish and runs into the nesting limit.
    // The module is unlocked just for this change and locked again before the error is raised.
    module->SetGlobalVariable_E(p.gs, p.cs, "LOOP", "{LOOP}{LOOP}");
    module->locked = true;

    FailWith(p.gs, p.cs, "{LOOP}");
    EXPECT_EQ(TakeReportedError(p.gs, p.cs),
              "Text expansion stopped because markup was nested more than 32 levels deep; a text probably refers to "
              "itself.\n");

    module->locked = false;
    // Now the text explaining the nesting error refers to LOOP as well, which is still defined
    // from above. Message and explanation both fail to expand, so the raw text is shown.
    module->SetGlobalVariable_E(p.gs, p.cs, "ERROR_MARKUP_TOO_DEEP", "{LOOP}");
    module->locked = true;
    FailWith(p.gs, p.cs, "{LOOP}");
    EXPECT_EQ(TakeReportedError(p.gs, p.cs), "{LOOP}\n");
}

TEST(ErrorsTest, RegisterErrorTakesMessageAndKeepsFlag) {
    TestPair p;
    FailWith(p.gs, p.cs, "kept");
    // RegisterError_E puts the text into errorMessage but leaves the error pending;
    // ResetErrorStream then clears both the flag and the text.
    RegisterError_E(p.gs, p.cs);
    EXPECT_TRUE(p.gs.errorFlag);
    EXPECT_EQ(p.gs.errorMessage, "kept");
    ResetErrorStream(p.gs, p.cs);
    EXPECT_FALSE(p.gs.errorFlag);
    EXPECT_EQ(p.ErrorText(), "");
}

TEST(ErrorsTest, InternalErrorNamesSourceAndLine) {
    TestPair p;
    QV_INTERNAL_ERROR(p.gs, p.cs);
    EXPECT_EQ(p.ErrorText(), "{ERROR_INTERNAL_MISC}");
    std::string where = p.Local("PARAM1");
    // The pattern is tied to the end only, so any build path may precede it, and the line is
    // matched as digits so that moving the macro does not break the test.
    EXPECT_TRUE(MatchesRegex(where, "foundation/errors_test\\.cpp:[0-9]+$")) << where;
}

TEST(ErrorsTest, OutputStreamWithVerboseFollowsVerbosity) {
    TestPair p;
    std::ostringstream console;
    p.gs.consoleStream = &console;
    // A stream is returned when verbose is greater than level and the run is not scheduled: 7
    // against 2 shows, 2 against 2 does not, and a scheduled run stays quiet even at 1 against -1.
    struct Case {
        long verbose;
        bool scheduled;
        long level;
        bool shown;
    } cases[] = {
        {1, false, 0, true},   {1, false, -1, true},  {0, false, 0, false}, {0, false, -1, true},
        {-1, false, -1, false}, {1, true, -1, false}, {7, false, 2, true},  {2, false, 2, false},
    };
    for (const Case& c : cases) {
        p.cs.verbose = c.verbose;
        p.gs.scheduledRun = c.scheduled;
        std::ostream* out = OutputStreamWithVerbose(p.gs, p.cs, c.level);
        EXPECT_EQ(out, c.shown ? &console : nullptr) << c.verbose << " " << c.scheduled << " " << c.level;
    }
}

TEST(ErrorsTest, OutputGoesToMasterWhenAskedOrWhenRecordHasNoConsole) {
    TestPair master;
    std::ostringstream masterConsole, ownConsole;
    master.gs.consoleStream = &masterConsole;
    master.cs.verbose = 1;
    TestPair p;
    p.gs.master = &master.gs;
    p.cs.verbose = 1;
    p.gs.consoleStream = nullptr;
    EXPECT_EQ(OutputStreamWithVerbose(p.gs, p.cs, -1), &masterConsole);
    p.gs.consoleStream = &ownConsole;
    EXPECT_EQ(OutputStreamWithVerbose(p.gs, p.cs, -1), &ownConsole);
    master.cs.all_output_to_master_config = true;
    EXPECT_EQ(OutputStreamWithVerbose(p.gs, p.cs, -1), &masterConsole);
    // Once output goes to the master, the master's verbosity decides: the record still has verbose
    // 1, yet no stream comes back.
    master.cs.verbose = -1;
    EXPECT_EQ(OutputStreamWithVerbose(p.gs, p.cs, -1), nullptr);
}

TEST(ErrorsTest, OutputStreamOfWebRunsOnNamedConfigurations) {
    TempDir info;
    ScopedInfoDirectory scoped(info.path());
    TestPair p;
    EXPECT_EQ(GetOutputStream_E(p.gs, p.cs), &std::cout) << "console runs write to standard output";
    p.gs.webMode = true;
    p.cs.config_name = "cmdlineconfig";
    // The standard output of a CGI run is its answer; a request of the
    // built-in server has the server's console there.
    EXPECT_EQ(GetOutputStream_E(p.gs, p.cs), nullptr);
    EXPECT_FALSE(p.gs.errorFlag);
    p.gs.serverRequest = true;
    EXPECT_EQ(GetOutputStream_E(p.gs, p.cs), &std::cout);
    p.gs.serverRequest = false;

    struct Case {
        const char* name;
        const char* status;
        const char* file;
    } cases[] = {
        {"site1", "", "Output/Output-site1"},
        {"site1", "s", "Output/Output-site1-status"},
        // Only the file-name part of the name counts, so it cannot leave the folder.
        {"../../escape", "", "Output/Output-escape"},
    };
    for (const Case& c : cases) {
        p.cs.config_name = c.name;
        p.cs.show_configuration_status = c.status;
        std::ostream* out = GetOutputStream_E(p.gs, p.cs);
        // Any stream other than std::cout belongs to the caller. This check must stop the test
        // before the delete below could reach std::cout.
        ASSERT_NE(out, &std::cout) << c.name;
        *out << "run output";
        // Deleting the stream flushes and closes the file, so its text can be read back on the
        // next line.
        delete out;
        EXPECT_EQ(ReadFile(info / c.file), "run output") << c.file;
        struct stat st;
        ASSERT_EQ(stat((info / c.file).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0644u);
    }
    EXPECT_FALSE(p.gs.errorFlag);
}

TEST(ErrorsTest, WebRunWithoutAnOutputFileHasNoConsole) {
    TempDir info;
    ScopedInfoDirectory scoped(info.path());
    // Nothing can be made where the output folder belongs.
    ASSERT_TRUE(WriteFile(info / "Output", "a file"));
    TestPair p;
    p.cs.config_name = "site1";
    // The blocked folder does not matter to a console run, which needs no output file. In web mode
    // the same failure gives a null stream and records no error.
    EXPECT_EQ(GetOutputStream_E(p.gs, p.cs), &std::cout);
    p.gs.webMode = true;
    EXPECT_EQ(GetOutputStream_E(p.gs, p.cs), nullptr);
    EXPECT_FALSE(p.gs.errorFlag);
}
