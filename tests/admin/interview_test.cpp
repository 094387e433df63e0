// The pages that ask for the administrative password and that create a
// configuration.
#include "admin/interview.h"

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "config/config_types.h"
#include "foundation/text_helpers.h"
#include "initialised_pair.h"

namespace {

struct InterviewPair : InitialisedPair {
    TempDir logs;
    InterviewPair(const char* interview, const char* page) {
        gs.webMode = true;
        gs.programName = "quorvel";
        gs.clientAddress = "192.0.2.7";
        gs.httpMethod = "POST";
        cs.security_level = 1;
        cs.interview = interview;
        cs.interview_page = page;
        EXPECT_TRUE(WriteFile(logs / "access.log", "x\n"));
    }
    std::string Page() {
        std::ostringstream out;
        gs.redirectStream = &out;
        GenerateInterviewPage_E(gs, cs);
        gs.redirectStream = nullptr;
        return out.str();
    }
    // Options as a console run sets them (a web request may not name a log).
    void SetSource(const std::string& path) {
        gs.webMode = false;
        sstring interview = cs.interview, page = cs.interview_page;
        Apply(std::string(OptionSetting("log_source_type", "File").c_str()) +
              OptionSetting("log_pathname", sstring(path.c_str())).c_str());
        gs.webMode = true;
        cs.interview = interview;
        cs.interview_page = page;
    }
    bool EndedInOrder() { return gs.errorFlag && Contains(p.ErrorText(), kNoErrorExit); }
};

}  // namespace

TEST(PasswordStandIn, AsksForThePasswordAndItsCheck) {
    InterviewPair p("requirepassword", "start");
    p.gs.splitArgs = {"quorvel", "admin"};
    std::string page = p.Page();
    ASSERT_TRUE(p.EndedInOrder()) << p.p.ErrorText();
    EXPECT_TRUE(Contains(page, "<form action=\"quorvel?admin\" method=post>")) << page;
    EXPECT_TRUE(Contains(page, "<input type=password name=password>")) << page;
    EXPECT_TRUE(Contains(page, "<input type=hidden name=check_password value=t>")) << page;
}

TEST(CreateStandIn, FirstPageOffersTheSourceAndFormatWithNext) {
    for (const char* interview : {"createconfig", "quickstart"}) {
        InterviewPair p(interview, "start");
        std::string page = p.Page();
        ASSERT_TRUE(p.EndedInOrder()) << p.p.ErrorText();
        EXPECT_TRUE(Contains(page, std::string("<input type=hidden name=i value=\"") + interview + "\">")) << page;
        EXPECT_TRUE(Contains(page, "<input type=hidden name=ip value=\"lp\">")) << page;
        EXPECT_TRUE(Contains(page, "<title>Quorvel: ")) << page;
        EXPECT_TRUE(Contains(page, "<input type=submit name=next value=\"Next\">")) << page;
        EXPECT_FALSE(Contains(page, "name=rfcf")) << page;
        EXPECT_EQ(std::string(p.cs.log_file_format.c_str()), "ApacheExtended");
    }
}

TEST(CreateStandIn, LeavingTheFirstPageSetsTheFormatUpAndKeepsTheAnswers) {
    InterviewPair p("createconfig", "lp");
    p.SetSource(p.logs / "access.log");
    p.gs.cgiVariables["lff"] = "ApacheExtended";
    std::string page = p.Page();
    ASSERT_TRUE(p.EndedInOrder()) << p.p.ErrorText();
    EXPECT_TRUE(Contains(page, "<input type=hidden name=ip value=\"configname\">")) << page;
    EXPECT_TRUE(Contains(page, "<input type=submit name=save value=\"Save\">")) << page;
    std::smatch kept;
    ASSERT_TRUE(std::regex_search(page, kept, std::regex("<input type=hidden name=rfcf value=\"([^\"]*)\">"))) << page;
    std::string path = kept[1];
    EXPECT_TRUE(Contains(path, "TempConfigs/")) << path;
    EXPECT_TRUE(EndsWith(path, "/interview")) << path;
    std::string text = ReadFile(path);
    EXPECT_TRUE(Contains(text, "\nlff ApacheExtended \n")) << text;
    EXPECT_TRUE(Contains(text, "\nlp " + (p.logs / "access.log") + " \n")) << text;
    EXPECT_TRUE(Contains(text, "\ndfi 1 page ")) << "the format's database structure:\n" << text;
}

TEST(CreateStandIn, MissingSourceStopsAndThePlainLastPageNeedsTheProof) {
    InterviewPair p("quickstart", "lp");
    p.SetSource(p.logs / "none.log");
    std::string page = p.Page();
    EXPECT_EQ(page, "");
    EXPECT_TRUE(Contains(p.p.ErrorText(), "ERROR_LOG_FILE_DOES_NOT_EXIST")) << p.p.ErrorText();

    InterviewPair q("quickstart", "configname");
    page = q.Page();
    EXPECT_EQ(page, "");
    EXPECT_TRUE(Contains(q.p.ErrorText(), "ERROR_ENTER_PASSWORD_TO_SAVE")) << q.p.ErrorText();
    EXPECT_FALSE(std::filesystem::exists(q.info / "Configs"));
}
