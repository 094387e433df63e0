// CGI input: form variables from a POST body, and the percent-escape decoder.
#ifndef QUORVEL_FOUNDATION_CGI_UTIL_H
#define QUORVEL_FOUNDATION_CGI_UTIL_H

#include <cstdio>

#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;

// Reads CONTENT_LENGTH bytes of form data from standard input into the form variables.
void get_cgi_form_vars_E(GlobalsStruct& gs, ConfigStruct& cs);
// Parses a body already in memory; modifies body.
void ParseCGIPostArgs_E(GlobalsStruct& gs, ConfigStruct& cs, char* body);
// The value of a form variable, or "" (adds nothing to the map).
sstring GetCGIVar(GlobalsStruct& gs, ConfigStruct& cs, sstring name);
// Decodes percent escapes in place; a backslash written before a "%" keeps it plain.
void ConvertEscapeSequences(char* text);
void plustospace(char* text);
char* fmakeword_E(GlobalsStruct& gs, ConfigStruct& cs, FILE* in, char stop, int* remaining);
char* makeword_E(GlobalsStruct& gs, ConfigStruct& cs, char* line, char stop);

#endif
