#include "log/browser_os.h"

#include <cstring>
#include <string_view>

#include "foundation/globals_struct.h"
#include "foundation/temp_string.h"

namespace {

const char* const kUnknown = "unknown";
const char* const kUnspecified = "unspecified";
const char* const kNetscape = "Netscape Navigator";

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
    bool Equals(std::string_view word) const {
        return word.size() == length && memcmp(text, word.data(), word.size()) == 0;
    }
    bool BeginsWith(std::string_view word) const {
        return word.size() <= length && memcmp(text, word.data(), word.size()) == 0;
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

// What a comment part that a rule fits does.
enum class CommentEffect {
    kNothing,
    kInternetExplorer,  // the type, and the version from the part's sixth character on
    kAmericaOnline,     // the type
    kSystem,            // the rule's system
    kSystemAsWritten,   // the part itself is the system
};

struct CommentRule {
    bool whole;  // the part equals the word; otherwise it begins with it
    std::string_view word;
    CommentEffect effect;
    const char* system;
};

// The rules for the parts of the comment, in order; the first that fits applies.
const CommentRule kCommentRules[] = {
    {false, "MSIE", CommentEffect::kInternetExplorer, nullptr},
    {true, "compatible", CommentEffect::kNothing, nullptr},
    {true, "Windows 95", CommentEffect::kSystem, "Windows 95"},
    {true, "Win95", CommentEffect::kSystem, "Windows 95"},
    {true, "Windows 98", CommentEffect::kSystem, "Windows 98"},
    {true, "Win98", CommentEffect::kSystem, "Windows 98"},
    {true, "Windows NT", CommentEffect::kSystem, "Windows NT"},
    {true, "WinNT", CommentEffect::kSystem, "Windows NT"},
    {false, "Win", CommentEffect::kSystemAsWritten, nullptr},
    {true, "Macintosh", CommentEffect::kSystem, "Macintosh"},
    {true, "PPC", CommentEffect::kSystem, "Power Macintosh"},
    {true, "Mac_PowerPC", CommentEffect::kSystem, "Power Macintosh"},
    {true, "Mac_PPC", CommentEffect::kSystem, "Power Macintosh"},
    {true, "Power Macintosh", CommentEffect::kSystem, "Power Macintosh"},
    {true, "68K", CommentEffect::kSystem, "Macintosh/68K"},
    {true, "Mac_68000", CommentEffect::kSystem, "Macintosh/68K"},
    {true, "Mac_68K", CommentEffect::kSystem, "Macintosh/68K"},
    {true, "I", CommentEffect::kNothing, nullptr},
    {false, "AOL", CommentEffect::kAmericaOnline, nullptr},
    {false, "SunOS", CommentEffect::kSystem, "SunOS"},
    {false, "OSF", CommentEffect::kSystem, "Digital UNIX"},
    {false, "AIX", CommentEffect::kSystem, "AIX"},
    {false, "Linux", CommentEffect::kSystem, "Linux"},
    {false, "FreeBSD", CommentEffect::kSystem, "FreeBSD"},
    {false, "IRIX", CommentEffect::kSystem, "IRIX"},
    {false, "BeOS", CommentEffect::kSystem, "BeOS"},
    {false, "OS/2", CommentEffect::kSystem, "OS/2"},
    {false, "HP-UX", CommentEffect::kSystem, "HP/UX"},
    {false, "Unix", CommentEffect::kSystem, "Other Unix"},
};

// The first rule that fits the part, or null.
const CommentRule* FindCommentRule(Piece part) {
    for (const CommentRule& rule : kCommentRules) {
        if (rule.whole ? part.Equals(rule.word) : part.BeginsWith(rule.word)) return &rule;
    }
    return nullptr;
}

// Applies the first rule that fits one comment part. Returns false on error.
bool ApplyCommentPart_E(GlobalsStruct& gs, ConfigStruct& cs, Piece part, BrowserInfo& info) {
    const CommentRule* rule = FindCommentRule(part);
    if (!rule) return true;
    switch (rule->effect) {
    case CommentEffect::kNothing:
        break;
    case CommentEffect::kInternetExplorer:
        info.type = "Internet Explorer";
        // The version follows "MSIE " (the part from its sixth character on).
        info.version = part.length > 5 ? AddTempString_E(gs, cs, part.text + 5, part.length - 5) : "";
        break;
    case CommentEffect::kAmericaOnline:
        info.type = "America Online";
        break;
    case CommentEffect::kSystem:
        info.operatingSystem = rule->system;
        break;
    case CommentEffect::kSystemAsWritten:
        info.operatingSystem = AddTempString_E(gs, cs, part.text, part.length);
        break;
    }
    return !gs.errorFlag;
}

// Walks the parenthesised comment: parts are separated by ";" and the blank after
// it; the last part ends at the closing ")" (or the agent's end without one).
// `apply` takes each part and returns false to stop the walk.
template <class Apply>
bool ForEachCommentPart(const char* agent, unsigned long agentLength, Apply apply) {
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
        if (!apply(part)) return false;
        if (!semi) break;
        cut = partEnd + 1;
    }
    return true;
}

// Today's agents all begin "Mozilla/5.0" and name their browser in a
// "name/version" mark after the comment, where the older rules do not look.
// The marks below are read first; what they name stands, and the older rules
// name the rest, so agents from before them keep their older names.

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsNameChar(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
}

// The version right after the first `mark` in the agent that a digit follows,
// or null. A mark without a version names nothing.
const char* MarkVersion(const char* agent, const char* mark) {
    size_t length = strlen(mark);
    for (const char* at = strstr(agent, mark); at; at = strstr(at + 1, mark))
        if (IsDigit(at[length])) return at + length;
    return nullptr;
}

// The major and minor numbers of a version ("120.0.6099.109" gives "120.0"),
// the shape the older rules' versions have; deeper levels would only split
// the version table by build.
unsigned long ShortVersionLength(const char* version) {
    unsigned long length = 0;
    while (IsDigit(version[length])) length++;
    if (version[length] == '.' && IsDigit(version[length + 1])) {
        length++;
        while (IsDigit(version[length])) length++;
    }
    return length;
}

bool EndsWithIgnoringCase(const char* text, unsigned long length, const char* suffix) {
    unsigned long suffixLength = strlen(suffix);
    if (length < suffixLength) return false;
    for (unsigned long i = 0; i < suffixLength; i++) {
        char c = text[length - suffixLength + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[i]) return false;
    }
    return true;
}

// What today's marks name; null where they name nothing.
struct TodaysAgent {
    const char* type = nullptr;
    Piece typeAsWritten{nullptr, 0};  // a crawler named as it names itself
    const char* version = nullptr;    // start of the version, cut by ShortVersionLength
    const char* system = nullptr;
    Piece systemAsWritten{nullptr, 0};
    bool crawler = false;
};

// A crawler, before the browser it may pose as: the well-known ones by their
// names (with their variants, such as "Googlebot-Image" or
// "DuckDuckBot-Https"), then any "name/version" whose name ends in "bot",
// "spider" or "crawler".
bool FindCrawler(const char* agent, TodaysAgent& found) {
    static const char* const kCrawlers[] = {"Googlebot",   "bingbot",     "YandexBot",
                                            "Baiduspider", "DuckDuckBot", "Applebot"};
    for (const char* name : kCrawlers) {
        size_t nameLength = strlen(name);
        for (const char* at = strstr(agent, name); at; at = strstr(at + 1, name)) {
            const char* slash = at + nameLength;
            while (IsNameChar(*slash)) slash++;
            if (*slash == '/' && IsDigit(slash[1])) {
                found.type = name;
                found.version = slash + 1;
                return true;
            }
        }
    }
    for (const char* slash = strchr(agent, '/'); slash; slash = strchr(slash + 1, '/')) {
        if (!IsDigit(slash[1])) continue;
        // A name may hold dots ("Mail.RU_Bot") but does not begin with one.
        const char* start = slash;
        while (start > agent && (IsNameChar(start[-1]) || start[-1] == '.')) start--;
        while (start < slash && *start == '.') start++;
        unsigned long length = static_cast<unsigned long>(slash - start);
        if (EndsWithIgnoringCase(start, length, "bot") || EndsWithIgnoringCase(start, length, "spider") ||
            EndsWithIgnoringCase(start, length, "crawler")) {
            found.typeAsWritten = Piece{start, length};
            found.version = slash + 1;
            return true;
        }
    }
    return false;
}

// What the comment says of the system in today's forms.
struct TodaysComment {
    Piece windows{nullptr, 0};  // the first "Windows NT n" or "Windows Phone" part
    bool chromeOS = false;
    bool android = false;
    bool iPad = false;
    long iPadVersion = -1;  // the major number of "CPU OS n_n", -1 when absent
    bool iPhone = false;    // an iPhone or an iPod
    bool mac = false;
    bool webView = false;  // Android's WebView marks itself "wv"
};

TodaysComment ReadTodaysComment(const char* agent, unsigned long agentLength) {
    TodaysComment comment;
    ForEachCommentPart(agent, agentLength, [&comment](Piece part) {
        if ((part.BeginsWith("Windows NT ") || part.BeginsWith("Windows Phone")) && !comment.windows.text) {
            comment.windows = part;
        } else if (part.BeginsWith("CrOS")) {
            comment.chromeOS = true;
        } else if (part.BeginsWith("Android")) {
            comment.android = true;
        } else if (part.Equals("iPad")) {
            comment.iPad = true;
        } else if (part.BeginsWith("CPU OS ") && part.length > 7 && IsDigit(part.text[7])) {
            comment.iPadVersion = 0;
            for (unsigned long i = 7; i < part.length && IsDigit(part.text[i]) && comment.iPadVersion < 1000; i++)
                comment.iPadVersion = comment.iPadVersion * 10 + (part.text[i] - '0');
        } else if (part.Equals("iPhone") || part.BeginsWith("iPod")) {
            comment.iPhone = true;
        } else if (part.BeginsWith("Intel Mac OS X")) {
            comment.mac = true;
        } else if (part.Equals("wv")) {
            comment.webView = true;
        }
        return true;
    });
    return comment;
}

// The system, in this order: a Windows phone also names Android and the
// iPhone; Android and ChromeOS agents also name Linux (left to the older rule).
// Windows 11 still reports "Windows NT 10.0", so the agent cannot tell the two
// apart. An iPad from iPadOS 13 on asks for desktop pages with the Mac's own
// agent and so counts as macOS; one that says its version is iPadOS from 13 on.
void FindSystem(const TodaysComment& comment, TodaysAgent& found) {
    if (comment.windows.text) {
        if (comment.windows.BeginsWith("Windows NT 10.0"))
            found.system = "Windows 10/11";
        else
            found.systemAsWritten = comment.windows;  // not the "Win64" part after it
    } else if (comment.chromeOS) {
        found.system = "ChromeOS";
    } else if (comment.android) {
        found.system = "Android";
    } else if (comment.iPad) {
        found.system = comment.iPadVersion >= 0 && comment.iPadVersion < 13 ? "iOS" : "iPadOS";
    } else if (comment.iPhone) {
        found.system = "iOS";
    } else if (comment.mac) {
        found.system = "macOS";
    }
}

// The browser, in this order: Edge, Opera and Samsung Internet also say
// "Chrome" and "Safari", Chrome says "Safari", and Safari alone carries its
// version in "Version/" (its "Safari/" number is the engine's build).
void FindBrowser(const char* agent, const TodaysComment& comment, TodaysAgent& found) {
    struct Mark {
        const char* mark;
        const char* type;
    };
    static const Mark kBeforeChrome[] = {{"Edg/", "Edge"},           {"EdgA/", "Edge"}, {"EdgiOS/", "Edge"},
                                         {"Edge/", "Edge"},          {"OPR/", "Opera"}, {"OPiOS/", "Opera"},
                                         {"SamsungBrowser/", "Samsung Internet"}};
    static const Mark kAfterChrome[] = {{"CriOS/", "Chrome"}, {"Firefox/", "Firefox"}, {"FxiOS/", "Firefox"}};
    for (const Mark& m : kBeforeChrome) {
        if ((found.version = MarkVersion(agent, m.mark))) {
            found.type = m.type;
            return;
        }
    }
    const char* chrome = MarkVersion(agent, "Chrome/");
    const char* version = MarkVersion(agent, "Version/");
    if (chrome) {
        // Before Android 5 the WebView said "Version/" instead of "wv".
        found.type = comment.android && (comment.webView || version) ? "Android WebView" : "Chrome";
        found.version = chrome;
        return;
    }
    for (const Mark& m : kAfterChrome) {
        if ((found.version = MarkVersion(agent, m.mark))) {
            found.type = m.type;
            return;
        }
    }
    // Internet Explorer 11 dropped the "MSIE" part that the older rules read.
    if (strstr(agent, "Trident/") && !strstr(agent, "MSIE") && (found.version = MarkVersion(agent, "rv:"))) {
        found.type = "Internet Explorer";
        return;
    }
    if (version && strstr(agent, "Safari/")) {
        found.type = comment.android ? "Android Browser" : "Safari";
        found.version = version;
    }
}

TodaysAgent FindTodaysAgent(const char* agent, unsigned long agentLength) {
    TodaysAgent found;
    // A crawler's system is part of its disguise: it stays unknown.
    if (FindCrawler(agent, found)) {
        found.crawler = true;
        return found;
    }
    TodaysComment comment = ReadTodaysComment(agent, agentLength);
    FindSystem(comment, found);
    FindBrowser(agent, comment, found);
    return found;
}

// Lays what today's marks name over the older rules' results.
void ApplyTodaysAgent_E(GlobalsStruct& gs, ConfigStruct& cs, const TodaysAgent& found, BrowserInfo& info) {
    if (found.type) info.type = found.type;
    if (found.typeAsWritten.text)
        info.type = AddTempString_E(gs, cs, found.typeAsWritten.text, found.typeAsWritten.length);
    if (found.version) info.version = AddTempString_E(gs, cs, found.version, ShortVersionLength(found.version));
    if (found.crawler) info.operatingSystem = kUnknown;
    if (found.system) info.operatingSystem = found.system;
    if (found.systemAsWritten.text)
        info.operatingSystem = AddTempString_E(gs, cs, found.systemAsWritten.text, found.systemAsWritten.length);
}

// A program that names itself in the comment of a Mozilla agent, after
// "compatible" ("Mozilla/5.0 (compatible; Ezooms/1.0; …)"), most of them
// crawlers. A part no comment rule knows names it: the first part after
// "compatible", or, after parts that name the system, a part with a "/"
// version. A part that names a browser (MSIE, AOL) ends the search;
// one-letter parts are the old security marks ("U", "I").
struct CompatibleName {
    Piece name{nullptr, 0};
    Piece version{nullptr, 0};  // empty when there is none
};

bool IsLetterOrDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The name in a part: up to its "/" version, a ")", " (", or a link
// (" +http…", " http…"), without trailing blanks.
CompatibleName CutCompatibleName(Piece part) {
    CompatibleName found;
    unsigned long end = 0;
    while (end < part.length) {
        char c = part.text[end];
        if (c == '/' || c == ')') break;
        if (c == ' ' && end + 1 < part.length) {
            Piece rest{part.text + end + 1, part.length - end - 1};
            if (rest.BeginsWith("(") || rest.BeginsWith("+") || rest.BeginsWith("http")) break;
        }
        end++;
    }
    unsigned long nameLength = end;
    while (nameLength > 0 && part.text[nameLength - 1] == ' ') nameLength--;
    found.name = Piece{part.text, nameLength};
    if (end < part.length && part.text[end] == '/') {
        const char* version = part.text + end + 1;
        unsigned long versionLength = 0;
        while (end + 1 + versionLength < part.length && IsVersionChar(version[versionLength])) versionLength++;
        found.version = Piece{version, versionLength};
    }
    return found;
}

bool FindCompatibleName(const char* agent, unsigned long agentLength, CompatibleName& found) {
    bool afterCompatible = false;
    bool afterSystem = false;
    bool named = false;
    ForEachCommentPart(agent, agentLength, [&](Piece part) {
        if (!afterCompatible) {
            afterCompatible = part.Equals("compatible");
            return true;
        }
        if (part.length <= 1) return true;
        if (const CommentRule* rule = FindCommentRule(part)) {
            bool system = rule->effect == CommentEffect::kSystem || rule->effect == CommentEffect::kSystemAsWritten;
            afterSystem = afterSystem || system;
            return system;
        }
        CompatibleName cut = CutCompatibleName(part);
        if (cut.name.length > 0 && IsLetterOrDigit(cut.name.text[0]) && (!afterSystem || cut.version.text)) {
            found = cut;
            named = true;
        }
        return false;
    });
    return named;
}

// The end of the program name: the first "/", or a ";" or " (" before it
// ("Feedfetcher-Google; (+http://…)").
unsigned long ProgramNameLength(const char* agent, const char* slash) {
    unsigned long length = static_cast<unsigned long>(slash - agent);
    for (unsigned long i = 0; i < length; i++) {
        if (agent[i] == ';' || (agent[i] == ' ' && agent[i + 1] == '(')) return i;
    }
    return length;
}

}  // namespace

BrowserInfo RecognizeBrowser_E(GlobalsStruct& gs, ConfigStruct& cs, const char* agent) {
    BrowserInfo info;
    if (gs.errorFlag) return info;
    if (!agent) agent = "";
    unsigned long agentLength = strlen(agent);

    // The program name ends at the first "/" (or a ";" or " (" before it),
    // or after one of the few names that are followed by a blank instead.
    const char* slash = strchr(agent, '/');
    long p = -1;
    bool versionFollows = true;
    if (slash) {
        p = static_cast<long>(ProgramNameLength(agent, slash));
        versionFollows = agent + p == slash;
    } else if (AgentBeginsWith(agent, agentLength, "SiteSweeper ") ||
               AgentBeginsWith(agent, agentLength, "Cold Fusion ")) {
        p = 11;
    } else if (AgentBeginsWith(agent, agentLength, "Scanner ")) {
        p = 7;
    }

    if (p >= 0) {
        TodaysAgent todays = FindTodaysAgent(agent, agentLength);
        unsigned long nameLength = static_cast<unsigned long>(p);
        if (Piece{agent, nameLength}.Equals("Mozilla")) {
            info.type = kNetscape;
        } else {
            info.type = AddTempString_E(gs, cs, agent, nameLength);
        }
        // p is the position of the separator, so the version starts within the text.
        const char* versionStart = agent + nameLength + 1;
        unsigned long versionLength = 0;
        while (versionFollows && IsVersionChar(versionStart[versionLength])) versionLength++;
        if (versionLength > 0) info.version = AddTempString_E(gs, cs, versionStart, versionLength);
        if (gs.errorFlag) return info;

        if (!ForEachCommentPart(agent, agentLength,
                                [&](Piece part) { return ApplyCommentPart_E(gs, cs, part, info); }))
            return info;
        ApplyTodaysAgent_E(gs, cs, todays, info);
        if (gs.errorFlag) return info;

        // A Mozilla agent that nothing else named may name its program after "compatible".
        CompatibleName compatible;
        if (strcmp(info.type, kNetscape) == 0 && FindCompatibleName(agent, agentLength, compatible)) {
            info.type = AddTempString_E(gs, cs, compatible.name.text, compatible.name.length);
            info.version = compatible.version.length > 0
                               ? AddTempString_E(gs, cs, compatible.version.text, compatible.version.length)
                               : kUnknown;
            if (gs.errorFlag) return info;
        }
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
