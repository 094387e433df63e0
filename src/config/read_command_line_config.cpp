#include "config/read_command_line_config.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "config/config_types.h"
#include "config/read_config_file.h"
#include "foundation/cgi_util.h"
#include "foundation/config_struct.h"
#include "foundation/errors.h"
#include "foundation/globals_struct.h"
#include "foundation/html_escape.h"
#include "foundation/language_module.h"
#include "foundation/markup.h"
#include "foundation/text_helpers.h"

namespace {

// Where the part numbers of a form variable begin: the first "_" followed by a
// digit, when the rest has the form _K_WORD_M; otherwise -1 (a plain variable,
// such as use_3d_graphs).
long PartMark(const sstring& name, long& k, long& m) {
    const char* s = name.c_str();
    const char* mark = nullptr;
    for (const char* p = s; *p; p++) {
        if (p[0] == '_' && IsDigit(p[1])) {
            mark = p;
            break;
        }
    }
    if (!mark) return -1;
    auto digits = [](const char*& p) {
        const char* start = p;
        while (IsDigit(*p)) p++;
        return p > start;
    };
    const char* p = mark + 1;
    const char* kText = p;
    if (!digits(p) || *p != '_') return -1;
    p++;
    const char* word = p;
    while (*p && *p != '_') p++;
    if (p == word || *p != '_') return -1;
    p++;
    const char* mText = p;
    if (!digits(p) || *p != '\0') return -1;
    k = ReadLeadingLong(kText);
    m = ReadLeadingLong(mText);
    return static_cast<long>(mark - s);
}

// Whether the collected parts already hold one of these filter names as a value.
bool CollectedHoldsFilterName_E(GlobalsStruct& gs, ConfigStruct& cs, const std::vector<const char*>& keys) {
    const char* collected = gs.cgiPartText.c_str();
    TokenList tokens;
    long quoteLine = 0;
    TokenizeConfigText(nullptr, collected, strlen(collected), tokens, quoteLine);
    for (const char* key : keys) {
        sstring name = ProcessDocPage_E(gs, cs, sstring("{") + key + "}");
        if (gs.errorFlag) return false;
        for (const sstring& token : tokens)
            if (token == name || PercentDecoded(token) == name) return true;
    }
    return false;
}

// Parts of a filter value that the filter kind chosen in an earlier part has no use for.
bool DroppedFilterPart_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& name, long k) {
    if (!StartsWith(name, "lf")) return false;
    static const std::vector<const char*> comparisons = {
        "FILTER_NAME_accept_if_equal",          "FILTER_NAME_reject_if_equal",
        "FILTER_NAME_accept_if_contains",       "FILTER_NAME_reject_if_contains",
        "FILTER_NAME_accept_if_starts_with",    "FILTER_NAME_reject_if_starts_with",
        "FILTER_NAME_accept_if_ends_with",      "FILTER_NAME_reject_if_ends_with",
        "FILTER_NAME_accept_if_less_than",      "FILTER_NAME_reject_if_less_than",
        "FILTER_NAME_accept_if_greater_than",   "FILTER_NAME_reject_if_greater_than",
        "FILTER_NAME_accept_if_older_than",     "FILTER_NAME_reject_if_older_than",
        "FILTER_NAME_accept_if_matches_regexp", "FILTER_NAME_reject_if_matches_regexp",
    };
    static const std::vector<const char*> conversions = {"FILTER_NAME_convert_to_lowercase",
                                                         "FILTER_NAME_convert_to_uppercase"};
    static const std::vector<const char*> unconditional = {"FILTER_NAME_accept_unconditionally",
                                                           "FILTER_NAME_reject_unconditionally"};
    if (k == 4 && CollectedHoldsFilterName_E(gs, cs, comparisons)) return true;
    if (k >= 3 && CollectedHoldsFilterName_E(gs, cs, conversions)) return true;
    return k >= 2 && CollectedHoldsFilterName_E(gs, cs, unconditional);
}

// The label under which a form's option text is applied.
const char* const kFormConfigLabel = "(internal CGI form config)";

bool IsFormNameCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || IsDigit(c) || c == '_' || c == '.' || c == '-';
}

// The option a form field sets: the field is named by letters, digits, "_",
// "." and "-" only, and its head (the name before any part numbers) is an
// option's name or shortcut, optionally followed by "-" and an instance
// number. Null for any other name.
ConfigCommand* FormFieldOption(ConfigStruct& cs, const sstring& name, const sstring& head) {
    if (name.length() == 0 || !cs.config_commands) return nullptr;
    for (const char* p = name.c_str(); *p; p++)
        if (!IsFormNameCharacter(*p)) return nullptr;
    sstring optionName = head;
    long dash = head.find('-');
    if (dash >= 0) {
        const char* instance = head.c_str() + dash + 1;
        if (!*instance) return nullptr;
        for (const char* p = instance; *p; p++)
            if (!IsDigit(*p)) return nullptr;
        optionName = head.substr(0, static_cast<unsigned long>(dash));
    }
    if (optionName.length() == 0) return nullptr;
    for (ConfigCommand* c : *cs.config_commands)
        if (c && c->NameMatches(optionName)) return c;
    return nullptr;
}

}  // namespace

bool IsPasswordText(const ConfigCommand& option) {
    return EndsWith(option.name, "_password") && option.values.size() == 1 &&
           dynamic_cast<ConfigString*>(option.values[0]) != nullptr;
}

bool IsPasswordOption(const ConfigStruct& cs, const sstring& name) {
    if (!cs.config_commands) return false;
    for (ConfigCommand* c : *cs.config_commands)
        if (c && c->NameMatches(name)) return IsPasswordText(*c);
    return false;
}

sstring RequestTextItem(const sstring& raw) {
    std::string item = PercentDecoded(raw).c_str();
    if (StartsWith(item, "\\\"")) item.erase(0, 1);
    if (EndsWith(item, "\\\"")) item.erase(item.size() - 2, 1);
    if (item.find(' ') != std::string::npos && item[0] != '"') item = "\"" + item + "\"";
    if (item.find('\'') != std::string::npos && item[0] != '"') item = "\"" + item + "\"";
    for (size_t at; (at = item.find("\\^")) != std::string::npos;) item.erase(at, 1);
    return sstring(item.c_str());
}

void SplitCommandLine_E(GlobalsStruct& gs, ConfigStruct&) {
    std::vector<sstring> arguments;
    if (gs.argv) {
        for (int i = 0; i < gs.argc; i++) arguments.push_back(sstring(gs.argv[i] ? gs.argv[i] : ""));
    }
    // Some servers pass an ISINDEX-style query only in the environment.
    if (gs.webMode && !gs.serverRequest && arguments.size() <= 1) {
        const char* query = getenv("QUERY_STRING");
        if (query && *query && !strchr(query, '=')) {
            if (arguments.empty()) arguments.push_back(sstring());
            arguments.push_back(sstring(query));
        }
    }

    // The item list grows as needed: a long request is never cut short.
    gs.splitArgs.clear();
    for (const sstring& argument : arguments) {
        sstring escaped = EscapeSpaces(argument);
        const char* start = escaped.c_str();
        for (;;) {
            const char* plus = strchr(start, '+');
            if (!plus) {
                gs.splitArgs.push_back(sstring(start));
                break;
            }
            gs.splitArgs.push_back(sstring(start, static_cast<unsigned long>(plus - start)));
            start = plus + 1;
        }
    }
}

void AddCGIToConfig_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& name, const sstring& value,
                      sstring& formText) {
    long k = 0, m = 0;
    long mark = PartMark(name, k, m);
    sstring base = mark < 0 ? name : name.substr(0, static_cast<unsigned long>(mark));
    ConfigCommand* option = FormFieldOption(cs, name, base);
    if (!option) {
        FailWith(gs, cs, "{ERROR_UNKNOWN_CONFIG_COMMAND}", {name, sstring(kFormConfigLabel)});
        return;
    }
    // Password fields are drawn empty: left empty, they keep the stored password.
    if (mark < 0 && value.length() == 0 && IsPasswordText(*option)) return;

    // The value travels as one token that reads back as exactly these bytes.
    sstring quoted = QuoteOptionValue(value, true);
    sstring valueText = quoted;

    if (mark < 0) {
        gs.cgiLastPartNumber = 1;
    } else {
        if (gs.cgiPendingBaseName.length() > 0) {
            if (!(base == gs.cgiPendingBaseName)) {
                FailWith(gs, cs, "{ERROR_UNEXPECTED_VALUE_CGI}", {gs.cgiPendingBaseName, base});
                return;
            }
            if (k != gs.cgiLastPartNumber + 1) {
                FailWith(gs, cs, "{ERROR_OUT_OF_SEQUENCE}", {name + quoted});
                return;
            }
        } else {
            if (k != 1) {
                FailWith(gs, cs, "{ERROR_OUT_OF_SEQUENCE}", {name + quoted});
                return;
            }
            gs.cgiPendingBaseName = base;
        }
        gs.cgiLastPartNumber = k;
        bool dropped = DroppedFilterPart_E(gs, cs, name, k);
        if (gs.errorFlag) return;
        if (!dropped) gs.cgiPartText += sstring(" ") + quoted;
        if (k != m) return;
        valueText = gs.cgiPartText;
        gs.cgiPartText = sstring();
        gs.cgiPendingBaseName = sstring();
    }

    // The option name and its instance number: "lf-3" is "lf 3".
    long dash = base.find('-');
    if (dash >= 0) base.setChar(static_cast<unsigned long>(dash), ' ');
    if (valueText.length() == 0) valueText = "\"\"";
    formText += base + " " + valueText + " ";
}
