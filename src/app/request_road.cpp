#include "app/request_road.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "admin/first_run_checks.h"
#include "admin/help_pages.h"
#include "admin/startup.h"
#include "config/config_types.h"
#include "config/option_copies.h"
#include "config/post_config_setup.h"
#include "config/preferences.h"
#include "config/read_command_line_config.h"
#include "config/read_config_file.h"
#include "foundation/cgi_util.h"
#include "foundation/config_struct.h"
#include "foundation/errors.h"
#include "foundation/file_util.h"
#include "foundation/globals_struct.h"
#include "foundation/language_module.h"
#include "foundation/markup.h"
#include "foundation/page_output.h"
#include "foundation/process_globals.h"
#include "foundation/text_helpers.h"
#include "options/config_init.h"
#include "server/http_request.h"
#include "server/password.h"

namespace {

// The program name: the invocation name after its last backslash, "/" and
// escaped backslash.
sstring ProgramNameOf(sstring name) {
    for (const char* divider : {"\\", "/", "%5c"}) {
        long at = name.rfind(divider);
        if (at >= 0) name = name.substr(static_cast<unsigned long>(at) + strlen(divider));
    }
    return name;
}

// The security level is decided from the default configuration file, before
// any request text is applied.
void SetSecurityLevelFromDefaults_E(GlobalsStruct& gs, ConfigStruct& cs) {
    CopyConfigToGlobals_E(gs, cs);
    if (gs.errorFlag) return;
    PostConfigSetupSecurity_E(gs, cs);
}

void ReadDefaults_E(GlobalsStruct& gs, ConfigStruct& cs) {
    ReadDefaultConfig_E(gs, cs);
    if (gs.errorFlag) return;
    SetSecurityLevelFromDefaults_E(gs, cs);
}

// Sets the run up to show a configuration's statistics.
void ViewConfiguration_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& name) {
    sstring text = OptionSetting("read_from_config_file", name) + OptionSetting("configuration_mode", "vs");
    ReadConfigString2_E(gs, cs, text, "viewing stats", true, false, false, false, true);
    if (gs.errorFlag) return;
    CopyConfigToGlobals_E(gs, cs);
}

// The user menu sends no page when it offers a single configuration: it
// turns the request into that configuration's view instead.
bool MenuBecameView(GlobalsStruct& gs) {
    return !gs.errorFlag && !gs.pageSent && gs.splitArgs.size() == 3 && gs.splitArgs[1] == "view";
}

// A web request that names nothing and sends no form shows the main menu.
void ClosingStep_E(GlobalsStruct& gs, ConfigStruct& cs, bool viewRequest) {
    if (!gs.webMode || viewRequest || gs.splitArgs.size() > 1) return;
    if (!gs.newPasswordStored && !gs.cgiVariables.empty()) return;
    CopyConfigToGlobals_E(gs, cs);
    if (gs.errorFlag) return;
    MainMenu_E(gs, cs, !(cs.security_mode == "browse_and_modify"));
    if (MenuBecameView(gs)) ViewConfiguration_E(gs, cs, gs.splitArgs[2]);
}

// Whether a console run's words hold the option, by long name or shortcut.
bool NamesOption(const std::vector<sstring>& items, const char* name, const char* shortcut) {
    for (size_t i = 1; i < items.size(); i++) {
        sstring word = StartsWith(items[i], "-") ? items[i].substr(1) : items[i];
        if (NoCaseEqual(word, name) || NoCaseEqual(word, shortcut)) return true;
    }
    return false;
}

// "quorvel -h", "-help" or "--help" and nothing else asks how to use the
// program. The option help (shortcut h) takes a value, so with one after it
// the words keep their option reading.
bool AsksForUsage(const GlobalsStruct& gs) {
    if (gs.runOptionText.length() > 0 || gs.splitArgs.size() != 2) return false;
    const sstring& word = gs.splitArgs[1];
    return NoCaseEqual(word, "-h") || NoCaseEqual(word, "-help") || NoCaseEqual(word, "--help");
}

void ShowUsage_E(GlobalsStruct& gs, ConfigStruct& cs) {
    const char* usage = ProcessDocPage_E(gs, cs, "{USAGE_TEXT}");
    if (gs.errorFlag) return;
    if (std::ostream* out = OutputStreamWithVerbose(gs, cs, -1)) {
        *out << usage << "\n";
        out->flush();
    }
    StopInOrder(gs, cs);
}

void ReadCommandLineRoad_E(GlobalsStruct& gs, ConfigStruct& cs) {
    // Before anything is read: the answer needs no information folder.
    if (AsksForUsage(gs)) {
        ShowUsage_E(gs, cs);
        return;
    }
    // Checked before the words are read, since reading them reads the
    // configuration files they name from it. Help needs no information
    // folder, and a folder named on the command line is taken as given.
    if (!NamesOption(gs.splitArgs, "help_on", "ho") && !NamesOption(gs.splitArgs, "quorvel_info_directory", "sid")) {
        VerifyInfoDirectory_E(gs, cs, true);
        if (gs.errorFlag) return;
    }
    // An empty argument is an empty value; joined bare it would vanish and
    // the next word would be taken as the value.
    sstring text = gs.runOptionText;
    for (size_t i = 1; i < gs.splitArgs.size(); i++)
        text += (gs.splitArgs[i].length() > 0 ? gs.splitArgs[i] : sstring("\"\"")) + " ";
    ReadConfigString_E(gs, cs, text, "command line", true, false, false, false);
    if (gs.errorFlag) return;
    ReadDefaults_E(gs, cs);
    if (gs.errorFlag) return;
    ReadConfigString_E(gs, cs, text, "command line (2)", true, false, false, false);
    if (gs.errorFlag) return;
    CopyConfigToGlobals_E(gs, cs);
    if (gs.errorFlag) return;
    ClosingStep_E(gs, cs, false);
}

// The names a CGI request may address the program by, as the default
// configuration file stores them: nothing the request itself says counts.
ServerIdentity StoredServerIdentity_E(GlobalsStruct& gs) {
    ServerIdentity identity;
    identity.anyLoopback = true;
    ConfigStruct stored(gs);
    ConfigInit_E(gs, stored);
    ConfigDefaults_E(gs, stored);
    if (gs.errorFlag) return identity;
    sstring path = GetDefaultConfigFilename();
    if (path.length() > 0 && FileExists(gs, stored, path.c_str())) {
        ReadConfigFile_E(gs, stored, path, true, false, false, false);
        if (gs.errorFlag) return identity;
    }
    auto text = [&](const char* name) {
        const char* value = GetStringConfigVar_E(gs, stored, name, 0);
        return std::string(value && !gs.errorFlag ? value : "");
    };
    identity.hostName = text("server_hostname");
    identity.urlHost = HostOfURL(text("quorvel_server_url"));
    identity.trustedHosts = text("trusted_hosts");
    return identity;
}

// A page of another site can make a browser send requests here under a name
// of its own (rebinding that name to this machine's address): the Host header
// then names that site. Such a request is refused, 403, before it reads or
// changes anything. A client without a Host header (HTTP/1.0) names no other
// host, and no browser leaves it out, so it goes on, as it does on the
// built-in server.
void RefuseForeignHost_E(GlobalsStruct& gs, ConfigStruct& cs) {
    const char* host = getenv("HTTP_HOST");
    if (!host) return;
    ServerIdentity identity = StoredServerIdentity_E(gs);
    if (gs.errorFlag || HostNamesServer(host, identity)) return;
    AddToCGIPage_E(gs, cs, "Status: 403 Forbidden\r\n");
    FailWith(gs, cs, "{ERROR_CGI_FOREIGN_HOST}", {VisibleBytes(sstring(host))});
}

// A request word that decodes to a NUL byte would name something shorter
// than it says ("view+a%00b" would show "a"): refused, naming it as it came.
void RefuseNulWords_E(GlobalsStruct& gs, ConfigStruct& cs) {
    for (size_t i = 1; i < gs.splitArgs.size(); i++) {
        if (!DecodesToNul(gs.splitArgs[i])) continue;
        FailWith(gs, cs, "{ERROR_NUL_IN_NAME}", {VisibleBytes(gs.splitArgs[i])});
        return;
    }
}

void ReadCGIRoad_E(GlobalsStruct& gs, ConfigStruct& cs) {
    std::vector<sstring>& items = gs.splitArgs;

    if (!gs.serverRequest) {
        RefuseForeignHost_E(gs, cs);
        if (gs.errorFlag) return;
    }
    RefuseNulWords_E(gs, cs);
    if (gs.errorFlag) return;

    // The built-in server reads the form variables of its requests itself.
    if (!gs.serverRequest && gs.cgiVariableCount == 0) {
        get_cgi_form_vars_E(gs, cs);
        if (gs.errorFlag) return;
    }

    if (items.size() == 3 && items[1] == "ho") {
        ShowHelpOn_E(gs, cs, items[2]);
        if (gs.errorFlag) return;
        StopInOrder(gs, cs);
        return;
    }

    VerifyInfoDirectory_E(gs, cs, true);
    if (gs.errorFlag) return;

    sstring request;
    sstring viewName;
    for (size_t i = 1; i < items.size(); i++) {
        // The configuration name of a view request is used as decoded, and
        // quoted by the option-text writer, so any name reads back whole.
        if (i == 2) viewName = PercentDecoded(items[i]);
        items[i] = RequestTextItem(items[i]);
        const sstring& item = items[i];
        if (item == "bfp" || item == "fpfw") gs.browsePathOnRequest = true;
        request += item + " ";
    }

    bool viewRequest = items.size() == 3 && items[1] == "view";
    if (!viewRequest) {
        GetPassword_E(gs, cs);
        if (gs.errorFlag) return;
    }

    if (items.size() == 2) {
        const sstring& word = items[1];
        bool page = true;
        if (word == "user" || word == "menu") {
            MainMenu_E(gs, cs, true);
            if (MenuBecameView(gs)) {
                viewRequest = true;
                viewName = items[2];
                page = false;
            }
        } else if (word == "oldmainmenu" || word == "mainmenu" || word == "admin")
            MainMenu_E(gs, cs, false);
        else if (word == "browse")
            StartupBrowse_E(gs, cs, false);
        else
            page = false;
        // These pages end the run.
        if (page) return;
    }

    VerifyDefaultConfig(gs, cs);
    if (gs.errorFlag) return;
    ReadDefaults_E(gs, cs);
    if (gs.errorFlag) return;

    // Request text is applied as it stands: it is never expanded as markup.
    if (viewRequest) {
        ViewConfiguration_E(gs, cs, viewName);
        if (gs.errorFlag) return;
    } else if (request.length() > 0) {
        ReadConfigString2_E(gs, cs, request, "CGI command line", true, false, false, false, true);
        if (gs.errorFlag) return;
        CopyConfigToGlobals_E(gs, cs);
        if (gs.errorFlag) return;
    }

    if (cs.server_side_include_mode) return;
    VerifyServerDirectory_E(gs, cs);
    if (gs.errorFlag) return;
    if (GetQuorvelInfoDirectory().length() == 0) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    BuildServerDirectories_E(gs, cs);
    if (gs.errorFlag) return;
    ClosingStep_E(gs, cs, viewRequest);
}

}  // namespace

void ReadCommandLineConfig_E(GlobalsStruct& gs, ConfigStruct& cs) {
    SplitCommandLine_E(gs, cs);
    if (gs.errorFlag) return;

    sstring invocation = gs.splitArgs.empty() ? sstring() : gs.splitArgs[0];
    if (invocation.find("lmd") >= 0) {
        GlobalsStruct* master = GlobalsStruct::Master();
        (master ? master : &gs)->traceLanguageVariables = true;
    }
    gs.programName = ProgramNameOf(invocation);
    SetLanguageModuleLocalVariable_E(gs, cs, "QUORVELEXE", gs.programName);
    if (gs.errorFlag) return;

    if (gs.webMode)
        ReadCGIRoad_E(gs, cs);
    else
        ReadCommandLineRoad_E(gs, cs);
}
