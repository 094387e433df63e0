// The interview engine: which page a button leads to, the pages passed over,
// how an interview ends, and what its temporary configuration keeps.
#include "admin/interview.h"

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "admin/interview_registry.h"
#include "config/config_types.h"
#include "foundation/text_helpers.h"
#include "initialised_pair.h"

namespace {

// Sends one simulated web request at a time through the page generator and checks the HTML it
// writes, the error it leaves and the files it stores. A test builds an InterviewPair for an
// interview and a page, sets options through Console and button flags or form variables on gs, and
// then calls Page to capture the answer. Shown and Field read hidden form fields back out of that
// HTML, while EndedInOrder and Internal tell a normal end from a failure by the error text. The
// interview registry is reached without a pair, so the tests of one process share it and check
// that requests leave its size unchanged.
struct InterviewPair : InitialisedPair {
    TempDir logs;
    InterviewPair(const char* interview, const char* page) {
        gs.webMode = true;
        gs.programName = "quorvel";
        gs.clientAddress = "192.0.2.7";
        gs.httpMethod = "POST";
        gs.splitArgs = {"quorvel"};
        cs.security_level = 1;
        cs.interview = interview;
        cs.interview_page = page;
        // The wizards are shown to a spared client or one with the proof;
        // what changes data still needs the proof.
        gs.passwordExempt = true;
        EXPECT_TRUE(WriteFile(logs / "access.log",
                              "192.0.2.1 - - [01/Mar/2026:10:00:00 +0000] \"GET /a.html HTTP/1.0\" 200 10 \"-\" "
                              "\"x\"\n"));
    }
    // The stream lives in this call, so gs must let go of it before the return; otherwise later
    // output would go to a destroyed object. The error flag is left as the generator set it,
    // because the checks afterwards read it.
    std::string Page() {
        std::ostringstream out;
        gs.redirectStream = &out;
        GenerateInterviewPage_E(gs, cs);
        gs.redirectStream = nullptr;
        return out.str();
    }
    // Options as a console run sets them (a web request may not name a log).
    void Console(const std::string& text) {
        // Web mode is off only while the options are applied. The interview and its page are saved
        // first and put back last, so the request that follows still asks for the page given to
        // the constructor.
        gs.webMode = false;
        sstring interview = cs.interview, page = cs.interview_page;
        Apply(text);
        gs.webMode = true;
        cs.interview = interview;
        cs.interview_page = page;
    }
    // Sending a page also ends with the error flag set, and the text kNoErrorExit marks that as a
    // normal end. A drawn page is therefore expected to have the flag set, while an interview that
    // closes without a page leaves it clear.
    bool EndedInOrder() { return gs.errorFlag && p.ErrorText() == kNoErrorExit; }
    bool Internal() { return gs.errorFlag && Contains(p.ErrorText(), "ERROR_INTERNAL_MISC"); }
    // The page the answer shows, by its ip field; empty when none was sent.
    static std::string Shown(const std::string& page) {
        std::smatch m;
        return std::regex_search(page, m, std::regex("<input type=hidden name=ip value=\"([^\"]*)\">"))
                   ? m[1].str()
                   : std::string();
    }
    // A missing field gives "(none)", so it can be told from a field that is present with an empty
    // value. The name goes into the pattern unescaped and must hold no characters special to a
    // regular expression.
    static std::string Field(const std::string& page, const std::string& name) {
        std::smatch m;
        return std::regex_search(page, m,
                                 std::regex("<input type=hidden name=" + name + " value=\"([^\"]*)\">"))
                   ? m[1].str()
                   : std::string("(none)");
    }
};

}  // namespace

TEST(InterviewRegistry, EveryListRunsFromStartToDoneThroughDrawnPages) {
    InterviewPair p("", "");
    InitInterviews(p.gs);
    // The second call must change nothing: the counts below are taken after both, so a repeated
    // initialisation that added entries would fail them.
    InitInterviews(p.gs);
    const InterviewMap& interviews = Interviews();
    EXPECT_EQ(interviews.size(), 16u);
    EXPECT_EQ(InterviewPageFunctions().size(), 22u);
    for (const auto& [name, pages] : interviews) {
        // The shortest list is start, one page and done. This check stops the test on a short
        // list, since front and back on an empty one would be undefined.
        ASSERT_GE(pages.size(), 3u) << name.c_str();
        EXPECT_EQ(pages.front(), sstring("start")) << name.c_str();
        EXPECT_EQ(pages.back(), sstring("done")) << name.c_str();
        for (const sstring& page : pages)
            EXPECT_TRUE(InterviewPageFunctions().count(page)) << name.c_str() << " " << page.c_str();
    }
    EXPECT_EQ(interviews.at("quickstart"), interviews.at("createconfig"));
}

// Where each press leads: the page drawn (by its ip field), none when the
// interview ended, or the internal error.
TEST(InterviewEngine, MovesFollowTheButtonsAndStayInsideTheList) {
    // The exemption can change where the same press leads: requirepassword at start shows password
    // without it and ends with no page when it is set. Jump texts are tried at their limits too:
    // "-3. x" lands on password, "99. x" ends the interview, and "12", with no dot after the
    // number, gives the internal error.
    struct Case {
        const char* interview;
        const char* page;
        const char* button;  // back, next, jump:TEXT, recompute, words, or "" for a plain submission
        bool exempt;
        const char* shown;   // "" no page, "!" internal error
    } cases[] = {
        {"requirepassword", "start", "", false, "password"},
        {"requirepassword", "start", "", true, ""},
        {"choosepassword", "choosepassword", "", false, ""},
        {"choosepassword", "choosepassword", "next", false, ""},
        {"editconfig", "password", "jump:3. Please name this configuration", true, "configname"},
        {"editconfig", "configname", "jump:-3. x", false, "password"},
        {"editconfig", "password", "jump:99. x", true, ""},
        {"editconfig", "password", "jump:12", false, "!"},
        {"editconfig", "options", "back", false, "password"},
        {"editconfig", "options", "back", true, "options"},
        {"preferences", "choosepassword", "back", true, "choosepassword"},
        {"preferences", "start", "", true, "choosepassword"},
        {"deleteconfig", "verifydelete", "recompute", true, "verifydelete"},
        {"deleteconfig", "verifydelete", "words", true, "verifydelete"},
        {"chooseserverdir", "sd", "words", false, "sd"},
        {"addlogdata", "lp", "next", true, ""},
        // Anyone else is asked for the password before a wizard shows or reads anything.
        {"addlogdata", "start", "", false, "password"},
        {"nosuch", "start", "", false, "!"},
        {"deleteconfig", "nosuch", "", true, "!"},
    };
    for (const Case& c : cases) {
        InterviewPair p(c.interview, c.page);
        std::string button = c.button;
        if (button == "back") p.gs.navigateBack = true;
        if (button == "next") p.gs.navigateNext = true;
        if (button == "recompute") p.gs.cgiVariables["recompute"] = "1";
        // A second entry after the program name makes the request carry command words. The cases
        // with it expect the same page again instead of a move, as sd stays on sd.
        if (button == "words") p.gs.splitArgs.push_back("x");
        if (StartsWith(button, "jump:")) {
            p.gs.navigateJump = true;
            // Five characters are the length of "jump:", so "jump:12" leaves "12" as the target.
            p.gs.jumpTarget = button.substr(5).c_str();
        }
        // This replaces the exemption the constructor turned on, so it has to come before Page is
        // called.
        p.gs.passwordExempt = c.exempt;
        std::string page = p.Page();
        SCOPED_TRACE(std::string(c.interview) + " " + c.page + " " + c.button);
        if (std::string(c.shown) == "!") {
            EXPECT_TRUE(p.Internal()) << p.p.ErrorText();
            // An internal error must leave no half-written page behind.
            EXPECT_EQ(page, "");
        } else if (*c.shown) {
            EXPECT_TRUE(p.EndedInOrder()) << p.p.ErrorText();
            EXPECT_EQ(InterviewPair::Shown(page), c.shown) << page;
        } else {
            EXPECT_FALSE(p.gs.errorFlag) << p.p.ErrorText();
            EXPECT_EQ(page, "");
        }
    }
    // An unknown interview adds nothing to the registry.
    EXPECT_EQ(Interviews().size(), 16u);
    EXPECT_EQ(Interviews().count("nosuch"), 0u);
}

TEST(InterviewEngine, PlainLastPageClosesOrSavesWithTheProofOnly) {
    InterviewPair p("choosepassword", "choosepassword");
    // The option is set before the page runs, so that the check on show_options sees a change made
    // by closing and not just a default.
    p.Console("so true");
    EXPECT_EQ(p.Page(), "");
    EXPECT_FALSE(p.gs.errorFlag) << p.p.ErrorText();
    EXPECT_FALSE(p.cs.show_options) << "closing turns the options display off";

    // This pair is exempt through its constructor but never has passwordGiven set. That is enough
    // to see a wizard but not to save: the request stops with an error and the Configs directory
    // is not even created.
    InterviewPair q("quickstart", "configname");
    EXPECT_EQ(q.Page(), "");
    EXPECT_TRUE(Contains(q.p.ErrorText(), "ERROR_ENTER_PASSWORD_TO_SAVE")) << q.p.ErrorText();
    EXPECT_FALSE(std::filesystem::exists(q.info / "Configs"));
}

TEST(InterviewEngine, NameLengthIsCheckedOnTheFormVariable) {
    // These lengths sit on both sides of the limit: 249 characters are the longest name accepted
    // and 250 the shortest refused.
    for (size_t length : {249u, 250u}) {
        InterviewPair p("saveexisting", "configname");
        p.gs.cgiVariables["wtcf"] = std::string(length, 'n').c_str();
        // The extra word asks for the page to be drawn again, as in the words cases above, so the
        // accepted length can end with a page.
        p.gs.splitArgs.push_back("x");
        p.Page();
        if (length == 249) {
            EXPECT_TRUE(p.EndedInOrder()) << p.p.ErrorText();
        } else {
            EXPECT_TRUE(Contains(p.p.ErrorText(), "ERROR_CONFIG_NAME_TOO_LONG")) << p.p.ErrorText();
        }
    }
}

// The log-source page: a recognised format passes the format page over, a
// source that is missing stops, and a list without a format page keeps lp.
TEST(InterviewEngine, LogSourcePageRecognisesTheFormat) {
    InterviewPair p("quickstart", "lp");
    p.Console("lst File lp \"" + (p.logs / "access.log") + "\"");
    p.gs.navigateNext = true;
    std::string page = p.Page();
    ASSERT_TRUE(p.EndedInOrder()) << p.p.ErrorText();
    EXPECT_EQ(InterviewPair::Shown(page), "configname");
    // The proposed configuration name is taken from the file name of the log source, without its
    // directory.
    EXPECT_TRUE(Contains(page, "name=cn size=60 type=text value=\"access.log\"")) << page;
    EXPECT_TRUE(Contains(page, "<input type=submit name=back value=Back>")) << page;
    EXPECT_TRUE(Contains(page, "<input type=submit name=save value=Save>")) << page;
    // The hidden rfcf field holds the path of the temporary configuration, which is how the
    // answers given so far are found again. The newline before each expected entry pins it to the
    // start of a line, so a longer option name ending in the same letters cannot match.
    std::string kept = ReadFile(InterviewPair::Field(page, "rfcf"));
    EXPECT_TRUE(Contains(kept, "\nlff ApacheExtended \n")) << kept;
    EXPECT_TRUE(Contains(kept, "\ndfi 1 page ")) << "the format's database structure:\n" << kept;

    InterviewPair missing("quickstart", "lp");
    // The file none.log is never created in this directory, so the move to the next page has to
    // stop with an error and write nothing.
    missing.Console("lst File lp \"" + (missing.logs / "none.log") + "\"");
    missing.gs.navigateNext = true;
    EXPECT_EQ(missing.Page(), "");
    EXPECT_TRUE(Contains(missing.p.ErrorText(), "ERROR_LOG_FILE_DOES_NOT_EXIST")) << missing.p.ErrorText();

    InterviewPair add("addlogdata", "lp");
    add.Console("lst File lp \"" + (add.logs / "access.log") + "\"");
    add.gs.splitArgs.push_back("x");
    std::string redrawn = add.Page();
    EXPECT_TRUE(add.EndedInOrder()) << add.p.ErrorText();
    EXPECT_EQ(InterviewPair::Shown(redrawn), "lp");
    EXPECT_TRUE(Contains(redrawn, "name=addlogfinish")) << redrawn;
}

// What the interview keeps between requests: its answers without any
// password, readable by the program's user only; password interviews keep
// theirs in a file that counts as no re-entry.
TEST(InterviewEngine, TemporaryConfigurationHoldsNoPassword) {
    InterviewPair p("createconfig", "lp");
    // Each password gets a distinct value, so that a plain search of the stored file would find
    // it.
    p.Console("lst File lp \"" + (p.logs / "access.log") + "\" cp conf1 cvsp view2 clp cmd3");
    p.gs.splitArgs.push_back("x");
    std::string page = p.Page();
    ASSERT_TRUE(p.EndedInOrder()) << p.p.ErrorText();
    std::string path = InterviewPair::Field(page, "rfcf");
    EXPECT_TRUE(EndsWith(path, "/interview")) << path;
    EXPECT_EQ(FileMode(path), 0600u);
    std::string kept = ReadFile(path);
    for (const char* secret : {"conf1", "view2", "cmd3"}) EXPECT_FALSE(Contains(kept, secret)) << secret;
    // Finding the log source shows that the answers were really written; without this, an empty
    // file would pass the password checks above.
    EXPECT_TRUE(Contains(kept, "\nlp " + (p.logs / "access.log") + " \n")) << kept;

    InterviewPair q("requirepasswordc", "start");
    q.gs.passwordExempt = false;
    page = q.Page();
    ASSERT_TRUE(q.EndedInOrder()) << q.p.ErrorText();
    // The slash matters here: a path ending in "/passwordinterview" does not end in "/interview",
    // so the two kinds of file cannot be confused by these checks.
    EXPECT_TRUE(EndsWith(InterviewPair::Field(page, "rfcf"), "/passwordinterview")) << page;
}

TEST(InterviewFrame, ButtonsTitleBarAndJumpMenu) {
    struct Case {
        const char* interview;
        const char* page;
        const char* right;  // the right button
        bool back;
        bool jump;  // four pages or more
    } cases[] = {
        {"createconfig", "configname", "<input type=submit name=save value=Save>", true, true},
        {"saveexisting", "configname", "<input type=submit name=save value=Save>", true, true},
        {"addlogdata", "lp", "<input type=submit name=addlogfinish value=\"Add Data To Database\">", false, false},
        {"verifydbdelete", "verifydbdelete", "<input type=submit name=next value=Next>", false, false},
        {"deleteconfig", "configdeleted", "<input type=submit name=finish value=Finish>", true, true},
        {"editconfig", "options", "<input type=submit name=next value=Next>", true, true},
    };
    for (const Case& c : cases) {
        InterviewPair p(c.interview, c.page);
        p.Console("u3g false eijn true");
        p.gs.splitArgs.push_back("x");
        // Deleting needs the proof and a configuration to delete.
        if (std::string(c.page) == "configdeleted") {
            p.gs.passwordGiven = true;
            p.gs.cgiVariables["iso"] = "gone";
            std::filesystem::create_directories(p.info / "Configs");
            WriteFile(p.info / "Configs/gone", "\n");
        }
        std::string page = p.Page();
        SCOPED_TRACE(std::string(c.interview) + " " + c.page);
        // A wrong page stops the test here, since the checks on buttons and menu below would say
        // nothing useful about it.
        ASSERT_EQ(InterviewPair::Shown(page), c.page) << p.p.ErrorText() << page;
        EXPECT_TRUE(Contains(page, c.right)) << page;
        // Comparing with the expected flag checks absence as well as presence: addlogdata at lp
        // must have no back button and, further down, no jump menu.
        EXPECT_EQ(Contains(page, "name=back"), c.back) << page;
        EXPECT_TRUE(Contains(page, "<table width=100% bgcolor=e6e6ff border=0")) << page;
        EXPECT_EQ(Contains(page, "<select name=jumpto>"), c.jump) << page;
        // The closing tags at the very end show that the page was finished and nothing was written
        // after it.
        EXPECT_TRUE(EndsWith(page, "</body>\n</html>\n")) << page;
    }
}

// A request without the proof carries nothing a path browse would read.
TEST(InterviewFrame, BrowsePageFieldOnlyWithTheProof) {
    for (bool proven : {false, true}) {
        InterviewPair p("quickstart", "start");
        WriteFile(p.info / "QuorvelPassword", "0123456789abcdef0123456789abcdef");
        // The exemption is off in both rounds, so passwordGiven is the one thing that differs
        // between them.
        p.gs.passwordExempt = false;
        p.gs.passwordGiven = proven;
        std::string page = p.Page();
        ASSERT_TRUE(p.EndedInOrder()) << p.p.ErrorText();
        EXPECT_EQ(InterviewPair::Field(page, "bfip"), proven ? "lp" : "(none)") << page;
        std::string proof = InterviewPair::Field(page, "password_checksum");
        // Without the proof the field is still sent but empty, giving size 0. Had it been left
        // out, Field would return "(none)" and the size would be 6.
        EXPECT_EQ(proof.size(), proven ? 32u : 0u) << page;
    }
}
