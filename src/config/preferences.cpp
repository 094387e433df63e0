#include "config/preferences.h"

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include "config/config_types.h"
#include "config/read_config_file.h"
#include "foundation/config_struct.h"
#include "foundation/errors.h"
#include "foundation/file_util.h"
#include "foundation/globals_struct.h"
#include "foundation/language_module.h"
#include "foundation/process_globals.h"
#include "options/config_init.h"

namespace {

// The preference files of older installations, in the program folder.
const char* const kOldPreferenceFiles[] = {"QuorvelPrefs", "ccsecurity"};

// Shortcuts whose values the check leaves alone: multi-instance options and
// the page options, which only some runs read.
const char* const kUncheckedShortcuts[] = {"lfi", "lf", "dfi", "pcsc", "gh", "ghbn", "sp", "spbn"};

bool IsUnchecked(const char* shortcut) {
    for (const char* s : kUncheckedShortcuts)
        if (strcmp(s, shortcut) == 0) return true;
    return false;
}

// A new default configuration file holds the built-in defaults only: nothing
// of the command line that happened to create it.
void WriteFreshDefaultConfig_E(GlobalsStruct& gs, const sstring& path) {
    ConfigStruct fresh(gs);
    ConfigInit_E(gs, fresh);
    ConfigDefaults_E(gs, fresh);
    if (gs.errorFlag) return;
    WriteDefaultConfig_E(gs, fresh, path.c_str());
}

// One option line made by the option's own writer, so that any value reads back.
sstring OptionLine_E(GlobalsStruct& gs, ConfigStruct& cs, const char* name, const sstring& value) {
    ConfigCommand* option = FindCommand_E(gs, cs, name);
    if (!option || option->values.empty()) {
        if (!gs.errorFlag) QV_INTERNAL_ERROR(gs, cs);
        return sstring();
    }
    ConfigCommand* copy = option->Clone_E(gs, cs);
    ConfigVar* v = copy->values[0];
    if (ConfigString* s = dynamic_cast<ConfigString*>(v))
        s->Set_E(gs, cs, value.c_str());
    else if (ConfigPathname* p = dynamic_cast<ConfigPathname*>(v))
        p->Set_E(gs, cs, value.c_str());
    else
        QV_INTERNAL_ERROR(gs, cs);
    sstring line;
    if (!gs.errorFlag) line = OptionSetting_E(gs, cs, *copy);
    delete copy;
    return line;
}

}  // namespace

void ReadDefaultConfig_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (gs.errorFlag) return;
    sstring path = GetDefaultConfigFilename();
    sstring languageBefore = GetStringConfigVar_E(gs, cs, "language_module_pathname", 0);
    if (gs.errorFlag) return;
    cs.language_module_pathname = languageBefore;

    if (FileExists(gs, cs, path.c_str())) {
        ReadConfigFile_E(gs, cs, path, true, false, false, false);
    } else {
        const char* old = nullptr;
        for (const char* candidate : kOldPreferenceFiles) {
            if (!old && FileExists(gs, cs, candidate)) old = candidate;
        }
        if (old)
            ReadOldStylePrefs_E(gs, cs, old);
        else if (path.length() > 0)
            WriteFreshDefaultConfig_E(gs, path);
    }
    if (gs.errorFlag) return;

    cs.language_module_pathname = GetStringConfigVar_E(gs, cs, "language_module_pathname", 0);
    if (gs.errorFlag) return;
    if (cs.language_module_pathname != languageBefore) {
        InitLanguageModule_E(gs, cs);
        if (gs.errorFlag) return;
    }
    ReadConfigStringC_E(gs, cs, "i \"\" ip \"\" ", "[internal default config]", false, false, true, false);
}

void WriteDefaultConfig_E(GlobalsStruct& gs, ConfigStruct& cs, const char* path) {
    if (gs.errorFlag || !path || !*path) return;
    // A place that cannot take the file is not an error here; nothing is
    // opened or truncated to find that out.
    std::string target = path;
    size_t slash = target.rfind('/');
    std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
    if (IsDirectory(gs, cs, path) || !IsDirectory(gs, cs, folder.c_str()) ||
        access(folder.c_str(), W_OK | X_OK) != 0)
        return;
    WriteConfigFile_E(gs, cs, sstring(path));
}

void ReadOldStylePrefs_E(GlobalsStruct& gs, ConfigStruct& cs, const char* path) {
    if (gs.errorFlag || !path || !*path) return;
    std::ifstream in(path, std::ios::in | std::ios::binary);
    if (!in) {
        FailWith(gs, cs, "{ERROR_READ_FILE}", {sstring(path)});
        return;
    }
    // Lines 1 to 3 must be there (an empty file stops like a short one); line 4 may be missing.
    std::string lines[4];
    for (int i = 0; i < 4; i++) {
        if (!std::getline(in, lines[i])) {
            if (in.bad()) {
                FailWith(gs, cs, "{ERROR_READ_FILE}", {sstring(path)});
                return;
            }
            if (i < 3) {
                QV_INTERNAL_ERROR(gs, cs);
                return;
            }
            lines[i].clear();
        }
    }

    // Line 1 names the information directory, for the process and for the options.
    sstring info = StandardizePathname(gs, cs, sstring(lines[0].c_str()));
    SetQuorvelInfoDirectory(info);
    cs.info_directory = info;
    cs.server_directory = sstring(lines[2].c_str());
    cs.server_url = sstring(lines[3].c_str());

    sstring text = OptionLine_E(gs, cs, "quorvel_info_directory", cs.info_directory);
    text += OptionLine_E(gs, cs, "quorvel_server_directory", cs.server_directory);
    text += OptionLine_E(gs, cs, "quorvel_server_url", cs.server_url);
    if (gs.errorFlag) return;
    ReadConfigString_E(gs, cs, text, "[internal global config]", false, false, true, false);
}

void CheckConfigErrors_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (gs.errorFlag) return;
    if (!cs.config_commands) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    for (ConfigCommand* c : *cs.config_commands) {
        if (!c->IsSettable() || IsUnchecked(c->shortcut)) continue;
        for (ConfigVar* v : c->values) {
            if (!v->set) {
                FailWith(gs, cs, "{ERROR_CONFIG_VAR_NOT_SET}", {sstring(c->name)});
                return;
            }
            if (!v->used) {
                FailWith(gs, cs, "{ERROR_CONFIG_VAR_NOT_USED}", {sstring(c->name)});
                return;
            }
        }
    }
}
