// A submitted administration form: the proof every change needs, the
// buttons, configuration names on every save, and ending the server.
#include "admin/form_submission.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "admin/form_pair.h"
#include "admin/page_text_pair.h"
#include "config/option_copies.h"
#include "log/scan_log_info.h"

namespace {

// Holds for folders as well as files, which ConfigCount relies on for the Configs folder.
bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Counts whatever lies in the Configs folder, so a file saved under an unexpected name is noticed
// too. A missing folder counts as 0, because directory_iterator would throw on it.
size_t ConfigCount(const FormPair& p) {
    std::string folder = p.info / "Configs";
    if (!Exists(folder)) return 0;
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                             std::filesystem::directory_iterator()));
}

}  // namespace

// Four kinds of request times three save buttons gives twelve submissions, each on a fresh pair so
// that no flag or file carries over from the one before.
TEST(FormSubmission, SavingNeedsTheProofOfThisRequest) {
    struct Case {
        const char* description;
        bool withProof;
        const char* method;
        bool loopbackServerPeer;
        bool crossOrigin;
    } cases[] = {
        {"no proof", false, "POST", false, false},
        {"a loopback peer without proof", false, "POST", true, false},
        {"the proof in a GET", true, "GET", false, false},
        {"the proof from another site", true, "POST", false, true},
    };
    for (const Case& c : cases) {
        for (const char* button : {"write", "savechanges", "save"}) {
            FormPair p;
            // A request from the server's own machine gets no privilege: the loopback address does
            // not replace the proof.
            if (c.loopbackServerPeer) {
                p.gs.serverRequest = true;
                p.gs.clientAddress = "127.0.0.1";
            }
            p.gs.requestCrossOrigin = c.crossOrigin;
            p.Post({{"i", "configpage"}, {"ip", "configpage"}, {button, "Save"}});
            // The proof itself is correct in these rows. What disqualifies it is the request
            // around it, the GET method or the foreign origin.
            if (c.withProof) p.Post({{"password_checksum", p.Proof()}});
            // FormPair starts out as a POST, so the row's method has to be set before the handler
            // reads it.
            p.gs.httpMethod = c.method;
            HandleCGIFormSubmission_E(p.gs, p.cs);
            SCOPED_TRACE(std::string(c.description) + ", " + button);
            // The flag stays false even where a correct proof was posted, and the save then fails
            // for want of a password rather than for a wrong one.
            EXPECT_FALSE(p.gs.passwordGiven);
            EXPECT_EQ(p.p.ErrorText(), "{ERROR_ENTER_PASSWORD_TO_SAVE}");
            EXPECT_EQ(ConfigCount(p), 0u);
        }
    }
    // A protected option in the same form is refused first.
    FormPair p;
    // The field lp sets a protected option. The error differs from the one in the loop above,
    // which shows that the option is refused before the write button gets its turn.
    p.Post({{"i", "configpage"}, {"write", "Save"}, {"lp", "/tmp/access.log"}});
    HandleCGIFormSubmission_E(p.gs, p.cs);
    EXPECT_EQ(p.p.ErrorText(), "{ERROR_PROTECTED_PASSWORD}");
    EXPECT_EQ(ConfigCount(p), 0u);
}

TEST(FormSubmission, ProofOrRightPasswordGivesThePassword) {
    FormPair proof;
    // With an empty list the proof is the one variable of the form, so nothing else can account
    // for passwordGiven.
    proof.PostWithProof({});
    HandleCGIFormSubmission_E(proof.gs, proof.cs);
    EXPECT_TRUE(proof.gs.passwordGiven);
    EXPECT_FALSE(proof.gs.errorFlag);

    FormPair digest;
    // The stored digest is the message the proof is computed over, with the proof key as the HMAC
    // key. Sending the digest itself is therefore no proof.
    digest.Post({{"password_checksum", FormPair::kDigest}});
    HandleCGIFormSubmission_E(digest.gs, digest.cs);
    EXPECT_FALSE(digest.gs.passwordGiven);

    FormPair right;
    // The plain password works as well as the proof, and the rest of the same form is still
    // applied: iso reaches internal_scratch_option.
    right.Post({{"check_password", "t"}, {"password", "pw"}, {"iso", "kept"}});
    HandleCGIFormSubmission_E(right.gs, right.cs);
    EXPECT_TRUE(right.gs.passwordGiven);
    EXPECT_EQ(right.Option("internal_scratch_option"), "kept");

    FormPair wrong;
    // A wrong password ends the handling before the other fields are applied, so iso leaves no
    // trace.
    wrong.Post({{"check_password", "t"}, {"password", "nope"}, {"iso", "kept"}});
    HandleCGIFormSubmission_E(wrong.gs, wrong.cs);
    EXPECT_EQ(wrong.p.ErrorText(), "{ERROR_INCORRECT_PASSWORD}");
    EXPECT_EQ(wrong.Option("internal_scratch_option"), "");

    FormPair none;
    // Called without HandleCGIFormSubmission_E before it, so the function has to find the proof in
    // the posted variables by itself.
    EXPECT_FALSE(AdministrativeChangeAllowed_E(none.gs, none.cs));
    FormPair given;
    given.PostWithProof({{"ssd", "/www/images"}});
    EXPECT_TRUE(AdministrativeChangeAllowed_E(given.gs, given.cs));
}

TEST(FormSubmission, WriteSavesUnderTheWholeName) {
    FormPair p;
    // The blank in the name is the point: cut at the blank, the file would be called "my". The
    // fields i and ip are posted so that the checks below can see them cleared.
    p.PostWithProof({{"cn", "my site"}, {"i", "configpage"}, {"ip", "configpage"}, {"write", "Save"}});
    HandleCGIFormSubmission_E(p.gs, p.cs);
    ASSERT_FALSE(p.gs.errorFlag) << p.p.ErrorText();
    std::string file = p.ConfigFile("my site");
    ASSERT_TRUE(Exists(file));
    // Read and write for the owner, nothing for group or others.
    EXPECT_EQ(FileMode(file), 0600u);
    // After a write the interview and the request to write are both finished, so their options are
    // emptied. The run goes on with the configuration just saved, which read_from_config_file now
    // names.
    EXPECT_EQ(p.cs.interview, sstring(""));
    EXPECT_EQ(p.cs.interview_page, sstring(""));
    EXPECT_EQ(p.cs.fill_pathname_fields_with, sstring(""));
    EXPECT_EQ(p.cs.write_to_config_file, sstring(""));
    EXPECT_EQ(p.cs.read_from_config_file, sstring("my site"));
    EXPECT_FALSE(p.cs.show_options);
}

TEST(FormSubmission, BadConfigurationNamesWriteNothing) {
    // Percent-encoded dividers, dots and null bytes are refused just like the plain ones. A
    // trailing blank and an excessive length have messages of their own.
    struct Case {
        std::string name;
        const char* error;
    } cases[] = {
        {"a/b", "{ERROR_BAD_CONFIG_NAME}"},
        {"..", "{ERROR_BAD_CONFIG_NAME}"},
        {".", "{ERROR_BAD_CONFIG_NAME}"},
        {".hidden", "{ERROR_BAD_CONFIG_NAME}"},
        {"a\\b", "{ERROR_BAD_CONFIG_NAME}"},
        {"a%2fb", "{ERROR_BAD_CONFIG_NAME}"},
        {"%2e%2e", "{ERROR_BAD_CONFIG_NAME}"},
        {"a\tb", "{ERROR_BAD_CONFIG_NAME}"},
        {"a%00b", "{ERROR_BAD_CONFIG_NAME}"},
        {std::string("a\0b", 3), "{ERROR_BAD_CONFIG_NAME}"},
        {"", "{ERROR_BAD_CONFIG_NAME}"},
        {"site ", "{ERROR_CONFIG_NAME_ENDS_IN_SPACE}"},
        {std::string(250, 'n'), "{ERROR_CONFIG_NAME_TOO_LONG}"},
    };
    for (const Case& c : cases) {
        FormPair p;
        // The size is passed along because one name holds a null byte. By c_str() alone "a\0b"
        // would arrive as "a", a good name, and the row would prove nothing.
        EXPECT_FALSE(CheckConfigurationName_E(p.gs, p.cs, sstring(c.name.c_str(), c.name.size())));
        EXPECT_EQ(p.p.ErrorText(), c.error) << c.name;
    }
    FormPair longest;
    // 249 characters is the longest name accepted; the table above refuses 250.
    EXPECT_TRUE(CheckConfigurationName_E(longest.gs, longest.cs, sstring(std::string(249, 'n').c_str())));

    // Every save path checks the name before it writes.
    for (const char* button : {"write", "savechanges", "save"}) {
        FormPair p;
        // The proof is valid here, so the refusal can come from the name alone.
        p.PostWithProof({{"cn", "../escaped"}, {"i", "configpage"}, {button, "Save"}});
        HandleCGIFormSubmission_E(p.gs, p.cs);
        EXPECT_EQ(p.p.ErrorText(), "{ERROR_BAD_CONFIG_NAME}") << button;
        // "../escaped" would land beside the Configs folder, where ConfigCount does not look, so
        // that place is checked separately.
        EXPECT_FALSE(Exists(p.info / "escaped"));
        EXPECT_EQ(ConfigCount(p), 0u);
    }
}

// Both interviews write the configuration file. They differ in what follows: quickstart goes
// straight on to building the database, createconfig opens the configuration pages.
TEST(FormSubmission, SaveCreatesTheDatabaseOnlyAfterQuickStart) {
    for (const char* interview : {"quickstart", "createconfig"}) {
        FormPair p;
        p.PostWithProof({{"cn", "site1"}, {"i", interview}, {"ip", "2"}, {"save", "Save"}});
        HandleCGIFormSubmission_E(p.gs, p.cs);
        ASSERT_FALSE(p.gs.errorFlag) << p.p.ErrorText();
        bool quick = std::string(interview) == "quickstart";
        SCOPED_TRACE(interview);
        // saveClicked follows the interview, not the button: both forms post the same save button,
        // and the flag is set for quickstart alone.
        EXPECT_EQ(p.gs.saveClicked, quick);
        EXPECT_TRUE(Exists(p.ConfigFile("site1")));
        EXPECT_EQ(p.Option("configuration_mode"), quick ? "create_database" : "");
        EXPECT_EQ(p.Option("interview"), quick ? "" : "configpage");
        // Unlike the write button, which leaves the saved name in read_from_config_file, save
        // leaves this option empty.
        EXPECT_EQ(p.Option("read_from_config_file"), "");
    }
}

// A save never takes a name another configuration holds: a new
// configuration, or Save As under another's name, gets the name page again
// with a free name and writes nothing; Save As over its own name saves.
TEST(FormSubmission, SaveNeverTakesAnotherConfigurationsName) {
    // The file site1 exists before each row. A row is refused when its name is site1 and its own
    // configuration is not, so site2 saving as site1 fails while site1 saving as site1 passes.
    struct Case {
        const char* interview;
        const char* own;  // the Save As interview's own configuration
        const char* name;
        bool saved;
    } cases[] = {
        {"quickstart", "", "site1", false},   {"createconfig", "", "site1", false},
        {"saveexisting", "site2", "site1", false}, {"saveexisting", "site1", "site1", true},
        {"createconfig", "", "site3", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.interview) + " " + c.own + " " + c.name);
        // PageTextPair collects the page the handler sends, and Take() hands over its text.
        PageTextPair<FormPair> p;
        p.gs.splitArgs = {"quorvel"};
        ASSERT_TRUE(std::filesystem::create_directories(p.info / "Configs"));
        // "kept" is a marker rather than real settings, so a later read shows at once whether the
        // file was overwritten.
        ASSERT_TRUE(WriteFile(p.ConfigFile("site1"), "kept"));
        p.PostWithProof({{"cn", c.name}, {"i", c.interview}, {"ip", "configname"}, {"save", "Save"}});
        // The Save As interview carries its own configuration's name in the scratch option.
        // Without it the handler could not tell saving over itself from taking another's name.
        if (*c.own) p.Post({{"iso", std::string("saveAsFrom:") + c.own}});
        HandleCGIFormSubmission_E(p.gs, p.cs);
        std::string page = p.Take();
        if (c.saved) {
            ASSERT_FALSE(p.gs.errorFlag) << p.p.ErrorText();
            EXPECT_TRUE(Contains(ReadFile(p.ConfigFile(c.name)), "\nconfig_name ")) << ReadFile(p.ConfigFile(c.name));
            EXPECT_FALSE(Contains(ReadFile(p.ConfigFile(c.name)), "saveAsFrom")) << "the scratch value stays behind";
            continue;
        }
        // Sending the name page ends the request through the error path with kNoErrorExit, so
        // errorFlag alone cannot tell this outcome from a failure.
        EXPECT_EQ(p.p.ErrorText(), kNoErrorExit) << "the name page was sent";
        EXPECT_EQ(ReadFile(p.ConfigFile("site1")), "kept");
        EXPECT_EQ(ConfigCount(p), 1u);
        EXPECT_FALSE(p.gs.saveClicked) << "no database is built";
        EXPECT_TRUE(Contains(page, "Please name this configuration")) << page;
        EXPECT_TRUE(Contains(page, "A configuration named <b>site1</b> already exists")) << page;
        // The proposal adds a number to the wanted name. Nothing holds site1-2, so 2 is the number
        // offered.
        EXPECT_TRUE(Contains(page, "value=\"site1-2\"")) << page;
    }
}

TEST(FormSubmission, ButtonsChooseWhatTheRunDoes) {
    // Each row names the one option its button must set. No proof is posted in these rows, so the
    // buttons must work without it.
    struct Case {
        std::vector<std::pair<std::string, std::string>> variables;
        const char* option;
        const char* value;
    } cases[] = {
        {{{"rebuilddb", "Build"}}, "configuration_mode", "createdatabase"},
        {{{"addlogsource", "Update"}}, "configuration_mode", "updatedatabase"},
        {{{"generatehtml", "Generate"}}, "configuration_mode", "generate_html_files"},
        {{{"expiredatabase", "Expire"}}, "configuration_mode", "expire_database"},
        {{{"viewstats", "View"}, {"i", "configpage"}}, "interview", ""},
        {{{"open", "Open"}}, "interview_page", "configpage"},
        {{{"modifyprefs", "Prefs"}}, "active_category", "global_server"},
        {{{"scheduling", "Schedule"}}, "interview", "scheduling"},
        {{{"rfcf", "site1"}, {"addlogdata", "Add"}}, "internal_scratch_option", "rfcfBeforeAdd:site1"},
    };
    for (const auto& c : cases) {
        FormPair p;
        std::filesystem::create_directories(p.info / "Configs");
        // Only the last row loads this file through rfcf. The file sets iso to x, and the
        // addlogdata button must replace that with its own value.
        ASSERT_TRUE(WriteFile(p.ConfigFile("site1"), "iso x\n"));
        // Post takes an initializer_list, which cannot be made from a vector at run time, so the
        // variables go in one at a time.
        for (const auto& v : c.variables) p.Post({v});
        HandleCGIFormSubmission_E(p.gs, p.cs);
        ASSERT_FALSE(p.gs.errorFlag) << p.p.ErrorText();
        EXPECT_EQ(p.Option(c.option), c.value) << c.variables[0].first;
    }

    FormPair expand;
    expand.Post({{"expand", "Expand"}});
    HandleCGIFormSubmission_E(expand.gs, expand.cs);
    EXPECT_TRUE(GetBoolConfigVar_E(expand.gs, expand.cs, "show_table_annotation_table", 0));
    FormPair both;
    // When both buttons arrive, collapse prevails.
    both.Post({{"expand", "Expand"}, {"collapse", "Collapse"}});
    HandleCGIFormSubmission_E(both.gs, both.cs);
    EXPECT_FALSE(GetBoolConfigVar_E(both.gs, both.cs, "show_table_annotation_table", 0));

    FormPair scan;
    scan.Post({{"scanlogsource", "Scan"}});
    HandleCGIFormSubmission_E(scan.gs, scan.cs);
    ASSERT_NE(scan.gs.scanLogInfo, nullptr);
    // The record points back to the globals of the run that asked for the scan.
    EXPECT_EQ(scan.gs.scanLogInfo->gs, &scan.gs);
    // scanLogInfo is a plain pointer to what ownScanLogInfo holds, so it must not be deleted
    // separately.
    EXPECT_EQ(scan.gs.scanLogInfo, scan.gs.ownScanLogInfo.get()) << "the record owns it";
}

TEST(FormSubmission, OnlyTheFirstBrowseButtonOfAPathnameCounts) {
    FormPair p;
    // Two button prefixes meet here: browsefos_ stands for a statistics page and browsefor_ for a
    // form. The dd button is taken although lp was posted before it, and browseFromStatsPage
    // follows the chosen button.
    p.PostWithProof({{"browsefos_lp", "Browse"}, {"browsefor_dd", "Browse"}, {"iso", "x"}});
    HandleCGIFormSubmission_E(p.gs, p.cs);
    ASSERT_FALSE(p.gs.errorFlag) << p.p.ErrorText();
    EXPECT_TRUE(p.gs.browseInForm);
    EXPECT_FALSE(p.gs.browseFromStatsPage);
    EXPECT_EQ(p.Option("browse_for_command"), "dd");
    EXPECT_EQ(p.Option("browse_for_pathname"), "__start__");

    // From a statistics page the page's other fields are not applied.
    FormPair stats;
    // The same iso field as above, but now with a statistics page's button, so it must be skipped.
    stats.PostWithProof({{"browsefos_lp", "Browse"}, {"iso", "x"}});
    HandleCGIFormSubmission_E(stats.gs, stats.cs);
    EXPECT_TRUE(stats.gs.browseFromStatsPage);
    EXPECT_EQ(stats.Option("browse_for_command"), "lp");
    EXPECT_EQ(stats.Option("internal_scratch_option"), "");

    // A browse button for an option that names no path starts nothing.
    FormPair text;
    // The proof is present, so it is the kind of option that stops the browsing: sn holds text,
    // not a pathname.
    text.PostWithProof({{"browsefor_sn", "Browse"}});
    HandleCGIFormSubmission_E(text.gs, text.cs);
    EXPECT_FALSE(text.gs.browseInForm);
    EXPECT_EQ(text.Option("browse_for_command"), "");
}

TEST(FormSubmission, FilesNamedByTheFormStayInside) {
    FormPair p;
    // Seen from the Configs folder, this name leads to the password file that FormPair wrote.
    p.PostWithProof({{"rfcf", "../QuorvelPassword"}, {"i", "configpage"}});
    HandleCGIFormSubmission_E(p.gs, p.cs);
    EXPECT_EQ(p.p.ErrorText(), "{ERROR_DIR_DIVIDER_IN_CGI}");
    // A file wrongly read as a configuration could be quoted in an error message, so the whole
    // report is searched for the stored digest.
    std::string reported = p.Reported();
    EXPECT_FALSE(Contains(reported, FormPair::kDigest)) << reported;
}

TEST(FormSubmission, EmptyFormChangesNothing) {
    FormPair p;
    // A missing proof is no error by itself; it matters once a form asks for something that needs
    // it.
    HandleCGIFormSubmission_E(p.gs, p.cs);
    EXPECT_FALSE(p.gs.errorFlag);
    EXPECT_FALSE(p.gs.passwordGiven);
    EXPECT_EQ(p.gs.formOptionText, sstring());
}

TEST(FormSubmission, KillWithoutTheProofIsIgnored) {
    FormPair p;
    // Getting past the handler already shows that the process was not ended. The iso field shows
    // that the rest of the form was still handled.
    p.Post({{"kill", "Kill"}, {"iso", "handled"}});
    HandleCGIFormSubmission_E(p.gs, p.cs);
    EXPECT_FALSE(p.gs.errorFlag) << p.p.ErrorText();
    EXPECT_EQ(p.Option("internal_scratch_option"), "handled");
}

TEST(FormSubmissionDeathTest, KillWithTheProofSendsAPageAndEnds) {
    // In this style the child process runs the test binary afresh up to the statement, instead of
    // continuing from a bare fork.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    FormPair p;
    p.PostWithProof({{"kill", "Kill"}});
    // Should the handler return, the child exits with 3. Status 0 therefore means that the handler
    // itself ended the process, after sending the page.
    EXPECT_EXIT(
        {
            // The page goes to standard output; the check reads standard error.
            dup2(2, 1);
            HandleCGIFormSubmission_E(p.gs, p.cs);
            std::exit(3);
        },
        testing::ExitedWithCode(0), "The Quorvel process has been terminated\\.</b></center></body>");
}
