// Applying configuration text under a source label, and reading and writing
// configuration files.
#ifndef QUORVEL_CONFIG_READ_CONFIG_FILE_H
#define QUORVEL_CONFIG_READ_CONFIG_FILE_H

#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;

// Applies option text; an empty text does nothing.
void ReadConfigString2_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& text, const char* label,
                         bool commandLine, bool password, bool defaults, bool languageModule,
                         bool cgiPathCheck);
// ReadConfigString2_E without the CGI path check: how the program changes options.
void ReadConfigString_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& text, const char* label,
                        bool commandLine, bool password, bool defaults, bool languageModule);

void ReadConfigFile_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& name, bool defaults,
                      bool languageModule, bool databaseInfo, bool schedule);
void WriteConfigFile_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& name);

#endif
