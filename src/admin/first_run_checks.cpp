#include "admin/first_run_checks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "admin/form_submission.h"
#include "admin/interview.h"
#include "admin/path_browser.h"
#include "config/config_types.h"
#include "config/option_copies.h"
#include "config/preferences.h"
#include "config/read_config_file.h"
#include "foundation/cgi_util.h"
#include "foundation/config_struct.h"
#include "foundation/errors.h"
#include "foundation/file_util.h"
#include "foundation/globals_struct.h"
#include "foundation/process_globals.h"
#include "foundation/text_helpers.h"
#include "log/log_setup.h"

namespace {

// The information directory's name beside the program, and where a system
// installation keeps it or names it.
const char* const kInfoName = "QuorvelInfo";
const char* const kLocationName = "QuorvelInfoDirLoc";
const char* const kSystemLocation = "/etc/quorvel/QuorvelInfoDirLoc";
const char* const kSystemInfo = "/etc/quorvel/QuorvelInfo";
const size_t kLocationMaxRead = 1000;

void Locate(GlobalsStruct& gs, GlobalsStruct& master, const sstring& directory) {
    SetQuorvelInfoDirectory(directory);
    SetDefaultConfigFilename(directory + "QuorvelDefaultConfig");
    master.infoDirectoryKnown = true;
    gs.infoDirectoryKnown = true;
}

// The first bytes of a location file, or false when neither opens.
bool ReadLocationFile(sstring& text) {
    FILE* file = fopen(kLocationName, "rb");
    if (!file) file = fopen(kSystemLocation, "rb");
    if (!file) return false;
    char buffer[kLocationMaxRead];
    size_t length = fread(buffer, 1, sizeof buffer, file);
    fclose(file);
    text = sstring(buffer, static_cast<unsigned long>(length));
    return true;
}

// The folder as a person can find it: a relative name is relative to the
// program's folder, which the user who ran it may not know.
sstring ShownPath(const sstring& directory) {
    if (StartsWith(directory, "/")) return directory;
    char* here = getcwd(nullptr, 0);
    if (!here) return directory;
    sstring shown = sstring(here) + "/" + directory;
    free(here);
    return shown;
}

// A console run cannot show the page that asks for the information folder,
// and every run writes there: it needs a folder that this user can make
// files in, and names the folder when it has none.
void RequireWritableInfoDirectory_E(GlobalsStruct& gs, ConfigStruct& cs) {
    sstring directory = GetQuorvelInfoDirectory();
    if (IsDirectory(gs, cs, directory.c_str()) &&
        faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) == 0)
        return;
    FailWith(gs, cs, "{ERROR_INFO_DIRECTORY_UNUSABLE}", {ShownPath(directory)});
}

// Finds the information directory, or makes it beside the program; false
// when neither worked, with the uncreated path set.
bool FindOrMakeInfoDirectory_E(GlobalsStruct& gs, ConfigStruct& cs, GlobalsStruct& master) {
    // Relative names are relative to the program's folder, the run's working
    // directory. Only a directory will do: a file of that name holds nothing.
    sstring located = kInfoName;
    bool found = IsDirectory(gs, cs, kInfoName) || ReadLocationFile(located);
    if (!found && IsDirectory(gs, cs, kSystemInfo)) {
        located = kSystemInfo;
        found = true;
    }
    if (found) {
        Locate(gs, master, StandardizePathname(gs, cs, located));
        return true;
    }
    sstring directory = sstring(kInfoName) + "/";
    SetQuorvelInfoDirectory(directory);
    if (!MakeDirectory_E(gs, cs, directory.c_str(), false, static_cast<int>(cs.quorvel_info_directory_permissions)) ||
        !IsDirectory(gs, cs, kInfoName))
        return false;
    // The next check finds it beside the program.
    SetDefaultConfigFilename(directory + "QuorvelDefaultConfig");
    return true;
}

// The answers of the server directory page: applied and kept in the default
// configuration file.
void ApplyServerDirectoryAnswers_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& interview,
                                   const sstring& page) {
    sstring directory = GetCGIVar(gs, cs, "ssd");
    // No answer is no folder: "/" would put the program's files in the root.
    if (directory.length() == 0) return;
    if (!EndsWith(directory, "/")) directory += "/";
    sstring url = GetCGIVar(gs, cs, "ssu");
    // The option-text writer keeps every byte of the values, blanks included.
    sstring text = OptionSetting("interview", interview) + OptionSetting("interview_page", page) +
                   OptionSetting("quorvel_server_directory", directory) + OptionSetting("quorvel_server_url", url);
    ReadConfigString_E(gs, cs, text, "(internal server directory config)", false, false, true, false);
    if (gs.errorFlag) return;
    CopyConfigToGlobals_E(gs, cs);
    if (gs.errorFlag) return;
    WriteDefaultConfig_E(gs, cs, GetDefaultConfigFilename().c_str());
    if (gs.errorFlag) return;
    BuildServerDirectories_E(gs, cs);
    if (gs.errorFlag) return;
    GenerateInterviewPage_E(gs, cs);
}

}  // namespace

void VerifyInfoDirectory_E(GlobalsStruct& gs, ConfigStruct& cs, bool interactive) {
    GlobalsStruct* master = GlobalsStruct::Master();
    if (!master) master = &gs;
    bool known = master->infoDirectoryKnown || FindOrMakeInfoDirectory_E(gs, cs, *master);
    if (gs.errorFlag || !interactive) return;
    if (!gs.webMode)
        RequireWritableInfoDirectory_E(gs, cs);
    else if (!known)
        StartInterview_E(gs, cs, "chooseinfodir");
}

void VerifyDefaultConfig(GlobalsStruct& gs, ConfigStruct& cs) {
    sstring name = GetDefaultConfigFilename();
    if (name.length() == 0 || FileExists(gs, cs, name.c_str())) return;
    // Written whole under its permission option; a place that cannot take it
    // is passed over.
    WriteDefaultConfig_E(gs, cs, name.c_str());
}

void VerifyServerDirectory_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (gs.serverRequest) return;
    sstring interview = GetCGIVar(gs, cs, "i");
    if (interview.length() == 0) interview = cs.interview;
    if (interview == "chooseserverdir") {
        sstring page = GetCGIVar(gs, cs, "ip");
        if (page.length() == 0) page = cs.interview_page;
        if (page == "sd") {
            if (GetCGIVar(gs, cs, "browsefor_ssd").length() > 0 || cs.browse_for_command.length() > 0 ||
                gs.browsePathOnRequest)
                return;
            // The answers change the default configuration: only a post that
            // proves the password may give them, and the form handler runs later.
            bool allowed = AdministrativeChangeAllowed_E(gs, cs);
            if (gs.errorFlag) return;
            if (allowed) {
                ApplyServerDirectoryAnswers_E(gs, cs, interview, page);
                if (gs.errorFlag) return;
            }
        }
    }
    cs.server_directory = cs.quorvel_server_directory;
    cs.server_url = cs.quorvel_server_url;
    if (cs.server_directory.length() > 0) return;
    if (cs.browse_for_command.length() > 0) {
        BrowseForPathname_E(gs, cs);
        return;
    }
    StartInterview_E(gs, cs, "chooseserverdir");
}

void VerifyLogFileExistence_E(GlobalsStruct& gs, ConfigStruct& cs) {
    PostConfigSetupLog_E(gs, cs);
    if (gs.errorFlag) return;
    // Decided by the source's type, not by the shape of its text: a file may
    // be named with backquotes or braces.
    const sstring& type = cs.log_source_type;
    if (NoCaseEqual(type, "Command") || NoCaseEqual(type, "Stdin")) return;
    if (NoCaseEqual(type, "RegularExpression")) {
        const sstring& directory = cs.log_regular_expression_directory;
        if (!FileExists(gs, cs, directory.c_str()))
            FailWith(gs, cs, "{ERROR_REGEXP_DIRECTORY_DOES_NOT_EXIST}", {directory});
        else if (!IsDirectory(gs, cs, directory.c_str()))
            FailWith(gs, cs, "{ERROR_REGEXP_DIRECTORY_IS_FILE}", {directory});
        return;
    }
    const sstring path = NoCaseEqual(type, "File") ? cs.log_pathname : sstring();
    if (path.length() == 0)
        FailWith(gs, cs, "{ERROR_LOG_FILE_NOT_SPECIFIED}");
    else if (!FileExists(gs, cs, path.c_str()))
        FailWith(gs, cs, "{ERROR_LOG_FILE_DOES_NOT_EXIST}", {path});
}
