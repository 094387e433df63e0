#include "config/read_config_file.h"

// How option text is applied: the text is first cut into tokens whole
// (TokenizeConfigText: blanks separate, quotes group, "#" comments to the end
// of a line), so that applying may replace the value it came from. Reconfigure_E
// then walks the tokens in one of three modes: pairs of name and value (a
// language module or a database's info file), schedule lines of nine tokens,
// or option lines, where each option name is followed by its values and
// GetCommandFromConfig_E sets them on a clone of the table's entry, checked
// against the source (protected and console-only options, browse-only mode,
// request paths) before StoreOptionInstance_E puts it into the option table.
// Writing a configuration file walks the table the other way, one line per
// settable option, through the one option-text writer (QuoteOptionValue).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

#include "config/console_only_options.h"
#include "config/field_names.h"
#include "config/name_tables.h"
#include "config/option_copies.h"
#include "foundation/allocator.h"
#include "foundation/cgi_util.h"
#include "foundation/config_struct.h"
#include "foundation/database_info.h"
#include "foundation/errors.h"
#include "foundation/file_util.h"
#include "foundation/globals_struct.h"
#include "foundation/language_module.h"
#include "foundation/markup.h"
#include "foundation/page_buffer.h"
#include "foundation/process_globals.h"
#include "foundation/scheduled_item.h"
#include "foundation/text_helpers.h"
#include "options/option_table.h"

namespace {

// Builds one token at a time in the record's token buffer; a token too long
// for it continues in a buffer of this object that keeps its room for the
// next long token.
class TokenAssembler {
public:
    explicit TokenAssembler(GlobalsStruct* gs) {
        if (gs && gs->tokenBuffer) {
            fixed = gs->tokenBuffer + kTokenBufferPrefix;
            fixedRoom = kTokenBufferSize - kTokenBufferPrefix - 1;
        }
    }

    void Append(char c) {
        if (!spilled && length < fixedRoom) {
            fixed[length++] = c;
            return;
        }
        if (!spilled) {
            spill.assign(fixed ? fixed : "", length);
            spilled = true;
        }
        spill += c;
        length++;
    }

    unsigned long Length() const { return length; }

    // The token as a C text (it ends at a NUL byte it holds); the buffer is empty again.
    sstring Take() {
        sstring token;
        if (spilled) {
            token = sstring(spill.c_str());
        } else if (fixed) {
            fixed[length] = '\0';
            token = sstring(fixed);
        }
        Clear();
        return token;
    }

    void Clear() {
        length = 0;
        spilled = false;
        spill.clear();
    }

private:
    char* fixed = nullptr;
    unsigned long fixedRoom = 0;
    std::string spill;
    bool spilled = false;
    unsigned long length = 0;
};

}  // namespace

bool TokenizeConfigText(GlobalsStruct* gs, const char* text, unsigned long n, TokenList& tokens, long& quoteLine,
                        std::vector<long>* tokenLines) {
    TokenAssembler token(gs);
    bool closedByQuote = false;
    char quote = 0;
    bool escape = false;
    long line = 1;
    auto take = [&]() {
        if (token.Length() > 0 || closedByQuote) {
            tokens.push_back(token.Take());
            if (tokenLines) tokenLines->push_back(line);
        } else {
            token.Clear();
        }
        closedByQuote = false;
    };
    unsigned long i = 0;
    while (i < n) {
        char b = text[i];
        if (b == '&' && i + 3 < n && IsDigit(text[i + 1])) {
            int number = 0;
            for (unsigned long k = 1; k <= 3 && IsDigit(text[i + k]); k++) number = number * 10 + (text[i + k] - '0');
            if (number != 0) {
                token.Append(static_cast<char>(number & 0xff));
                i += 4;
                if (i < n && text[i] == ';') i++;
                continue;
            }
        }
        if (quote) {
            if (escape) {
                token.Append(b);
                escape = false;
            } else if (b == '\\' && i + 1 < n && (text[i + 1] == '\\' || text[i + 1] == '"' || text[i + 1] == '\'')) {
                escape = true;
            } else if (b == quote) {
                quote = 0;
                closedByQuote = true;
                take();
            } else {
                token.Append(b);
                if (b == '\n') line++;
            }
            i++;
            continue;
        }
        if (b == '#') {
            take();
            while (i < n && text[i] != '\n') i++;
            if (i < n) {
                line++;
                i++;
            }
            continue;
        }
        if (b == ' ' || b == '\t' || b == '\n') {
            take();
            if (b == '\n') line++;
            i++;
            continue;
        }
        if (b == '"' || b == '\'') {
            quote = b;
            quoteLine = line;
            i++;
            continue;
        }
        token.Append(b);
        i++;
    }
    if (quote) {
        token.Clear();
        return false;
    }
    take();
    return true;
}

namespace {

void ApplyConfigText_E(GlobalsStruct& gs, ConfigStruct& cs, const char* text, unsigned long length,
                       const char* label, bool commandLine, bool password, bool defaults, bool languageModule,
                       bool databaseInfo, bool schedule, bool cgiPathCheck) {
    if (!label) label = "";
    GlobalsStruct* master = GlobalsStruct::Master();
    ConfigStruct* masterConfig = master ? master->config : nullptr;
    bool echo = languageModule && (cs.verbose > 2 || (masterConfig && masterConfig->verbose > 2));

    TokenList tokens;
    std::vector<long> lines;
    long quoteLine = 0;
    bool closed = TokenizeConfigText(&gs, text, length, tokens, quoteLine, echo ? &lines : nullptr);
    if (echo) {
        for (size_t i = 0; i < tokens.size() && !gs.errorFlag; i++) {
            sstring shown = tokens[i];
            if (shown.length() > 40) shown = shown.substr(0, 40) + "...";
            SetLanguageModuleLocalVariable_E(gs, cs, "PARAM1", shown);
            SetLanguageModuleLocalVariable_E(gs, cs, "PARAM2", LongText(lines[i]));
            std::ostream* out = OutputStreamWithVerbose(gs, cs, 2);
            if (out) {
                *out << ProcessDocPage_E(gs, cs, "{MSG_FOUND_TOKEN}");
                out->flush();
            }
        }
    }
    if (!closed) {
        FailWith(gs, cs, "{ERROR_UNTERMINATED_QUOTE}", {sstring(label), LongText(quoteLine)});
        return;
    }
    Reconfigure_E(gs, cs, tokens, label, commandLine, password, defaults, languageModule, databaseInfo, schedule,
                  cgiPathCheck);
}

}  // namespace

void ReadConfigStream_E(GlobalsStruct& gs, ConfigStruct& cs, std::istream& in, const char* label, bool commandLine,
                        bool password, bool defaults, bool languageModule, bool databaseInfo, bool schedule,
                        bool cgiPathCheck) {
    const unsigned long step = 20000;
    unsigned long room = step;
    unsigned long used = 0;
    char* buffer = static_cast<char*>(QV_MALLOC(gs, cs, room, "reading the configuration"));
    if (!buffer) return;
    for (;;) {
        in.read(buffer + used, static_cast<std::streamsize>(room - used));
        used += static_cast<unsigned long>(in.gcount());
        if (in.bad()) {
            quorvel_free(buffer);
            FailWith(gs, cs, "{ERROR_READ_FILE}", {sstring(label ? label : "")});
            return;
        }
        if (used < room) break;
        char* larger = static_cast<char*>(QV_REALLOC(gs, cs, buffer, room + step, "reading configuration"));
        if (!larger) {
            quorvel_free(buffer);
            return;
        }
        buffer = larger;
        room += step;
    }
    ApplyConfigText_E(gs, cs, buffer, used, label, commandLine, password, defaults, languageModule, databaseInfo,
                      schedule, cgiPathCheck);
    quorvel_free(buffer);
}

void ReadConfigString2_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& text, const char* label,
                         bool commandLine, bool password, bool defaults, bool languageModule, bool cgiPathCheck) {
    if (text.length() == 0) return;
    // The text up to its first NUL byte; it is fully tokenized before anything
    // is applied, so applying may replace the value it came from.
    const char* s = text.c_str();
    ApplyConfigText_E(gs, cs, s, strlen(s), label, commandLine, password, defaults, languageModule, false, false,
                      cgiPathCheck);
}

void ReadConfigString_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& text, const char* label,
                        bool commandLine, bool password, bool defaults, bool languageModule) {
    ReadConfigString2_E(gs, cs, text, label, commandLine, password, defaults, languageModule, false);
}

void ApplyInternalOptions_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& text, const char* label) {
    ReadConfigString_E(gs, cs, text, label, false, false, false, false);
}

void ApplyInternalOptionsAndCopy_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& text, const char* label) {
    ApplyInternalOptions_E(gs, cs, text, label);
    if (gs.errorFlag) return;
    CopyConfigToGlobals_E(gs, cs);
}

void ReadConfigStringC_E(GlobalsStruct& gs, ConfigStruct& cs, const char* text, const char* label,
                         bool commandLine, bool password, bool defaults, bool languageModule) {
    ReadConfigString_E(gs, cs, sstring(text ? text : ""), label, commandLine, password, defaults, languageModule);
}

namespace {

// Whether path names a regular file whose real path lies inside folder (links resolved).
bool RegularFileInside(const std::string& path, const std::string& folder) {
    std::string realFile = RealPath(path);
    std::string realFolder = RealPath(folder);
    struct stat target;
    return !realFile.empty() && realFile != realFolder && RealPathInside(realFile, realFolder) &&
           stat(realFile.c_str(), &target) == 0 && S_ISREG(target.st_mode);
}

// The file a password page keeps the request's configuration in: it holds
// no password, and counts as no re-entry.
bool IsPasswordPageFile(const sstring& path) {
    std::string text = path.c_str();
    size_t slash = text.rfind('/');
    return text.substr(slash == std::string::npos ? 0 : slash + 1) == "passwordinterview" &&
           RegularFileInside(text, std::string(GetQuorvelInfoDirectory().c_str()) + "TempConfigs");
}

void RestoreSavedPasswords_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& path, const char* label);

// A stored configuration read by its bare name (no folder in it) whose file
// names none itself takes that name, so that every road that reads it, the
// console, a request, a schedule, keeps its database in the same folder.
bool ReadByBareName(const char* label) { return label && *label && *label != '.' && !strchr(label, '/'); }

const char* const kNameBeforeFileLabel = "[internal config name before its file]";
const char* const kNameAfterFileLabel = "[internal config named after its file]";

// Opens and applies a configuration file whose path is already decided.
void ReadConfigPath_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& path, const char* label, bool defaults,
                      bool languageModule, bool databaseInfo, bool schedule) {
    if (IsDirectory(gs, cs, path.c_str())) {
        FailWith(gs, cs, "{ERROR_CONFIG_FILE_IS_DIRECTORY}", {path});
        return;
    }
    if (!FileExists(gs, cs, path.c_str())) {
        FailWith(gs, cs,
                 languageModule ? "{ERROR_LANGUAGE_MODULE_DOES_NOT_EXIST}" : "{ERROR_CONFIG_FILE_DOES_NOT_EXIST}",
                 {path});
        return;
    }
    std::ifstream in(path.c_str(), std::ios::in | std::ios::binary);
    if (!in) {
        FailWith(gs, cs, "{ERROR_READ_FILE}", {path});
        return;
    }
    // Pages re-enter through temporary configurations, which the password
    // checks let pass: decided on where the file really is, never on its name.
    if (!defaults && !languageModule && !databaseInfo && !schedule) {
        std::string temporary = std::string(GetQuorvelInfoDirectory().c_str()) + "TempConfigs";
        // A password page's own file is no re-entry: reposting it waives nothing.
        gs.configFromTempConfigs = !IsPasswordPageFile(path) && RegularFileInside(path.c_str(), temporary);
    }
    bool configuration = !defaults && !languageModule && !databaseInfo && !schedule;
    bool byName = configuration && ReadByBareName(label);
    if (byName) {
        ApplyInternalOptions_E(gs, cs, OptionSetting("config_name", ""), kNameBeforeFileLabel);
        if (gs.errorFlag) return;
    }
    ReadConfigStream_E(gs, cs, in, label, false, false, defaults, languageModule, databaseInfo, schedule, false);
    if (gs.errorFlag) return;
    if (byName) {
        const char* own = GetStringConfigVar_E(gs, cs, "config_name", 0);
        if (gs.errorFlag) return;
        gs.configurationNamedAfterFile = own && *own ? sstring() : sstring(label);
        if (!own || !*own) ApplyInternalOptions_E(gs, cs, OptionSetting("config_name", label), kNameAfterFileLabel);
        if (gs.errorFlag) return;
    }
    if (configuration && IsPasswordPageFile(path)) RestoreSavedPasswords_E(gs, cs, path, label);
}

bool HasHexEscape(const std::string& text) {
    for (size_t i = 0; i + 2 < text.size(); i++) {
        if (text[i] == '%' && isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            isxdigit(static_cast<unsigned char>(text[i + 2])))
            return true;
    }
    return false;
}

bool HasParentPart(const std::string& rest) {
    size_t start = 0;
    for (;;) {
        size_t slash = rest.find('/', start);
        std::string part = rest.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part == "..") return true;
        if (slash == std::string::npos) return false;
        start = slash + 1;
    }
}

// A configuration name of a request without its quotes and percent-decoded;
// false when it decodes to a NUL, which would end the name early ("a%00b"
// must not open "a").
bool DecodedRequestName(const sstring& token, std::string& name) {
    name = token.c_str();
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
    if (ConvertEscapeSequences(&name[0]) != strlen(name.c_str())) return false;
    name.resize(strlen(name.c_str()));
    return true;
}

// The file that a web request's configuration name may open: a plain name in
// the configurations folder, or a path inside the configurations, temporary
// configurations or bookmarks folder; an existing file must really be a
// regular file there.
bool RequestConfigPath(const sstring& token, sstring& decoded, sstring& path) {
    std::string name;
    if (!DecodedRequestName(token, name)) return false;
    decoded = sstring(name.c_str());
    if (HasHexEscape(name)) return false;

    std::string info = GetQuorvelInfoDirectory().c_str();
    std::string folder;
    if (!name.empty() && name.find('/') == std::string::npos && name[0] != '.') {
        folder = info + "Configs/";
        name = folder + name;
    } else if (StartsWith(name, info)) {
        std::string rest = name.substr(info.size());
        for (const char* candidate : {"Configs/", "TempConfigs/", "Bookmarks/"}) {
            if (StartsWith(rest, candidate)) folder = info + candidate;
        }
        if (folder.empty() || name.size() == folder.size() || HasParentPart(name.substr(folder.size())))
            return false;
    } else {
        return false;
    }

    struct stat info_;
    if (lstat(name.c_str(), &info_) == 0 && !RegularFileInside(name, folder)) return false;
    path = sstring(name.c_str());
    return true;
}

// The default configuration file, named as the preferences and default
// configuration pages name it: exactly that name once decoded, and an
// existing file must really be a regular file of the information directory.
bool RequestDefaultConfigPath(const sstring& token, sstring& decoded, sstring& path) {
    std::string defaultName = GetDefaultConfigFilename().c_str();
    std::string name;
    if (defaultName.empty() || !DecodedRequestName(token, name) || name != defaultName) return false;
    struct stat info_;
    if (lstat(name.c_str(), &info_) == 0 && !RegularFileInside(name, GetQuorvelInfoDirectory().c_str())) return false;
    decoded = sstring(name.c_str());
    path = decoded;
    return true;
}

bool IsExactly(const sstring& token, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (token == n) return true;
    return false;
}

}  // namespace

void Reconfigure_E(GlobalsStruct& gs, ConfigStruct& cs, const TokenList& tokens, const char* label,
                   bool commandLine, bool password, bool defaults, bool languageModule, bool databaseInfo,
                   bool schedule, bool cgiPathCheck) {
    if (!label) label = "";
    size_t n = tokens.size();
    if (n == 0) return;

    if (languageModule || databaseInfo) {
        LanguageModule* module = gs.currentLanguageModule;
        if ((languageModule && !module) || (!languageModule && !gs.dbInfo)) {
            QV_INTERNAL_ERROR(gs, cs);
            return;
        }
        for (size_t i = 0; i < n; i += 2) {
            if (i + 1 >= n) {
                FailWith(gs, cs, "{ERROR_EXPECTED_LANG_MOD_VALUE}", {tokens[i]});
                return;
            }
            if (languageModule) {
                bool wasLocked = module->locked;
                module->locked = false;
                module->SetGlobalVariable_E(gs, cs, tokens[i], tokens[i + 1]);
                module->locked = wasLocked;
            } else {
                gs.dbInfo->SetInfoParam_E(gs, cs, tokens[i], tokens[i + 1]);
            }
            if (gs.errorFlag) return;
        }
        return;
    }

    if (schedule) {
        // Records of nine tokens each, appended to the master's schedule; the
        // first token (the word "scheduled") is not checked.
        GlobalsStruct* owner = GlobalsStruct::Master() ? GlobalsStruct::Master() : &gs;
        if (!owner->scheduleItems) owner->scheduleItems = std::make_unique<std::vector<ScheduledItem>>();
        auto timeField = [](const sstring& token) { return token == "*" ? -1L : ReadLeadingLong(token.c_str()); };
        size_t i = 0;
        for (; i + 9 <= n; i += 9) {
            ScheduledItem item;
            item.configuration = tokens[i + 1];
            item.action = tokens[i + 2];
            item.month = timeField(tokens[i + 3]);
            item.weekday = timeField(tokens[i + 4]);
            item.monthday = timeField(tokens[i + 5]);
            item.hour = timeField(tokens[i + 6]);
            item.minute = timeField(tokens[i + 7]);
            item.displayState = tokens[i + 8];
            owner->scheduleItems->push_back(item);
        }
        if (i != n) FailWith(gs, cs, "{ERROR_EXPECTED_SCHEDULE_FILE_END}");
        return;
    }

    TokenPos end = tokens.end();
    for (TokenPos it = tokens.begin(); it != end; ++it) {
        TokenPos next = it + 1;
        if (commandLine && next != end && TokenNamesOption(*it, "read_from_config_file", "rfcf")) {
            if (cgiPathCheck) {
                if (DecodesToNul(*next)) {
                    FailWith(gs, cs, "{ERROR_NUL_IN_NAME}", {VisibleBytes(*next)});
                    return;
                }
                sstring decoded, path;
                if (!RequestConfigPath(*next, decoded, path)) {
                    FailWith(gs, cs, "{ERROR_DIR_DIVIDER_IN_CGI}");
                    return;
                }
                ReadConfigPath_E(gs, cs, path, decoded.c_str(), false, false, false, false);
            } else {
                ReadConfigFile_E(gs, cs, *next, false, false, false, false);
            }
            if (gs.errorFlag) return;
        }
        if (commandLine && !cgiPathCheck && next != end &&
            IsExactly(*it, {"sid", "-sid", "quorvel_info_directory", "-quorvel_info_directory"})) {
            // Decoded as the option's own value is, so both name the same folder.
            std::string folder = next->c_str();
            ConvertEscapeSequences(&folder[0]);
            SetQuorvelInfoDirectory(sstring(folder.c_str()));
            gs.infoDirectoryKnown = true;
        }
        GetCommandFromConfig_E(gs, cs, it, label, end, commandLine, password, defaults);
        if (gs.errorFlag || it == end) return;
    }
}

// ---- The option-line interpreter

namespace {

bool IsMultiInstanceType(CommandType type) {
    return type == kCommandTypeLogFilter || type == kCommandTypePieChartSliceColor ||
           type == kCommandTypeDatabaseFieldInfo || type == kCommandTypeLogFieldIndex;
}

// Where an instance belongs in the table: found tells whether index names the
// entry it replaces; otherwise a multi-instance option is appended.
size_t PlaceOfInstance(ConfigStruct& cs, ConfigCommand* instance, bool& found) {
    std::vector<ConfigCommand*>& table = *cs.config_commands;
    found = false;
    if (IsMultiInstanceType(instance->Type())) {
        if (instance->values.empty()) return table.size();
        long key = instance->values[0]->GetAsLong();
        const CommandType type = instance->Type();
        for (size_t i = 0; i < table.size(); i++) {
            ConfigCommand* c = table[i];
            if (c->Type() == type && c->IsSettable() && !c->values.empty() &&
                c->values[0]->GetAsLong() == key) {
                found = true;
                return i;
            }
        }
        return table.size();
    }
    for (size_t i = 0; i < table.size(); i++) {
        if (strcmp(table[i]->name, instance->name) == 0) {
            found = true;
            return i;
        }
    }
    return table.size();
}

void PutInstance(ConfigStruct& cs, ConfigCommand* instance, size_t at, bool replace) {
    std::vector<ConfigCommand*>& table = *cs.config_commands;
    if (!replace) {
        table.push_back(instance);
        return;
    }
    if (table[at] != instance) delete table[at];
    table[at] = instance;
}

template <class Kind>
Kind* ValueAt_E(GlobalsStruct& gs, ConfigStruct& cs, ConfigCommand* c, size_t index) {
    Kind* v = index < c->values.size() ? dynamic_cast<Kind*>(c->values[index]) : nullptr;
    if (!v) QV_INTERNAL_ERROR(gs, cs);
    return v;
}

bool SetText_E(GlobalsStruct& gs, ConfigStruct& cs, ConfigCommand* c, size_t index, const char* text) {
    if (index < c->values.size()) {
        if (ConfigString* s = dynamic_cast<ConfigString*>(c->values[index])) {
            s->Set_E(gs, cs, text);
            return !gs.errorFlag;
        }
        if (ConfigPathname* p = dynamic_cast<ConfigPathname*>(c->values[index])) {
            p->Set_E(gs, cs, text);
            return !gs.errorFlag;
        }
    }
    QV_INTERNAL_ERROR(gs, cs);
    return false;
}

sstring TextAt(ConfigCommand* c, size_t index) {
    if (index >= c->values.size()) return sstring();
    if (ConfigString* s = dynamic_cast<ConfigString*>(c->values[index])) return sstring(s->text ? s->text : "");
    if (ConfigPathname* p = dynamic_cast<ConfigPathname*>(c->values[index])) return sstring(p->text ? p->text : "");
    return sstring();
}

bool SetLong_E(GlobalsStruct& gs, ConfigStruct& cs, ConfigCommand* c, size_t index, long value) {
    ConfigLong* v = ValueAt_E<ConfigLong>(gs, cs, c, index);
    if (v) v->Set_E(gs, cs, value);
    return v != nullptr;
}

bool SetBool_E(GlobalsStruct& gs, ConfigStruct& cs, ConfigCommand* c, size_t index, bool value) {
    ConfigBool* v = ValueAt_E<ConfigBool>(gs, cs, c, index);
    if (v) v->Set_E(gs, cs, value);
    return v != nullptr;
}

// Reads values first..last (0-based) from the following tokens.
bool ReadValues_E(GlobalsStruct& gs, ConfigStruct& cs, ConfigCommand* c, size_t first, size_t last, const char* label,
                TokenPos& it, TokenPos end) {
    for (size_t i = first; i <= last; i++) {
        if (i >= c->values.size()) {
            QV_INTERNAL_ERROR(gs, cs);
            return false;
        }
        c->values[i]->GetFromConfig_E(gs, cs, c, label, static_cast<long>(i + 1), it, end);
        if (gs.errorFlag) return false;
    }
    return true;
}

const long kMaxLogFieldNumber = 100;

bool LogFieldNumberInRange_E(GlobalsStruct& gs, ConfigStruct& cs, ConfigCommand* c, long number) {
    if (number > kMaxLogFieldNumber) {
        FailWith(gs, cs, "{ERROR_GREATER_THAN_MAX}",
                 {LongText(1), c->Label_E(gs, cs), LongText(number), LongText(kMaxLogFieldNumber)});
        return false;
    }
    if (number < 1) {
        FailWith(gs, cs, "{ERROR_LESS_THAN_MIN}", {LongText(1), c->Label_E(gs, cs), LongText(number), LongText(1)});
        return false;
    }
    return true;
}

struct ShortLogField {
    const char* names[2];
    const char* fieldName;  // null: as written
    const char* type;
    const char* divider;
    bool leftToRight;
    bool leadingDivider;
    const char* leafIcon;  // null: the name as written and ".gif"
    const char* interiorIcon;
};

const ShortLogField kShortLogFields[] = {
    {{"path", nullptr}, "page", "page", "/?", true, true, "file.gif", "dir.gif"},
    {{"path2", nullptr}, "path2", "page", "/?", true, true, "file.gif", "dir.gif"},
    {{"host", nullptr}, "host", "host", ".", false, false, "host3.gif", "net.gif"},
    {{"browsedhost", nullptr}, "browsed host", "host", ".", false, false, "host3.gif", "net.gif"},
    {{"browserversion", nullptr}, "browser version", "hierarchical", ".", true, false, nullptr, nullptr},
    {{"datetime", "date/time"}, "date/time", "date/time", "", false, false, "date.gif", "date.gif"},
    {{"date", nullptr}, nullptr, "date", "/", true, false, nullptr, nullptr},
    {{"time", nullptr}, nullptr, "time", ":", true, false, nullptr, nullptr},
    {{"url", "referrer"}, nullptr, "URL", "/", true, false, "url.gif", "url.gif"},
};
const ShortLogField kOtherLogField = {{nullptr, nullptr}, nullptr, "flat", "", false, false, nullptr, nullptr};

// A log field line; false after an error.
bool ReadLogFieldLine_E(GlobalsStruct& gs, ConfigStruct& cs, ConfigCommand* c, const char* label, TokenPos& it,
                      TokenPos end) {
    ConfigString first(gs, cs, "");
    first.GetFromConfig_E(gs, cs, c, label, 1, it, end);
    if (gs.errorFlag) return false;
    sstring written(first.Get());
    long number = ReadLeadingLong(written.c_str());
    if (number != 0) {
        if (!LogFieldNumberInRange_E(gs, cs, c, number) || !SetLong_E(gs, cs, c, 0, number)) return false;
        if (!ReadValues_E(gs, cs, c, 1, 12, label, it, end)) return false;
        if (EqualNoCase(TextAt(c, 1), "datetime")) return SetText_E(gs, cs, c, 1, "date/time");
        return true;
    }

    ConfigLong index(0, 0, kLargestLong), subindex(0, 0, kLargestLong);
    index.GetFromConfig_E(gs, cs, c, label, 2, it, end);
    if (gs.errorFlag) return false;
    subindex.GetFromConfig_E(gs, cs, c, label, 3, it, end);
    if (gs.errorFlag) return false;
    sstring nameCopy = written;
    long fieldNumber = GetUniqueFieldNumberFromFieldName(gs, cs, nameCopy);
    if (gs.errorFlag) return false;
    if (fieldNumber == 0) {
        // No number could be given to the name.
        QV_INTERNAL_ERROR(gs, cs);
        return false;
    }
    if (!LogFieldNumberInRange_E(gs, cs, c, fieldNumber)) return false;

    const ShortLogField* row = &kOtherLogField;
    for (const ShortLogField& candidate : kShortLogFields) {
        for (const char* n : candidate.names) {
            if (n && EqualNoCase(written, n) && row == &kOtherLogField) row = &candidate;
        }
    }
    sstring icon = written + ".gif";
    return SetLong_E(gs, cs, c, 0, fieldNumber) && SetText_E(gs, cs, c, 1, row->fieldName ? row->fieldName : written.c_str()) &&
           SetText_E(gs, cs, c, 2, row->type) && SetText_E(gs, cs, c, 3, "index_subindex") &&
           SetLong_E(gs, cs, c, 4, index.value) && SetLong_E(gs, cs, c, 5, subindex.value) &&
           SetText_E(gs, cs, c, 6, row->divider) && SetBool_E(gs, cs, c, 7, row->leftToRight) &&
           SetBool_E(gs, cs, c, 8, row->leadingDivider) &&
           SetText_E(gs, cs, c, 9, row->leafIcon ? row->leafIcon : icon.c_str()) &&
           SetText_E(gs, cs, c, 10, row->interiorIcon ? row->interiorIcon : icon.c_str()) &&
           SetText_E(gs, cs, c, 11, "") && SetText_E(gs, cs, c, 12, "");
}

// A database field line, in any of its three layouts; false after an error.
bool ReadDatabaseFieldLine_E(GlobalsStruct& gs, ConfigStruct& cs, ConfigCommand* c, const char* label, TokenPos& it,
                           TokenPos end) {
    if (!ReadValues_E(gs, cs, c, 0, 2, label, it, end)) return false;
    if (EqualNoCase(TextAt(c, 1), "datetime") && !SetText_E(gs, cs, c, 1, "date/time")) return false;
    sstring layout = TextAt(c, 2);
    if (layout == "extended2") return ReadValues_E(gs, cs, c, 3, 6, label, it, end);
    if (!SetText_E(gs, cs, c, 2, "extended2")) return false;
    if (layout == "extended") return ReadValues_E(gs, cs, c, 3, 5, label, it, end) && SetBool_E(gs, cs, c, 6, false);
    return SetLong_E(gs, cs, c, 3, ReadLeadingLong(layout.c_str())) && ReadValues_E(gs, cs, c, 4, 4, label, it, end) &&
           SetBool_E(gs, cs, c, 5, false) && SetBool_E(gs, cs, c, 6, false);
}

bool IsViewStatisticsMode(const sstring& text) {
    return IsExactly(text, {"vs", "viewstatistics", "browsedatabase", "browselog", "view_statistics"});
}

// Whether a browse-only request may still make this change.
bool AllowedInBrowseOnly(ConfigCommand* c) {
    if (strcmp(c->shortcut, "rfcf") == 0 || strcmp(c->shortcut, "spbn") == 0) return true;
    return strcmp(c->shortcut, "cm") == 0 && IsViewStatisticsMode(TextAt(c, 0));
}

}  // namespace

void StoreOptionInstance_E(GlobalsStruct& gs, ConfigStruct& cs, ConfigCommand* instance) {
    if (!instance) return;
    if (!cs.config_commands) {
        delete instance;
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    bool found = false;
    size_t at = PlaceOfInstance(cs, instance, found);
    if (!found && !IsMultiInstanceType(instance->Type())) {
        delete instance;
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    PutInstance(cs, instance, at, found);
}

void StoreOptionInstances_E(GlobalsStruct& gs, ConfigStruct& cs, const std::vector<ConfigCommand*>& instances) {
    // Where each multi-instance option with a first value sits: the first
    // entry a search from the top would find. Only the kinds of option being
    // stored are looked for.
    std::vector<CommandType> kinds;
    for (ConfigCommand* instance : instances) {
        if (instance && std::find(kinds.begin(), kinds.end(), instance->Type()) == kinds.end())
            kinds.push_back(instance->Type());
    }
    std::map<std::pair<CommandType, long>, size_t> places;
    bool placed = false;
    for (size_t n = 0; n < instances.size(); n++) {
        ConfigCommand* instance = instances[n];
        if (!instance) continue;
        if (!cs.config_commands || !IsMultiInstanceType(instance->Type()) || instance->values.empty()) {
            StoreOptionInstance_E(gs, cs, instance);
            placed = false;  // the table may have changed under the places
            continue;
        }
        std::vector<ConfigCommand*>& table = *cs.config_commands;
        if (!placed) {
            places.clear();
            for (size_t i = table.size(); i-- > 0;) {
                ConfigCommand* c = table[i];
                const CommandType type = c->Type();
                if (IsMultiInstanceType(type) && std::find(kinds.begin(), kinds.end(), type) != kinds.end() &&
                    c->IsSettable() && !c->values.empty())
                    places[{type, c->values[0]->GetAsLong()}] = i;
            }
            placed = true;
        }
        const std::pair<CommandType, long> key(instance->Type(), instance->values[0]->GetAsLong());
        auto found = places.find(key);
        if (found != places.end()) {
            PutInstance(cs, instance, found->second, true);
            if (!instance->IsSettable()) placed = false;  // a later entry may now be the first
        } else {
            PutInstance(cs, instance, table.size(), false);
            if (instance->IsSettable()) places[key] = table.size() - 1;
        }
    }
}

void GetCommandFromConfig_E(GlobalsStruct& gs, ConfigStruct& cs, TokenPos& it, const char* label, TokenPos end,
                            bool commandLine, bool password, bool defaults) {
    if (!label) label = "";
    if (it == end) return;
    if (!cs.config_commands) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    std::vector<ConfigCommand*>& table = *cs.config_commands;
    ConfigCommand* matched = nullptr;
    for (ConfigCommand* c : table) {
        if (c->NameMatches(*it)) {
            matched = c;
            break;
        }
    }
    if (!matched) {
        FailWith(gs, cs, "{ERROR_UNKNOWN_CONFIG_COMMAND}", {*it, sstring(label)});
        return;
    }
    bool browseOnlyRequest = commandLine && gs.webMode && cs.security_level == 0;

    if (strcmp(matched->shortcut, "lf") == 0) {
        if (browseOnlyRequest) {
            FailWith(gs, cs, "{ERROR_CHANGE_OPTION_BROWSE_ONLY}", {sstring("log_filter"), sstring(label)});
            return;
        }
        TokenPos last = end;
        matched->GetFilterFromConfig_E(gs, cs, it, label, last, commandLine, password, defaults);
        return;
    }

    ConfigCommand* instance = new ConfigCommand(true, matched->IsProtected(), matched->Type(), matched->Category(),
                                                matched->immediate, matched->name, matched->shortcut);
    for (ConfigVar* v : matched->values) instance->AddVariable(v->Clone_E(gs, cs));

    bool isLogField = strcmp(matched->shortcut, "lfi") == 0;
    bool isDatabaseField = strcmp(matched->shortcut, "dfi") == 0;
    bool ok;
    if (isLogField)
        ok = ReadLogFieldLine_E(gs, cs, instance, label, it, end);
    else if (isDatabaseField)
        ok = ReadDatabaseFieldLine_E(gs, cs, instance, label, it, end);
    else
        ok = instance->values.empty() || ReadValues_E(gs, cs, instance, 0, instance->values.size() - 1, label, it, end);
    if (!ok || gs.errorFlag) {
        delete instance;
        return;
    }
    // A count from a web request stays within what one page can afford.
    if (gs.webMode && (commandLine || password)) {
        long maximum = RequestMaximum(instance->name);
        for (ConfigVar* value : instance->values)
            if (auto* number = dynamic_cast<ConfigLong*>(value)) number->value = std::min(number->value, maximum);
    }

    // Derived log fields are rebuilt by the program; field lines of the defaults are not kept.
    if ((isLogField && TextAt(instance, 12) == "derived") || (defaults && (isLogField || isDatabaseField))) {
        delete instance;
        return;
    }

    bool found = false;
    size_t at = PlaceOfInstance(cs, instance, found);
    if (!found && !IsMultiInstanceType(instance->Type())) {
        delete instance;
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    if (found && table[at]->Equal(*instance)) {
        delete instance;
        return;
    }

    if (browseOnlyRequest && !AllowedInBrowseOnly(instance)) {
        FailWith(gs, cs, "{ERROR_CHANGE_OPTION_BROWSE_ONLY}", {sstring(instance->name), sstring(label)});
        delete instance;
        return;
    }
    if (!commandLine && !defaults && instance->Category() >= 1 && instance->Category() <= 4) {
        bool preferences = GetCGIVar(gs, cs, "i") == "preferences" && (!gs.webMode || gs.passwordGiven);
        if (!preferences) {
            delete instance;
            return;
        }
    }
    // Console-only options are guarded like the protected ones: a web run answers with pages.
    bool guarded = instance->IsProtected() || WritesOnlyToConsole(*instance);
    if (commandLine && gs.webMode && guarded) {
        FailWith(gs, cs, "{ERROR_CGI_PROTECTED}", {sstring(instance->name), sstring(label)});
        delete instance;
        return;
    }
    if (password && !gs.passwordGiven && guarded) {
        sstring optionLabel = instance->Label_E(gs, cs);
        FailWith(gs, cs, "{ERROR_PROTECTED_PASSWORD}", {optionLabel, sstring(label)});
        delete instance;
        return;
    }

    long fieldNumber = (isLogField || isDatabaseField) ? instance->values[0]->GetAsLong() : 0;
    PutInstance(cs, instance, at, found);
    if (isLogField && fieldNumber > cs.log_field_count) cs.log_field_count = fieldNumber;
    if (isDatabaseField && fieldNumber > cs.database_field_count) cs.database_field_count = fieldNumber;
}

// ---- Configuration files

namespace {

// The default configuration file name is a full path used as it stands; every
// other name is percent-decoded first.
sstring DecodedConfigName(const sstring& name) {
    sstring defaultName = GetDefaultConfigFilename();
    if (defaultName.length() > 0 && name == defaultName) return name;
    sstring decoded = name;
    decoded.ConvertEscapeSequencesS();
    return decoded;
}

}  // namespace

void ReadConfigFile_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& name, bool defaults, bool languageModule,
                      bool databaseInfo, bool schedule) {
    if (!(name == GetDefaultConfigFilename()) && DecodesToNul(name)) {
        FailWith(gs, cs, "{ERROR_NUL_IN_NAME}", {VisibleBytes(name)});
        return;
    }
    sstring decoded = DecodedConfigName(name);
    if (decoded.length() == 0 || decoded == "ccstartup") return;
    sstring path = decoded;
    // A bare name is a file of the program folder only on the console; a web
    // run reads bare names from the configurations folder alone.
    if (decoded.find('/') < 0 && decoded != GetDefaultConfigFilename() &&
        (gs.webMode || !FileExists(gs, cs, decoded.c_str())))
        path = GetQuorvelInfoDirectory() + "Configs/" + decoded;
    ReadConfigPath_E(gs, cs, path, decoded.c_str(), defaults, languageModule, databaseInfo, schedule);
}

void ReadRequestConfigFile_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& name) {
    // As ReadConfigFile_E: no name, or the start page's, reads nothing.
    if (name.length() == 0 || name == "ccstartup") return;
    if (DecodesToNul(name)) {
        FailWith(gs, cs, "{ERROR_NUL_IN_NAME}", {VisibleBytes(name)});
        return;
    }
    sstring decoded, path;
    // The preferences and default configuration pages edit the default
    // configuration file: it is read only for the administrative proof or a
    // client spared the password.
    bool mayReadDefaults = gs.passwordGiven || gs.passwordExempt;
    if (!RequestConfigPath(name, decoded, path) &&
        !(mayReadDefaults && RequestDefaultConfigPath(name, decoded, path))) {
        FailWith(gs, cs, "{ERROR_DIR_DIVIDER_IN_CGI}");
        return;
    }
    ReadConfigPath_E(gs, cs, path, decoded.c_str(), false, false, false, false);
}

namespace {

const ConfigCategory kFirstCategory = 1;
const ConfigCategory kFirstLocalCategory = 5;
const ConfigCategory kLastWrittenCategory = 23;

// The settable entry of an option, or null when the table has none.
ConfigCommand* SettableOption(ConfigStruct& cs, const char* name) {
    if (!cs.config_commands) return nullptr;
    for (ConfigCommand* c : *cs.config_commands)
        if (c->IsSettable() && strcmp(c->name, name) == 0) return c;
    return nullptr;
}

// Values the writer needs at once: the option table may have changed since the
// record's copies were last made.
unsigned long PermissionOption(ConfigStruct& cs, const char* name, unsigned long copy) {
    ConfigCommand* c = SettableOption(cs, name);
    ConfigPermissions* p = c && !c->values.empty() ? dynamic_cast<ConfigPermissions*>(c->values[0]) : nullptr;
    return p ? p->mode : copy;
}

sstring TextOption(ConfigStruct& cs, const char* name, const sstring& copy) {
    ConfigCommand* c = SettableOption(cs, name);
    ConfigString* s = c && !c->values.empty() ? dynamic_cast<ConfigString*>(c->values[0]) : nullptr;
    return s ? sstring(s->text ? s->text : "") : copy;
}

// A password page's file leaves out the passwords of the configuration it
// stands for; they come back from that saved configuration, so that posting
// the page again asks for them again.
void RestoreSavedPasswords_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& path, const char* label) {
    std::string name = TextOption(cs, "config_name", cs.config_name).c_str();
    if (name.empty() || name[0] == '.' || name.find('/') != std::string::npos) return;
    sstring saved = GetQuorvelInfoDirectory() + "Configs/" + ToSstring(name);
    struct stat info;
    if (stat(saved.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
    ReadConfigPath_E(gs, cs, saved, name.c_str(), false, false, false, false);
    if (gs.errorFlag) return;
    sstring passwords;
    for (const char* option : {"require_password", "config_password", "config_view_statistics_password",
                               "command_line_password"}) {
        ConfigCommand* c = SettableOption(cs, option);
        if (c) passwords += OptionSetting_E(gs, cs, *c) + " ";
        if (gs.errorFlag) return;
    }
    // The page's own answers go over the saved ones again.
    std::ifstream in(path.c_str(), std::ios::in | std::ios::binary);
    if (!in) {
        FailWith(gs, cs, "{ERROR_READ_FILE}", {path});
        return;
    }
    ReadConfigStream_E(gs, cs, in, label, false, false, false, false, false, false, false);
    if (gs.errorFlag) return;
    ReadConfigString_E(gs, cs, passwords, "[internal config passwords of the saved configuration]", false, false,
                       false, false);
}

// A comment holds one line: a line feed would turn the rest into option text.
std::string OneLine(const char* text) {
    std::string line = text ? text : "";
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    return line;
}

bool IsWritten(ConfigCommand* c, ConfigCategory category, bool globals) {
    if (!c->IsSettable() || c->Category() != category) return false;
    const char* s = c->shortcut;
    if (strcmp(s, "wtcf") == 0 || strcmp(s, "rfcf") == 0 || strcmp(s, "ldsb") == 0) return false;
    return !(globals && strcmp(s, "ac") == 0);
}

// Replaces the file at path with text through the one whole-file writer; the
// umask plays no part.
void ReplaceFile_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& path, const sstring& text,
                   unsigned long mode) {
    ReplaceFileResult result = ReplaceFile(path.c_str(), text.c_str(), text.length(), static_cast<long>(mode));
    // A missing "preconfig" is expected and not worth a message.
    if (result == kReplaceCannotCreate && !(path == "preconfig")) FailWith(gs, cs, "{ERROR_CREATE_FILE}", {path});
    if (result == kReplaceWriteFailed) FailWith(gs, cs, "{ERROR_WRITE_FILE}", {path});
}

// Creates the Configs folder of the information directory when missing, with
// exactly the configured mode.
bool EnsureConfigsFolder_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& folder) {
    if (!FileExists(gs, cs, folder.c_str())) {
        unsigned long mode =
            PermissionOption(cs, "configuration_directory_permissions", cs.configuration_directory_permissions);
        // A run beside this one may make it first: that counts as made.
        if (!MakeDirectory_E(gs, cs, folder.c_str(), true, static_cast<int>(mode & 07777))) return false;
    }
    // Anything else in its place is no folder to keep configurations in.
    if (IsDirectory(gs, cs, folder.c_str())) return true;
    FailWith(gs, cs, "{ERROR_CREATE_DIRECTORY}", {folder});
    return false;
}

}  // namespace

void GetTotalConfigString_E(GlobalsStruct& gs, ConfigStruct& cs, bool comments, bool globals, sstring& out) {
    if (gs.errorFlag) return;
    if (!cs.config_commands) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    PageBuffer text(gs, cs, 10000);
    if (gs.errorFlag) return;
    auto add = [&](const std::string& piece) {
        text.AddString_E(piece.c_str());
        return !gs.errorFlag;
    };

    if (comments) {
        std::string header = std::string("# Quorvel") + VersionNumber() + " auto-generated configuration file\n";
        header += "# Configuration name: " + OneLine(TextOption(cs, "config_name", cs.config_name).c_str()) + "\n\n";
        if (!add(header)) return;
    }
    for (ConfigCategory category = globals ? kFirstCategory : kFirstLocalCategory; category <= kLastWrittenCategory;
         category++) {
        if (comments) {
            sstring key = sstring("{CATEGORY_NAME_") + categoryshortnames[category] + "}";
            const char* title = ProcessDocPage_E(gs, cs, key);
            if (gs.errorFlag || !add("##\n## CATEGORY: " + OneLine(title) + "\n##\n")) return;
        }
        const char* previous = nullptr;
        for (ConfigCommand* c : *cs.config_commands) {
            if (!IsWritten(c, category, globals)) continue;
            if (comments && (!previous || strcmp(previous, c->shortcut) != 0)) {
                sstring description = c->Description_E(gs, cs);
                if (gs.errorFlag) return;
                std::string block = "\n# " + OneLine(description.c_str()) + "\n# Format: " + c->shortcut + " ";
                for (ConfigVar* v : c->values) {
                    sstring type = v->TypeString_E(gs, cs);
                    if (gs.errorFlag) return;
                    block += " " + OneLine(type.c_str());
                }
                if (!add(block + "\n")) return;
            }
            previous = c->shortcut;
            const char* line = c->AsString_E(gs, cs, !comments, false);
            if (gs.errorFlag || !add(std::string(line) + "\n")) return;
        }
        if (comments && !add("\n\n")) return;
    }
    out = sstring(text.GetString(), text.Length());
}

void WriteConfigFile_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& name) {
    if (gs.errorFlag) return;
    sstring decoded = DecodedConfigName(name);
    if (decoded.length() == 0) {
        FailWith(gs, cs, "{ERROR_CREATE_FILE}", {decoded});
        return;
    }
    if (decoded[decoded.length() - 1] == ' ') {
        FailWith(gs, cs, "{ERROR_CONFIG_NAME_ENDS_IN_SPACE}");
        return;
    }
    sstring defaultName = GetDefaultConfigFilename();
    bool isDefault = defaultName.length() > 0 && decoded == defaultName;
    sstring path = decoded;
    if (gs.webMode && decoded.find('/') < 0 && !isDefault) {
        sstring folder = GetQuorvelInfoDirectory() + "Configs";
        if (!EnsureConfigsFolder_E(gs, cs, folder)) return;
        path = folder + "/" + decoded;
    }
    bool temporary = decoded.find("TempConfigs") >= 0;

    sstring text;
    GetTotalConfigString_E(gs, cs, !temporary, isDefault, text);
    if (gs.errorFlag) return;

    unsigned long mode;
    if (isDefault)
        mode = PermissionOption(cs, "default_configuration_file_permissions", cs.default_configuration_file_permissions);
    else if (temporary)
        mode = PermissionOption(cs, "temporary_config_file_permissions", cs.temporary_config_file_permissions);
    else
        mode = PermissionOption(cs, "configuration_file_permissions", cs.configuration_file_permissions);
    ReplaceFile_E(gs, cs, path, text, mode);
}

void ReadLanguageModuleText_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& text, const char* label) {
    ReadConfigString_E(gs, cs, text, label, false, false, false, true);
}
