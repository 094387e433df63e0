#include "admin/form_variables.h"

#include <cstring>
#include <limits>
#include <list>

#include "admin/annotation_tables.h"
#include "admin/startup.h"
#include "config/config_types.h"
#include "config/name_tables.h"
#include "config/post_config_setup.h"
#include "config/read_command_line_config.h"
#include "config/read_config_file.h"
#include "foundation/cgi_util.h"
#include "foundation/config_struct.h"
#include "foundation/globals_struct.h"
#include "foundation/process_globals.h"
#include "foundation/text_helpers.h"

namespace {

// Bounds of the row numbers a form may name: beyond them a request changes nothing.
const long kHighestFilterNumber = 1000;
const long kHighestFieldNumber = kMaxLogFields;
// Status-page ids are 128-bit random numbers in hexadecimal.
const size_t kStatusPageIdLength = 32;
const long kLargestNumber = std::numeric_limits<long>::max();

// Adds one decimal digit to a number; false when it would leave 64 bits.
bool AddDigit(long& number, char digit) {
    long d = digit - '0';
    if (number > (kLargestNumber - d) / 10) return false;
    number = number * 10 + d;
    return true;
}

// The digits of text read as a whole: any other character makes the number
// 0, and so does an empty text. False when the number does not fit.
bool WholeNumber(const char* text, long& number) {
    number = 0;
    for (const char* p = text; *p; p++) {
        if (!IsDigit(*p)) {
            number = 0;
            return true;
        }
        if (!AddDigit(number, *p)) return false;
    }
    return true;
}

// The digits at the start of text (0 when there are none); false when they do not fit.
bool LeadingNumber(const char* text, long& number) {
    number = 0;
    for (const char* p = text; IsDigit(*p); p++)
        if (!AddDigit(number, *p)) return false;
    return true;
}

// Additions and deletions of filters and fields change the configuration:
// only a request that proved the administrative password makes them.
bool PendingChangeVariable(GlobalsStruct& gs, const sstring& name) {
    static const struct {
        const char* prefix;
        PendingChange slot;
        long highest;
    } kPrefixes[] = {
        {"delfilter", kPendingDeleteFilter, kHighestFilterNumber},
        {"addfilter", kPendingInsertFilter, kHighestFilterNumber},
        {"delfield", kPendingDeleteDatabaseField, kHighestFieldNumber},
        {"addfield", kPendingInsertDatabaseField, kHighestFieldNumber},
        {"dellogfield", kPendingDeleteLogField, kHighestFieldNumber},
        {"addlogfield", kPendingInsertLogField, kHighestFieldNumber},
    };
    for (const auto& entry : kPrefixes) {
        if (!StartsWith(name, entry.prefix)) continue;
        long number = 0;
        bool fits = WholeNumber(name.c_str() + strlen(entry.prefix), number);
        if (gs.passwordGiven && fits && number <= entry.highest) gs.pendingChanges[entry.slot] = number;
        return true;
    }
    return false;
}

// The rows of the log field and filter editors and the field-limit items to
// show expanded or collapsed.
bool ExpandVariable(GlobalsStruct& gs, const sstring& name) {
    static const struct {
        const char* prefix;
        long GlobalsStruct::*field;
        long ExpandState::*row;
        long highest;
    } kPrefixes[] = {
        {"expandfilter", nullptr, &ExpandState::expandFilter, kHighestFilterNumber},
        {"collapsefilter", nullptr, &ExpandState::collapseFilter, kHighestFilterNumber},
        {"expandfieldlimit", &GlobalsStruct::expandFieldLimit, nullptr, kLargestNumber},
        {"collapsefieldlimit", &GlobalsStruct::collapseFieldLimit, nullptr, kLargestNumber},
        {"expandlogfield", nullptr, &ExpandState::expandLogField, kHighestFieldNumber},
        {"collapselogfield", nullptr, &ExpandState::collapseLogField, kHighestFieldNumber},
    };
    for (const auto& entry : kPrefixes) {
        if (!StartsWith(name, entry.prefix)) continue;
        long number = 0;
        if (!LeadingNumber(name.c_str() + strlen(entry.prefix), number) || number > entry.highest) return true;
        // Editor rows are numbered from 1 on the page and from 0 in the record.
        if (entry.row)
            gs.expandState.*entry.row = number - 1;
        else
            gs.*entry.field = number;
        return true;
    }
    static const struct {
        const char* name;
        bool ExpandState::*flag;
    } kFlags[] = {
        {"expandallfilters", &ExpandState::expandAllFilters},
        {"collapseallfilters", &ExpandState::collapseAllFilters},
        {"expandalllogfields", &ExpandState::expandAllLogFields},
        {"collapsealllogfields", &ExpandState::collapseAllLogFields},
    };
    for (const auto& entry : kFlags) {
        if (!StartsWith(name, entry.name)) continue;
        gs.expandState.*entry.flag = true;
        return true;
    }
    return false;
}

// A box of the cross-reference matrix: "xref", two field numbers and one
// character between them. The matrix changes the database structure, so
// only a request that proved the administrative password counts.
void CrossReferencePair(GlobalsStruct& gs, const sstring& name) {
    if (!gs.passwordGiven) return;
    const char* p = name.c_str() + strlen("xref");
    long first = 0, second = 0;
    const char* start = p;
    for (; IsDigit(*p); p++)
        if (!AddDigit(first, *p)) return;
    if (p == start || !*p) return;
    start = ++p;
    for (; IsDigit(*p); p++)
        if (!AddDigit(second, *p)) return;
    if (p == start || *p) return;
    if (!gs.formXrefFields) gs.formXrefFields = new std::vector<long>();
    if (!gs.formXrefFields2) gs.formXrefFields2 = new std::vector<long>();
    gs.formXrefFields->push_back(first);
    gs.formXrefFields2->push_back(second);
}

// A category whose page the configuration page can show.
bool IsCategoryName(const sstring& category) {
    if (category == "menu" || category == "overview") return true;
    for (const char* shortName : categoryshortnames)
        if (shortName && category == shortName) return true;
    return false;
}

bool IsStatusPageId(const char* text) {
    size_t length = strlen(text);
    if (length != kStatusPageIdLength) return false;
    for (size_t i = 0; i < length; i++) {
        char c = text[i];
        if (!IsDigit(c) && !(c >= 'a' && c <= 'f') && !(c >= 'A' && c <= 'F')) return false;
    }
    return true;
}

// Cancels the live run whose status page has this id; an id that names no
// live run cancels nothing.
void CancelRun_E(GlobalsStruct& gs, ConfigStruct& cs, const char* id) {
    if (!IsStatusPageId(id)) return;
    GlobalsStruct* master = GlobalsStruct::Master();
    if (!master) return;
    GlobalsStruct* target = nullptr;
    for (GlobalsStruct* record : master->residentConfigurations) {
        if (record && record != &gs && record->statusPageId == id) target = record;
    }
    if (target && floorServices.cancelProcessing_E) floorServices.cancelProcessing_E(gs, cs, target);
}

// The option of a password field whose clear box is named by the rest of a
// variable's name: its shortcut, as the editor writes it.
ConfigCommand* ClearedPasswordOption(ConfigStruct& cs, const char* shortcut) {
    if (!cs.config_commands) return nullptr;
    for (ConfigCommand* c : *cs.config_commands)
        if (c && c->shortcut && strcmp(c->shortcut, shortcut) == 0 && IsPasswordText(*c)) return c;
    return nullptr;
}

// A checked clear box removes the stored password, but only for a request
// that proved the administrative password.
void ClearPassword(GlobalsStruct& gs, ConfigStruct& cs, const char* shortcut, const sstring& value) {
    if (!gs.passwordGiven || value.length() == 0) return;
    ConfigCommand* option = ClearedPasswordOption(cs, shortcut);
    if (option) gs.formOptionText += OptionSetting(option->name, "");
}

// The password field of a checked clear box: what a browser filled into it
// must not set the password the box removes.
bool IsClearedPasswordField(GlobalsStruct& gs, ConfigStruct& cs, const sstring& name) {
    if (!IsPasswordOption(cs, name)) return false;
    return GetCGIVar(gs, cs, sstring(kClearPasswordFieldPrefix) + name).length() > 0;
}

// Buttons and fields that the form handler, the dispatcher or the interview
// pages read themselves.
bool IsIgnoredName(const sstring& name) {
    static const char* const kNames[] = {
        "recompute", "read", "open", "write", "savechanges", "saveas", "save", "writeover", "expand", "collapse",
        "create", "quickstart", "submit", "modifyprefs", "modifydefaultconfig", "admin", "delete", "kill",
        "moreinfo", "viewstats", "rebuilddb", "mainmenu", "addlogsource", "expiredatabase", "scanlogsource",
        "changeview", "usedbdefaults", "applylimit", "addlogdata", "addlogfinish", "editconfig", "password",
        "password_checksum", "password1", "password2", "entered_config_password", "check_password",
        "server_directory_url", "securitymode", "movequorvelprefs", "startup", "quorvelinfo_directory",
        "bringfront", "server_directory", "showmatches", "scheduling", "viewdocs", "using_scheduler",
    };
    for (const char* ignored : kNames)
        if (name == ignored) return true;
    return StartsWith(name, "browsefo");
}

}  // namespace

void HandleCGIVariable_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& name, const sstring& value) {
    static const struct {
        const char* name;
        const char* mode;
    } kModeWords[] = {
        {"createdatabase", "createdatabase"}, {"updatedatabase", "updatedatabase"},
        {"generatehtml", "generate_html_files"}, {"browsedatabase", "browsedatabase"},
        {"browselog", "browselog"},
    };
    for (const auto& word : kModeWords) {
        if (name == word.name) {
            gs.formOptionText += OptionSetting("configuration_mode", word.mode);
            return;
        }
    }

    if (StartsWith(name, "gotocat")) {
        // An image button sends its click as name.x and name.y; one counts.
        if (!EndsWith(name, ".x")) return;
        sstring category = name.substr(strlen("gotocat"), name.length() - strlen("gotocat") - 2);
        if (IsCategoryName(category)) gs.clickedCategory = category;
        return;
    }
    if (StartsWith(name, "cancel_id_")) {
        CancelRun_E(gs, cs, name.c_str() + strlen("cancel_id_"));
        return;
    }
    if (PendingChangeVariable(gs, name) || ExpandVariable(gs, name)) return;
    if (StartsWith(name, "xref")) {
        CrossReferencePair(gs, name);
        return;
    }

    if (name == "back") {
        gs.navigateBack = true;
        return;
    }
    if (name == "next") {
        gs.navigateNext = true;
        return;
    }
    if (name == "jump") {
        gs.navigateJump = true;
        return;
    }
    if (name == "finish") {
        MainMenu_E(gs, cs, false);
        return;
    }
    if (name == "jumpto") {
        gs.jumpTarget = value;
        return;
    }
    if (IsIgnoredName(name)) return;

    if (StartsWith(name, "singlelimit")) {
        if (gs.singleLimitText.length() > 0) gs.singleLimitText += ";";
        gs.singleLimitText += value;
        return;
    }
    if (name == "uptotop" || name == "upone") {
        gs.browseInForm = true;
        return;
    }
    if (name == "rfcf") {
        ReadRequestConfigFile_E(gs, cs, value);
        if (gs.errorFlag) return;
        gs.lastFormConfigFile = value;
        return;
    }
    if (StartsWith(name, kClearPasswordFieldPrefix)) {
        ClearPassword(gs, cs, name.c_str() + strlen(kClearPasswordFieldPrefix), value);
        return;
    }
    if (IsClearedPasswordField(gs, cs, name)) return;
    AddCGIToConfig_E(gs, cs, name, value, gs.formOptionText);
}
