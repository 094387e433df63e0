#include "foundation/cgi_util.h"

#include "foundation/globals_struct.h"

void get_cgi_form_vars_E(GlobalsStruct&, ConfigStruct&) {}

void ParseCGIPostArgs_E(GlobalsStruct&, ConfigStruct&, char*) {}

sstring GetCGIVar(GlobalsStruct& gs, ConfigStruct&, sstring name) {
    auto it = gs.cgiVariables.find(name);
    return it == gs.cgiVariables.end() ? sstring() : it->second;
}

static int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void ConvertEscapeSequences(char* text) {
    char* out = text;
    // Only a backslash that stood in the text escapes a "%", never one that
    // decoding produced (so "%5c%20" stays backslash and blank).
    bool lastWasLiteralBackslash = false;
    for (const char* in = text; *in;) {
        if (*in == '%') {
            if (lastWasLiteralBackslash) {
                out[-1] = '%';
                in++;
                lastWasLiteralBackslash = false;
                continue;
            }
            int hi = HexValue(in[1]);
            int lo = hi >= 0 ? HexValue(in[2]) : -1;
            if (lo >= 0) {
                *out++ = static_cast<char>(hi * 16 + lo);
                in += 3;
                lastWasLiteralBackslash = false;
                continue;
            }
        }
        lastWasLiteralBackslash = (*in == '\\');
        *out++ = *in++;
    }
    *out = '\0';
}

void plustospace(char* text) {
    for (; *text; text++)
        if (*text == '+') *text = ' ';
}

char* fmakeword_E(GlobalsStruct&, ConfigStruct&, FILE*, char, int*) { return nullptr; }

char* makeword_E(GlobalsStruct&, ConfigStruct&, char*, char) { return nullptr; }
