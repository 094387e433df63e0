/*
 * Keeps option values as typed objects, reads them from configuration tokens and writes them as
 * text that the same readers can take in again. Each value moves a shared token position one step
 * on and takes the token it finds there; a refused token leaves the old value in place. The set
 * mark records that a value was given, the used mark that it was fetched or compared; writing a
 * value as text touches neither. Look-ups find an option by name or shortcut and then a value by
 * index, and the quoting functions turn texts into tokens of a settings line.
 */
#include "config/config_types.h"

#include <strings.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "config/read_config_file.h"
#include "foundation/allocator.h"
#include "foundation/builtin_texts.h"
#include "foundation/cgi_util.h"
#include "foundation/config_struct.h"
#include "foundation/errors.h"
#include "foundation/globals_struct.h"
#include "foundation/html_escape.h"
#include "foundation/language_module.h"
#include "foundation/markup.h"
#include "foundation/number_format.h"
#include "foundation/temp_string.h"
#include "foundation/text_helpers.h"

namespace {

// Range checks shared by integer and byte-size values; false after reporting.
bool InRange_E(GlobalsStruct& gs, ConfigStruct& cs, ConfigCommand* option, long paramNo, long number, long min,
             long max) {
    // Both bounds belong to the range. For 12 with a range of 0 to 10, the message carries the
    // parameter number, the option's label, 12 and the bound that was broken, 10.
    if (number <= max && number >= min) return true;
    sstring label = option ? option->Label_E(gs, cs) : sstring();
    FailWith(gs, cs, number > max ? "{ERROR_GREATER_THAN_MAX}" : "{ERROR_LESS_THAN_MIN}",
             {LongText(paramNo), label, LongText(number), LongText(number > max ? max : min)});
    return false;
}

// Moves to the value's token; false (after the message) when the tokens have ended.
bool NextToken_E(GlobalsStruct& gs, ConfigStruct& cs, const char* expected, ConfigCommand* option,
               const char* configName, long paramNo, TokenPos& position, TokenPos end) {
    // The position must stand on the token before the value and not at the end, since it moves
    // before it is tested. On success it rests on the value's token, so the next value's own step
    // lands on the one after.
    ++position;
    if (position == end) {
        GFCError_E(gs, cs, expected, option, configName, paramNo, nullptr);
        return false;
    }
    return true;
}

// The token read as one text value: the stored copy percent-decoded. A value
// that decodes to a NUL byte could only be kept cut short, so it is refused.
void StoreDecodedText_E(GlobalsStruct& gs, ConfigStruct& cs, char*& target, const sstring& token, bool& set) {
    char* copy = nullptr;
    SetStringValue_E(gs, cs, copy, token.c_str());
    if (!copy) return;
    if (ConvertEscapeSequences(copy) != strlen(copy)) {
        quorvel_free(copy);
        FailWith(gs, cs, "{ERROR_NUL_IN_NAME}", {VisibleBytes(token)});
        return;
    }
    // The old text is released only here, once the new one is accepted, so that a null copy or a
    // refused token leaves both the value and its set mark as they were.
    quorvel_free(target);
    target = copy;
    set = true;
}

}  // namespace

ConfigVar::~ConfigVar() {}

// ---- ConfigBool

ConfigBool::ConfigBool(bool v) : value(v) {}

void ConfigBool::GetFromConfig_E(GlobalsStruct& gs, ConfigStruct& cs, ConfigCommand* option, const char* configName,
                                 long paramNo, TokenPos& position, TokenPos end) {
    const char* expected = "Boolean value";
    if (!NextToken_E(gs, cs, expected, option, configName, paramNo, position, end)) return;
    const sstring& token = *position;
    // Accepts the full words and the one-letter forms that AsString_E writes with shortForm. Other
    // spellings, such as "yes" or "1", are refused.
    if (EqualNoCase(token, "true") || EqualNoCase(token, "t")) {
        value = true;
    } else if (EqualNoCase(token, "false") || EqualNoCase(token, "f")) {
        value = false;
    } else {
        GFCError_E(gs, cs, expected, option, configName, paramNo, token.c_str());
        return;
    }
    set = true;
}

const char* ConfigBool::AsString_E(GlobalsStruct& gs, ConfigStruct& cs, bool shortForm) {
    return AddTempString_E(gs, cs, shortForm ? (value ? "t" : "f") : (value ? "true" : "false"));
}

// The copy constructor carries the set and used marks along with the value. That is enough here
// because the object owns no memory.
ConfigVar* ConfigBool::Clone_E(GlobalsStruct&, ConfigStruct&) const { return new ConfigBool(*this); }

sstring ConfigBool::TypeString_E(GlobalsStruct&, ConfigStruct&) const { return sstring("( true | false )"); }

bool ConfigBool::Equal(ConfigVar* other) {
    // The cast is unchecked, so other must be of the same kind. ConfigCommand::Equal compares the
    // shortcuts first for this reason. A comparison counts as a use of both sides.
    ConfigBool* o = static_cast<ConfigBool*>(other);
    used = true;
    o->used = true;
    return value == o->value;
}

// Unlike Get, this leaves the used mark alone, as GetAsLong does in the other kinds too.
long ConfigBool::GetAsLong() const { return value ? 1 : 0; }

bool ConfigBool::Get() {
    used = true;
    return value;
}

void ConfigBool::Set_E(GlobalsStruct&, ConfigStruct&, bool v) {
    value = v;
    set = true;
}

// ---- ConfigLong

ConfigLong::ConfigLong(long v, long mn, long mx) : value(v), min(mn), max(mx) {}

// On overflow strtoll stops at the limits of long long, and the two tests then bring the number
// between kSmallestLong and kLargestLong, so an overlong number ends at a limit and does not wrap.
// For "12x" the result is 12 and rest points at the "x"; rest may be null when the caller does not
// need it.
long ReadLeadingLong(const char* text, const char** rest) {
    char* stop = nullptr;
    errno = 0;
    long long number = strtoll(text, &stop, 10);
    if (rest) *rest = stop;
    if (number > kLargestLong) return kLargestLong;
    if (number < kSmallestLong) return kSmallestLong;
    return static_cast<long>(number);
}

void ConfigLong::GetFromConfig_E(GlobalsStruct& gs, ConfigStruct& cs, ConfigCommand* option, const char* configName,
                                 long paramNo, TokenPos& position, TokenPos end) {
    const char* expected = "Integer value";
    if (!NextToken_E(gs, cs, expected, option, configName, paramNo, position, end)) return;
    const sstring& token = *position;
    const char* rest = nullptr;
    long number = ReadLeadingLong(token.c_str(), &rest);
    // The range is tested before the trailing characters. With a range of 0 to 10, "12x" is
    // therefore reported as too large and "5x" as an unexpected token; both return before value
    // changes.
    if (!InRange_E(gs, cs, option, paramNo, number, min, max)) return;
    if (*rest != '\0') {
        GFCError_E(gs, cs, expected, option, configName, paramNo, token.c_str());
        return;
    }
    value = number;
    set = true;
}

const char* ConfigLong::AsString_E(GlobalsStruct& gs, ConfigStruct& cs, bool) {
    return LongToString_E(gs, cs, value);
}

ConfigVar* ConfigLong::Clone_E(GlobalsStruct&, ConfigStruct&) const { return new ConfigLong(*this); }

sstring ConfigLong::TypeString_E(GlobalsStruct&, ConfigStruct&) const {
    // A bound at the extreme of its type counts as no bound. A minimum of 1 alone gives "{integer
    // >= 1}", and 1 with 100 gives "{integer 1 - 100}".
    bool lowBound = min != kSmallestLong;
    bool highBound = max != kLargestLong;
    if (lowBound && highBound) return sstring("{integer ") + LongText(min) + " - " + LongText(max) + "}";
    if (lowBound) return sstring("{integer >= ") + LongText(min) + "}";
    if (highBound) return sstring("{integer <= ") + LongText(max) + "}";
    return sstring("{integer}");
}

bool ConfigLong::Equal(ConfigVar* other) {
    ConfigLong* o = static_cast<ConfigLong*>(other);
    used = true;
    o->used = true;
    return value == o->value;
}

long ConfigLong::GetAsLong() const { return value; }

long ConfigLong::Get() {
    used = true;
    return value;
}

// The range is not tested here: min and max are applied to configuration tokens, so a caller in
// the program must keep v within them itself.
void ConfigLong::Set_E(GlobalsStruct&, ConfigStruct&, long v) {
    value = v;
    set = true;
}

// ---- ConfigBytes

ConfigBytes::ConfigBytes(long v, long mn, long mx) : value(v), min(mn), max(mx) {}

void ConfigBytes::GetFromConfig_E(GlobalsStruct& gs, ConfigStruct& cs, ConfigCommand* option,
                                  const char* configName, long paramNo, TokenPos& position, TokenPos end) {
    ++position;
    if (position == end) {
        const char* expected = ProcessDocPage_E(gs, cs, "{NUMBER_OF_BYTES}");
        // GFCError_E calls ProcessDocPage_E again before it places the expected text in its
        // message. The copy keeps this text independent of that second call.
        sstring copy(expected ? expected : "");
        GFCError_E(gs, cs, copy.c_str(), option, configName, paramNo, nullptr);
        return;
    }
    unsigned long count = SizeToLong(*position);
    // The unsigned count can be larger than a long holds. It is cut to LONG_MAX first, so that the
    // conversion cannot make it negative before the range test.
    long number = count > static_cast<unsigned long>(LONG_MAX) ? LONG_MAX : static_cast<long>(count);
    if (!InRange_E(gs, cs, option, paramNo, number, min, max)) return;
    value = number;
    set = true;
}

const char* ConfigBytes::AsString_E(GlobalsStruct& gs, ConfigStruct& cs, bool shortForm) {
    // The unit text only when it reads back as exactly this count.
    sstring text = HitsOrBytes(cs, false, static_cast<double>(value), true, false, shortForm);
    // A negative value goes straight to the plain form, since SizeToLong returns an unsigned
    // count. If the unit text of 1500 read back as another number, the result would be "1500B".
    if (value < 0 || SizeToLong(text) != static_cast<unsigned long>(value)) text = LongText(value) + "B";
    return AddTempString_E(gs, cs, text.c_str());
}

ConfigVar* ConfigBytes::Clone_E(GlobalsStruct&, ConfigStruct&) const { return new ConfigBytes(*this); }

sstring ConfigBytes::TypeString_E(GlobalsStruct&, ConfigStruct&) const { return sstring("{size in bytes}"); }

bool ConfigBytes::Equal(ConfigVar* other) {
    ConfigBytes* o = static_cast<ConfigBytes*>(other);
    used = true;
    o->used = true;
    return value == o->value;
}

long ConfigBytes::GetAsLong() const { return value; }

long ConfigBytes::Get() {
    used = true;
    return value;
}

void ConfigBytes::Set_E(GlobalsStruct&, ConfigStruct&, long v) {
    value = v;
    set = true;
}

// ---- ConfigString

ConfigString::ConfigString(GlobalsStruct& gs, ConfigStruct& cs, const char* t) { SetStringValue_E(gs, cs, text, t); }

ConfigString::~ConfigString() { quorvel_free(text); }

void ConfigString::GetFromConfig_E(GlobalsStruct& gs, ConfigStruct& cs, ConfigCommand* option,
                                   const char* configName, long paramNo, TokenPos& position, TokenPos end) {
    if (!NextToken_E(gs, cs, "String value", option, configName, paramNo, position, end)) return;
    StoreDecodedText_E(gs, cs, text, *position, set);
}

// Hands out the stored text itself, unescaped; ConfigCommand::AsString_E has QuoteOptionValue add
// the escapes. The pointer holds only until the value is changed or deleted.
const char* ConfigString::AsString_E(GlobalsStruct&, ConfigStruct&, bool) { return text ? text : ""; }

ConfigVar* ConfigString::Clone_E(GlobalsStruct& gs, ConfigStruct& cs) const {
    // The text is duplicated because each object frees its own in the destructor; a shared pointer
    // would be freed twice. The constructor does not take the two marks, so they are copied by
    // hand.
    ConfigString* copy = new ConfigString(gs, cs, text);
    copy->set = set;
    copy->used = used;
    return copy;
}

sstring ConfigString::TypeString_E(GlobalsStruct&, ConfigStruct&) const { return sstring("{value}"); }

bool ConfigString::Equal(ConfigVar* other) {
    ConfigString* o = static_cast<ConfigString*>(other);
    used = true;
    o->used = true;
    // Null and empty text count as equal, just as Get returns "" for both.
    return strcmp(text ? text : "", o->text ? o->text : "") == 0;
}

// Text has no number form here: the answer is 0 even for a text such as "12".
long ConfigString::GetAsLong() const { return 0; }

const char* ConfigString::Get() {
    used = true;
    return text ? text : "";
}

void ConfigString::Set_E(GlobalsStruct& gs, ConfigStruct& cs, const char* v) {
    SetStringValue_E(gs, cs, text, v);
    set = true;
}

// ---- ConfigPathname

ConfigPathname::ConfigPathname(GlobalsStruct& gs, ConfigStruct& cs, const char* t) {
    SetStringValue_E(gs, cs, text, t);
}

ConfigPathname::~ConfigPathname() { quorvel_free(text); }

void ConfigPathname::GetFromConfig_E(GlobalsStruct& gs, ConfigStruct& cs, ConfigCommand* option,
                                     const char* configName, long paramNo, TokenPos& position, TokenPos end) {
    if (!NextToken_E(gs, cs, "Pathname value", option, configName, paramNo, position, end)) return;
    StoreDecodedText_E(gs, cs, text, *position, set);
}

const char* ConfigPathname::AsString_E(GlobalsStruct& gs, ConfigStruct& cs, bool) {
    // "%" first, so that the three escapes below and any "%" of the path read back.
    std::string withPercent;
    // A path that really contains "50%20x" goes out as "50%2520x", which decodes to "50%20x"
    // again. Left alone, its "%20" would come back as a blank.
    for (const char* p = text ? text : ""; *p; p++) {
        if (*p == '%')
            withPercent += "%25";
        else
            withPercent += *p;
    }
    sstring escaped = EscapeSpaces(sstring(withPercent.c_str()));
    return AddTempString_E(gs, cs, escaped.c_str());
}

ConfigVar* ConfigPathname::Clone_E(GlobalsStruct& gs, ConfigStruct& cs) const {
    ConfigPathname* copy = new ConfigPathname(gs, cs, text);
    copy->set = set;
    copy->used = used;
    return copy;
}

sstring ConfigPathname::TypeString_E(GlobalsStruct&, ConfigStruct&) const { return sstring("{pathname}"); }

bool ConfigPathname::Equal(ConfigVar* other) {
    ConfigPathname* o = static_cast<ConfigPathname*>(other);
    used = true;
    o->used = true;
    return strcmp(text ? text : "", o->text ? o->text : "") == 0;
}

long ConfigPathname::GetAsLong() const { return 0; }

const char* ConfigPathname::Get() {
    used = true;
    return text ? text : "";
}

void ConfigPathname::Set_E(GlobalsStruct& gs, ConfigStruct& cs, const char* v) {
    SetStringValue_E(gs, cs, text, v);
    set = true;
}

// ---- ConfigPermissions

ConfigPermissions::ConfigPermissions(unsigned long m) : mode(m) {}

void ConfigPermissions::GetFromConfig_E(GlobalsStruct& gs, ConfigStruct& cs, ConfigCommand* option,
                                        const char* configName, long paramNo, TokenPos& position, TokenPos end) {
    const char* expected = "Permissions value";
    if (!NextToken_E(gs, cs, expected, option, configName, paramNo, position, end)) return;
    const char* token = position->c_str();
    size_t n = strlen(token);
    // Three or four octal digits are required: "755" and "0755" both give 493, while "75" and
    // "789" are refused. The digits are checked beforehand because strtoul stops silently at a bad
    // one and would read "798" as 7.
    bool ok = n == 3 || n == 4;
    for (size_t i = 0; ok && i < n; i++) ok = token[i] >= '0' && token[i] <= '7';
    if (!ok) {
        GFCError_E(gs, cs, expected, option, configName, paramNo, token);
        return;
    }
    mode = strtoul(token, nullptr, 8);
    set = true;
}

const char* ConfigPermissions::AsString_E(GlobalsStruct& gs, ConfigStruct& cs, bool) {
    char text[32];
    // Padding to three digits matters because the reader refuses shorter tokens: mode 4 is written
    // as "004". Four-digit modes such as 1755 come out whole.
    snprintf(text, sizeof text, "%03lo", mode);
    return AddTempString_E(gs, cs, text);
}

ConfigVar* ConfigPermissions::Clone_E(GlobalsStruct&, ConfigStruct&) const { return new ConfigPermissions(*this); }

sstring ConfigPermissions::TypeString_E(GlobalsStruct&, ConfigStruct&) const { return sstring("{permissions}"); }

bool ConfigPermissions::Equal(ConfigVar* other) {
    ConfigPermissions* o = static_cast<ConfigPermissions*>(other);
    used = true;
    o->used = true;
    return mode == o->mode;
}

long ConfigPermissions::GetAsLong() const { return static_cast<long>(mode); }

unsigned long ConfigPermissions::Get() {
    used = true;
    return mode;
}

void ConfigPermissions::Set_E(ConfigStruct&, unsigned long m) {
    mode = m;
    set = true;
}

// ---- GFCError_E

void GFCError_E(GlobalsStruct& gs, ConfigStruct& cs, const char* expected, ConfigCommand* option,
              const char* configName, long paramNo, const char* found) {
    // A null found means that the tokens ran out, so the message names the end of the
    // configuration in place of a quoted token. A null expected, option or configName becomes an
    // empty text.
    sstring shown;
    if (found) {
        shown = sstring("\"") + found + "\"";
    } else {
        const char* end = ProcessDocPage_E(gs, cs, "{END_OF_CONFIG}");
        shown = sstring(end ? end : "");
    }
    FailWith(gs, cs, "{ERROR_UNEXPECTED_CONFIG_TOKEN}",
             {sstring(expected ? expected : ""), LongText(paramNo), sstring(option ? option->Name() : ""),
              sstring(configName ? configName : ""), shown});
}

// ---- ConfigCommand

ConfigCommand::ConfigCommand(bool st, bool prot, CommandType t, ConfigCategory cat, void (*imm)(ConfigCommand*),
                             const char* n, const char* sc, std::initializer_list<ConfigVar*> vals)
    : name(n), shortcut(sc), values(vals), settable(st), type(t), category(cat), immediate(imm), isProtected(prot) {}

std::shared_ptr<OptionTable> NewOptionTable() {
    // The table holds plain pointers, so the default deleter would free the table and leave its
    // options behind. This one runs when the last holder lets go.
    return std::shared_ptr<OptionTable>(new OptionTable, [](OptionTable* table) {
        for (ConfigCommand* option : *table) delete option;
        delete table;
    });
}

ConfigCommand::~ConfigCommand() {
    // The option owns its values. One value object must therefore not sit in two options, which is
    // why Clone_E clones each of them.
    for (ConfigVar* v : values) delete v;
}

const char* ConfigCommand::AsString_E(GlobalsStruct& gs, ConfigStruct& cs, bool useShortcut, bool emptyWord) {
    if (gs.errorFlag) return kSharedEmptyText;
    std::string line = useShortcut ? shortcut : name;
    line += ' ';
    for (ConfigVar* v : values) {
        const char* text = v->AsString_E(gs, cs, useShortcut);
        // An error raised by a value drops the whole line, so a half-built setting is not handed
        // out.
        if (gs.errorFlag) return kSharedEmptyText;
        if (!*text && emptyWord) {
            line += "{empty}";
        } else {
            // A ConfigString gives its raw text, so its "%" signs still need escaping. A pathname
            // has already escaped its own, and a second pass would turn "%25" into "%2525".
            bool decodes = dynamic_cast<ConfigString*>(v) != nullptr;
            line += QuoteOptionValue(sstring(text), decodes).c_str();
        }
        line += ' ';
    }
    return AddTempString_E(gs, cs, line.c_str(), line.size());
}

bool TokenNamesOption(const sstring& token, const char* name, const char* shortcut) {
    const char* t = token.c_str();
    // One leading dash is skipped, so "-CM" matches a shortcut "cm" but "--cm" does not. Only the
    // token is lowered below, so names and shortcuts have to be in lower case to match at all.
    if (*t == '-') t++;
    size_t n = strlen(t);
    auto same = [t, n](const char* candidate) {
        if (!candidate || strlen(candidate) != n) return false;
        for (size_t i = 0; i < n; i++) {
            if (LowerAscii(t[i]) != candidate[i]) return false;
        }
        return true;
    };
    return same(name) || same(shortcut);
}

bool ConfigCommand::NameMatches(const sstring& token) const { return TokenNamesOption(token, name, shortcut); }

bool ConfigCommand::Equal(ConfigCommand& other) {
    if (strcmp(shortcut, other.shortcut) != 0) return false;
    for (size_t i = 0; i < values.size(); i++) {
        // A value that was not set on this side makes the options unequal, whatever the other side
        // holds. The result can therefore depend on which option is asked.
        if (!values[i]->set) return false;
        if (i >= other.values.size() || !values[i]->Equal(other.values[i])) return false;
    }
    return true;
}

ConfigCommand* ConfigCommand::Clone_E(GlobalsStruct& gs, ConfigStruct& cs) const {
    // The copy is settable whatever the original was, and it starts without values; the loop below
    // adds the clones in the same order.
    ConfigCommand* copy = new ConfigCommand(true, isProtected, type, category, immediate, name, shortcut);
    copy->values.reserve(values.size());
    for (ConfigVar* v : values) copy->AddVariable(v->Clone_E(gs, cs));
    return copy;
}

void ConfigCommand::SetVariable(long index, ConfigVar* value) {
    // Ownership of value passes in either case: an index outside the list deletes it, so the
    // caller must not touch it afterwards. A valid index deletes the old value, which ends any
    // pointer to it.
    if (index < 0 || static_cast<size_t>(index) >= values.size()) {
        delete value;
        return;
    }
    delete values[index];
    values[index] = value;
}

void ConfigCommand::AddVariable(ConfigVar* value) { values.push_back(value); }

namespace {

// The built-in English option texts, read once: the fallback of missing help texts.
const std::map<sstring, sstring>& BuiltInOptionTexts() {
    static const std::map<sstring, sstring> texts = [] {
        std::map<sstring, sstring> result;
        const char* text = BuiltInText("English-Options");
        if (!text) return result;
        TokenList tokens;
        long quoteLine = 0;
        // A failed read leaves the map empty for the rest of the process, because the static is
        // filled once; look-ups then end at the key text.
        if (!TokenizeConfigText(nullptr, text, strlen(text), tokens, quoteLine)) return result;
        // Tokens come in pairs of key and text. With five tokens, two pairs are stored and the
        // last token is dropped; for a repeated key the later text wins.
        for (size_t i = 0; i + 1 < tokens.size(); i += 2) {
            sstring key = tokens[i];
            key.ConvertToUppercase();
            result[key] = tokens[i + 1];
        }
        return result;
    }();
    return texts;
}

sstring OptionText_E(GlobalsStruct& gs, ConfigStruct& cs, const char* prefix, const char* shortcut, bool fallBack) {
    // This has to come before currentLanguageModule is read, since it prepares the language
    // module.
    EnsureLanguageModuleInitialized_E(gs, cs);
    if (gs.errorFlag) return sstring();
    sstring key = sstring(prefix) + shortcut;
    LanguageModule* module = gs.currentLanguageModule;
    if (module && module->VariableDefined(gs, cs, key)) return module->GetVariable_E(gs, cs, key);
    if (fallBack) {
        sstring upper = key;
        // The built-in map has upper-case keys, so the key is raised for this look-up only; the
        // language module was asked with the shortcut's own spelling.
        upper.ConvertToUppercase();
        const std::map<sstring, sstring>& texts = BuiltInOptionTexts();
        auto it = texts.find(upper);
        if (it != texts.end()) return it->second;
    }
    // The last resort is the key itself. A missing label for the shortcut "cm" shows as
    // "OPTION_LABEL_cm" and not as a blank.
    return key;
}

}  // namespace

sstring ConfigCommand::Label_E(GlobalsStruct& gs, ConfigStruct& cs) {
    // Labels pass false and so skip the built-in English texts, which the two descriptions below
    // fall back on.
    return OptionText_E(gs, cs, "OPTION_LABEL_", shortcut, false);
}

sstring ConfigCommand::Description_E(GlobalsStruct& gs, ConfigStruct& cs) {
    return OptionText_E(gs, cs, "OPTION_SHORT_DESCRIPTION_", shortcut, true);
}

sstring ConfigCommand::LongDescription_E(GlobalsStruct& gs, ConfigStruct& cs) {
    return OptionText_E(gs, cs, "OPTION_LONG_DESCRIPTION_", shortcut, true);
}

// ---- Look-ups and readers

namespace {

ConfigCommand* FindBy_E(GlobalsStruct& gs, ConfigStruct& cs, const char* text, bool byShortcut) {
    if (cs.config_commands && text) {
        for (ConfigCommand* c : *cs.config_commands) {
            const char* candidate = byShortcut ? c->shortcut : c->name;
            if (candidate && strcmp(candidate, text) == 0) return c;
        }
    }
    // A miss, a null text and a configuration without a table all end here, so callers should ask
    // only for options that must exist. The match is exact in letter case, unlike
    // FindOptionNoCase, which returns null quietly.
    QV_INTERNAL_ERROR(gs, cs);
    return nullptr;
}

// The value at index of the named option, marked used; null (after an
// internal error) when the index or the kind does not fit.
template <class Kind>
Kind* ValueOf_E(GlobalsStruct& gs, ConfigStruct& cs, const char* name, long index) {
    ConfigCommand* c = FindCommand_E(gs, cs, name);
    if (gs.errorFlag || !c) return nullptr;
    if (index < 0 || static_cast<size_t>(index) >= c->values.size()) {
        QV_INTERNAL_ERROR(gs, cs);
        return nullptr;
    }
    ConfigVar* v = c->values[index];
    // The mark is set before the kind is checked. The readers below ask for a plain ConfigVar and
    // pick the kind themselves, so a wrong kind is reported there.
    v->used = true;
    return dynamic_cast<Kind*>(v);
}

}  // namespace

ConfigCommand* FindCommand_E(GlobalsStruct& gs, ConfigStruct& cs, const char* name) {
    return FindBy_E(gs, cs, name, false);
}

ConfigCommand* FindCommandFromShortcut_E(GlobalsStruct& gs, ConfigStruct& cs, const char* shortcut) {
    return FindBy_E(gs, cs, shortcut, true);
}

const char* GetStringConfigVar_E(GlobalsStruct& gs, ConfigStruct& cs, const char* name, long index) {
    ConfigVar* v = ValueOf_E<ConfigVar>(gs, cs, name, index);
    if (!v) return "";
    // The returned text still belongs to the value, so it must not be freed or kept across a
    // change of the option.
    if (ConfigString* s = dynamic_cast<ConfigString*>(v)) return s->text ? s->text : "";
    if (ConfigPathname* p = dynamic_cast<ConfigPathname*>(v)) return p->text ? p->text : "";
    QV_INTERNAL_ERROR(gs, cs);
    return "";
}

unsigned long GetPermissionsConfigVar_E(GlobalsStruct& gs, ConfigStruct& cs, const char* name, long index) {
    ConfigVar* v = ValueOf_E<ConfigVar>(gs, cs, name, index);
    if (!v) return 0;
    if (ConfigPermissions* p = dynamic_cast<ConfigPermissions*>(v)) return p->mode;
    QV_INTERNAL_ERROR(gs, cs);
    return 0;
}

long GetLongConfigVar_E(GlobalsStruct& gs, ConfigStruct& cs, const char* name, long index) {
    ConfigVar* v = ValueOf_E<ConfigVar>(gs, cs, name, index);
    if (!v) return 0;
    // Plain integers and byte counts are both served, so a caller need not know which kind the
    // option uses. A failed look-up gives 0, which can also be a real value.
    if (ConfigLong* l = dynamic_cast<ConfigLong*>(v)) return l->value;
    if (ConfigBytes* b = dynamic_cast<ConfigBytes*>(v)) return b->value;
    QV_INTERNAL_ERROR(gs, cs);
    return 0;
}

bool GetBoolConfigVar_E(GlobalsStruct& gs, ConfigStruct& cs, const char* name, long index) {
    ConfigVar* v = ValueOf_E<ConfigVar>(gs, cs, name, index);
    if (!v) return false;
    if (ConfigBool* b = dynamic_cast<ConfigBool*>(v)) return b->value;
    QV_INTERNAL_ERROR(gs, cs);
    return false;
}

bool NoCaseEqual(const sstring& a, const sstring& b) {
    if (a.length() != b.length()) return false;
    // Counting down and indexing with i - 1 lets the unsigned counter stop at 0 without wrapping.
    // The casts are needed because tolower is undefined for negative characters other than EOF.
    for (unsigned long i = a.length(); i > 0; i--) {
        if (tolower(static_cast<unsigned char>(a[i - 1])) != tolower(static_cast<unsigned char>(b[i - 1])))
            return false;
    }
    return true;
}

sstring QuoteOptionValue(const sstring& text, bool decodes) {
    const char* s = text.c_str();
    std::string raw;
    if (decodes) {
        for (const char* p = s; *p; p++) {
            // Escapes what percent-decoding would otherwise change: "100%" becomes "100%25".
            if (*p == '%') {
                raw += "%25";
            } else if (*p == '\\' && (p[1] == '\\' || p[1] == '%')) {
                // A backslash directly before another backslash or a "%" is written as "%5c", so
                // that the decoder does not meet the two as a pair. In a\\b the first backslash
                // becomes "%5c" and the second stays.
                raw += "%5c";
            } else {
                raw += *p;
            }
        }
    } else {
        raw = s;
    }
    // Text without blanks, quotes or other special characters goes out bare. Empty text must be
    // quoted, since without the "" the value would vanish from the line and the next token would
    // take its place.
    if (!raw.empty() && raw.find_first_of(" \t\r\n\"'\\#&") == std::string::npos) return sstring(raw.c_str());
    return QuotedRawToken(sstring(raw.c_str()));
}

sstring QuotedRawToken(const sstring& text) {
    std::string raw = text.c_str();
    std::string quoted = "\"";
    for (size_t i = 0; i < raw.size(); i++) {
        char c = raw[i];
        switch (c) {
            case '\\': quoted += "\\\\"; break;
            case '"': quoted += "\\\""; break;
            case '\n': quoted += "&010;"; break;
            case '\r': quoted += "&013;"; break;
            case '#': quoted += "&035;"; break;
            case '&':
                // The character codes used here begin with "&" and a digit, so only such an "&"
                // needs a code of its own. The text a&1# becomes "a&038;1&035;", while "&x" keeps
                // its "&".
                quoted += (i + 1 < raw.size() && IsDigit(raw[i + 1])) ? "&038;" : "&";
                break;
            default: quoted += c;
        }
    }
    quoted += '"';
    return sstring(quoted.c_str());
}

sstring OptionSetting(const char* name, std::initializer_list<sstring> values) {
    sstring setting = sstring(name) + " ";
    // Each value is followed by a blank, the last one included, so settings can be joined end to
    // end as RunScheduledItem_E does. The value my site for read_from_config_file gives
    // read_from_config_file "my site" and a blank.
    for (const sstring& value : values) setting += QuoteOptionValue(value, true) + " ";
    return setting;
}

sstring OptionSetting(const char* name, const sstring& value) { return OptionSetting(name, {value}); }

sstring OptionSetting_E(GlobalsStruct& gs, ConfigStruct& cs, ConfigCommand& option) {
    const char* line = option.AsString_E(gs, cs, false, false);
    // After an error the result is an empty setting, which adds nothing when joined to others.
    return sstring(gs.errorFlag || !line ? "" : line);
}

namespace {

// The first option whose long name (or, with shortcutToo, shortcut) is name,
// letter case ignored.
ConfigCommand* FindOptionNoCase(ConfigStruct& cs, const sstring& name, bool shortcutToo) {
    if (!cs.config_commands) return nullptr;
    // Table order decides: with shortcutToo, an earlier option's shortcut wins over a later
    // option's long name. Null entries are skipped.
    for (ConfigCommand* option : *cs.config_commands) {
        if (!option) continue;
        if (option->name && strcasecmp(name.c_str(), option->name) == 0) return option;
        if (shortcutToo && option->shortcut && strcasecmp(name.c_str(), option->shortcut) == 0) return option;
    }
    return nullptr;
}

// Password options never show their values through markup.
bool IsPasswordOption(const char* name) { return EndsWith(name, "_password"); }

}  // namespace

bool OptionValueForMarkup_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& name, sstring& value) {
    ConfigCommand* option = FindOptionNoCase(cs, name, false);
    // Unknown names, password options and options without a first value all give the same false,
    // and value is left untouched. The password test looks at the table's spelling of the name,
    // not at the one asked for.
    if (!option || IsPasswordOption(option->name) || option->values.empty() || !option->values[0]) return false;
    const char* text = option->values[0]->AsString_E(gs, cs, false);
    if (gs.errorFlag) return false;
    value = text ? text : "";
    return true;
}

bool OptionLabelForMarkup_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& name, sstring& label) {
    ConfigCommand* option = FindOptionNoCase(cs, name, true);
    if (!option) return false;
    // A label that has no text still counts as found, because Label_E then returns its key. On an
    // error label has been overwritten already, so the caller must go by the result.
    label = option->Label_E(gs, cs);
    return !gs.errorFlag;
}
