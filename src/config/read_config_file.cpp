#include "config/read_config_file.h"

void ReadConfigString2_E(GlobalsStruct&, ConfigStruct&, const sstring&, const char*, bool, bool, bool, bool,
                         bool) {}

void ReadConfigString_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& text, const char* label,
                        bool commandLine, bool password, bool defaults, bool languageModule) {
    ReadConfigString2_E(gs, cs, text, label, commandLine, password, defaults, languageModule, false);
}

void ReadConfigFile_E(GlobalsStruct&, ConfigStruct&, const sstring&, bool, bool, bool, bool) {}

void WriteConfigFile_E(GlobalsStruct&, ConfigStruct&, const sstring&) {}
