#include "admin/interview.h"

#include "foundation/config_struct.h"
#include "foundation/errors.h"
#include "foundation/globals_struct.h"
#include "foundation/html_escape.h"
#include "foundation/page_output.h"
#include "reports/page_header_footer.h"

namespace {

// One field of a password page: its label key, name and input type.
struct Field {
    const char* label;
    const char* name;
    const char* type;
};

// A page that asks for a password: the interview it stands for, its title
// and text keys, its fields and the button that sends it.
struct PasswordPage {
    const char* interview;
    // The form sends the interview's name back as "i" (the first-password
    // step tells its own form coming back by it).
    bool namesInterview;
    const char* nameKey;
    const char* titleKey;
    const char* contentsKey;
    Field fields[2];
    const char* button;
    const char* buttonKey;
};

// The fields are those the password checks read back.
const PasswordPage kPasswordPages[] = {
    {"choosepassword",
     true,
     "{INTERVIEW_NAME_CHOOSEPASSWORD}",
     "{INTERVIEW_PAGE_NAME_CHOOSEPASSWORD}",
     "{INTERVIEW_PAGE_CONTENTS_CHOOSEPASSWORD}",
     {{"{CHOOSE_PASSWORD_LABEL}", "password1", "password"}, {"{RETYPE_PASSWORD_LABEL}", "password2", "password"}},
     "finish",
     "{FINISH_BUTTON}"},
    {"requirepasswordc",
     false,
     "{INTERVIEW_NAME_REQUIREPASSWORDC}",
     "{INTERVIEW_PAGE_NAME_PASSWORDC}",
     "{INTERVIEW_PAGE_CONTENTS_PASSWORDC}",
     {{"{PASSWORD_LABEL}", "password", "password"}, {nullptr, nullptr, nullptr}},
     "check_password",
     "{NEXT_BUTTON}"},
    {"requireconfigpasswordc",
     false,
     "{INTERVIEW_NAME_REQUIRECONFIGPASSWORDC}",
     "{INTERVIEW_PAGE_NAME_CONFIGPASSWORDC}",
     "{INTERVIEW_PAGE_CONTENTS_CONFIGPASSWORDC}",
     {{"{PASSWORD_LABEL}", "entered_config_password", "password"}, {nullptr, nullptr, nullptr}},
     "next",
     "{NEXT_BUTTON}"},
};

// The program with this request's words: the answer goes on with the same request.
sstring SameRequestTarget(const GlobalsStruct& gs) {
    sstring target = gs.programName;
    for (size_t i = 1; i < gs.splitArgs.size(); i++)
        target += sstring(i == 1 ? "?" : "+") + PercentEncode(gs.splitArgs[i]);
    return target;
}

void WritePasswordPage_E(GlobalsStruct& gs, ConfigStruct& cs, const PasswordPage& page) {
    StartCGIPage_E(gs, cs);
    if (gs.errorFlag) return;
    AddToCGIPageProcessed_E(gs, cs, sstring("<html><head><title>Quorvel: ") + page.nameKey + "</title></head>\n");
    AddToCGIPage_E(gs, cs, "<body bgcolor=#ffffff>\n<h2>");
    AddToCGIPageProcessed_E(gs, cs, sstring(page.titleKey) + "</h2>\n");
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "<form action=\"", HTMLEscape(SameRequestTarget(gs)).c_str(), "\" method=post>\n");
    if (page.namesInterview)
        AddToCGIPage_E(gs, cs, "<input type=hidden name=i value=\"", page.interview, "\">\n");
    AddToCGIPage_E(gs, cs, "<p>");
    AddToCGIPageProcessed_E(gs, cs, sstring(page.contentsKey) + "</p>\n");
    for (const Field& field : page.fields) {
        if (gs.errorFlag || !field.name) break;
        AddToCGIPageProcessed_E(gs, cs, sstring(field.label) + " ");
        AddToCGIPage_E(gs, cs, "<input type=", field.type, " name=", field.name, "><br>\n");
    }
    if (gs.errorFlag) return;
    WriteProofField_E(gs, cs);
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "<input type=submit name=", page.button, " value=\"");
    AddToCGIPageProcessed_E(gs, cs, sstring(page.buttonKey) + "\">\n</form>\n</body>\n");
    if (gs.errorFlag) return;
    CloseCGIPage_E(gs, cs);
    if (gs.errorFlag) return;
    SendCGIPage_E(gs, cs, false);
    if (gs.errorFlag) return;
    *gs.errorStream << kNoErrorExit;
    MarkError(gs, cs);
}

}  // namespace

// The password pages; the other interviews come with the interview engine.
void GenerateInterviewPage_E(GlobalsStruct& gs, ConfigStruct& cs) {
    for (const PasswordPage& page : kPasswordPages) {
        if (cs.interview == page.interview) {
            WritePasswordPage_E(gs, cs, page);
            return;
        }
    }
}
