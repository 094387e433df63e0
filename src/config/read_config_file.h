// Applying configuration text under a source label, and reading and writing
// configuration files.
#ifndef QUORVEL_CONFIG_READ_CONFIG_FILE_H
#define QUORVEL_CONFIG_READ_CONFIG_FILE_H

#include <istream>
#include <vector>

#include "config/config_types.h"
#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;
class ConfigCommand;

// Splits configuration text into tokens. With a record, tokens are built in
// its token buffer (a longer token continues in a growing buffer of the
// call). False when a quote is still open at the end: quoteLine then holds
// the line on which it was opened and tokens what was read. tokenLines, when
// given, receives the line count at which each token was taken.
bool TokenizeConfigText(GlobalsStruct* gs, const char* text, unsigned long length, TokenList& tokens,
                        long& quoteLine, std::vector<long>* tokenLines = nullptr);

// Reads the stream to its end, tokenizes it and applies the tokens.
void ReadConfigStream_E(GlobalsStruct& gs, ConfigStruct& cs, std::istream& in, const char* label,
                        bool commandLine, bool password, bool defaults, bool languageModule,
                        bool databaseInfo, bool schedule, bool cgiPathCheck);

// Reads the text of a language module, which is written in option text.
void ReadLanguageModuleText_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& text, const char* label);
// Applies option text; an empty text does nothing.
void ReadConfigString2_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& text, const char* label,
                         bool commandLine, bool password, bool defaults, bool languageModule,
                         bool cgiPathCheck);
// ReadConfigString2_E without the CGI path check: how the program changes options.
void ReadConfigString_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& text, const char* label,
                        bool commandLine, bool password, bool defaults, bool languageModule);
// Applies option text the program made itself (every value written by
// OptionSetting): none of the command-line, password, defaults or language
// rules; the second form then copies the options into the record.
void ApplyInternalOptions_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& text, const char* label);
void ApplyInternalOptionsAndCopy_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& text, const char* label);
void ReadConfigStringC_E(GlobalsStruct& gs, ConfigStruct& cs, const char* text, const char* label,
                         bool commandLine, bool password, bool defaults, bool languageModule);

// Applies a token list: pair mode (language module or database information),
// schedule mode, or option mode.
void Reconfigure_E(GlobalsStruct& gs, ConfigStruct& cs, const TokenList& tokens, const char* label,
                   bool commandLine, bool password, bool defaults, bool languageModule, bool databaseInfo,
                   bool schedule, bool cgiPathCheck);

// Interprets the option line whose name it stands on; leaves it on the last
// token consumed.
void GetCommandFromConfig_E(GlobalsStruct& gs, ConfigStruct& cs, TokenPos& it, const char* label, TokenPos end,
                            bool commandLine, bool password, bool defaults);

// Stores an option instance in the option table, which takes it over: an
// instance of a multi-instance option replaces the stored instance with the
// same first value or is appended; any other option replaces its entry.
void StoreOptionInstance_E(GlobalsStruct& gs, ConfigStruct& cs, ConfigCommand* instance);

// Stores the instances in order, as StoreOptionInstance_E would one by one
// (the same table results), looking the table through once for them all.
void StoreOptionInstances_E(GlobalsStruct& gs, ConfigStruct& cs, const std::vector<ConfigCommand*>& instances);

// Reads a configuration file (or, by the flags, a language module, database
// information or schedule file) and applies it. A bare name that is no file of
// its own is looked up in the information directory's Configs folder.
void ReadConfigFile_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& name, bool defaults,
                      bool languageModule, bool databaseInfo, bool schedule);

// Reads a configuration file that a web request names: a plain name of the
// configurations folder, or a path inside it, the temporary configurations
// folder or the bookmarks folder (checked after decoding, on the real file);
// for the administrative proof or a client spared the password, also the
// default configuration file by its exact name, which the preferences and
// default configuration pages edit. Anything else is refused with
// {ERROR_DIR_DIVIDER_IN_CGI} and nothing is read.
void ReadRequestConfigFile_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& name);

// The configuration of cs as option text: with comments, the commented form
// (header, one block per category, a description and format line before each
// option); otherwise one short line per option. With globals, categories 1 to
// 23 without active_category; otherwise 5 to 23. out is unchanged after an error.
void GetTotalConfigString_E(GlobalsStruct& gs, ConfigStruct& cs, bool comments, bool globals, sstring& out);

// Writes the configuration of cs to a file: the default configuration file
// with the global options, a path containing "TempConfigs" in short form,
// anything else in commented form (a bare name goes to Configs in web mode).
// The file is replaced as a whole and gets the mode of its permission option;
// after a failure the old file is unchanged.
void WriteConfigFile_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& name);

#endif
