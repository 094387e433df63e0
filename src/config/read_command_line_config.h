// The command line and CGI requests turned into option text: the words of a
// request, its items, and form variables. (The road that reads them around
// the default configuration file is app/request_road.)
#ifndef QUORVEL_CONFIG_READ_COMMAND_LINE_CONFIG_H
#define QUORVEL_CONFIG_READ_COMMAND_LINE_CONFIG_H

#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;
class ConfigCommand;

// Turns one posted form variable into option text appended to formText.
// Values in numbered parts (name_K_of_M) are collected in the record until
// the last part arrives. The value is kept byte for byte; a name that is no
// option's field ({ERROR_UNKNOWN_CONFIG_COMMAND}) adds nothing, and an empty
// password field keeps the stored password.
// A text option that holds a password (config_password and the like): forms
// never show it, and an empty field for it keeps the stored one.
bool IsPasswordText(const ConfigCommand& option);
// The option that the name spells (any spelling the reader takes) holds a password.
bool IsPasswordOption(const ConfigStruct& cs, const sstring& name);
void AddCGIToConfig_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& name, const sstring& value,
                      sstring& formText);

// Fills the record's items from its arguments: each argument escaped
// (EscapeSpaces), then cut at every "+", empty pieces kept. A CGI run whose
// server passed no query word takes a QUERY_STRING without "=" as its one
// argument.
void SplitCommandLine_E(GlobalsStruct& gs, ConfigStruct& cs);

// One item of a CGI request as it goes into the request text: percent-decoded
// once, a backslash before a leading or closing double quote dropped, wrapped
// in double quotes when it holds a blank or an apostrophe, "\^" read as "^".
sstring RequestTextItem(const sstring& item);

#endif
