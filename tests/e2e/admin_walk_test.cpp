// Every button an administrator meets first, pressed as the loopback owner
// presses it: each button of the main menu, then each button of the page
// that answers, with the values its form holds. No answer may be an error
// page or a 4xx or 5xx status.
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/admin_site.h"
#include "e2e/page_forms.h"

namespace {

// Buttons the walk leaves alone: the menu button whose page holds them, the
// button, and why.
struct Exception {
    const char* page;
    const char* button;
    const char* why;
};
const Exception kExceptions[] = {
    {"quickstart", "next", "asks for the log's path, which the form does not hold yet"},
    {"create", "next", "asks for the log's path, which the form does not hold yet"},
    {"delete", "next", "deletes the configuration"},
    {"admin", "kill", "ends the server"},
};

bool Excepted(const std::string& page, const std::string& button) {
    for (const Exception& e : kExceptions)
        if (page == e.page && button == e.button) return true;
    return false;
}

// What is wrong with an answer: nothing came, a 4xx or 5xx status, or the
// error page (with its message); empty when nothing is.
std::string Fault(const std::string& answer) {
    if (answer.empty()) return "no answer";
    if (answer.rfind("HTTP/1.0 ", 0) != 0) return "no status line: " + answer.substr(0, 200);
    int status = atoi(answer.c_str() + 9);
    if (status >= 400) return "status " + std::to_string(status);
    if (!Contains(answer, "<title>Quorvel Error</title>")) return "";
    const std::string start = "<tr><td bgcolor=#e0e0e0><br>";
    size_t at = answer.find(start);
    if (at == std::string::npos) return "the error page";
    at += start.size();
    return "the error page: " + answer.substr(at, answer.find("<br><br>", at) - at);
}

// Folder T served on the loopback address, the password chosen, and the
// configuration site over the test's log as `make run` makes the sample
// one, its database built: every row of the menu is there.
class AdminWalkE2E : public AdminSite {
protected:
    void SetUp() override {
        AdminSite::SetUp();
        if (HasFatalFailure()) return;
        ChoosePassword();
        std::string sample = ReadFile(std::string(QUORVEL_SOURCE_DIR) + "/data/sample/sample.cfg");
        ASSERT_FALSE(sample.empty());
        ASSERT_TRUE(WriteFile(t / "QuorvelInfo/Configs/site",
                              sample + "\ncn site\nlp \"" + Log() + "\"\ndd \"" + (t / "db/") + "\"\n"));
        RunResult build = t.Run({"-rfcf", "site", "-cm", "cd"});
        ASSERT_EQ(build.status, 0) << build.out << build.err;
    }

    // The answer to a click on the button, sent where the form sends it.
    std::string Click(const PageForm& form, const FormButton& button) {
        std::string target = button.formAction.empty() ? form.action : button.formAction;
        if (target.empty() || target[0] != '/') target = "/" + target;
        std::string body = ClickBody(form, button);
        if (form.method == "POST") return Post(target, body);
        return Get(target + (Contains(target, "?") ? "&" : "?") + body);
    }
};

}  // namespace

TEST_F(AdminWalkE2E, EveryButtonOfTheMenuAndOfThePagesBelowItAnswers) {
    std::string menu = Get("/?admin");
    ASSERT_EQ(Fault(menu), "");
    std::set<std::string> pressed;
    std::set<std::pair<std::string, std::string>> pressedBelow, left;
    for (const PageForm& form : PageForms(menu)) {
        for (const FormButton& button : form.buttons) {
            std::string page = Click(form, button);
            pressed.insert(button.name);
            EXPECT_EQ(Fault(page), "") << button.name << ": " << ClickBody(form, button);
            for (const PageForm& next : PageForms(page)) {
                for (const FormButton& second : next.buttons) {
                    if (Excepted(button.name, second.name)) {
                        left.insert({button.name, second.name});
                        continue;
                    }
                    pressedBelow.insert({button.name, second.name});
                    EXPECT_EQ(Fault(Click(next, second)), "")
                        << button.name << ", then " << second.name << ": " << ClickBody(next, second);
                }
            }
        }
    }

    for (const char* row : {"browsedatabase", "quickstart", "create", "open", "delete", "modifyprefs",
                            "modifydefaultconfig", "scheduling", "admin", "viewdocs"})
        EXPECT_TRUE(pressed.count(row)) << row;
    const std::pair<std::string, std::string> below[] = {
        {"open", "gotocatlogsource"},
        {"open", "rebuilddb"},
        {"modifyprefs", "gotocatglobal_misc"},
        {"modifydefaultconfig", "gotocatstatsmisc"},
        {"scheduling", "sched_add"},
        {"admin", "finish"},
    };
    for (const auto& click : below) EXPECT_TRUE(pressedBelow.count(click)) << click.first << ", then " << click.second;
    // Every exception stands for a button the pages still have.
    for (const Exception& e : kExceptions) EXPECT_TRUE(left.count({e.page, e.button})) << e.page << ", " << e.button;
}
