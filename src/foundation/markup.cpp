#include "foundation/markup.h"

#include <cstring>
#include <set>
#include <string>

#include "foundation/cgi_util.h"
#include "foundation/config_struct.h"
#include "foundation/database_info.h"
#include "foundation/errors.h"
#include "foundation/file_util.h"
#include "foundation/globals_struct.h"
#include "foundation/html_escape.h"
#include "foundation/language_module.h"
#include "foundation/number_format.h"
#include "foundation/page_output.h"
#include "foundation/process_globals.h"
#include "foundation/temp_string.h"
#include "foundation/text_helpers.h"

namespace {

const int kMaxExpansionDepth = 32;
// What one expansion may build in all, at every level: each replacement (as
// read again and as appended), each round of a field loop, each value put in.
// The text to expand is input and costs nothing, and neither does the first
// use of a named value, so that a long log line or option value is shown
// whole. Texts that refer to others too often stop here instead of growing
// without end.
const size_t kMaxExpansionBytes = 1000000;
// The expanded text as the too-long message quotes it.
const size_t kQuotedSourceLength = 60;

// While a text is expanded, every value is kept aside and the text holds a
// mark in its place: kValueStart, the value's index in decimal, kValueEnd.
// The marks pass through the expansion and the escape passes untouched and
// are replaced by the values last of all.
const char kValueStart = '\x01';
const char kValueEnd = '\x02';
// Inert data inside markup texts (MakeMarkupInert): kDataStart, the data with
// "%", kDataStart and kDataEnd percent-encoded, kDataEnd.
const char kDataStart = '\x03';
const char kDataEnd = '\x04';

// Option categories 1 to 24 by short name, for "[cat-...]" links.
const char* const kCategoryShortNames[] = {
    "global_server", "global_security", "global_colors", "global_misc", "logsource",   "logformat",
    "logfield",      "loginfo",         "filter",        "structure",   "database",    "statsshow",
    "statssizes",    "statscolors",     "statsmisc",     "header",      "security",    "optimization",
    "output",        "network",         "ssi",           "commandline", "internal",    "obsolete"};

struct Value {
    std::string text;
    // Raw values are markup the expander made itself (link tags): put in as
    // they are. The others are data: HTML-escaped when the text is for a page.
    bool raw;
};

struct Expansion {
    Expansion(GlobalsStruct& gs, ConfigStruct& cs, const char* source) : gs(gs), cs(cs), source(source) {}
    GlobalsStruct& gs;
    ConfigStruct& cs;
    const char* source;  // the text being expanded
    std::vector<Value> values;
    int depth = 0;
    size_t built = 0;
    std::set<std::string> namesUsed;
};

// Counts bytes built against the expansion's bound; false (and the error)
// once it is passed.
bool Charge_E(Expansion& ex, size_t bytes) {
    ex.built += bytes;
    if (ex.built <= kMaxExpansionBytes) return true;
    std::string quoted(ex.source ? ex.source : "");
    if (quoted.size() > kQuotedSourceLength) quoted = quoted.substr(0, kQuotedSourceLength) + "...";
    FailWith(ex.gs, ex.cs, "{ERROR_MARKUP_TOO_LONG}",
             {LongText(static_cast<long>(kMaxExpansionBytes)), sstring(quoted.c_str(), quoted.size())});
    return false;
}

// Keeps a value aside and returns its mark; AddValue_E counts it against the
// bound unless it is the first use of its name (the error flag tells of a
// passed bound).
std::string AddFreeValue(Expansion& ex, const std::string& text, bool raw) {
    ex.values.push_back(Value{text, raw});
    return kValueStart + std::to_string(ex.values.size() - 1) + kValueEnd;
}

std::string AddValue_E(Expansion& ex, const std::string& text, bool raw, const std::string& name = std::string()) {
    bool firstUse = !name.empty() && ex.namesUsed.insert(name).second;
    if (!firstUse) Charge_E(ex, text.size());
    return AddFreeValue(ex, text, raw);
}

// At text[i] == kValueStart: the index of the mark and its end, or false.
bool ReadMark(const Expansion& ex, const std::string& text, size_t i, size_t& index, size_t& end) {
    size_t j = i + 1;
    size_t n = 0;
    bool digits = false;
    while (j < text.size() && IsDigit(text[j])) {
        n = n * 10 + static_cast<size_t>(text[j] - '0');
        digits = true;
        j++;
        if (n >= ex.values.size()) return false;
    }
    if (!digits || j >= text.size() || text[j] != kValueEnd) return false;
    index = n;
    end = j + 1;
    return true;
}

bool HasMark(const std::string& text) { return text.find(kValueStart) != std::string::npos; }

// A text that enters the expansion from outside it (the text to expand, a
// module text, a label): bytes that look like marks become values of their
// own, and inert data becomes a data value, which counts against the bound
// unless the text is the input.
std::string FromSource_E(Expansion& ex, const char* text, bool input = false) {
    if (!strchr(text, kValueStart) && !strchr(text, kDataStart)) return text;
    std::string out;
    const char* lastEnd = strrchr(text, kDataEnd);
    for (const char* p = text; *p; p++) {
        if (*p == kValueStart) {
            std::string mark(1, kValueStart);
            out += input ? AddFreeValue(ex, mark, true) : AddValue_E(ex, mark, true);
        } else if (*p == kDataStart && lastEnd && p < lastEnd) {
            const char* end = strchr(p + 1, kDataEnd);
            std::string data;
            for (const char* q = p + 1; q < end; q++) {
                int hi = *q == '%' && q + 2 < end ? HexDigitValue(q[1]) : -1;
                int lo = hi >= 0 ? HexDigitValue(q[2]) : -1;
                if (lo >= 0) {
                    data += static_cast<char>(hi * 16 + lo);
                    q += 2;
                } else {
                    data += *q;
                }
            }
            out += input ? AddFreeValue(ex, data, false) : AddValue_E(ex, data, false);
            p = end;
        } else {
            out += *p;
        }
    }
    return out;
}

// The text with every mark replaced by its value as it stands: names built
// from values, and values compared by directives.
std::string ResolveRaw(const Expansion& ex, const std::string& text) {
    if (!HasMark(text)) return text;
    std::string out;
    for (size_t i = 0; i < text.size();) {
        size_t index, end;
        if (text[i] == kValueStart && ReadMark(ex, text, i, index, end)) {
            out += ex.values[index].text;
            i = end;
        } else {
            out += text[i++];
        }
    }
    return out;
}

// An opening bracket not directly preceded by a backslash.
bool HasUnescapedOpening(const std::string& text) {
    for (size_t i = 0; i < text.size(); i++)
        if ((text[i] == '{' || text[i] == '[') && (i == 0 || text[i - 1] != '\\')) return true;
    return false;
}

// Whether the page the record draws limits the field (a statistics page's
// question, answered by the reports floor).
bool FieldLimited_E(GlobalsStruct& gs, ConfigStruct& cs, long field) {
    return floorServices.pageLimitsField_E && floorServices.pageLimitsField_E(gs, cs, field);
}

long DatabaseFieldCount(GlobalsStruct& gs) { return gs.dbInfo ? gs.dbInfo->numDatabaseFields : 0; }

bool Expand_E(Expansion& ex, const std::string& text, std::string& result);

// Appends a replacement, expanding it again while it still holds markup.
bool AppendReplacement_E(Expansion& ex, std::string replacement, std::string& out) {
    for (int round = 0; round < kMaxExpansionDepth && HasUnescapedOpening(replacement); round++) {
        if (!Charge_E(ex, replacement.size())) return false;
        std::string again;
        if (!Expand_E(ex, replacement, again)) return false;
        if (again == replacement) break;
        replacement.swap(again);
    }
    if (!Charge_E(ex, replacement.size())) return false;
    out += replacement;
    return true;
}

// The pieces of text between colons outside braces.
bool Split_E(Expansion& ex, const std::string& text, std::vector<std::string>& pieces) {
    long depth = 0;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); i++) {
        char c = text[i];
        if (c == '{') {
            depth++;
        } else if (c == '}') {
            depth--;
        } else if (c == ':' && depth == 0 && (i == 0 || text[i - 1] != '\\')) {
            pieces.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    pieces.push_back(text.substr(start));
    if (depth != 0) {
        *ex.gs.errorStream << "{ERROR_MISMATCHED_BRACKETS_IFEQUAL}";
        MarkError(ex.gs, ex.cs);
        return false;
    }
    return true;
}

bool ExpandPieces_E(Expansion& ex, const std::string& text, std::vector<std::string>& pieces) {
    if (!Split_E(ex, text, pieces)) return false;
    for (std::string& piece : pieces) {
        std::string expanded;
        if (!Expand_E(ex, piece, expanded)) return false;
        piece.swap(expanded);
    }
    return true;
}

bool EvaluateFieldLoop_E(Expansion& ex, const std::string& body, bool limitedOnly, std::string& replacement) {
    GlobalsStruct& gs = ex.gs;
    ConfigStruct& cs = ex.cs;
    long count = DatabaseFieldCount(gs);
    for (long field = 0; field < count; field++) {
        if (limitedOnly) {
            bool limited = FieldLimited_E(gs, cs, field);
            if (gs.errorFlag) return false;
            if (!limited) continue;
        }
        sstring name = floorServices.databaseFieldName_E(gs, cs, field);
        if (gs.errorFlag) return false;
        SetLanguageModuleLocalVariable_E(gs, cs, "FIELD", name);
        if (gs.errorFlag || !Charge_E(ex, body.size())) return false;
        std::string expanded;
        if (!Expand_E(ex, body, expanded)) return false;
        replacement += expanded;
    }
    return true;
}

bool EvaluateName_E(Expansion& ex, const std::string& inner, std::string& replacement) {
    GlobalsStruct& gs = ex.gs;
    ConfigStruct& cs = ex.cs;
    std::string name = inner;
    bool builtFromValues = false;
    if (inner.find('[') != std::string::npos || inner.find('{') != std::string::npos) {
        std::string expanded;
        if (!Expand_E(ex, inner, expanded)) return false;
        builtFromValues = HasMark(expanded);
        name = ResolveRaw(ex, expanded);
    }
    sstring text;
    switch (LookUpLanguageText(gs, cs, sstring(name.c_str(), name.size()), text)) {
        case kLanguageTextData:
            replacement = AddValue_E(ex, text.c_str(), false, name);
            return !gs.errorFlag;
        case kLanguageTextMarkup:
            replacement = FromSource_E(ex, text.c_str());
            return !gs.errorFlag;
        case kLanguageTextUndefined:
            break;
    }
    sstring value;
    bool isOption = floorServices.optionValueText_E(gs, cs, sstring(name.c_str(), name.size()), value);
    if (gs.errorFlag) return false;
    if (isOption) {
        replacement = AddValue_E(ex, value.c_str(), false, name);
        return !gs.errorFlag;
    }
    // An unknown name stands for itself; one built from values is data.
    replacement = builtFromValues ? AddValue_E(ex, name, false) : name;
    return !gs.errorFlag;
}

bool EvaluateBrace_E(Expansion& ex, const std::string& inner, std::string& replacement) {
    GlobalsStruct& gs = ex.gs;
    ConfigStruct& cs = ex.cs;
    EnsureLanguageModuleInitialized_E(gs, cs);
    if (gs.errorFlag) return false;

    if (StartsWith(inner, "FULLQUORVELLINK:")) {
        sstring link = FullQuorvelLink_E(gs, cs, inner.substr(strlen("FULLQUORVELLINK:")).c_str());
        if (gs.errorFlag) return false;
        replacement = AddValue_E(ex, link.c_str(), true);
        return !gs.errorFlag;
    }
    if (StartsWith(inner, "FORFIELDS:"))
        return EvaluateFieldLoop_E(ex, inner.substr(strlen("FORFIELDS:")), false, replacement);
    if (StartsWith(inner, "FORNONROOTFIELDS:"))
        return EvaluateFieldLoop_E(ex, inner.substr(strlen("FORNONROOTFIELDS:")), true, replacement);
    if (StartsWith(inner, "IFNOTALLROOTS:")) {
        bool anyLimited = false;
        for (long field = 0; field < DatabaseFieldCount(gs) && !anyLimited; field++) {
            anyLimited = FieldLimited_E(gs, cs, field);
            if (gs.errorFlag) return false;
        }
        if (!anyLimited) return true;
        return Expand_E(ex, inner.substr(strlen("IFNOTALLROOTS:")), replacement);
    }
    if (StartsWith(inner, "IFDEFINED:")) {
        std::vector<std::string> pieces;
        if (!ExpandPieces_E(ex, inner, pieces)) return false;
        std::string name = pieces.size() > 1 ? ResolveRaw(ex, pieces[1]) : std::string();
        sstring text;
        bool defined = LookUpLanguageText(gs, cs, sstring(name.c_str(), name.size()), text) != kLanguageTextUndefined;
        if (defined && pieces.size() > 2) replacement = pieces[2];
        return true;
    }
    if (StartsWith(inner, "IFEQUAL:")) {
        std::vector<std::string> pieces;
        if (!ExpandPieces_E(ex, inner.substr(strlen("IFEQUAL:")), pieces)) return false;
        if (pieces.size() != 6) {
            FailWith(gs, cs, "{ERROR_IFEQUAL}", {sstring(inner.c_str()), std::to_string(pieces.size()).c_str()});
            return false;
        }
        replacement = EqualNoCase(ResolveRaw(ex, pieces[0]), ResolveRaw(ex, pieces[1]).c_str()) ? pieces[3]
                                                                                                 : pieces[5];
        return true;
    }
    return EvaluateName_E(ex, inner, replacement);
}

bool EvaluateLink_E(Expansion& ex, const std::string& inner, std::string& replacement) {
    GlobalsStruct& gs = ex.gs;
    ConfigStruct& cs = ex.cs;
    std::string label;
    bool found = false;
    if (StartsWith(inner, "docs-") || StartsWith(inner, "DOCS-")) {
        sstring title = GetDocPage_E(gs, cs, inner.substr(5).c_str(), true);
        if (gs.errorFlag) return false;
        label = title.c_str();
        found = true;
    } else if (StartsWith(inner, "cat-")) {
        std::string category = inner.substr(4);
        if (category == "all") {
            label = "All Options";
            found = true;
        } else {
            for (const char* shortName : kCategoryShortNames) {
                if (category == shortName) {
                    label = "{CATEGORY_NAME_" + category + "}";
                    found = true;
                    break;
                }
            }
        }
    } else {
        sstring optionLabel;
        bool isOption = floorServices.optionLabel_E(gs, cs, sstring(inner.c_str(), inner.size()), optionLabel);
        if (gs.errorFlag) return false;
        if (isOption) {
            label = optionLabel.c_str();
            found = true;
        }
    }
    if (!found || label == "ERROR") label = "\"" + inner + "\"";
    label = FromSource_E(ex, label.c_str());

    bool helpLink = gs.webMode && gs.online &&
                    (cs.show_docs_links_in_stats || !(cs.configuration_mode == "view_statistics"));
    if (helpLink) {
        sstring target = gs.programName + "?ho+" + PercentEncode(inner.c_str());
        std::string tag = std::string("<a target=\"quorvel_docs\" href=\"") + HTMLEscape(target).c_str() + "\">";
        replacement = AddValue_E(ex, tag, true) + label + "</a>";
    } else if (gs.online) {
        replacement = "\"" + label + "\"";
    } else {
        replacement = label;
    }
    return true;
}

// Leaves the nesting level when the expansion of one text ends.
struct DepthGuard {
    explicit DepthGuard(Expansion& ex) : ex(ex) { ex.depth++; }
    ~DepthGuard() { ex.depth--; }
    Expansion& ex;
};

// Expands every construct of text into result; false after an error. A
// construct left open makes the result empty.
bool Expand_E(Expansion& ex, const std::string& text, std::string& result) {
    if (ex.gs.errorFlag) return false;
    DepthGuard guard(ex);
    if (ex.depth > kMaxExpansionDepth) {
        *ex.gs.errorStream << "{ERROR_MARKUP_TOO_DEEP}";
        MarkError(ex.gs, ex.cs);
        return false;
    }
    std::string out;
    char open = 0;  // '{' or '[' while a construct is open
    long depth = 0;
    size_t literalStart = 0;
    size_t constructStart = 0;
    for (size_t i = 0; i < text.size(); i++) {
        char c = text[i];
        bool escaped = i > 0 && text[i - 1] == '\\';
        if ((c == '[' && open != '{') || (c == '{' && open != '[')) {
            if (escaped) continue;
            if (depth == 0) {
                out.append(text, literalStart, i - literalStart);
                open = c;
                constructStart = i;
            }
            depth++;
        } else if ((c == '}' && open == '{') || (c == ']' && open == '[')) {
            if (--depth > 0) continue;
            std::string inner = text.substr(constructStart + 1, i - constructStart - 1);
            std::string replacement;
            bool ok = open == '{' ? EvaluateBrace_E(ex, inner, replacement) : EvaluateLink_E(ex, inner, replacement);
            if (!ok || ex.gs.errorFlag) return false;
            if (!AppendReplacement_E(ex, replacement, out)) return false;
            open = 0;
            literalStart = i + 1;
        }
    }
    if (open) return true;  // an unclosed construct: the empty text, silently
    out.append(text, literalStart, std::string::npos);
    result += out;
    return true;
}

// The final text: escapes resolved in the template's own text, then every
// value put in; data values HTML-escaped for a page.
std::string Finish(const Expansion& ex, const std::string& text, bool escapes, bool forPage) {
    std::string out;
    std::string segment;
    auto flush = [&]() {
        if (segment.empty()) return;
        if (escapes) {
            std::vector<char> buffer(segment.begin(), segment.end());
            buffer.push_back('\0');
            HandleEscapes(buffer.data());
            ConvertEscapeSequences(buffer.data());
            out += buffer.data();
        } else {
            out += segment;
        }
        segment.clear();
    };
    for (size_t i = 0; i < text.size();) {
        size_t index, end;
        if (text[i] == kValueStart && ReadMark(ex, text, i, index, end)) {
            flush();
            const Value& value = ex.values[index];
            if (forPage && !value.raw)
                out += HTMLEscape(value.text.c_str()).c_str();
            else
                out += value.text;
            i = end;
        } else {
            segment += text[i++];
        }
    }
    flush();
    return out;
}

char* EmptyResult() { return const_cast<char*>(kSharedEmptyText); }

char* ExpandToPool_E(GlobalsStruct& gs, ConfigStruct& cs, const char* text, bool escapes, bool forPage) {
    if (gs.errorFlag || !text) return EmptyResult();
    Expansion ex(gs, cs, text);
    std::string source = FromSource_E(ex, text, true);
    std::string expanded;
    if (gs.errorFlag || !Expand_E(ex, source, expanded) || gs.errorFlag) return EmptyResult();
    std::string finished = Finish(ex, expanded, escapes, forPage);
    return const_cast<char*>(AddTempString_E(gs, cs, finished.c_str()));
}

}  // namespace

char* ProcessDocPage_E(GlobalsStruct& gs, ConfigStruct& cs, const char* text) {
    return ExpandToPool_E(gs, cs, text, true, false);
}

char* ProcessDocPage_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& text) {
    return ExpandToPool_E(gs, cs, text.c_str(), true, false);
}

char* ProcessDocPageForPage_E(GlobalsStruct& gs, ConfigStruct& cs, const char* text) {
    return ExpandToPool_E(gs, cs, text, true, true);
}

char* ProcessDocPageForPage_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& text) {
    return ExpandToPool_E(gs, cs, text.c_str(), true, true);
}

namespace {

// Forgets the kept expansions when what they were made from may have changed;
// false after an error.
bool CheckNamedTexts_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (gs.errorFlag) return false;
    EnsureLanguageModuleInitialized_E(gs, cs);
    if (gs.errorFlag) return false;
    unsigned long version = LanguageTextsVersion();
    if (gs.currentLanguageModule != gs.expandedNamedTextsModule || version != gs.expandedNamedTextsVersion) {
        ForgetExpandedNamedTexts(gs);
        gs.expandedNamedTextsModule = gs.currentLanguageModule;
        gs.expandedNamedTextsVersion = version;
    }
    return true;
}

bool NamedTextsStillValid(GlobalsStruct& gs) {
    return gs.currentLanguageModule == gs.expandedNamedTextsModule &&
           LanguageTextsVersion() == gs.expandedNamedTextsVersion;
}

// The expansion of "{name}"; plain tells whether it was kept (or could be).
sstring ExpandNamedTextKept_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& name, bool& plain) {
    plain = false;
    sstring upper = name;
    upper.ConvertToUppercase();
    auto known = NamedTextsStillValid(gs) ? gs.expandedNamedTexts.find(upper) : gs.expandedNamedTexts.end();
    if (known != gs.expandedNamedTexts.end()) {
        plain = true;
        return known->second;
    }
    const char* expanded = ProcessDocPage_E(gs, cs, sstring("{") + name + "}");
    if (gs.errorFlag) return sstring();
    sstring result(expanded ? expanded : "");
    // Only a module text that names nothing: its expansion depends on that
    // text alone, not on locals, options or the database.
    sstring text;
    if (NamedTextsStillValid(gs) && LookUpLanguageText(gs, cs, name, text) == kLanguageTextMarkup &&
        !gs.languageLocals.count(upper) && !strchr(text.c_str(), '{') && !strchr(text.c_str(), '[')) {
        gs.expandedNamedTexts[upper] = result;
        plain = true;
    }
    return result;
}

}  // namespace

sstring ExpandNamedText_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& name) {
    if (!CheckNamedTexts_E(gs, cs)) return sstring();
    bool plain;
    return ExpandNamedTextKept_E(gs, cs, name, plain);
}

void ForgetExpandedNamedTexts(GlobalsStruct& gs) {
    gs.expandedNamedTexts.clear();
    gs.expandedNameTables.clear();
}

const std::vector<sstring>& ExpandNamedTexts_E(GlobalsStruct& gs, ConfigStruct& cs, const char* prefix,
                                               const char* const* names, long first, long last) {
    static const std::vector<sstring> kNone;
    if (!CheckNamedTexts_E(gs, cs)) return kNone;
    auto key = std::make_tuple(static_cast<const void*>(names), static_cast<const void*>(prefix), first);
    std::pair<bool, std::vector<sstring>>& table = gs.expandedNameTables[key];
    if (table.first && table.second.size() == static_cast<size_t>(last - first + 1)) return table.second;
    std::vector<sstring> texts;
    bool allPlain = true;
    for (long i = first; i <= last; i++) {
        bool plain = true;
        texts.push_back(names[i] ? ExpandNamedTextKept_E(gs, cs, sstring(prefix) + names[i], plain) : sstring());
        if (gs.errorFlag) return kNone;
        allPlain = allPlain && plain;
    }
    // Kept only when nothing it was made from moved meanwhile; otherwise it
    // serves this call only.
    std::pair<bool, std::vector<sstring>>& entry = gs.expandedNameTables[key];
    entry.first = allPlain && NamedTextsStillValid(gs);
    entry.second = std::move(texts);
    return entry.second;
}

char* ProcessDocPageRecursive_E(GlobalsStruct& gs, ConfigStruct& cs, const char* text) {
    return ExpandToPool_E(gs, cs, text, false, false);
}

void SplitOnColons_E(GlobalsStruct& gs, ConfigStruct& cs, std::vector<const char*>& parts, const char* text) {
    if (!text) return;
    Expansion ex(gs, cs, text);
    std::vector<std::string> pieces;
    // The pieces are appended also when the braces do not match.
    Split_E(ex, text, pieces);
    for (const std::string& piece : pieces) parts.push_back(AddTempString_E(gs, cs, piece.c_str()));
}

void HandleEscapes(char* text) {
    char* out = text;
    for (const char* in = text; *in;) {
        if (*in == '\\' && in[1] != '\0') {
            char next = in[1];
            if (next == 'n') {
                *out++ = '\n';
                in += 2;
                continue;
            }
            if (next == '\\' || next == '"' || next == '\'' || next == ':' || next == '[') {
                *out++ = next;
                in += 2;
                continue;
            }
            *out++ = *in++;
            *out++ = *in++;
            continue;
        }
        *out++ = *in++;
    }
    *out = '\0';
}

sstring MakeMarkupInert(const sstring& data) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out(1, kDataStart);
    for (const char* p = data.c_str(); *p; p++) {
        if (*p == '%' || *p == kDataStart || *p == kDataEnd) {
            unsigned char c = static_cast<unsigned char>(*p);
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += *p;
        }
    }
    out += kDataEnd;
    return sstring(out.c_str(), out.size());
}

sstring GetDocPage_E(GlobalsStruct& gs, ConfigStruct& cs, const char* page, bool title) {
    EnsureLanguageModuleInitialized_E(gs, cs);
    if (gs.errorFlag) return sstring();
    sstring key = sstring(title ? "DOCS_PAGE_TITLE_" : "DOCS_PAGE_CONTENTS_") + page;
    sstring text;
    if (LookUpLanguageText(gs, cs, key, text) == kLanguageTextUndefined) return sstring(page);
    return text;
}
