/*
 * Gathers the configurations stored in the Configs folder and builds the start pages offering
 * them. MainMenu_E settles access and takes the request's proof, then has ReadConfigurations_E
 * read the accepted files through cs and keep a short record of them in gs.configurations. The row
 * writers turn those records and two fixed button tables into forms, with the proof as a hidden
 * field for the next request. The records stay in gs until CleanupStartup drops them. A scan
 * overwrites options in cs, so whatever depends on the request's own options has to be worked out
 * before it.
 */
#include "admin/startup.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "admin/interview.h"
#include "config/config_types.h"
#include "config/option_copies.h"
#include "config/post_config_setup.h"
#include "config/read_config_file.h"
#include "foundation/cgi_util.h"
#include "foundation/color.h"
#include "foundation/config_struct.h"
#include "foundation/errors.h"
#include "foundation/file_util.h"
#include "foundation/globals_struct.h"
#include "foundation/html_escape.h"
#include "foundation/markup.h"
#include "foundation/number_format.h"
#include "foundation/page_output.h"
#include "foundation/process_globals.h"
#include "foundation/text_helpers.h"
#include "graphs/shading.h"
#include "reports/page_header_footer.h"

namespace {

// Written straight after "bgcolor=", so it carries its own "#".
const char* const kWhite = "#ffffff";

// Files of the Configs folder that are not configurations.
const char* const kNotConfigurations[] = {"debugcc",   "QuorvelPrefs", "ccpasswd",  "QuorvelPassword", "IPNumberCache",
                                          "ccsecurity", "interview",   "preconfig", "QuorvelErrors"};

// Decides by name alone, before the file is opened. The listed names must match whole, so
// "interview" is refused but "interview2" passes, while a "^" anywhere or a final "~" refuses the
// name.
bool IsConfigurationName(const char* name) {
    std::string text = name;
    if (text.find('^') != std::string::npos) return false;
    for (const char* other : kNotConfigurations)
        if (text == other) return false;
    // The file in which macOS keeps a folder's custom icon; its name really ends in a carriage
    // return.
    if (text == "Icon\r") return false;
    if (!text.empty() && text.back() == '~') return false;
    const std::string hidden = "hidden";
    // The size is tested first so that the subtraction cannot wrap below zero. For "myhidden" the
    // comparison starts at 8 - 6 = 2 and matches, so the name is refused; "hidden" by itself is
    // refused too.
    return !(text.size() >= hidden.size() && text.compare(text.size() - hidden.size(), hidden.size(), hidden) == 0);
}

// The name of the user another web server authenticated; the built-in
// server knows none.
sstring RemoteUser(const GlobalsStruct& gs) {
    // The environment belongs to the whole process, so for a request of the built-in server it
    // would say nothing about the client.
    if (gs.serverRequest) return sstring();
    const char* user = getenv("REMOTE_USER");
    return user ? sstring(user) : sstring();
}

// The options tested are those in cs at the time of the call, which in the scan is after the
// configuration itself has been read. No remote user, or the administrative one, sees all names.
// The dash is part of the prefix: user "ann" gets "ann-web" but not "anna-web".
bool ShownToRemoteUser(const GlobalsStruct& gs, const ConfigStruct& cs, const sstring& fileName) {
    if (!cs.show_only_remote_user_configurations) return true;
    sstring user = RemoteUser(gs);
    if (user.length() == 0 || user == cs.administrative_remote_user) return true;
    return StartsWith(fileName.c_str(), (user + "-").c_str());
}

// Reads one configuration of the folder into the pair; false when it cannot
// be read (the error is cleared and the name remembered).
bool ReadOneConfiguration_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& folder, const sstring& name) {
    // All configurations are read into the same cs. Without this reset, one that leaves these two
    // options out would keep the values of the file read before it and be recorded as protected or
    // hidden by mistake.
    sstring reset = OptionSetting("require_password", "false") + OptionSetting("hide_in_user_menu", "false");
    ReadConfigString_E(gs, cs, reset, "(internal config resetting to build menu)", false, false, false, false);
    // By its full path: a file of the same name in the program's folder must
    // not stand in for it.
    if (!gs.errorFlag) ReadConfigFile_E(gs, cs, folder + "/" + name, false, false, false, false);
    if (!gs.errorFlag) return true;
    // One bad file must not end the scan: its name is kept for the list at the foot of the full
    // menu, and the error is cleared because the scan and the page writers stop at a set flag.
    gs.unreadableConfigurations.push_back(name);
    ResetErrorStream(gs, cs);
    return false;
}

// The program URL as a double-quoted attribute value.
sstring ActionAttribute(const GlobalsStruct& gs) { return sstring("\"") + HTMLEscape(gs.programName) + "\""; }

// The field name is one of those PassesMenuCheck_E looks for when the form comes back.
void WriteProof_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& proof) {
    AddToCGIPage_E(gs, cs, "<input name=password_checksum type=hidden value=\"", HTMLEscape(proof).c_str(), "\">\n");
}

// Leaves the row, the form and the first cell open. MiddleStartupPageCommand_E then changes cells
// and EndStartupPageCommand_E closes everything, so the three must run in that order.
void StartRow_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& proof) {
    AddToCGIPage_E(gs, cs, "<tr>\n<form action=", ActionAttribute(gs).c_str(), " method=POST>\n");
    if (gs.errorFlag) return;
    WriteProof_E(gs, cs, proof);
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "<td align=right valign=center bgcolor=", kWhite, " valign=middle>\n");
}

// The name is written as it stands, while the label is a key in braces that has to go through the
// processing writer. The value attribute opened by the first call is closed by the second.
void WriteButton_E(GlobalsStruct& gs, ConfigStruct& cs, const char* name, const char* labelKey) {
    AddToCGIPage_E(gs, cs, "&nbsp;<input type=submit name=", name, " value=\"");
    if (gs.errorFlag) return;
    AddToCGIPageProcessed_E(gs, cs, sstring(labelKey) + "\">\n");
}

// A null interview means the button's own name is all that is sent; page is then ignored and may
// be null as well.
void WriteHidden_E(GlobalsStruct& gs, ConfigStruct& cs, const char* interview, const char* page) {
    if (!interview) return;
    AddToCGIPage_E(gs, cs, "<input type=hidden name=i value=\"", interview, "\">\n");
    AddToCGIPage_E(gs, cs, "<input type=hidden name=ip value=\"", page, "\">\n");
}

// One of the first five menu rows: the button in the right cell, a select
// (or nothing) in the left.
struct SelectRow {
    // The name of the submit button; MainMenu_E also compares it to find the one row a limited
    // menu may show.
    const char* button;
    const char* labelKey;
    const char* interview;
    const char* page;
    const char* selectName;  // null: the right-hand cell stays empty
    // These two flags are handed to GenerateConfigurationsMenu_E and have no effect when
    // selectName is null.
    bool includePasswordProtected;
    bool skipHidden;
};

// The select is built with no preselected name, no interview type filter and no blank entry, so a
// browser starts on the first configuration that passes the row's two flags.
void WriteSelectRow_E(GlobalsStruct& gs, ConfigStruct& cs, const SelectRow& row, const sstring& proof) {
    StartRow_E(gs, cs, proof);
    if (gs.errorFlag) return;
    WriteButton_E(gs, cs, row.button, row.labelKey);
    if (gs.errorFlag) return;
    WriteHidden_E(gs, cs, row.interview, row.page);
    if (gs.errorFlag) return;
    MiddleStartupPageCommand_E(gs, cs);
    if (gs.errorFlag) return;
    if (row.selectName) {
        GenerateConfigurationsMenu_E(gs, cs, row.selectName, "", "", row.includePasswordProtected, false,
                                     row.skipHidden);
        if (gs.errorFlag) return;
    }
    EndStartupPageCommand_E(gs, cs);
}

// One of the last five rows: the button in a right-aligned cell and an empty cell.
void WriteButtonRow_E(GlobalsStruct& gs, ConfigStruct& cs, const char* button, const char* labelKey,
                      const char* interview, const char* page, const sstring& proof) {
    AddToCGIPage_E(gs, cs, "<tr>\n<form action=", ActionAttribute(gs).c_str(), " method=POST>\n");
    if (gs.errorFlag) return;
    WriteProof_E(gs, cs, proof);
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "<td bgcolor=", kWhite, " align=right valign=center>\n");
    if (gs.errorFlag) return;
    WriteButton_E(gs, cs, button, labelKey);
    if (gs.errorFlag) return;
    WriteHidden_E(gs, cs, interview, page);
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "</td>\n", "<td bgcolor=", kWhite, " align=center valign=center></td>");
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "\n</form>\n</tr>\n");
}

}  // namespace

// True only if the request is marked as having given the password or as exempt from it. On every
// other path it returns false with the answer or the error already dealt with, so a caller just
// has to return.
bool PassesMenuCheck_E(GlobalsStruct& gs, ConfigStruct& cs) {
    // The authentication hook is optional; when it is not set, the two flags are judged as they
    // already stand.
    if (floorServices.authenticateRequest_E) floorServices.authenticateRequest_E(gs, cs);
    if (gs.errorFlag) return false;
    if (gs.passwordGiven || gs.passwordExempt) return true;
    bool entered = false;
    // One non-empty field is enough. This separates a first visit, which gets the password page,
    // from a failed attempt, which gets the error.
    for (const char* field : {"password_checksum", "password", "password1"})
        entered = entered || GetCGIVar(gs, cs, field).length() > 0;
    if (!entered) {
        StartInterview_E(gs, cs, "requirepassword");
        if (gs.errorFlag) return false;
    }
    // Something was entered that did not prove the password (only a posted
    // proof, or a posted check_password with the right password, does), or
    // the password page was not sent: never the menu.
    FailWith(gs, cs, "{ERROR_INCORRECT_PASSWORD}");
    return false;
}

namespace {

// Relies on the names gathered by the last scan, so it belongs after ReadConfigurations_E.
void WriteUnreadableList_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (gs.unreadableConfigurations.empty()) return;
    AddToCGIPage_E(gs, cs, "<hr>\n");
    AddToCGIPageProcessed_E(gs, cs, "{CONFIGURATIONS_SUPPRESSED_INFO}");
    if (gs.errorFlag) return;
    for (const sstring& name : gs.unreadableConfigurations) {
        // Two encodings for two readers: the name is percent-encoded for the URL, with %22 as the
        // quotes around it, and the finished address is then HTML-escaped for the attribute.
        sstring href = gs.programName + "?rfcf+%22" + PercentEncode(name) + "%22";
        AddToCGIPage_E(gs, cs, "<li> <a href=\"", HTMLEscape(href).c_str(), "\">", HTMLEscape(name).c_str(),
                       "</a>\n");
        if (gs.errorFlag) return;
    }
    AddToCGIPage_E(gs, cs, "</ul>\n", "<hr>\n");
}

}  // namespace

// May trigger a scan, with its effect on cs. The result is empty both after an error and when
// nothing is listed, so gs.errorFlag tells the two apart.
std::vector<sstring> ListedConfigurationNames_E(GlobalsStruct& gs, ConfigStruct& cs) {
    std::vector<sstring> names;
    ReadConfigurations_E(gs, cs);
    if (gs.errorFlag) return names;
    for (const auto& entry : gs.configurations) names.push_back(entry->fileName);
    return names;
}

// Fills gs.configurations once. When records are already there it returns without touching cs; an
// empty list is scanned again on the next call.
void ReadConfigurations_E(GlobalsStruct& gs, ConfigStruct& cs) {
    sstring info = GetQuorvelInfoDirectory();
    if (info.length() < 2) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    if (!gs.configurations.empty()) return;
    // Joined without a separator, so the information directory has to end in one.
    sstring folder = info + "Configs";
    if (!FileExists(gs, cs, folder.c_str())) {
        MakeDirectory_E(gs, cs, folder.c_str(), true, static_cast<int>(cs.configuration_directory_permissions));
        if (gs.errorFlag) return;
    }
    DIR* listing = OpenDirectory(folder.c_str());
    if (!listing) {
        FailWith(gs, cs, "{ERROR_READ_DIR_CONTENTS}", {folder});
        return;
    }
    // An earlier scan that listed nothing may still have left names here; without clearing, they
    // would appear twice.
    gs.unreadableConfigurations.clear();
    while (const char* entry = GetNextDirectoryItem_E(gs, cs, listing, folder.c_str(), false)) {
        if (gs.errorFlag) break;
        sstring name = entry;
        if (!IsConfigurationName(name.c_str())) continue;
        if (!ReadOneConfiguration_E(gs, cs, folder, name)) continue;
        // The record below is taken from cs, so the order is read, copy, test for the remote user,
        // record.
        CopyConfigToGlobals_E(gs, cs);
        if (gs.errorFlag) break;
        if (!ShownToRemoteUser(gs, cs, name)) continue;
        // Inside the loop this name hides the directory string called info above.
        auto info = std::make_shared<ConfigFileInfo>();
        info->fileName = name;
        info->interviewType = cs.config_interview_type;
        info->passwordRequired = cs.require_password;
        info->hiddenInUserMenu = cs.hide_in_user_menu;
        gs.configurations.push_back(info);
    }
    // Reached by the normal end and by both breaks, so the listing is closed before the error is
    // looked at.
    CloseDirectory(listing);
    if (gs.errorFlag) return;
    // Only the configuration name is reset, so that the last file read does not pass for the
    // current one. Its other options remain in cs.
    ReadConfigString_E(gs, cs, OptionSetting("config_name", ""), "[internal reset config name]", false, false, false,
                       false);
    if (gs.errorFlag) return;
    cs.config_name = "";
}

// Works on the records already in gs.configurations and does not scan. An empty interviewType lets
// all types through; protected entries need includePasswordProtected, and skipHidden drops those
// marked as hidden from users.
void GenerateConfigurationsMenu_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& selectName,
                                  const sstring& selectedName, const sstring& interviewType,
                                  bool includePasswordProtected, bool blankFirst, bool skipHidden) {
    AddToCGIPage_E(gs, cs, "<select name=\"", HTMLEscape(selectName).c_str(), "\">\n");
    if (gs.errorFlag) return;
    if (blankFirst) {
        AddToCGIPage_E(gs, cs, "  <option selected>\n");
        if (gs.errorFlag) return;
    }
    for (const auto& entry : gs.configurations) {
        if (entry->passwordRequired && !includePasswordProtected) continue;
        if (interviewType.length() > 0 && !(interviewType == entry->interviewType)) continue;
        if (skipHidden && entry->hiddenInUserMenu) continue;
        // The value names the configuration whole; the text is only shown.
        sstring name = HTMLEscape(entry->fileName);
        AddToCGIPage_E(gs, cs, "  <option", entry->fileName == selectedName ? " selected" : "", " value=\"",
                       name.c_str(), "\">", name.c_str(), "\n");
        if (gs.errorFlag) return;
    }
    AddToCGIPage_E(gs, cs, "</select>");
}

// Here interviewType has to match exactly: unlike in GenerateConfigurationsMenu_E, an empty string
// is no wildcard. Hidden configurations count as well.
bool ConfigurationsExist(GlobalsStruct& gs, const sstring& interviewType, bool includePasswordProtected) {
    for (const auto& entry : gs.configurations)
        if (entry->interviewType == interviewType && (!entry->passwordRequired || includePasswordProtected))
            return true;
    return false;
}

// Works out the proof from the options cs holds now. MainMenu_E calls StartRow_E directly instead,
// because by then its scan has changed them.
void StartStartupPageCommand_E(GlobalsStruct& gs, ConfigStruct& cs) {
    sstring proof = AdministrativeProof_E(gs, cs);
    if (gs.errorFlag) return;
    StartRow_E(gs, cs, proof);
}

void MiddleStartupPageCommand_E(GlobalsStruct& gs, ConfigStruct& cs) {
    AddToCGIPage_E(gs, cs, "</td><td bgcolor=", kWhite, " align=left valign=center>\n");
}

void EndStartupPageCommand_E(GlobalsStruct& gs, ConfigStruct& cs) {
    AddToCGIPage_E(gs, cs, "</td>\n", "</form>\n", "</tr>\n");
}

// Emptying the records is also what makes the next ReadConfigurations_E read the folder again.
void CleanupStartup(GlobalsStruct& gs) {
    gs.configurations.clear();
    gs.unreadableConfigurations.clear();
}

// The limited form skips the password check and offers at most the statistics row; the full form
// adds the administrative rows, the documentation link and the list of unreadable files.
void MainMenu_E(GlobalsStruct& gs, ConfigStruct& cs, bool limited) {
    if (!limited && !PassesMenuCheck_E(gs, cs)) return;
    // The proof is decided on the request's own options, before the scan
    // below leaves the last configuration's options in the pair.
    sstring proof = AdministrativeProof_E(gs, cs);
    if (gs.errorFlag) return;
    ReadConfigurations_E(gs, cs);
    if (gs.errorFlag) return;

    if (limited && gs.configurations.size() == 1 && !gs.configurations.front()->hiddenInUserMenu) {
        // The one configuration's statistics answer instead of a menu.
        sstring program = gs.splitArgs.empty() ? gs.programName : gs.splitArgs.front();
        // No page is sent on this path. The program word is copied out first because the
        // assignment replaces the list it comes from; with one configuration "web" the arguments
        // become the program, "view" and "web".
        gs.splitArgs = {program, "view", gs.configurations.front()->fileName};
        return;
    }

    PostConfigSetupGraph_E(gs, cs);
    if (gs.errorFlag) return;
    StartCGIPage_E(gs, cs);
    if (gs.errorFlag) return;
    // Expanded once, since the same text serves the page title and the coloured bar.
    sstring title = ProcessDocPage_E(gs, cs, limited ? "{LIMITED_MAIN_MENU_TITLE}" : "{MAIN_MENU_TITLE}");
    if (gs.errorFlag) return;
    sstring colour = TitleBarColor(cs, cs.menu_button_color);
    AddToCGIPage_E(gs, cs, "<html>\n", "<head>\n", "<title>", title.c_str(), "</title>\n", "</head>\n");
    AddToCGIPage_E(gs, cs, "<body bgcolor=#ffffff>\n", "<table cellspacing=5 cellpadding=5 width=100% border=0>\n");
    AddToCGIPage_E(gs, cs, "<tr><td align=center bgcolor=#", colour.c_str(), "><font size=+2>\n", title.c_str(),
                   "</font>\n");
    AddToCGIPage_E(gs, cs, "</td></tr>\n", "</table>\n", "<center>\n");
    if (gs.errorFlag) return;
    if (!limited) {
        AddToCGIPageProcessed_E(gs, cs, "{ADMIN_MENU_DOCS_LINK}<p>\n");
        if (gs.errorFlag) return;
    }
    AddToCGIPage_E(gs, cs, "<table align=center border=0 cellspacing=2 cellpadding=0>\n");
    if (gs.errorFlag) return;

    bool listed = !gs.configurations.empty();
    // Protected configurations are offered for viewing only in the full menu, and hidden ones in
    // neither. The open and delete rows show both kinds, so an administrator can still reach them.
    const SelectRow selectRows[] = {
        {"browsedatabase", "{VIEW_STATISTICS_FOR_BUTTON}", nullptr, nullptr, "rfcf", !limited, true},
        {"quickstart", "{QUICK_START_BUTTON}", "quickstart", "start", nullptr, false, false},
        {"create", "{CREATE_NEW_CONFIGURATION_BUTTON}", "createconfig", "start", nullptr, false, false},
        {"open", "{OPEN_CONFIGURATION_BUTTON}", nullptr, nullptr, "rfcf", true, false},
        {"delete", "{DELETE_CONFIGURATION_BUTTON}", "deleteconfig", "start", "iso", true, false},
    };
    for (const SelectRow& row : selectRows) {
        bool needsList = row.selectName != nullptr;
        bool adminOnly = strcmp(row.button, "browsedatabase") != 0;
        // Rows with a select need at least one configuration, and all but the first need the full
        // menu. With an empty list the full menu keeps just quickstart and create, and a limited
        // one has no rows.
        if ((needsList && !listed) || (adminOnly && limited)) continue;
        WriteSelectRow_E(gs, cs, row, proof);
        if (gs.errorFlag) return;
    }
    if (!limited) {
        struct ButtonRow {
            const char* button;
            const char* labelKey;
            const char* interview;
            const char* page;
            bool shown;
        } buttonRows[] = {
            {"modifyprefs", "{MODIFY_PREFERENCES_BUTTON}", "preferences", "start", true},
            {"modifydefaultconfig", "{DEFAULT_CONFIG_BUTTON}", "defaultconfig", "defaultconfig", true},
            {"scheduling", "{SCHEDULING_BUTTON}", nullptr, nullptr, true},
            {"admin", "{ADMINISTRATION_BUTTON}", nullptr, nullptr, gs.serverRequest},
            {"viewdocs", "{VIEW_DOCUMENTATION_BUTTON}", nullptr, nullptr, true},
        };
        // The administration row appears only when the built-in server handles the request; the
        // others are unconditional.
        for (const ButtonRow& row : buttonRows) {
            if (!row.shown) continue;
            WriteButtonRow_E(gs, cs, row.button, row.labelKey, row.interview, row.page, proof);
            if (gs.errorFlag) return;
        }
    }
    AddToCGIPage_E(gs, cs, "</table>\n", "</center>\n");
    if (gs.errorFlag) return;
    if (!limited) {
        WriteUnreadableList_E(gs, cs);
        if (gs.errorFlag) return;
    }
    AddToCGIPage_E(gs, cs, "</body>\n");
    if (gs.errorFlag) return;
    FinishPageAndRun_E(gs, cs);
}

// Asks for a configuration by typed name instead of listing any, so no scan is made and the form
// carries no proof. It posts the same rfcf and browsedatabase fields as the menu's first row. The
// last parameter is ignored.
void StartupBrowse_E(GlobalsStruct& gs, ConfigStruct& cs, bool) {
    StartCGIPage_E(gs, cs);
    if (gs.errorFlag) return;
    AddToCGIPageProcessed_E(gs, cs, "<html><head><title>Quorvel: {BROWSE_CONFIG_TITLE}</title></head>\n");
    AddToCGIPage_E(gs, cs, "<body bgcolor=#ffffff>\n", "<table cellspacing=5 cellpadding=5 width=100% border=0>\n");
    AddToCGIPage_E(gs, cs, "<tr><td align=center bgcolor=#d0d0f0><font size=+2>\n");
    AddToCGIPageProcessed_E(gs, cs, "{BROWSE_CONFIG_TITLE}");
    AddToCGIPage_E(gs, cs, "</font>\n</td></tr>\n</table>\n");
    AddToCGIPage_E(gs, cs, "<center><table width=50% border=0><tr><td>\n");
    AddToCGIPageProcessed_E(gs, cs, "{BROWSE_CONFIG_LABEL}<p>\n");
    AddToCGIPage_E(gs, cs, "<form action=", ActionAttribute(gs).c_str(), " method=POST>\n");
    AddToCGIPage_E(gs, cs, "<input type=text name=rfcf>\n");
    AddToCGIPage_E(gs, cs, "<input type=submit name=browsedatabase value=\"");
    AddToCGIPageProcessed_E(gs, cs, "{BROWSE_CONFIG_BUTTON}\">\n");
    AddToCGIPage_E(gs, cs, "</form>\n</td></tr></table></center>\n</body>\n");
    if (gs.errorFlag) return;
    FinishPageAndRun_E(gs, cs);
}
