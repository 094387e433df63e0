#include "admin/form_submission.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <string>

#include "admin/form_variables.h"
#include "admin/help_pages.h"
#include "admin/interview.h"
#include "config/config_types.h"
#include "config/option_copies.h"
#include "config/post_config_setup.h"
#include "config/preferences.h"
#include "config/read_config_file.h"
#include "foundation/cgi_util.h"
#include "foundation/config_struct.h"
#include "foundation/errors.h"
#include "foundation/file_util.h"
#include "foundation/globals_struct.h"
#include "foundation/markup.h"
#include "foundation/page_output.h"
#include "foundation/process_globals.h"
#include "foundation/text_helpers.h"
#include "log/scan_log_info.h"

namespace {

const unsigned long kLongestConfigName = 249;
// How many numbered names are tried for a free one.
const long kMostNameTries = 1000;
// The scratch value of a Save As interview: this prefix and the name of the
// configuration being saved, which it may be saved over.
const char* const kSaveAsPrefix = "saveAsFrom:";

// A button counts as pressed when its variable is present and not empty.
bool Pressed(GlobalsStruct& gs, const char* name) {
    auto found = gs.cgiVariables.find(sstring(name));
    return found != gs.cgiVariables.end() && found->second.length() > 0;
}

sstring Setting(const char* name, const sstring& value) { return OptionSetting(name, value); }

// The interview state cleared, as every save leaves it.
sstring ClearedForWriting() {
    return Setting("interview", "") + Setting("interview_page", "") + Setting("fill_pathname_fields_with", "") +
           Setting("read_from_config_file", "") + Setting("write_to_config_file", "");
}

// Saving needs the administrative password proven by this very request.
bool MaySave_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (gs.passwordGiven) return true;
    FailWith(gs, cs, "{ERROR_ENTER_PASSWORD_TO_SAVE}");
    return false;
}

// The percent escapes of a name decoded, byte for byte (a NUL included), as
// the configuration writer decodes the name it is given.
std::string DecodedBytes(const sstring& name) {
    std::string raw(name.c_str(), name.length());
    std::string out;
    auto hex = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (size_t i = 0; i < raw.size(); i++) {
        if (raw[i] == '%' && i + 2 < raw.size() && hex(raw[i + 1]) >= 0 && hex(raw[i + 2]) >= 0) {
            out += static_cast<char>(hex(raw[i + 1]) * 16 + hex(raw[i + 2]));
            i += 2;
        } else {
            out += raw[i];
        }
    }
    return out;
}

// Anything at the path, a dangling link included (a file written there
// would replace the link).
bool PathTaken(const sstring& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// The text without its last character (all the bytes of a UTF-8 one).
sstring WithoutLastCharacter(const sstring& text) {
    unsigned long length = text.length();
    if (length == 0) return text;
    length--;
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) length--;
    return text.substr(0, length);
}

// The name page shown again over a name that another configuration holds:
// the page says who holds it and proposes a free one. Nothing is saved.
void AskForAnotherName_E(GlobalsStruct& gs, ConfigStruct& cs) {
    ApplyInternalOptionsAndCopy_E(gs, cs, Setting("interview_page", "configname"), "[internal config name taken]");
    if (gs.errorFlag) return;
    RedrawInterviewPage_E(gs, cs);
    // No page shown must still end the save.
    if (!gs.errorFlag) QV_INTERNAL_ERROR(gs, cs);
}

// The page that answers the kill button, then the end of the process: the
// built-in server (or the CGI run) stops here at the administrator's request.
void EndProcess_E(GlobalsStruct& gs, ConfigStruct& cs) {
    StartCGIPage_E(gs, cs);
    if (gs.errorFlag) return;
    const char* const pieces[] = {
        "<HTML><HEAD><TITLE>Server killed</TITLE></HEAD>\n",
        "<BODY BGCOLOR=\"#ffffff\">\n",
        "<br><br><br><br><center><b>The Quorvel process has been terminated.</b></center></body>\n",
    };
    for (const char* piece : pieces) {
        AddToCGIPage_E(gs, cs, piece);
        if (gs.errorFlag) return;
    }
    CloseCGIPage_E(gs, cs);
    if (gs.errorFlag) return;
    SendCGIPage_E(gs, cs, false);
    if (gs.errorFlag) return;
    // A CGI run's standard output is the page just sent: the notice goes to a console only.
    std::ostream* out = OutputStreamWithVerbose(gs, cs, -1);
    if (out && !(gs.webMode && !gs.serverRequest)) {
        *out << ProcessDocPage_E(gs, cs, "{MSG_SERVER_KILLED}");
        out->flush();
    }
    std::cout.flush();
    std::exit(0);
}

// A browse button of a pathname field, "browsefor_" or "browsefos_" and the
// option's shortcut: the first pressed one in name order, when it names an
// option with a pathname value. Sets the browse text.
void StartBrowsing_E(GlobalsStruct& gs, ConfigStruct& cs, const std::map<sstring, sstring>& variables,
                     sstring& browseText) {
    for (const auto& variable : variables) {
        const sstring& name = variable.first;
        if (!StartsWith(name, "browsefo") || variable.second.length() == 0) continue;
        if (!(StartsWith(name, "browsefor_") || StartsWith(name, "browsefos_"))) return;
        sstring shortcut = name.substr(10);
        bool pathname = false;
        if (cs.config_commands) {
            for (ConfigCommand* c : *cs.config_commands) {
                if (!c || !c->shortcut || !(shortcut == c->shortcut)) continue;
                for (ConfigVar* v : c->values) pathname = pathname || dynamic_cast<ConfigPathname*>(v) != nullptr;
                break;
            }
        }
        if (!pathname) return;
        CopyConfigToGlobals_E(gs, cs);
        if (gs.errorFlag) return;
        gs.browseInForm = true;
        browseText = Setting("browse_for_command", shortcut) + Setting("browse_for_pathname", "__start__");
        CopyConfigToGlobals_E(gs, cs);
        if (gs.errorFlag) return;
        if (StartsWith(name, "browsefos")) gs.browseFromStatsPage = true;
        return;
    }
}

// Sets every option named show..._annotation_table to the value.
void SetAllAnnotationTables_E(GlobalsStruct& gs, ConfigStruct& cs, const char* value, const char* label) {
    if (!cs.config_commands) return;
    sstring text;
    for (ConfigCommand* c : *cs.config_commands) {
        if (c && c->IsSettable() && StartsWith(c->name, "show") && EndsWith(c->name, "_annotation_table"))
            text += Setting(c->name, value);
    }
    ApplyInternalOptions_E(gs, cs, text, label);
}

void WriteButton_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (!MaySave_E(gs, cs)) return;
    // The name as the form just set it: the record's copy is made below.
    const char* current = GetStringConfigVar_E(gs, cs, "config_name", 0);
    if (gs.errorFlag) return;
    sstring name = current ? current : "";
    if (!CheckConfigurationName_E(gs, cs, name)) return;
    sstring text = Setting("interview", "") + Setting("interview_page", "") + Setting("fill_pathname_fields_with", "") +
                   Setting("show_options", "false") + Setting("config_name", name) +
                   Setting("read_from_config_file", name) + Setting("write_to_config_file", "");
    ApplyInternalOptionsAndCopy_E(gs, cs, text, "[internal config before writing config file]");
    if (gs.errorFlag) return;
    WriteConfigFile_E(gs, cs, name);
}

void SaveChangesButton_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (!MaySave_E(gs, cs)) return;
    CopyConfigToGlobals_E(gs, cs);
    if (gs.errorFlag) return;
    if (cs.interview == "preferences") {
        ApplyInternalOptions_E(gs, cs, Setting("interview", "") + Setting("interview_page", ""),
                               "(internal config before writing preferences)");
        if (gs.errorFlag) return;
        WriteDefaultConfig_E(gs, cs, GetDefaultConfigFilename().c_str());
        if (gs.errorFlag) return;
        ApplyInternalOptions_E(gs, cs, Setting("interview", "preferences") + Setting("interview_page", "preferences"),
                               "(internal setting preferences)");
        return;
    }
    ApplyInternalOptionsAndCopy_E(gs, cs, ClearedForWriting(), "(internal config before writing config file)");
    if (gs.errorFlag) return;
    if (!CheckConfigurationName_E(gs, cs, cs.config_name)) return;
    WriteConfigFile_E(gs, cs, cs.config_name);
    if (gs.errorFlag) return;
    ApplyInternalOptions_E(gs, cs, Setting("interview", "configpage") + Setting("interview_page", "configpage"),
                           "(internal setting configpage)");
}

// The buttons that act after the form's values are applied, in this order.
void HandleButtons_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (Pressed(gs, "changeview")) {
        CopyConfigToGlobals_E(gs, cs);
        if (gs.errorFlag) return;
    }
    if (Pressed(gs, "addlogdata")) {
        sstring text = Setting("interview", "addlogdata") + Setting("interview_page", "start") +
                       Setting("internal_scratch_option", sstring("rfcfBeforeAdd:") + gs.lastFormConfigFile);
        ApplyInternalOptionsAndCopy_E(gs, cs, text, "(internal config starting addlogdata)");
        if (gs.errorFlag) return;
    }
    if (Pressed(gs, "addlogfinish")) {
        ApplyInternalOptions_E(
            gs, cs, Setting("interview", "") + Setting("interview_page", "") + Setting("configuration_mode", "ud"),
            "(internal config handling addlogfinish)");
        if (gs.errorFlag) return;
    }
    if (Pressed(gs, "modifyprefs")) {
        ApplyInternalOptionsAndCopy_E(gs, cs,
                                      Setting("interview", "preferences") + Setting("interview_page", "preferences") +
                                          Setting("active_category", "global_server"),
                                      "(internal config starting prefs)");
        if (gs.errorFlag) return;
    }
    if (Pressed(gs, "modifydefaultconfig")) {
        ApplyInternalOptionsAndCopy_E(gs, cs,
                                      Setting("interview", "defaultconfig") +
                                          Setting("interview_page", "defaultconfig") +
                                          Setting("active_category", "logsource"),
                                      "(internal config starting defaultconfig)");
        if (gs.errorFlag) return;
    }
    if (Pressed(gs, "write")) {
        WriteButton_E(gs, cs);
        if (gs.errorFlag) return;
    }
    if (Pressed(gs, "savechanges")) {
        SaveChangesButton_E(gs, cs);
        if (gs.errorFlag) return;
    }
    if (Pressed(gs, "saveas")) {
        const char* own = GetStringConfigVar_E(gs, cs, "config_name", 0);
        if (gs.errorFlag) return;
        sstring text = Setting("interview", "saveexisting") + Setting("interview_page", "start") +
                       Setting("fill_pathname_fields_with", "") + Setting("read_from_config_file", "") +
                       Setting("write_to_config_file", "") +
                       Setting("internal_scratch_option", sstring(kSaveAsPrefix) + (own ? own : ""));
        ApplyInternalOptionsAndCopy_E(gs, cs, text, "(internal config before saving config file)");
        if (gs.errorFlag) return;
        GenerateInterviewPage_E(gs, cs);
        if (gs.errorFlag) return;
    }
    if (Pressed(gs, "save")) {
        HandleSaveClick_E(gs, cs);
        if (gs.errorFlag) return;
    }
    static const struct {
        const char* button;
        const char* mode;
        const char* label;
    } kModeButtons[] = {
        {"viewstats", "viewstatistics", "(internal handling viewstats)"},
        {"rebuilddb", "createdatabase", "(internal handling rebuilddb)"},
        {"addlogsource", "updatedatabase", "(internal handling rebuilddb)"},
        {"expiredatabase", "expire_database", "(internal handling expire)"},
        {"generatehtml", "generate_html_files", "(internal handling generate html)"},
    };
    for (const auto& button : kModeButtons) {
        if (!Pressed(gs, button.button)) continue;
        ApplyInternalOptions_E(
            gs, cs,
            Setting("interview", "") + Setting("interview_page", "") + Setting("configuration_mode", button.mode),
            button.label);
        if (gs.errorFlag) return;
    }
    if (Pressed(gs, "scanlogsource")) {
        // The record keeps the scan; the configuration page fills and shows it.
        gs.ownScanLogInfo = std::make_shared<ScanLogInfo>(&gs, &cs);
        gs.scanLogInfo = gs.ownScanLogInfo.get();
    }
    if (Pressed(gs, "scheduling")) {
        ApplyInternalOptions_E(gs, cs, Setting("interview", "scheduling") + Setting("interview_page", "scheduling"),
                               "(internal handling scheduling)");
        if (gs.errorFlag) return;
    }
    if (Pressed(gs, "expand")) {
        SetAllAnnotationTables_E(gs, cs, "true", "[internal config expanding all]");
        if (gs.errorFlag) return;
    }
    if (Pressed(gs, "collapse")) {
        SetAllAnnotationTables_E(gs, cs, "false", "[internal config collapsing all]");
        if (gs.errorFlag) return;
    }
}

}  // namespace

sstring SettingsForSavingAs(const sstring& name) {
    return OptionSetting("interview", "") + OptionSetting("interview_page", "") +
           OptionSetting("fill_pathname_fields_with", "") + OptionSetting("show_options", "false") +
           OptionSetting("config_name", name) + OptionSetting("read_from_config_file", name) +
           OptionSetting("write_to_config_file", "");
}

const char* ConfigurationNameProblem(const sstring& name) {
    std::string decoded = DecodedBytes(name);
    bool plain = !decoded.empty() && decoded[0] != '.' && name.length() == strlen(name.c_str());
    for (char c : decoded) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7f) plain = false;
    }
    if (!plain) return "{ERROR_BAD_CONFIG_NAME}";
    if (decoded.size() > kLongestConfigName) return "{ERROR_CONFIG_NAME_TOO_LONG}";
    if (decoded.back() == ' ') return "{ERROR_CONFIG_NAME_ENDS_IN_SPACE}";
    return nullptr;
}

bool CheckConfigurationName_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& name) {
    const char* problem = ConfigurationNameProblem(name);
    if (!problem) return true;
    if (strcmp(problem, "{ERROR_BAD_CONFIG_NAME}") == 0)
        FailWith(gs, cs, problem, {name});
    else if (strcmp(problem, "{ERROR_CONFIG_NAME_TOO_LONG}") == 0)
        FailWith(gs, cs, problem, {sstring("249")});
    else
        FailWith(gs, cs, problem);
    return false;
}

ConfigurationNameHolder ConfigurationNameHolder_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& name,
                                                  sstring& folder) {
    folder = sstring();
    const sstring info = GetQuorvelInfoDirectory();
    // The file is named as the configuration writer names it.
    sstring decoded = name;
    decoded.ConvertEscapeSequencesS();
    if (PathTaken(info + "Configs/" + decoded)) return ConfigurationNameHolder::kConfiguration;
    const char* own = GetStringConfigVar_E(gs, cs, "database_directory", 0);
    if (gs.errorFlag || (own && *own)) return ConfigurationNameHolder::kNone;
    sstring database = info + "Databases/" + name;
    if (!PathTaken(database)) return ConfigurationNameHolder::kNone;
    folder = database;
    return ConfigurationNameHolder::kLeftDatabase;
}

sstring FreeConfigurationName_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& name) {
    // A name that is already numbered counts on from its stem: site-2 gives site-3, not site-2-2.
    std::string stem(name.c_str(), name.length());
    size_t dash = stem.find_last_of('-');
    if (dash != std::string::npos && dash > 0 && dash + 1 < stem.size() && stem[dash + 1] != '0' &&
        stem.find_first_not_of("0123456789", dash + 1) == std::string::npos)
        stem.erase(dash);
    for (long n = 2; n <= kMostNameTries; n++) {
        const sstring suffix = ToSstring("-" + std::to_string(n));
        sstring base = ToSstring(stem);
        while (base.length() > 0 && DecodedBytes(base + suffix).size() > kLongestConfigName)
            base = WithoutLastCharacter(base);
        const sstring candidate = base + suffix;
        if (ConfigurationNameProblem(candidate)) continue;
        sstring folder;
        ConfigurationNameHolder holder = ConfigurationNameHolder_E(gs, cs, candidate, folder);
        if (gs.errorFlag) return sstring();
        if (holder == ConfigurationNameHolder::kNone) return candidate;
    }
    return sstring();
}

bool SavingTakesName(const ConfigStruct& cs, const sstring& name) {
    if (cs.interview == "createconfig" || cs.interview == "quickstart") return true;
    return cs.interview == "saveexisting" && !(cs.internal_scratch_option == sstring(kSaveAsPrefix) + name);
}

bool AdministrativeChangeAllowed_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (floorServices.authenticateRequest_E) floorServices.authenticateRequest_E(gs, cs);
    return !gs.errorFlag && gs.passwordGiven;
}

void HandleCGIFormSubmission_E(GlobalsStruct& gs, ConfigStruct& cs) {
    gs.cgiPendingBaseName = sstring();
    gs.cgiPartText = sstring();
    gs.cgiLastPartNumber = 0;

    // Who may change what is settled before any page of the form is drawn.
    if (floorServices.authenticateRequest_E) floorServices.authenticateRequest_E(gs, cs);
    if (gs.errorFlag) return;

    if (Pressed(gs, "using_scheduler") && floorServices.schedulingPage_E) {
        floorServices.schedulingPage_E(gs, cs);
        if (gs.errorFlag) return;
    }

    if (gs.cgiVariables.empty()) return;

    if (Pressed(gs, "viewdocs")) {
        ShowHelpOn_E(gs, cs, "docs-toc");
        if (!gs.errorFlag) StopInOrder(gs, cs);
        return;
    }
    if (Pressed(gs, "admin")) {
        StartInterview_E(gs, cs, "admin");
        if (gs.errorFlag) return;
    }
    if (Pressed(gs, "delete")) {
        StartInterview_E(gs, cs, "deleteconfig");
        if (gs.errorFlag) return;
    }
    if (Pressed(gs, "kill") && gs.passwordGiven) {
        EndProcess_E(gs, cs);
        return;
    }

    // The handlers below may read the record's variables: walk a copy.
    const std::map<sstring, sstring> variables(gs.cgiVariables.begin(), gs.cgiVariables.end());
    sstring browseText;
    StartBrowsing_E(gs, cs, variables, browseText);
    if (gs.errorFlag) return;

    gs.singleLimitText = sstring();
    // A browse begun on a statistics page takes none of that page's other values.
    if (!gs.browseFromStatsPage) {
        gs.formOptionText = sstring();
        for (const auto& variable : variables) {
            HandleCGIVariable_E(gs, cs, variable.first, variable.second);
            if (gs.errorFlag) return;
        }
    }

    if (Pressed(gs, "open")) {
        ApplyInternalOptions_E(gs, cs, Setting("interview", "configpage") + Setting("interview_page", "configpage"),
                               "(internal config handling Open)");
        if (gs.errorFlag) return;
    }
    // An interview's own temporary configuration is read again over what the form's options changed.
    sstring formFile = GetCGIVar(gs, cs, "rfcf");
    const char* slash = strrchr(formFile.c_str(), '/');
    if (StartsWith(sstring(slash ? slash + 1 : formFile.c_str()), "interview")) {
        ReadRequestConfigFile_E(gs, cs, formFile);
        if (gs.errorFlag) return;
    }

    ReadConfigString_E(gs, cs, gs.formOptionText + browseText, "(internal CGI form config)", false, true, false,
                       false);
    if (gs.errorFlag) return;

    HandleButtons_E(gs, cs);
    if (gs.errorFlag) return;

    CopyConfigToGlobals_E(gs, cs);
    if (gs.errorFlag) return;
    gs.singleLimitField = cs.edit_limits;
}

void HandleSaveClick_E(GlobalsStruct& gs, ConfigStruct& cs) {
    // The interviews save through here too: the same proof as the Save button.
    if (!MaySave_E(gs, cs)) return;
    CopyConfigToGlobals_E(gs, cs);
    if (gs.errorFlag) return;
    // A configuration is never saved over another one, nor over the database
    // a deleted one left behind.
    if (!ConfigurationNameProblem(cs.config_name) && SavingTakesName(cs, cs.config_name)) {
        sstring folder;
        ConfigurationNameHolder holder = ConfigurationNameHolder_E(gs, cs, cs.config_name, folder);
        if (gs.errorFlag) return;
        if (holder != ConfigurationNameHolder::kNone) {
            AskForAnotherName_E(gs, cs);
            return;
        }
    }
    if (cs.interview == "quickstart") gs.saveClicked = true;
    sstring cleared = ClearedForWriting();
    if (cs.interview == "saveexisting") cleared += Setting("internal_scratch_option", "");
    ApplyInternalOptionsAndCopy_E(gs, cs, cleared, "[internal config before writing config file]");
    if (gs.errorFlag) return;
    if (!CheckConfigurationName_E(gs, cs, cs.config_name)) return;
    WriteConfigFile_E(gs, cs, cs.config_name);
    if (gs.errorFlag) return;
    if (gs.saveClicked) {
        ApplyInternalOptions_E(gs, cs, Setting("configuration_mode", "create_database"),
                               "(internal creating database)");
        if (gs.errorFlag) return;
    } else {
        ApplyInternalOptions_E(gs, cs, Setting("interview", "configpage") + Setting("interview_page", "configpage"),
                               "(internal setting configpage)");
        if (gs.errorFlag) return;
        PostConfigSetupDirectories_E(gs, cs);
        if (gs.errorFlag) return;
    }
    // The configuration's name reaches the page that shows this record as text, never as markup.
    const char* description = ProcessDocPageForPage_E(gs, cs, "{CREATED_CONFIG_DESCRIPTION}");
    if (gs.errorFlag) return;
    if (floorServices.logLastOperation_E) floorServices.logLastOperation_E(gs, cs, description);
}
