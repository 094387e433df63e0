/*
 * Reads URL-encoded form data into gs.cgiVariables, either from standard input within the
 * announced length or from a body already in memory. Each piece between "&" signs is split at "=",
 * has its plus signs turned into blanks and its percent escapes decoded, and is refused if
 * decoding yields a NUL byte. The word readers hand out blocks that the caller releases with
 * quorvel_free. Further helpers copy streams, make control bytes visible for messages and compare
 * an origin with the host.
 */
#include "foundation/cgi_util.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/allocator.h"
#include "foundation/errors.h"
#include "foundation/globals_struct.h"
#include "foundation/text_helpers.h"

namespace {

const unsigned long kWordBlock = 102400;

// CONTENT_LENGTH as a byte count: -1 when it is not plain decimal digits,
// kMaxPostBodyBytes + 1 for anything larger than the cap.
long ParseContentLength(const char* text) {
    if (!text || !*text) return -1;
    long value = 0;
    for (const char* p = text; *p; p++) {
        if (*p < '0' || *p > '9') return -1;
        // Past the cap the value stops growing, so a very long number cannot run on towards
        // overflow; the remaining characters are still checked for digits.
        if (value <= kMaxPostBodyBytes) value = value * 10 + (*p - '0');
    }
    return value > kMaxPostBodyBytes ? kMaxPostBodyBytes + 1 : value;
}

// A decoded name or value that holds a NUL byte would be cut short by every
// use as a text (a configuration "a%00b" would be "a"): refused, naming the
// form data as it came.
bool RefusedForNul_E(GlobalsStruct& gs, ConfigStruct& cs, const char* decoded, size_t length,
                     const std::string& raw) {
    // strlen stops at the first NUL while length counts it: "a%00b" decodes to 3 bytes but
    // measures 1.
    if (strlen(decoded) == length) return false;
    FailWith(gs, cs, "{ERROR_NUL_IN_NAME}", {VisibleBytes(sstring(raw.c_str()))});
    return true;
}

}  // namespace

void get_cgi_form_vars_E(GlobalsStruct& gs, ConfigStruct& cs) {
    gs.cgiVariableCount = 0;
    const char* lengthText = getenv("CONTENT_LENGTH");
    long length = ParseContentLength(lengthText);
    // A form always sends a pair: a post without one (no body, plain text) has no form.
    bool posted = gs.httpMethod == "POST";
    bool sawPair = false;
    if (length > kMaxPostBodyBytes) {
        FailWith(gs, cs, "{ERROR_POST_TOO_LARGE}", {sstring(lengthText)});
        return;
    }
    // A missing or malformed length is -1 and reads nothing, so a POST then fails the pair test at
    // the end.
    int remaining = length > 0 ? static_cast<int>(length) : 0;
    while (remaining > 0 && !feof(stdin)) {
        char* word = fmakeword_E(gs, cs, stdin, '&', &remaining);
        if (gs.errorFlag) return;
        // Nothing left to read: no pair.
        if (word[0] == '\0' && feof(stdin)) {
            quorvel_free(word);
            break;
        }
        // Copied first because decoding overwrites word in place and the message needs the data as
        // it came.
        std::string raw = word;
        // Plus signs go before the escapes are decoded; otherwise a plus sent as "%2B" would
        // become a blank too.
        plustospace(word);
        if (RefusedForNul_E(gs, cs, word, ConvertEscapeSequences(word), raw)) {
            quorvel_free(word);
            return;
        }
        sawPair = sawPair || strchr(word, '=') != nullptr;
        char* name = makeword_E(gs, cs, word, '=');
        if (gs.errorFlag) {
            quorvel_free(word);
            return;
        }
        // A name sent twice keeps its last value, while the counter counts both words.
        gs.cgiVariables[sstring(name)] = sstring(word);
        gs.cgiVariableCount++;
        quorvel_free(name);
        quorvel_free(word);
    }
    if (posted && !sawPair) FailWith(gs, cs, "{ERROR_HTTP_POST_FORMAT}");
}

// Cuts body up in place, so the caller's text is changed. Pairs stored before a refused piece stay
// in gs.cgiVariables.
void ParseCGIPostArgs_E(GlobalsStruct& gs, ConfigStruct& cs, char* body) {
    char* piece = body;
    while (true) {
        char* amp = strchr(piece, '&');
        if (amp) *amp = '\0';
        char* equals = strchr(piece, '=');
        if (!equals) {
            *gs.errorStream << "{ERROR_HTTP_POST_FORMAT}";
            MarkError(gs, cs);
            return;
        }
        std::string raw = piece;
        *equals = '\0';
        char* value = equals + 1;
        plustospace(value);
        if (RefusedForNul_E(gs, cs, value, ConvertEscapeSequences(value), raw)) return;
        gs.cgiVariables[sstring(piece)] = sstring(value);
        if (!amp) return;
        piece = amp + 1;
    }
}

// Applies the rule of ParseCGIPostArgs_E without changing the text: "a=1&b=" passes, "a=1&b", a
// trailing "&" and an empty text do not.
bool IsFormData(const char* text) {
    for (const char* piece = text;;) {
        const char* amp = strchr(piece, '&');
        const char* end = amp ? amp : piece + strlen(piece);
        if (!memchr(piece, '=', static_cast<size_t>(end - piece))) return false;
        if (!amp) return true;
        piece = amp + 1;
    }
}

sstring GetCGIVar(GlobalsStruct& gs, ConfigStruct&, sstring name) {
    auto it = gs.cgiVariables.find(name);
    // An unknown name and an empty value look the same to the caller.
    return it == gs.cgiVariables.end() ? sstring() : it->second;
}

// Decodes in place, which works because no step writes more bytes than it reads. The length is
// returned since "%00" can put a NUL in the middle.
size_t ConvertEscapeSequences(char* text) {
    char* out = text;
    // Only a backslash that stood in the text escapes a "%", never one that
    // decoding produced (so "%5c%20" stays backslash and blank).
    bool lastWasLiteralBackslash = false;
    for (const char* in = text; *in;) {
        if (*in == '%') {
            if (lastWasLiteralBackslash) {
                // The backslash was just written, so the percent sign replaces it and the digits
                // follow as plain text: "\%41" becomes "%41", not "A".
                out[-1] = '%';
                in++;
                lastWasLiteralBackslash = false;
                continue;
            }
            // The second digit is looked at only after a valid first, so a "%" ending the text is
            // not read past. A malformed escape is copied unchanged.
            int hi = HexDigitValue(in[1]);
            int lo = hi >= 0 ? HexDigitValue(in[2]) : -1;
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
    return static_cast<size_t>(out - text);
}

void plustospace(char* text) {
    for (; *text; text++)
        if (*text == '+') *text = ' ';
}

char* fmakeword_E(GlobalsStruct& gs, ConfigStruct& cs, FILE* in, char stop, int* remaining) {
    unsigned long size = kWordBlock + 1;
    char* word = static_cast<char*>(QV_MALLOC(gs, cs, size, "reading CGI parameters"));
    if (!word) return nullptr;
    unsigned long used = 0;
    while (true) {
        // Keeps a byte for the closing NUL: a block of 102401 grows once 102400 are used.
        if (used + 1 >= size) {
            char* grown = static_cast<char*>(QV_REALLOC(gs, cs, word, size + kWordBlock, "reading CGI paramaters"));
            if (!grown) {
                quorvel_free(word);
                return nullptr;
            }
            word = grown;
            size += kWordBlock;
        }
        int c = fgetc(in);
        if (c == EOF) {
            if (ferror(in)) {
                quorvel_free(word);
                FailWith(gs, cs, "{ERROR_READ_FILE}", {sstring("standard input")});
                return nullptr;
            }
            break;
        }
        (*remaining)--;
        // The stop byte is counted in remaining but not stored. In "a=1&" it takes the count to 0,
        // so the caller's loop ends without an empty extra word.
        if (c == static_cast<unsigned char>(stop)) break;
        word[used++] = static_cast<char>(c);
        if (*remaining <= 0) break;
    }
    word[used] = '\0';
    return word;
}

char* makeword_E(GlobalsStruct& gs, ConfigStruct& cs, char* line, char stop) {
    size_t length = strlen(line);
    char* word = static_cast<char*>(QV_MALLOC(gs, cs, length + 1, "reading CGI parameters"));
    if (!word) return nullptr;
    const char* found = strchr(line, stop);
    size_t take = found ? static_cast<size_t>(found - line) : length;
    memcpy(word, line, take);
    word[take] = '\0';
    if (found) {
        // Moves the rest together with its NUL: for "a=12", length 4 and take 1 move 3 bytes. The
        // ranges overlap, hence memmove.
        memmove(line, found + 1, length - take);
    } else {
        line[0] = '\0';
    }
    return word;
}

bool getword(char* word, size_t size, char* line, char stop) {
    if (size == 0) return false;
    size_t length = strlen(line);
    const char* found = strchr(line, stop);
    size_t take = found ? static_cast<size_t>(found - line) : length;
    // A word that does not fit with its NUL is refused, leaving line untouched so nothing is lost.
    if (take + 1 > size) {
        word[0] = '\0';
        return false;
    }
    memcpy(word, line, take);
    word[take] = '\0';
    if (found) {
        memmove(line, found + 1, length - take);
    } else {
        line[0] = '\0';
    }
    return true;
}

bool cgi_getline(char* s, int n, FILE* f) {
    if (n <= 0) return feof(f) != 0;
    int i = 0;
    while (true) {
        int c = fgetc(f);
        // A carriage return is dropped and the byte after it taken instead, so both line-ending
        // styles end the line.
        if (c == '\r') c = fgetc(f);
        if (c == EOF || c == '\n' || c == 4 || i == n - 1) {
            s[i] = '\0';
            return feof(f) != 0;
        }
        s[i++] = static_cast<char>(c);
    }
}

int rind(const char* s, char c) {
    const char* last = strrchr(s, c);
    return last ? static_cast<int>(last - s) : -1;
}

void send_fd(FILE* from, FILE* to) {
    char block[8192];
    size_t n;
    while ((n = fread(block, 1, sizeof block, from)) > 0) {
        // A short write ends the copy without a report; it shows only in the error state of to.
        if (fwrite(block, 1, n, to) != n) return;
    }
}

sstring PercentDecoded(const sstring& text) {
    std::string decoded = text.c_str();
    size_t length = ConvertEscapeSequences(&decoded[0]);
    // Built with its length so that a decoded NUL survives, which DecodesToNul depends on.
    return sstring(decoded.data(), static_cast<unsigned long>(length));
}

bool DecodesToNul(const sstring& text) {
    sstring decoded = PercentDecoded(text);
    return decoded.length() != strlen(decoded.c_str());
}

sstring VisibleBytes(const sstring& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string shown;
    for (unsigned long i = 0; i < text.length(); i++) {
        unsigned char byte = static_cast<unsigned char>(text[i]);
        // A newline becomes "%0A". Bytes from 0x80 up pass unchanged, so UTF-8 text stays
        // readable.
        if (byte < 0x20 || byte == 0x7f) {
            shown += '%';
            shown += kHex[byte >> 4];
            shown += kHex[byte & 0xf];
        } else {
            shown += static_cast<char>(byte);
        }
    }
    return sstring(shown.data(), static_cast<unsigned long>(shown.size()));
}

namespace {

// host[:port] in lower case, without the scheme's default port.
std::string Authority(std::string text, const std::string& scheme) {
    for (char& c : text) c = LowerAscii(c);
    const std::string defaultPort = scheme == "https" ? ":443" : ":80";
    // The size test keeps a text that is only the port from becoming empty. With http "Host:80"
    // becomes "host", while ":443" stays.
    if (text.size() > defaultPort.size() && text.compare(text.size() - defaultPort.size(), defaultPort.size(),
                                                         defaultPort) == 0)
        text.resize(text.size() - defaultPort.size());
    return text;
}

}  // namespace

bool NamesOtherOrigin(const sstring& originOrReferer, const sstring& host) {
    std::string value = originOrReferer.c_str();
    size_t scheme = value.find("://");
    // Whatever cannot be read as an http or https origin counts as another one, including the text
    // "null" and any value when host is empty.
    if (scheme == std::string::npos || scheme == 0 || host.length() == 0) return true;
    std::string schemeName = value.substr(0, scheme);
    for (char& c : schemeName) c = LowerAscii(c);
    if (schemeName != "http" && schemeName != "https") return true;
    size_t start = scheme + 3;
    size_t end = value.find_first_of("/?#", start);
    std::string authority = value.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (authority.empty() || authority.find('@') != std::string::npos) return true;
    // host carries no scheme, so the other side's scheme decides which default port is dropped:
    // for https, "Site:443" and "site" match.
    return Authority(authority, schemeName) != Authority(host.c_str(), schemeName);
}
