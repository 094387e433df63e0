/*
 * Writes the bodies of the interview pages, between the header and footer that supply the form and
 * its buttons. DrawPage_E finds a function by page name and runs it with output buffered, so one
 * that fails only has to set gs.errorFlag and return. Many pages just show text and fields, but
 * some act as they are drawn: they save or delete a configuration, store a new password or write
 * the defaults, and do so only after ChangeAllowed. Texts come from the language module, and the
 * values they mention are set as local variables before the text is expanded.
 */
#include "admin/interview_pages.h"

#include <unistd.h>

#include "admin/annotation_tables.h"
#include "admin/form_submission.h"
#include "admin/links_labels.h"
#include "admin/log_source_editors.h"
#include "admin/value_editors.h"
#include "config/config_types.h"
#include "config/option_copies.h"
#include "config/post_config_setup.h"
#include "config/preferences.h"
#include "config/read_config_file.h"
#include "foundation/cgi_util.h"
#include "foundation/config_struct.h"
#include "foundation/database_info.h"
#include "foundation/errors.h"
#include "foundation/file_util.h"
#include "foundation/globals_struct.h"
#include "foundation/html_escape.h"
#include "foundation/language_module.h"
#include "foundation/page_output.h"
#include "foundation/process_globals.h"
#include "foundation/text_helpers.h"
#include "log/log_formats.h"
#include "log/log_setup.h"
#include "log/reverse_dns.h"
#include "reports/html_images.h"
#include "reports/page_descriptor.h"

namespace {

// A text field's length limit that no value reaches.
const long kNoLengthLimit = 1000000;

void Hidden_E(GlobalsStruct& gs, ConfigStruct& cs, const char* name, const sstring& value) {
    AddToCGIPage_E(gs, cs, "<input type=hidden name=", name, " value=\"", HTMLEscape(value).c_str(), "\">\n");
}

// In an interview with its own file, StepsBeforeMove_E has set this path and
// gs.interviewConfigFilename alike, so this field repeats the rfcf that the header wrote.
void HiddenRfcf_E(GlobalsStruct& gs, ConfigStruct& cs) { Hidden_E(gs, cs, "rfcf", cs.read_from_config_file); }

// The mode of the request the administrative password page stands in for:
// the page's file re-enters as a view, and its Next goes on with what was asked.
void HiddenMode_E(GlobalsStruct& gs, ConfigStruct& cs) { Hidden_E(gs, cs, "cm", cs.configuration_mode); }

// Goes with a field named password; configpasswordc asks for a different password under another
// field name and leaves this out.
void CheckPasswordField_E(GlobalsStruct& gs, ConfigStruct& cs) {
    AddToCGIPage_E(gs, cs, "<input type=hidden name=check_password value=t>\n");
}

// A page's explaining text; a paragraph break always follows it.
void Contents_E(GlobalsStruct& gs, ConfigStruct& cs, const char* page) {
    // The argument may also name one part of a page's text: lff_lower expands
    // INTERVIEW_PAGE_CONTENTS_lff_lower. Local variables the text uses must be set before this
    // call.
    AddToCGIPageProcessed_E(gs, cs, sstring("{INTERVIEW_PAGE_CONTENTS_") + page + "}<p>\n");
}

// Pages that change stored files do so only for a request that proved the
// administrative password.
bool ChangeAllowed(GlobalsStruct& gs, ConfigStruct& cs) {
    // gs.passwordExempt, which is enough to open an interview in RunInterview_E, does not count
    // here. On false the error is already reported and the caller only has to return.
    if (gs.passwordGiven) return true;
    FailWith(gs, cs, "{ERROR_INCORRECT_PASSWORD}");
    return false;
}

void ShowOptionsSwitch_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page) {
    AddTurnDownAnnotation_E(gs, cs, page, false, "so", cs.show_options, "", nullptr);
    if (gs.errorFlag) return;
    CopyConfigToGlobals_E(gs, cs);
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "<p>\n");
}

// The configuration file a page names by the form field iso: only a plain
// name inside the Configs folder; anything else counts as missing.
sstring ConfigurationPath(const sstring& name) {
    if (ConfigurationNameProblem(name)) return sstring();
    return GetQuorvelInfoDirectory() + "Configs/" + name;
}

// The host the proposed server URL names: this machine's name made fully
// qualified and safe for a URL; the loopback address when it has none.
sstring ServerHostName_E(GlobalsStruct& gs, ConfigStruct& cs) {
    // A configured name wins; the system is asked only when it is empty. The fallback taken after
    // an error leaves gs.errorFlag set, so the caller tests the flag before using the name.
    sstring name = cs.server_hostname;
    if (name.length() == 0) {
        // The buffer starts zeroed and one byte less than its size is offered, so a name cut at
        // 255 characters still ends in a zero.
        char buffer[256] = {0};
        if (gethostname(buffer, sizeof buffer - 1) == 0) name = buffer;
    }
    if (name.length() == 0) return "127.0.0.1";
    const char* qualified = GetFullyQualifiedHostname_E(gs, cs, name.c_str());
    if (gs.errorFlag || !qualified || !*qualified) return "127.0.0.1";
    sstring safe = GetSafeHostname_E(gs, cs, qualified);
    if (gs.errorFlag || safe.length() == 0) return "127.0.0.1";
    return safe;
}

// A name that another configuration, or the database a deleted one left,
// already holds is never the one offered for saving: the page says who holds
// it and offers a free name instead.
void ProposeFreeName_E(GlobalsStruct& gs, ConfigStruct& cs) {
    const sstring name = cs.config_name;
    if (name.length() == 0 || ConfigurationNameProblem(name) || !SavingTakesName(cs, name)) return;
    sstring folder;
    ConfigurationNameHolder holder = ConfigurationNameHolder_E(gs, cs, name, folder);
    if (gs.errorFlag || holder == ConfigurationNameHolder::kNone) return;
    SetLanguageModuleLocalVariable_E(gs, cs, "PARAM1", name);
    SetLanguageModuleLocalVariable_E(gs, cs, "PARAM2", folder);
    AddToCGIPageProcessed_E(gs, cs,
                            holder == ConfigurationNameHolder::kConfiguration ? "{CONFIG_NAME_TAKEN}<p>\n"
                                                                              : "{CONFIG_NAME_DATABASE_LEFT}<p>\n");
    if (gs.errorFlag) return;
    // Changes only the record, in time for InterviewPage_configname to draw the field with the
    // free name, which the user can still edit there.
    cs.config_name = FreeConfigurationName_E(gs, cs, name);
}

}  // namespace

void InterviewPage_start(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor&) {
    AddToCGIPage_E(gs, cs, "<b>INTERNAL ERROR</b>: This is the Start of Interview page, which should never appear.\n");
}

void InterviewPage_password(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor&) {
    AddToCGIPage_E(gs, cs, "<center>\n");
    HiddenRfcf_E(gs, cs);
    AddToCGIPageProcessed_E(gs, cs, "<center>{PASSWORD_PROMPT}: <input type=password name=password></center><p>\n");
    CheckPasswordField_E(gs, cs);
    AddToCGIPage_E(gs, cs, "</center>\n");
}

void InterviewPage_passwordc(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor&) {
    AddToCGIPage_E(gs, cs, "<center>\n");
    AddToCGIPageProcessed_E(gs, cs, "{INTERVIEW_PAGE_CONTENTS_passwordc}");
    HiddenRfcf_E(gs, cs);
    HiddenMode_E(gs, cs);
    AddToCGIPageProcessed_E(gs, cs, "{PASSWORD_LABEL} <input type=password name=password><p>\n");
    CheckPasswordField_E(gs, cs);
    AddToCGIPage_E(gs, cs, "</center>\n");
}

// The entry has its own field name and check_password is not sent, which keeps a configuration's
// password apart from the administrative one that the other password pages ask for.
void InterviewPage_configpasswordc(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor&) {
    AddToCGIPage_E(gs, cs, "<center>\n");
    AddToCGIPageProcessed_E(gs, cs, "{INTERVIEW_PAGE_CONTENTS_configpasswordc}");
    HiddenRfcf_E(gs, cs);
    AddToCGIPageProcessed_E(gs, cs, "{PASSWORD_LABEL} <input type=password name=entered_config_password><p>\n");
    AddToCGIPage_E(gs, cs, "</center>\n");
}

void InterviewPage_passwordprefs(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor&) {
    AddToCGIPageProcessed_E(gs, cs, "{INTERVIEW_PAGE_CONTENTS_passwordprefs}");
    HiddenRfcf_E(gs, cs);
    AddToCGIPageProcessed_E(gs, cs, "{PASSWORD_PROMPT}: <input type=password name=password><p>\n");
    CheckPasswordField_E(gs, cs);
}

// The answer is examined on the way out: StepsBeforeMove_E runs DetectLogFormat_E, and a
// recognised format makes lff the current page, so that one step forward passes over it.
void InterviewPage_lp(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page) {
    Contents_E(gs, cs, "lp");
    if (gs.errorFlag) return;
    AddLogSourceAnnotation_E(gs, cs, page);
}

void InterviewPage_lff(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page) {
    Contents_E(gs, cs, "lff");
    if (gs.errorFlag) return;
    // The page starts from ApacheExtended each time it is drawn, replacing an earlier choice. The
    // format is set both in the option table and in cs, which are separate. MoveTo_E has already
    // written the interview's file by now, and on submission RunInterview_E takes the format from
    // the lff field.
    ApplyInternalOptions_E(gs, cs, OptionSetting("log_file_format", "ApacheExtended"),
                           "(internal config setting log format)");
    if (gs.errorFlag) return;
    cs.log_file_format = "ApacheExtended";
    AddLogFileFormatAnnotation_E(gs, cs, page);
    if (gs.errorFlag) return;
    Contents_E(gs, cs, "lff_lower");
}

void InterviewPage_options(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page) {
    PostConfigSetupFilters_E(gs, cs);
    if (gs.errorFlag) return;
    sstring detected;
    // Detection runs here only for the wizards that create a configuration; for others the
    // variable is still set, but empty, so the text can refer to it in either case.
    if (cs.interview == "createconfig" || cs.interview == "quickstart") {
        detected = DetectLogFileFormat_E(gs, cs);
        if (gs.errorFlag) return;
    }
    SetLanguageModuleLocalVariable_E(gs, cs, "DETECTED_LOG_FORMAT", detected);
    Contents_E(gs, cs, "options");
    if (gs.errorFlag) return;
    ShowOptionsSwitch_E(gs, cs, page);
}

void InterviewPage_configname(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page) {
    Contents_E(gs, cs, "configname");
    if (gs.errorFlag) return;
    // Only a proposal for an unnamed configuration that reads a file: a name already entered, or
    // another source type, is left alone.
    if (cs.config_name.length() == 0 && cs.log_source_type == "File")
        cs.config_name = GetFilenameFromPathname(gs, cs, cs.log_pathname);
    ProposeFreeName_E(gs, cs);
    if (gs.errorFlag) return;
    BeginFourColumnAnnotationSection_E(gs, cs, false, true, true);
    if (gs.errorFlag) return;
    // The limit matches kMaxConfigNameLength in interview.cpp, where StepsBeforeMove_E refuses a
    // submitted name of 250 characters or more.
    AddStringAnnotation_E(gs, cs, page, "cn", cs.config_name, 249, false);
    if (gs.errorFlag) return;
    EndFourColumnAnnotationSection_E(gs, cs);
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "<p>\n");
}

void InterviewPage_configcreated(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor&) {
    const sstring name = cs.config_name;
    // The name is tested before the password, and both before anything is written, so a refusal
    // here leaves no file behind.
    if (name.length() == 0 || ConfigurationNameProblem(name)) {
        FailWith(gs, cs, "{ERROR_NO_CONFIG_NAME}");
        return;
    }
    if (!ChangeAllowed(gs, cs)) return;
    ApplyInternalOptions_E(gs, cs, SettingsForSavingAs(name), "[internal config before writing config file]");
    if (gs.errorFlag) return;
    WriteConfigFile_E(gs, cs, name);
    if (gs.errorFlag) return;
    // The warning is for runs that are not server requests and have /cgi-bin/ as their folder; a
    // server request, or a run with another folder, gets false.
    bool warn = !gs.serverRequest && cs.cgi_directory == "/cgi-bin/";
    SetLanguageModuleLocalVariable_E(gs, cs, "WARN_ABOUT_CGI_BIN", warn ? "true" : "false");
    AddToCGIPageProcessed_E(gs, cs, "{INTERVIEW_PAGE_CONTENTS_configcreated}\n");
    if (gs.errorFlag) return;
    // The link is made here: a name is data, never part of the text's markup.
    sstring link = StatisticsLink_E(gs, cs, name);
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, link.c_str(), "\n");
    AddToCGIPageProcessed_E(gs, cs, "{CONFIGCREATED_CGI_BIN_NOTE}<p>\n");
}

void InterviewPage_verifydelete(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor&) {
    // The name is only shown and passed on here; InterviewPage_configdeleted reads iso again from
    // the next request and checks it before it removes anything.
    sstring name = GetCGIVar(gs, cs, "iso");
    cs.internal_scratch_option = name;
    SetLanguageModuleLocalVariable_E(gs, cs, "DELETE_CONFIG_NAME", name);
    Contents_E(gs, cs, "verifydelete");
    Hidden_E(gs, cs, "iso", name);
    AddToCGIPageProcessed_E(gs, cs, "{PASSWORD_LABEL} <input type=password name=password><p>\n");
    CheckPasswordField_E(gs, cs);
}

// Permission, name, existence and type are checked in that order before the file is removed, and a
// failure at any step ends the page with an error. The confirming text is reached only after
// unlink has succeeded.
void InterviewPage_configdeleted(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor&) {
    sstring name = GetCGIVar(gs, cs, "iso");
    cs.internal_scratch_option = name;
    if (!ChangeAllowed(gs, cs)) return;
    sstring path = ConfigurationPath(name);
    // ConfigurationPath returns empty for a refused name, so the message gets the joined path
    // instead; that path is for display and is not opened.
    sstring shown = path.length() > 0 ? path : GetQuorvelInfoDirectory() + "Configs/" + name;
    if (path.length() == 0 || !FileExists(gs, cs, path.c_str())) {
        FailWith(gs, cs, "{ERROR_FILE_DOES_NOT_EXIST}", {shown});
        return;
    }
    if (IsDirectory(gs, cs, path.c_str())) {
        FailWith(gs, cs, "{ERROR_DELETE_CONFIG_IS_DIRECTORY}", {path});
        return;
    }
    // A link is removed itself, never what it points to.
    if (unlink(path.c_str()) != 0) {
        FailWith(gs, cs, "{ERROR_DELETE_FILE}", {path});
        return;
    }
    SetLanguageModuleLocalVariable_E(gs, cs, "DELETE_CONFIG_NAME", name);
    Contents_E(gs, cs, "configdeleted");
}

void InterviewPage_verifydbdelete(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor&) {
    // Both pointers are tested, and the text gets an empty folder name when either is null.
    sstring directory = gs.dbInfo && gs.dbInfo->databaseDirectory ? sstring(gs.dbInfo->databaseDirectory) : sstring();
    SetLanguageModuleLocalVariable_E(gs, cs, "DELETING_DATABASE", directory);
    // The mode that Next completes: the configuration the form names keeps its own.
    Hidden_E(gs, cs, "cm", "create_database");
    Contents_E(gs, cs, "verifydbdelete");
}

// The first password was already taken by the password checks at the start
// of the run, before this page is reached.
void InterviewPage_choosepassword(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor&) {
    // In preferences the header's i and ip stay the only ones, so the form continues that
    // interview; elsewhere the page names choosepassword itself.
    if (!(cs.interview == "preferences")) {
        Hidden_E(gs, cs, "i", "choosepassword");
        Hidden_E(gs, cs, "ip", "choosepassword");
    }
    Contents_E(gs, cs, "choosepassword");
    AddToCGIPage_E(gs, cs, "<center><table>\n<tr><td>");
    AddToCGIPageProcessed_E(gs, cs, "{CHOOSE_PASSWORD_LABEL}: ");
    AddToCGIPage_E(gs, cs, "</td><td><input type=password name=password1></td></tr>\n<tr><td>");
    AddToCGIPageProcessed_E(gs, cs, "{RETYPE_PASSWORD_LABEL}: ");
    AddToCGIPage_E(gs, cs, "</td><td><input type=password name=password2></td></tr>\n</table></center>\n");
    AddToCGIPageProcessed_E(gs, cs, "<p><hr>{CHOOSE_PASSWORD_QUICK_START_LABEL}<p>\n");
    AddToCGIPageProcessed_E(gs, cs, "<input name=quickstart type=submit value=\"{QUICK_START_BUTTON}\">\n");
}

void InterviewPage_prefsoptions(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page) {
    sstring password = GetCGIVar(gs, cs, "password1");
    // An empty first entry means no change of password, and the second entry is then not looked
    // at. Otherwise the two must agree and the request must be allowed before anything is stored.
    if (password.length() > 0) {
        if (!(password == GetCGIVar(gs, cs, "password2"))) {
            FailWith(gs, cs, "{ERROR_PASSWORDS_DO_NOT_MATCH}");
            return;
        }
        if (!ChangeAllowed(gs, cs)) return;
        if (floorServices.storeAdministrativePassword_E)
            floorServices.storeAdministrativePassword_E(gs, cs, password);
        if (gs.errorFlag) return;
    }
    Contents_E(gs, cs, "prefsoptions");
    if (gs.errorFlag) return;
    ShowOptionsSwitch_E(gs, cs, page);
}

void InterviewPage_prefscomplete(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor&) {
    if (!ChangeAllowed(gs, cs)) return;
    // The text that reports completion comes only after the write has succeeded.
    WriteDefaultConfig_E(gs, cs, GetDefaultConfigFilename().c_str());
    if (gs.errorFlag) return;
    Contents_E(gs, cs, "prefscomplete");
}

void InterviewPage_adminpage(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor&) {
    GlobalsStruct* master = GlobalsStruct::Master();
    long port = master ? master->serverPort : gs.serverPort;
    SetLanguageModuleLocalVariable_E(gs, cs, "SERVER_PORT", ToSstring(std::to_string(port)));
    // The form already carries the proof that the kill button needs.
    if (gs.serverRequest) AddToCGIPageProcessed_E(gs, cs, "{ADMINPAGE_SERVERRUNNING}");
    AddToCGIPageProcessed_E(gs, cs, "{ADMINPAGE_RESIDENT_CONFIGS_LABEL}");
    if (gs.errorFlag) return;
    // Past this test master is known to be non-null, which the loop below relies on.
    if (!gs.serverRequest || !master) {
        AddToCGIPageProcessed_E(gs, cs, "<center>{ADMINPAGE_CGI_MODE}</center>\n");
        return;
    }
    // An error leaves the loop at once; DrawPage_E then sees the flag and does not send the boxes
    // already built.
    for (GlobalsStruct* resident : master->residentConfigurations) {
        AddToCGIPage_E(gs, cs, "<center><table border=1><tr><td>\n");
        if (gs.errorFlag) break;
        if (floorServices.progressDisplay_E)
            floorServices.progressDisplay_E(gs, cs, resident, resident->progress.value, true, false, true);
        if (gs.errorFlag) break;
        AddToCGIPage_E(gs, cs, "</td></tr></table></center><br>\n");
        if (gs.errorFlag) break;
    }
}

void InterviewPage_quorvelinfo(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor&) {
    Contents_E(gs, cs, "quorvelinfo");
}

void InterviewPage_sd(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page) {
    Contents_E(gs, cs, "sd");
    if (gs.errorFlag) return;
    PostConfigSetupNetworking_E(gs, cs);
    if (gs.errorFlag) return;
    sstring host = ServerHostName_E(gs, cs);
    if (gs.errorFlag) return;
    // Both proposals replace what cs held, so the fields show the same defaults whenever the page
    // is drawn for this host.
    cs.server_url = sstring("http://") + host + "/quorvel/";
    cs.server_directory = "html/quorvel";
    BeginFourColumnAnnotationSection_E(gs, cs, false, true, true);
    if (gs.errorFlag) return;
    AddStringAnnotation_E(gs, cs, page, "ssd", cs.server_directory, kNoLengthLimit, true);
    if (gs.errorFlag) return;
    AddStringAnnotation_E(gs, cs, page, "ssu", cs.server_url, kNoLengthLimit, false);
    if (gs.errorFlag) return;
    EndFourColumnAnnotationSection_E(gs, cs);
    if (gs.errorFlag) return;
    // The answers change the default configuration: without the proof the
    // page asks for the password that allows it.
    if (!gs.passwordGiven) {
        AddToCGIPageProcessed_E(gs, cs, "{PASSWORD_LABEL} <input type=password name=password><p>\n");
        CheckPasswordField_E(gs, cs);
    }
}

void InterviewPage_checksd(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor&) {
    sstring image = GenerateHTMLImageString_E(gs, cs, "go.gif", 14, 12, false);
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, image.c_str());
    SetLanguageModuleLocalVariable_E(gs, cs, "PICTS_DIRECTORY", gs.pictsDirectory);
    SetLanguageModuleLocalVariable_E(gs, cs, "SERVER_URL", cs.server_url);
    Contents_E(gs, cs, "checksd");
}

void InterviewPage_movequorvelprefs(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor&) {
    // Drawing the page moves nothing; the submitted form carries the flag.
    AddToCGIPage_E(gs, cs, "<input type=hidden name=movequorvelprefs value=t>\n");
    Contents_E(gs, cs, "movequorvelprefs");
}

// RunInterview_E stops at the last page of an interview without drawing it, so with done closing
// the page list a call here means that the list or the index is wrong.
void InterviewPage_done(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor&) { QV_INTERNAL_ERROR(gs, cs); }
