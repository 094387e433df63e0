#include "admin/interview.h"

#include "admin/annotation_tables.h"
#include "admin/first_run_checks.h"
#include "admin/form_submission.h"
#include "admin/log_source_editors.h"
#include "admin/value_editors.h"
#include "config/config_types.h"
#include "config/option_copies.h"
#include "config/post_config_setup.h"
#include "config/read_config_file.h"
#include "foundation/cgi_util.h"
#include "foundation/config_struct.h"
#include "foundation/errors.h"
#include "foundation/file_util.h"
#include "foundation/globals_struct.h"
#include "foundation/html_escape.h"
#include "foundation/page_output.h"
#include "log/log_formats.h"
#include "log/log_setup.h"
#include "reports/page_descriptor.h"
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
    // The next request checks the administrative password of the form.
    bool checksPassword;
    const char* nameKey;
    const char* titleKey;
    const char* contentsKey;  // null: no explaining text
    Field fields[2];
    const char* button;  // null: a submit button without a name
    const char* buttonKey;
};

// The fields are those the password checks read back.
const PasswordPage kPasswordPages[] = {
    {"requirepassword",
     false,
     true,
     "{INTERVIEW_NAME_REQUIREPASSWORD}",
     "{INTERVIEW_PAGE_NAME_PASSWORD}",
     nullptr,
     {{"{PASSWORD_PROMPT}:", "password", "password"}, {nullptr, nullptr, nullptr}},
     nullptr,
     "{NEXT_BUTTON}"},
    {"choosepassword",
     true,
     false,
     "{INTERVIEW_NAME_CHOOSEPASSWORD}",
     "{INTERVIEW_PAGE_NAME_CHOOSEPASSWORD}",
     "{INTERVIEW_PAGE_CONTENTS_CHOOSEPASSWORD}",
     {{"{CHOOSE_PASSWORD_LABEL}", "password1", "password"}, {"{RETYPE_PASSWORD_LABEL}", "password2", "password"}},
     "finish",
     "{FINISH_BUTTON}"},
    {"requirepasswordc",
     false,
     false,
     "{INTERVIEW_NAME_REQUIREPASSWORDC}",
     "{INTERVIEW_PAGE_NAME_PASSWORDC}",
     "{INTERVIEW_PAGE_CONTENTS_PASSWORDC}",
     {{"{PASSWORD_LABEL}", "password", "password"}, {nullptr, nullptr, nullptr}},
     "check_password",
     "{NEXT_BUTTON}"},
    {"requireconfigpasswordc",
     false,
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
    if (page.contentsKey) {
        AddToCGIPage_E(gs, cs, "<p>");
        AddToCGIPageProcessed_E(gs, cs, sstring(page.contentsKey) + "</p>\n");
    }
    for (const Field& field : page.fields) {
        if (gs.errorFlag || !field.name) break;
        AddToCGIPageProcessed_E(gs, cs, sstring(field.label) + " ");
        AddToCGIPage_E(gs, cs, "<input type=", field.type, " name=", field.name, "><br>\n");
    }
    if (gs.errorFlag) return;
    if (page.checksPassword) AddToCGIPage_E(gs, cs, "<input type=hidden name=check_password value=t>\n");
    WriteProofField_E(gs, cs);
    if (gs.errorFlag) return;
    // A page without a button name sends only its fields.
    if (page.button)
        AddToCGIPage_E(gs, cs, "<input type=submit name=", page.button, " value=\"");
    else
        AddToCGIPage_E(gs, cs, "<input type=submit value=\"");
    AddToCGIPageProcessed_E(gs, cs, sstring(page.buttonKey) + "\">\n</form>\n</body>\n");
    if (gs.errorFlag) return;
    FinishPageAndRun_E(gs, cs);
}

// The pages that create a configuration: the log source and its format,
// then the name. Each form carries the interview, its page and the proof.
const char* const kSourcePage = "lp";
const char* const kNamePage = "configname";

void ApplyInternal_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& text, const char* label) {
    ReadConfigString_E(gs, cs, text, label, false, false, false, false);
    if (gs.errorFlag) return;
    CopyConfigToGlobals_E(gs, cs);
}

void StartCreatePage_E(GlobalsStruct& gs, ConfigStruct& cs, const char* titleKey, const char* page) {
    StartCGIPage_E(gs, cs);
    if (gs.errorFlag) return;
    sstring interviewKey =
        cs.interview == "quickstart" ? "{INTERVIEW_NAME_QUICKSTART}" : "{INTERVIEW_NAME_CREATECONFIG}";
    AddToCGIPageProcessed_E(gs, cs, sstring("<html><head><title>Quorvel: ") + interviewKey + "</title></head>\n");
    AddToCGIPage_E(gs, cs, "<body bgcolor=#ffffff>\n<h2>");
    AddToCGIPageProcessed_E(gs, cs, sstring(titleKey) + "</h2>\n");
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "<form action=\"", HTMLEscape(gs.programName).c_str(), "\" method=post>\n");
    AddToCGIPage_E(gs, cs, "<input type=hidden name=i value=\"", HTMLEscape(cs.interview).c_str(), "\">\n");
    AddToCGIPage_E(gs, cs, "<input type=hidden name=ip value=\"", page, "\">\n");
    if (gs.errorFlag) return;
    WriteProofField_E(gs, cs);
}

void EndCreatePage_E(GlobalsStruct& gs, ConfigStruct& cs, const char* button, const char* buttonKey) {
    AddToCGIPage_E(gs, cs, "<p><input type=submit name=", button, " value=\"");
    AddToCGIPageProcessed_E(gs, cs, sstring(buttonKey) + "\">\n</form>\n</body>\n");
    if (gs.errorFlag) return;
    FinishPageAndRun_E(gs, cs);
}

// Page 1: the log source as a file, and the format, offered as ApacheExtended.
void WriteSourcePage_E(GlobalsStruct& gs, ConfigStruct& cs) {
    ApplyInternal_E(gs, cs, OptionSetting("log_file_format", "ApacheExtended"), "(internal config setting log format)");
    if (gs.errorFlag) return;
    cs.log_file_format = "ApacheExtended";
    PageDescriptor page(gs, cs);
    StartCreatePage_E(gs, cs, "{INTERVIEW_PAGE_NAME_LP}", kSourcePage);
    if (gs.errorFlag) return;
    AddToCGIPageProcessed_E(gs, cs, "{INTERVIEW_PAGE_CONTENTS_LP}<p>\n");
    if (gs.errorFlag) return;
    AddLogSourceAnnotation_E(gs, cs, page);
    if (gs.errorFlag) return;
    AddToCGIPageProcessed_E(gs, cs, "{INTERVIEW_PAGE_CONTENTS_LFF}<p>\n");
    if (gs.errorFlag) return;
    AddLogFileFormatAnnotation_E(gs, cs, page);
    if (gs.errorFlag) return;
    EndCreatePage_E(gs, cs, "next", "{NEXT_BUTTON}");
}

// Leaving page 1: the source must exist, and the chosen format brings its
// fields and the database structure that suits them.
void SetUpChosenFormat_E(GlobalsStruct& gs, ConfigStruct& cs) {
    VerifyLogFileExistence_E(gs, cs);
    if (gs.errorFlag || cs.config_name.length() > 0) return;
    sstring format = GetCGIVar(gs, cs, "lff");
    if (format.length() > 0) format = NormalizeLogFileFormat_E(gs, cs, format);
    if (format.length() == 0) format = cs.log_file_format;
    ApplyInternal_E(gs, cs, OptionSetting("log_file_format", format), "[internal config setting log format]");
    if (gs.errorFlag) return;
    cs.log_file_format = format;
    ApplyLogFileFormat_E(gs, cs);
    if (gs.errorFlag) return;
    sstring defaults = GetDefaultConfigForFormat_E(gs, cs, format);
    if (gs.errorFlag) return;
    ReadConfigString_E(gs, cs, defaults, "[internal default config for log format]", false, false, false, false);
    if (gs.errorFlag) return;
    AddLogFieldInfoBackToConfig_E(gs, cs);
    if (gs.errorFlag) return;
    CopyConfigToGlobals_E(gs, cs);
}

// Page 2: the name, with the answers so far kept in a temporary interview
// configuration that the form names.
void WriteNamePage_E(GlobalsStruct& gs, ConfigStruct& cs) {
    sstring name = cs.config_name;
    if (name.length() == 0 && cs.log_source_type == "File")
        name = GetFilenameFromPathname(gs, cs, cs.log_pathname);
    sstring path = GetTempConfigFilename_E(gs, cs, "interview");
    if (gs.errorFlag) return;
    ApplyInternal_E(gs, cs,
                    OptionSetting("read_from_config_file", path) + OptionSetting("interview", cs.interview) +
                        OptionSetting("interview_page", kNamePage),
                    "[internal interview page config]");
    if (gs.errorFlag) return;
    cs.read_from_config_file = path;
    WriteConfigFile_E(gs, cs, path);
    if (gs.errorFlag) return;

    PageDescriptor page(gs, cs);
    StartCreatePage_E(gs, cs, "{INTERVIEW_PAGE_NAME_CONFIGNAME}", kNamePage);
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "<input type=hidden name=rfcf value=\"", HTMLEscape(path).c_str(), "\">\n");
    AddToCGIPageProcessed_E(gs, cs, "{INTERVIEW_PAGE_CONTENTS_CONFIGNAME}<p>\n");
    if (gs.errorFlag) return;
    BeginFourColumnAnnotationSection_E(gs, cs, false, true, true);
    if (gs.errorFlag) return;
    AddStringAnnotation_E(gs, cs, page, "cn", name, 249, false);
    if (gs.errorFlag) return;
    EndFourColumnAnnotationSection_E(gs, cs);
    if (gs.errorFlag) return;
    EndCreatePage_E(gs, cs, "save", "{SAVE_BUTTON}");
}

void CreateConfigurationStep_E(GlobalsStruct& gs, ConfigStruct& cs) {
    // The caller may have set the interview in the record alone; the option
    // table follows it, so that copying the options keeps it.
    const sstring page = cs.interview_page;
    ApplyInternal_E(gs, cs, OptionSetting("interview", cs.interview) + OptionSetting("interview_page", page),
                    "[internal interview page config]");
    if (gs.errorFlag) return;
    if (page == kSourcePage) {
        SetUpChosenFormat_E(gs, cs);
        if (gs.errorFlag) return;
        WriteNamePage_E(gs, cs);
    } else if (page == kNamePage) {
        // A plain submission of the last page saves, as its Save button does.
        if (!gs.passwordGiven) {
            FailWith(gs, cs, "{ERROR_ENTER_PASSWORD_TO_SAVE}");
            return;
        }
        HandleSaveClick_E(gs, cs);
    } else {
        WriteSourcePage_E(gs, cs);
    }
}

}  // namespace

// The password pages and the pages that create a configuration; the other
// interviews come with the interview engine.
void GenerateInterviewPage_E(GlobalsStruct& gs, ConfigStruct& cs) {
    for (const PasswordPage& page : kPasswordPages) {
        if (cs.interview == page.interview) {
            WritePasswordPage_E(gs, cs, page);
            return;
        }
    }
    if (cs.interview == "createconfig" || cs.interview == "quickstart") CreateConfigurationStep_E(gs, cs);
}

void StartInterview_E(GlobalsStruct& gs, ConfigStruct& cs, const char* interview) {
    cs.interview = interview;
    cs.interview_page = "start";
    GenerateInterviewPage_E(gs, cs);
}
