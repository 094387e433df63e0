/*
 * Writes the run's configuration to a file with the password options blanked, and collects
 * password options as option text. Both writers follow one pattern: save the passwords as text,
 * apply settings that blank them, write the file, then apply the saved text again. The order
 * matters because the file is written from the same record that holds the passwords. Each step can
 * set gs.errorFlag, which is tested before the next one runs.
 */
#include "reports/temp_config_file.h"

#include <sys/stat.h>

#include "config/config_types.h"
#include "config/option_copies.h"
#include "config/post_config_setup.h"
#include "config/read_config_file.h"
#include "foundation/config_struct.h"
#include "foundation/file_util.h"
#include "foundation/globals_struct.h"
#include "foundation/process_globals.h"
#include "log/log_setup.h"
#include "options/config_init.h"

namespace {

// NoPasswords blanks these same four names, so the two lists have to change together: a name only
// here would reach the file, and a name only there would be blanked and not restored.
const char* const kPasswordOptions[] = {"require_password", "config_password", "config_view_statistics_password",
                                        "command_line_password"};

sstring NoPasswords() {
    return OptionSetting("require_password", "false") + OptionSetting("config_password", "") +
           OptionSetting("config_view_statistics_password", "") + OptionSetting("command_line_password", "");
}

}  // namespace

// A name without an option in the table is skipped. An error gives an empty text instead of the
// part collected so far, so callers test gs.errorFlag before they use the result.
sstring PasswordSettings_E(GlobalsStruct& gs, ConfigStruct& cs) {
    sstring text;
    for (const char* name : kPasswordOptions) {
        ConfigCommand* option = FindCommand_E(gs, cs, name);
        if (gs.errorFlag) return sstring();
        if (option) text += OptionSetting_E(gs, cs, *option) + " ";
        if (gs.errorFlag) return sstring();
    }
    return text;
}

void WriteTemporaryConfigFile_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& path) {
    cs.write_to_config_file = path;
    // Copied now because the settings applied below replace the mode with "vs".
    sstring mode = cs.configuration_mode;
    // The record keeps its passwords and a browse's pick: the checks and
    // pages later in the run still need them.
    sstring kept = OptionSetting("configuration_mode", mode) + PasswordSettings_E(gs, cs);
    if (gs.errorFlag) return;
    ConfigCommand* pick = FindCommand_E(gs, cs, "fill_pathname_fields_with");
    if (gs.errorFlag) return;
    if (pick) kept += OptionSetting_E(gs, cs, *pick) + " ";
    if (gs.errorFlag) return;
    // The temporary file never holds a password.
    sstring text = OptionSetting("configuration_mode", "vs") + OptionSetting("force_database_reload", "false") +
                   OptionSetting("fill_pathname_fields_with", "") + NoPasswords() +
                   OptionSetting("show_configuration_status", "") + OptionSetting("read_from_config_file", path) +
                   OptionSetting("write_to_config_file", "");
    ReadConfigString_E(gs, cs, text, "[internal config for temp config]", false, false, false, false);
    if (gs.errorFlag) return;
    // These run between the overrides and the write, so what they change in the record is still in
    // time for the file.
    void (*const steps[])(GlobalsStruct&, ConfigStruct&) = {PostConfigSetupLog_E, PostConfigSetupFilters_E,
                                                           AddLogFieldInfoBackToConfig_E};
    for (auto step : steps) {
        step(gs, cs);
        if (gs.errorFlag) return;
    }
    WriteConfigFile_E(gs, cs, path);
    if (gs.errorFlag) return;
    // Only the mode, the passwords and the pick return; the other overrides, such as
    // force_database_reload=false, stay in the record for the rest of the run.
    ReadConfigString_E(gs, cs, kept, "[internal config after temp config]", false, false, false, false);
    if (gs.errorFlag) return;
    CopyConfigToGlobals_E(gs, cs);
    if (gs.errorFlag) return;
    // The copy brought back the raw light direction and slice colours; the
    // page's graphs need them derived again.
    PostConfigSetupGraph_E(gs, cs);
}

void RewriteTemporaryConfigFile_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& path) {
    sstring kept = PasswordSettings_E(gs, cs);
    if (gs.errorFlag) return;
    ApplyInternalOptions_E(gs, cs, NoPasswords(), "[internal config for temp config]");
    if (gs.errorFlag) return;
    WriteConfigFile_E(gs, cs, path);
    if (gs.errorFlag) return;
    ApplyInternalOptions_E(gs, cs, kept, "[internal config after temp config]");
}

sstring StoredConfigurationPasswords_E(GlobalsStruct& gs, ConfigStruct&, const sstring& name) {
    // Only a plain file name passes: "a/b" fails on the slash, ".x" on its leading dot.
    if (name.length() == 0 || name[0] == '.' || name.find('/') >= 0) return sstring();
    sstring path = GetQuorvelInfoDirectory() + "Configs/" + name;
    struct stat info;
    // lstat looks at the entry itself, so a symbolic link is not a regular file here and gives an
    // empty result, as a folder does.
    if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return sstring();
    // Read into an option table of its own, so that nothing of the request's changes.
    ConfigStruct stored(gs);
    ConfigInit_E(gs, stored);
    if (gs.errorFlag) return sstring();
    ReadConfigFile_E(gs, stored, path, true, false, false, false);
    if (gs.errorFlag) return sstring();
    return PasswordSettings_E(gs, stored);
}

sstring ConfigurationName(GlobalsStruct& gs, ConfigStruct& cs) {
    sstring name = GetFilenameFromPathname(gs, cs, cs.config_name);
    if (name.length() > 0) return name;
    return GetFilenameFromPathname(gs, cs, cs.read_from_config_file);
}
