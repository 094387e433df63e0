// CGI input: form variables from a POST body, and the percent-escape decoder.
#ifndef QUORVEL_FOUNDATION_CGI_UTIL_H
#define QUORVEL_FOUNDATION_CGI_UTIL_H

#include <cstddef>
#include <cstdio>

#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;

// The largest POST body read from standard input, in bytes.
const long kMaxPostBodyBytes = 10000000;

// Reads CONTENT_LENGTH bytes of form data from standard input into the form
// variables. Only a plain decimal CONTENT_LENGTH counts; a larger one than
// kMaxPostBodyBytes is refused before anything is read. A POST whose body
// holds no name=value pair (none at all, plain text) is refused
// ({ERROR_HTTP_POST_FORMAT}), and so is a name or value that decodes to a
// NUL byte ({ERROR_NUL_IN_NAME}).
void get_cgi_form_vars_E(GlobalsStruct& gs, ConfigStruct& cs);
// Parses a body already in memory; modifies body. Names are taken as they
// are; a value that decodes to a NUL byte is refused ({ERROR_NUL_IN_NAME}).
void ParseCGIPostArgs_E(GlobalsStruct& gs, ConfigStruct& cs, char* body);
// Whether the text is form data as ParseCGIPostArgs_E reads it: pieces
// joined by "&", each holding a "=".
bool IsFormData(const char* text);
// The value of a form variable, or "" (adds nothing to the map).
sstring GetCGIVar(GlobalsStruct& gs, ConfigStruct& cs, sstring name);
// Decodes percent escapes in place; a backslash written before a "%" keeps it
// plain. Returns the decoded length: "%00" decodes to a NUL byte, which is
// kept, so that the text's length, not strlen, tells where it ends.
size_t ConvertEscapeSequences(char* text);
// A copy of text with its percent escapes decoded as ConvertEscapeSequences
// does, every byte kept (a NUL byte included).
sstring PercentDecoded(const sstring& text);
// Whether percent-decoding the text gives a NUL byte ("%00"), which would cut
// the decoded text short.
bool DecodesToNul(const sstring& text);
// The text with its control bytes (NUL, line ends, DEL ...) written as
// percent escapes, for naming a bad name or value in a message.
sstring VisibleBytes(const sstring& text);
void plustospace(char* text);
// Whether an Origin or Referer value names another origin than the request's
// Host (host and optional port, any case; an http default port may be left
// out). "null", a value without "scheme://" and an empty host all count as other.
bool NamesOtherOrigin(const sstring& originOrReferer, const sstring& host);
// Reads up to stop (not kept), the end of input, or until remaining reaches 0;
// the caller frees the word with quorvel_free. Null after an error.
char* fmakeword_E(GlobalsStruct& gs, ConfigStruct& cs, FILE* in, char stop, int* remaining);
// Splits off the text before the first stop; line keeps the rest. The caller
// frees the result with quorvel_free. Null after an error.
char* makeword_E(GlobalsStruct& gs, ConfigStruct& cs, char* line, char stop);

// Unused utilities of the unit.
// Like makeword_E into word, which holds size bytes; false (and nothing
// changed but an empty word) when the text before stop does not fit.
bool getword(char* word, size_t size, char* line, char stop);
// Reads into s up to a line feed, a character 4 or n - 1 characters; a
// carriage return is replaced by the character after it. True at end of input.
bool cgi_getline(char* s, int n, FILE* f);
// Index of the last c in s, or -1.
int rind(const char* s, char c);
// Copies from to to until the end of from.
void send_fd(FILE* from, FILE* to);

#endif
