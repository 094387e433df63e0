#include "log/browser_os.h"

#include <cstring>

#include "foundation/globals_struct.h"
#include "foundation/temp_string.h"

namespace {

const char* const kUnknown = "unknown";
const char* const kUnspecified = "unspecified";

// A piece of the agent text: not NUL-terminated.
struct Piece {
    const char* text;
    unsigned long length;

    // The words are literals: their lengths are known when compiling.
    template <unsigned long N>
    bool Equals(const char (&word)[N]) const {
        return N - 1 == length && memcmp(text, word, N - 1) == 0;
    }
    template <unsigned long N>
    bool BeginsWith(const char (&word)[N]) const {
        return N - 1 <= length && memcmp(text, word, N - 1) == 0;
    }
};

template <unsigned long N>
bool AgentBeginsWith(const char* agent, unsigned long agentLength, const char (&word)[N]) {
    return Piece{agent, agentLength}.BeginsWith(word);
}

// Version characters: digits, lower-case letters, "." and, of the capitals, Z alone.
bool IsVersionChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == 'Z' || c == '.';
}

// Applies the first rule that fits one comment part. Returns false on error.
bool ApplyCommentPart_E(GlobalsStruct& gs, ConfigStruct& cs, Piece part, BrowserInfo& info) {
    if (part.BeginsWith("MSIE")) {
        info.type = "Internet Explorer";
        // The version follows "MSIE " (the part from its sixth character on).
        info.version = part.length > 5 ? AddTempString_E(gs, cs, part.text + 5, part.length - 5) : "";
    } else if (part.Equals("compatible")) {
    } else if (part.Equals("Windows 95") || part.Equals("Win95")) {
        info.operatingSystem = "Windows 95";
    } else if (part.Equals("Windows 98") || part.Equals("Win98")) {
        info.operatingSystem = "Windows 98";
    } else if (part.Equals("Windows NT") || part.Equals("WinNT")) {
        info.operatingSystem = "Windows NT";
    } else if (part.BeginsWith("Win")) {
        info.operatingSystem = AddTempString_E(gs, cs, part.text, part.length);
    } else if (part.Equals("Macintosh")) {
        info.operatingSystem = "Macintosh";
    } else if (part.Equals("PPC") || part.Equals("Mac_PowerPC") || part.Equals("Mac_PPC") ||
               part.Equals("Power Macintosh")) {
        info.operatingSystem = "Power Macintosh";
    } else if (part.Equals("68K") || part.Equals("Mac_68000") || part.Equals("Mac_68K")) {
        info.operatingSystem = "Macintosh/68K";
    } else if (part.Equals("I")) {
    } else if (part.BeginsWith("AOL")) {
        info.type = "America Online";
    } else if (part.BeginsWith("SunOS")) {
        info.operatingSystem = "SunOS";
    } else if (part.BeginsWith("OSF")) {
        info.operatingSystem = "Digital UNIX";
    } else if (part.BeginsWith("AIX")) {
        info.operatingSystem = "AIX";
    } else if (part.BeginsWith("Linux")) {
        info.operatingSystem = "Linux";
    } else if (part.BeginsWith("FreeBSD")) {
        info.operatingSystem = "FreeBSD";
    } else if (part.BeginsWith("IRIX")) {
        info.operatingSystem = "IRIX";
    } else if (part.BeginsWith("BeOS")) {
        info.operatingSystem = "BeOS";
    } else if (part.BeginsWith("OS/2")) {
        info.operatingSystem = "OS/2";
    } else if (part.BeginsWith("HP-UX")) {
        info.operatingSystem = "HP/UX";
    } else if (part.BeginsWith("Unix")) {
        info.operatingSystem = "Other Unix";
    }
    return !gs.errorFlag;
}

// Walks the parenthesised comment: parts are separated by ";" and the blank after
// it; the last part ends at the closing ")" (or the agent's end without one).
bool ReadComment_E(GlobalsStruct& gs, ConfigStruct& cs, const char* agent, unsigned long agentLength,
                 BrowserInfo& info) {
    const char* open = static_cast<const char*>(memchr(agent, '(', agentLength));
    if (!open) return true;
    unsigned long cut = static_cast<unsigned long>(open - agent);
    const char* close = static_cast<const char*>(memchr(open, ')', agentLength - cut));
    unsigned long end = close ? static_cast<unsigned long>(close - agent) : agentLength;
    while (cut < end) {
        const char* semi = static_cast<const char*>(memchr(agent + cut, ';', agentLength - cut));
        unsigned long partEnd = semi ? static_cast<unsigned long>(semi - agent) : end;
        unsigned long partStart = cut + 1;
        // Two semicolons in a row leave nothing between them: an empty part.
        Piece part{agent + partStart, partEnd > partStart ? partEnd - partStart : 0};
        if (!ApplyCommentPart_E(gs, cs, part, info)) return false;
        if (!semi) break;
        cut = partEnd + 1;
    }
    return true;
}

}  // namespace

BrowserInfo RecognizeBrowser_E(GlobalsStruct& gs, ConfigStruct& cs, const char* agent) {
    BrowserInfo info;
    if (gs.errorFlag) return info;
    if (!agent) agent = "";
    unsigned long agentLength = strlen(agent);

    // The program name ends at the first "/", or after one of the few names
    // that are followed by a blank instead.
    const char* slash = strchr(agent, '/');
    long p = -1;
    if (slash) {
        p = static_cast<long>(slash - agent);
    } else if (AgentBeginsWith(agent, agentLength, "SiteSweeper ") ||
               AgentBeginsWith(agent, agentLength, "Cold Fusion ")) {
        p = 11;
    } else if (AgentBeginsWith(agent, agentLength, "Scanner ")) {
        p = 7;
    }

    if (p >= 0) {
        unsigned long nameLength = static_cast<unsigned long>(p);
        if (Piece{agent, nameLength}.Equals("Mozilla")) {
            info.type = "Netscape Navigator";
        } else {
            info.type = AddTempString_E(gs, cs, agent, nameLength);
        }
        // p is the position of the separator, so the version starts within the text.
        const char* versionStart = agent + nameLength + 1;
        unsigned long versionLength = 0;
        while (IsVersionChar(versionStart[versionLength])) versionLength++;
        if (versionLength > 0) info.version = AddTempString_E(gs, cs, versionStart, versionLength);
        if (gs.errorFlag) return info;

        if (!ReadComment_E(gs, cs, agent, agentLength, info)) return info;
    }

    bool isDash = strcmp(agent, "-") == 0;
    if (strcmp(info.operatingSystem, kUnknown) == 0) {
        if (strstr(agent, "WebTV")) info.operatingSystem = "WebTV";
        if (isDash) info.operatingSystem = kUnspecified;
    }
    if (strcmp(info.type, kUnknown) == 0) {
        if (strstr(agent, "Microsoft URL Control")) info.type = "Microsoft URL Control";
        if (strstr(agent, "CheckUrl")) info.type = "CheckUrl";
        if (isDash) info.type = kUnspecified;
    }

    // The tidy agent text: type, then " version", then " (system)" for what is known.
    bool haveVersion = strcmp(info.version, kUnknown) != 0;
    bool haveSystem = strcmp(info.operatingSystem, kUnknown) != 0;
    unsigned long typeLength = strlen(info.type);
    unsigned long versionLength = haveVersion ? strlen(info.version) : 0;
    unsigned long systemLength = haveSystem ? strlen(info.operatingSystem) : 0;
    unsigned long total = typeLength + (haveVersion ? 1 + versionLength : 0) + (haveSystem ? 3 + systemLength : 0);
    bool nothingKnown = !haveVersion && !haveSystem && strcmp(info.type, kUnknown) == 0;
    if (nothingKnown) total = agentLength;

    char* out = ReserveTempString_E(gs, cs, total + 1);
    if (gs.errorFlag) return info;
    if (nothingKnown) {
        memcpy(out, agent, agentLength + 1);
    } else {
        char* at = out;
        memcpy(at, info.type, typeLength);
        at += typeLength;
        if (haveVersion) {
            *at++ = ' ';
            memcpy(at, info.version, versionLength);
            at += versionLength;
        }
        if (haveSystem) {
            *at++ = ' ';
            *at++ = '(';
            memcpy(at, info.operatingSystem, systemLength);
            at += systemLength;
            *at++ = ')';
        }
        *at = '\0';
    }
    info.agentText = out;
    return info;
}
