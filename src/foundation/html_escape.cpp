/*
 * Turns text into forms that can stand in HTML or in a URL, and checks the scheme of off-site
 * links. Escaping walks the input once and appends either the byte or its escape to a new string,
 * with small shared helpers for entities and percent codes. Escapes just written are not scanned
 * again within a call, but a second HTML escape of the same text would turn "&lt;" into
 * "&amp;lt;".
 */
#include "foundation/html_escape.h"

#include <cstring>
#include <string>

#include "foundation/temp_string.h"
#include "foundation/text_helpers.h"

namespace {

void AppendEscaped(std::string& out, const char* text) {
    for (const char* p = text; *p; p++) {
        switch (*p) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += *p;
        }
    }
}

bool Unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// Writes the high four bits, then the low four: 0xE9 gives 14 and 9, so "%E9". The byte must be
// unsigned, as a negative value would index outside the table.
void AppendPercent(std::string& out, unsigned char c) {
    static const char hex[] = "0123456789ABCDEF";
    out += '%';
    out += hex[c >> 4];
    out += hex[c & 15];
}

// The prefix must be given in lower case, since only the text is folded.
bool StartsWithNoCase(const char* text, const char* prefix) {
    for (; *prefix; prefix++, text++) {
        if (LowerAscii(*text) != *prefix) return false;
    }
    return true;
}

}  // namespace

sstring HTMLEscape(const sstring& text) {
    std::string out;
    out.reserve(text.length());
    AppendEscaped(out, text.c_str());
    return sstring(out.c_str(), out.size());
}

// A null text counts as empty.
const char* HTMLEscapeTemp_E(GlobalsStruct& gs, ConfigStruct& cs, const char* text) {
    std::string out;
    AppendEscaped(out, text ? text : "");
    return AddTempString_E(gs, cs, out.c_str());
}

sstring PercentEncode(const sstring& text, bool keepSlash) {
    std::string out;
    out.reserve(text.length());
    for (const char* p = text.c_str(); *p; p++) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (Unreserved(c) || (keepSlash && c == '/')) {
            out += static_cast<char>(c);
        } else {
            AppendPercent(out, c);
        }
    }
    return sstring(out.c_str(), out.size());
}

// Keeping "%" lets codes already in the URL survive: "a b%20&c" becomes "a%20b%20&amp;c".
sstring EscapeLinkTarget(const sstring& url) {
    std::string out;
    out.reserve(url.length());
    for (const char* p = url.c_str(); *p; p++) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == '&') {
            out += "&amp;";
        } else if (c <= 0x20 || c >= 0x7F || strchr("`\"'<>\\^{|}", c)) {
            AppendPercent(out, c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return sstring(out.c_str(), out.size());
}

sstring QuotedLink(const sstring& link) {
    if (link.length() > 0 && link[0] == '"') return link;
    return sstring("\"") + EscapeLinkTarget(link) + "\"";
}

bool IsAllowedOffsiteURL(const char* url) {
    if (!url) return false;
    // The colon is part of each prefix, so "httpx:" and relative links give false.
    return StartsWithNoCase(url, "http:") || StartsWithNoCase(url, "https:") || StartsWithNoCase(url, "ftp:");
}

sstring EscapeSpaces(const sstring& text) {
    std::string out;
    out.reserve(text.length());
    // Runs by length, so a zero byte inside the text does not end the copy.
    for (unsigned long i = 0; i < text.length(); i++) {
        switch (text[i]) {
            case ' ': out += "%20"; break;
            case '\\': out += "%5c"; break;
            case '#': out += "%23"; break;
            default: out += text[i];
        }
    }
    return sstring(out.c_str(), out.length());
}
