#include "config/post_config_setup.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "foundation/config_struct.h"
#include "config/config_types.h"
#include "config/field_names.h"
#include "config/read_config_file.h"
#include "foundation/database_info.h"
#include "database/itemnums.h"
#include "database/xref_group.h"
#include "foundation/allocator.h"
#include "foundation/date_time.h"
#include "foundation/errors.h"
#include "foundation/file_util.h"
#include "foundation/globals_struct.h"
#include "foundation/language_module.h"
#include "foundation/markup.h"
#include "foundation/process_globals.h"
#include "foundation/string_ops_imp.h"
#include "log/filter.h"
#include "foundation/resolver.h"
#include "config/field_descriptions.h"
#include "log/log_formats.h"
#include "options/option_table.h"
#include "reports/field_limit.h"
#include "reports/html_images.h"
#include "reports/page_descriptor.h"

namespace {

// ---- Values of option instances

ConfigVar* ValueAt(ConfigCommand* c, size_t index) { return index < c->values.size() ? c->values[index] : nullptr; }

// The text of a text value, marked used; "" for any other kind.
sstring TextOf(ConfigCommand* c, size_t index) {
    ConfigVar* v = ValueAt(c, index);
    if (!v) return sstring();
    v->used = true;
    if (ConfigString* s = dynamic_cast<ConfigString*>(v)) return sstring(s->text ? s->text : "");
    if (ConfigPathname* p = dynamic_cast<ConfigPathname*>(v)) return sstring(p->text ? p->text : "");
    return sstring();
}

long LongOf(ConfigCommand* c, size_t index) {
    ConfigVar* v = ValueAt(c, index);
    if (!v) return 0;
    v->used = true;
    return v->GetAsLong();
}

bool BoolOf(ConfigCommand* c, size_t index) { return LongOf(c, index) != 0; }

// Replaces a text value as Set_E does (the value counts as set); false after an error.
bool WriteText(GlobalsStruct& gs, ConfigStruct& cs, ConfigCommand* c, size_t index, const sstring& text) {
    ConfigVar* v = ValueAt(c, index);
    if (ConfigString* s = dynamic_cast<ConfigString*>(v)) {
        s->Set_E(gs, cs, text.c_str());
    } else if (ConfigPathname* p = dynamic_cast<ConfigPathname*>(v)) {
        p->Set_E(gs, cs, text.c_str());
    } else {
        QV_INTERNAL_ERROR(gs, cs);
    }
    return !gs.errorFlag;
}

bool WriteLong(GlobalsStruct& gs, ConfigStruct& cs, ConfigCommand* c, size_t index, long value) {
    ConfigLong* v = dynamic_cast<ConfigLong*>(ValueAt(c, index));
    if (!v) {
        QV_INTERNAL_ERROR(gs, cs);
        return false;
    }
    v->Set_E(gs, cs, value);
    return true;
}

bool WriteBool(GlobalsStruct& gs, ConfigStruct& cs, ConfigCommand* c, size_t index, bool value) {
    ConfigBool* v = dynamic_cast<ConfigBool*>(ValueAt(c, index));
    if (!v) {
        QV_INTERNAL_ERROR(gs, cs);
        return false;
    }
    v->Set_E(gs, cs, value);
    return true;
}

// The settable instances of one multi-instance option, in table order. A copy
// of the list, so that the caller may store instances while walking it.
std::vector<ConfigCommand*> Instances(ConfigStruct& cs, CommandType type) {
    std::vector<ConfigCommand*> found;
    if (!cs.config_commands) return found;
    for (ConfigCommand* c : *cs.config_commands) {
        if (c->IsSettable() && c->Type() == type) found.push_back(c);
    }
    return found;
}

sstring LongText(long value) {
    char text[32];
    snprintf(text, sizeof text, "%ld", value);
    return sstring(text);
}

bool EndsWith(const sstring& text, char c) { return text.length() > 0 && text[text.length() - 1] == c; }

bool StartsWith(const sstring& text, const char* prefix) {
    return strncmp(text.c_str(), prefix, strlen(prefix)) == 0;
}

// ---- Log set-up

// Date and time format codes of the option texts; -1 where the text does not name one.
struct FormatCode {
    const char* text;
    long dateCode;
    long timeCode;
};

const FormatCode kFormatCodes[] = {
    {"mm/dd/yy", 0, -1},
    {"dd/mm/yy", 1, -1},
    {"m/d/yy", 2, -1},
    {"mmddyyyy", 3, -1},
    // The form the configuration editor offers for code 3.
    {"mm/dd/yyyy", 3, -1},
    {"dd/mmm/yyyy:hh:mm:ss", 4, 4},
    // The forms the configuration editor offers for code 5.
    {"mm/dd/yyyy:hh:mm:ss", 5, 5},
    {"mm/dd/yyyy hh:mm:ss", 5, 5},
    {"hh:mm:ss", -1, 6},
    {"hhmm", -1, 7},
    {"h:mm:ss AM/PM", -1, 8},
    {"yyyy-mm-dd", 9, -1},
    {"yyyy/mm/dd", 10, -1},
    {"yyyymmdd", 11, -1},
    {"www mmm dd hh:mm:ss yyyy", 12, 12},
    {"mmm dd", 13, -1},
    {"seconds_since_jan1_1970", 14, 14},
};

long FormatCodeOf(const sstring& text, bool date) {
    for (const FormatCode& row : kFormatCodes) {
        if (text == row.text) return date ? row.dateCode : row.timeCode;
    }
    return -1;
}

// The composed log source text; false (after the message) for an unknown source type.
bool SetLogSourceText(GlobalsStruct& gs, ConfigStruct& cs) {
    const sstring& type = cs.log_source_type;
    if (NoCaseEqual(type, "File")) {
        cs.log_source_text = cs.log_pathname;
    } else if (NoCaseEqual(type, "Stdin")) {
        cs.log_source_text = "stdin";
    } else if (NoCaseEqual(type, "RegularExpression")) {
        cs.log_source_text = cs.log_regular_expression_directory + "{{" + cs.log_filename_regular_expression + "}}";
    } else if (NoCaseEqual(type, "Command")) {
        cs.log_source_text = sstring("`") + cs.log_command + "`";
    } else if (NoCaseEqual(type, "NoLog")) {
        cs.log_source_text = "";
    } else {
        FailWith(gs, cs, "{ERROR_LOG_SOURCE_TYPE}", {type});
        return false;
    }
    return true;
}

// Rebuilds the log field table from the log_field_index instances.
void ApplyLogFieldInstances(GlobalsStruct& gs, ConfigStruct& cs) {
    const ExpandState& requests = gs.expandState;
    for (ConfigCommand* c : Instances(cs, kCommandTypeLogFieldIndex)) {
        for (ConfigVar* v : c->values) v->used = true;
        long n = LongOf(c, 0);
        if (n < 1 || n > cs.log_fields_capacity) continue;
        LogFieldInfo* field = new LogFieldInfo(gs, cs);
        delete cs.log_fields[n - 1];
        cs.log_fields[n - 1] = field;
        field->Set(TextOf(c, 1).c_str(), TextOf(c, 2).c_str(), TextOf(c, 3).c_str(), LongOf(c, 4), LongOf(c, 5),
                   TextOf(c, 6).c_str(), BoolOf(c, 7), BoolOf(c, 8), TextOf(c, 9).c_str(), TextOf(c, 10).c_str(),
                   TextOf(c, 11).c_str(), TextOf(c, 12).c_str());
        bool stateChanged = false;
        if (n - 1 == requests.expandLogField || requests.expandAllLogFields) {
            field->displayState = "expanded";
            stateChanged = true;
        }
        if (n - 1 == requests.collapseLogField || requests.collapseAllLogFields) {
            field->displayState = "";
            stateChanged = true;
        }
        if (stateChanged && !WriteText(gs, cs, c, 11, field->displayState)) return;
        bool normalized = field->Normalize();
        if (gs.errorFlag) return;
        if (normalized &&
            (!WriteText(gs, cs, c, 2, field->typeName) || !WriteText(gs, cs, c, 3, field->positionTypeName)))
            return;
    }
}

// Adds (or refreshes) one derived log field, found by its name.
void AddDerivedField(GlobalsStruct& gs, ConfigStruct& cs, const char* name, const char* type, const char* dividers,
                     bool leftToRight, const char* icon, long source1, long source2, SpecialLogField role) {
    long number = GetLogFieldNumFromFieldName_E(gs, cs, sstring(name));
    if (gs.errorFlag) return;
    gs.specialLogFieldNumbers[role] = number;
    LogFieldInfo* field = cs.log_fields[number];
    field->Set(name, type, "index_subindex", 0, 0, dividers, leftToRight, false, icon, icon, "", "derived");
    field->sourceField1 = source1;
    field->sourceField2 = source2;
}

void ForgetDatabaseFieldLogNumbers(GlobalsStruct& gs) {
    DatabaseInfo* db = gs.dbInfo;
    if (!db || !db->databaseFields) return;
    for (long j = 0; j < db->numDatabaseFields; j++) {
        if (db->databaseFields[j]) db->databaseFields[j]->logFieldNumber = -1;
    }
}

// ---- Page descriptors

// A page-descriptor error: plain text, with the parts that came with the
// descriptor (which may come from a request) kept from being read as markup.
void PageError(GlobalsStruct& gs, ConfigStruct& cs, const char* text, const sstring& data = sstring(),
               const char* between = nullptr, const sstring& data2 = sstring(), const char* after = nullptr) {
    *gs.errorStream << text;
    if (data.length() > 0) *gs.errorStream << MakeMarkupInert(data);
    if (between) *gs.errorStream << between;
    if (data2.length() > 0) *gs.errorStream << MakeMarkupInert(data2);
    if (after) *gs.errorStream << after;
    MarkError(gs, cs);
}

// The number of an item that a page names. Page texts name items the
// database already holds: a name it does not hold is an error, never a new item.
bool LookUpPageItem_E(GlobalsStruct& gs, ConfigStruct& cs, long field, const sstring& item, unsigned long& number) {
    number = 0;
    bool exists = ItemExists_E(gs, cs, field, item.c_str());
    if (gs.errorFlag || !exists) return false;
    number = GetNumFromItem_E(gs, cs, field, item.c_str());
    return !gs.errorFlag && number != 0;
}

void UnknownItem(GlobalsStruct& gs, ConfigStruct& cs, const sstring& fieldName, const sstring& item) {
    PageError(gs, cs, "Unknown ", fieldName, " field item ", item, " in page descriptor");
}

// A "recentdays:" element: the date/time database field limited to the days
// the database holds of the last N; false after an error.
bool ApplyRecentDays(GlobalsStruct& gs, ConfigStruct& cs, PageDescriptor& pd, const sstring& element) {
    long days = ReadLeadingLong(element.c_str() + strlen("recentdays:"));
    long field = gs.specialDatabaseFieldNumbers[kSpecialDbDateTime];
    bool haveField = field >= 0 && field < pd.numFields;
    if (days < 1 || days > kMaxRecentDays) {
        if (haveField) pd.SetFieldLimit(field, new FieldLimit(gs, cs, static_cast<unsigned long>(field), ""));
        PageError(gs, cs, "Invalid number of days in recentdays: in page descriptor");
        return false;
    }
    if (!haveField) return true;
    std::string numbers;
    for (const sstring& item : RecentDayItems(time(nullptr), days)) {
        unsigned long number = 0;
        LookUpPageItem_E(gs, cs, field, item, number);
        if (gs.errorFlag) return false;
        if (!numbers.empty()) numbers += ';';
        numbers += std::to_string(number);
    }
    pd.SetFieldLimit(field, new FieldLimit(gs, cs, static_cast<unsigned long>(field), numbers.c_str()));
    return !gs.errorFlag;
}

void ApplySingleLimit(GlobalsStruct& gs, ConfigStruct& cs, PageDescriptor& pd, const sstring& text) {
    sstring rest = text.substr(strlen("singlelimit:"));
    long colon = rest.find(':');
    if (colon < 0) {
        PageError(gs, cs, "Incorrect formatting in page descriptor: ", text);
        return;
    }
    sstring fieldName = rest.substr(0, static_cast<unsigned long>(colon));
    sstring item = rest.substr(static_cast<unsigned long>(colon) + 1);
    long field = GetDBFieldNumFromFieldName_E(gs, cs, fieldName);
    if (gs.errorFlag) return;
    if (field < 0 || field >= pd.numFields) {
        PageError(gs, cs, "Unknown database field name in page descriptor: ", fieldName);
        return;
    }
    unsigned long number = 0;
    if (!LookUpPageItem_E(gs, cs, field, item, number)) {
        if (!gs.errorFlag) UnknownItem(gs, cs, fieldName, item);
        return;
    }
    pd.SetFieldLimit(field, new FieldLimit(gs, cs, static_cast<unsigned long>(field), number));
}

void ApplyList(GlobalsStruct& gs, ConfigStruct& cs, PageDescriptor& pd, const sstring& text, bool byNumber) {
    sstring remaining = text;
    for (long i = 0; remaining.length() > 0 && i < pd.numFields; i++) {
        sstring element;
        long comma = remaining.find(',');
        if (comma < 0) {
            element = remaining;
            remaining = sstring();
        } else {
            element = remaining.substr(0, static_cast<unsigned long>(comma));
            remaining = remaining.substr(static_cast<unsigned long>(comma) + 1);
        }
        sstring fieldName = GetFieldNameFromDBFieldNum_E(gs, cs, i);
        if (gs.errorFlag) return;
        unsigned long field = static_cast<unsigned long>(i);
        if (StartsWith(element, "recentdays:")) {
            if (!ApplyRecentDays(gs, cs, pd, element)) return;
        } else if (byNumber) {
            pd.SetFieldLimit(i, element.c_str());
        } else if (element == "root") {
            unsigned long root = GetRoot_E(gs, cs, i, true);
            if (gs.errorFlag) return;
            pd.SetFieldLimit(i, new FieldLimit(gs, cs, field, root));
        } else {
            unsigned long number = 0;
            if (!LookUpPageItem_E(gs, cs, i, element, number)) {
                if (!gs.errorFlag) UnknownItem(gs, cs, fieldName, element);
                return;
            }
            pd.SetFieldLimit(i, new FieldLimit(gs, cs, field, number));
        }
        if (gs.errorFlag) return;
    }
}

// Replaces a page of the record by a fresh one (every field at its root).
PageDescriptor* FreshPage(GlobalsStruct& gs, ConfigStruct& cs, std::shared_ptr<PageDescriptor>& slot) {
    PageDescriptor* old = slot.get();
    std::shared_ptr<PageDescriptor> fresh(new PageDescriptor(gs, cs, 0));
    // A page being drawn must not keep pointing at the old descriptor.
    if (gs.forPage == old) gs.forPage = fresh.get();
    slot = fresh;
    return slot.get();
}

}  // namespace

// ---- Directories, security, networking, interviews, graph, mode, output, threads

void PostConfigSetupDirectories_E(GlobalsStruct& gs, ConfigStruct& cs) {
    cs.info_directory = StandardizePathname(gs, cs, cs.quorvel_info_directory);
    cs.server_directory = StandardizePathname(gs, cs, cs.quorvel_server_directory);
    if (cs.quorvel_server_url.length() > 0) {
        cs.server_url = cs.quorvel_server_url;
        if (!EndsWith(cs.server_url, '/')) cs.server_url += "/";
    }
    sstring info = GetQuorvelInfoDirectory();
    if (gs.serverRequest) {
        cs.server_url = "/";
        cs.server_directory = info + "QuorvelRoot/";
    }
    if (cs.server_directory.length() == 0) cs.server_directory = info + "QuorvelRoot/";
    if (cs.cgi_directory.length() == 0) cs.cgi_directory = "/cgi-bin/";
    if (cs.database_directory.length() == 0 && cs.config_name.length() > 0)
        cs.database_directory = info + "Databases/" + cs.config_name;
    if (gs.dbInfo) {
        // The record keeps its own form; the database's copy ends in "/".
        sstring directory = cs.database_directory;
        if (directory.length() > 0 && !EndsWith(directory, '/')) directory += "/";
        SetStringValue_E(gs, cs, gs.dbInfo->databaseDirectory, directory.c_str());
        if (gs.errorFlag) return;
    }
    if (cs.server_root.length() > 0 && !(cs.server_root == "http:/") && EndsWith(cs.server_root, '/'))
        cs.server_root = cs.server_root.substr(0, cs.server_root.length() - 1);
    gs.imageFoldersMade = false;
    MakeTempImagesDirectories_E(gs, cs);
    if (gs.errorFlag) return;
    sstring allIcon = GenerateHTMLImageString_E(gs, cs, "all.gif", 14, 12, false);
    if (gs.errorFlag) return;
    SetLanguageModuleMarkupLocalVariable_E(gs, cs, "ALL_ICON", allIcon);
    if (gs.errorFlag) return;
    sstring goIcon = GenerateHTMLImageString_E(gs, cs, "go.gif", 14, 12, false);
    if (gs.errorFlag) return;
    SetLanguageModuleMarkupLocalVariable_E(gs, cs, "GO_ICON", goIcon);
}

void PostConfigSetupSecurity_E(GlobalsStruct& gs, ConfigStruct& cs) {
    const sstring& mode = cs.security_mode;
    if (mode == "browse_and_modify") {
        cs.security_level = 1;
    } else if (mode == "browse_and_modify_limited") {
        cs.security_level = 2;
    } else if (mode == "browse_only") {
        cs.security_level = 0;
    } else {
        FailWith(gs, cs, "{ERROR_SECURITY_MODE}", {mode});
    }
}

void PostConfigSetupNetworking_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (cs.server_hostname.length() > 0) {
        gs.serverHostName = cs.server_hostname;
    } else if (gs.serverHostName.length() == 0 || gs.serverHostName == "(uncomputed)") {
        const char* address = GetLocalIPNumber_E(gs, cs);
        if (gs.errorFlag) return;
        gs.serverHostName = address ? address : "";
    }
    // A web run never starts the built-in server.
    if (gs.webMode || gs.serverRequest) cs.web_server_port = 0;
}

void PostConfigSetupMultithreading_E(GlobalsStruct&, ConfigStruct& cs) {
    if (!cs.use_multithreading) multithreadingAvailable = false;
}

void PostConfigSetupInterviews_E(GlobalsStruct& gs, ConfigStruct& cs) {
    const char* interview = GetStringConfigVar_E(gs, cs, "interview", 0);
    if (gs.errorFlag) return;
    cs.interview = interview;
    const char* page = GetStringConfigVar_E(gs, cs, "interview_page", 0);
    if (gs.errorFlag) return;
    cs.interview_page = page;
}

void PostConfigSetupGraph_E(GlobalsStruct& gs, ConfigStruct& cs) {
    Vector3D& light = cs.light_direction_vector;
    double length = std::sqrt(light.x * light.x + light.y * light.y + light.z * light.z);
    if (length == 0) {
        light.x = -1;
        light.y = 0;
        light.z = 0;
    } else {
        light.x /= length;
        light.y /= length;
        light.z /= length;
    }

    quorvel_free(cs.pie_slice_colors);
    cs.pie_slice_colors = nullptr;
    long slices = cs.max_pie_chart_slices > 0 ? cs.max_pie_chart_slices : 0;
    unsigned char* colors = static_cast<unsigned char*>(
        QV_MALLOC(gs, cs, 3UL * static_cast<unsigned long>(slices + 1), "adding new pie chart color"));
    if (!colors) return;
    // Slices that no instance names keep the built-in colour.
    for (long n = 1; n <= slices + 1; n++) memcpy(colors + 3 * (n - 1), BuiltInPieSliceColor(n), 3);
    cs.pie_slice_colors = colors;
    for (ConfigCommand* c : Instances(cs, kCommandTypePieChartSliceColor)) {
        long n = LongOf(c, 0);
        if (n < 1 || n > slices) continue;
        for (size_t k = 0; k < 3; k++) colors[3 * (n - 1) + k] = static_cast<unsigned char>(LongOf(c, k + 1) & 0xff);
    }
}

void PostConfigSetupConfigMode_E(GlobalsStruct& gs, ConfigStruct& cs) {
    static const struct {
        const char* shortForm;
        const char* canonical;
    } kModes[] = {
        {"createdatabase", "create_database"},  {"cd", "create_database"},
        {"updatedatabase", "update_database"},  {"ud", "update_database"},
        {"ed", "expire_database"},              {"expiredatabase", "expire_database"},
        {"vs", "view_statistics"},              {"viewstatistics", "view_statistics"},
        {"browsedatabase", "view_statistics"},  {"browselog", "view_statistics"},
        {"ghf", "generate_html_files"},         {"generatehtmlfiles", "generate_html_files"},
    };
    static const char* const kCanonical[] = {"create_database", "update_database", "expire_database",
                                             "view_statistics", "generate_html_files"};
    sstring entry = cs.configuration_mode;
    for (const auto& mode : kModes) {
        if (entry == mode.shortForm) {
            cs.configuration_mode = mode.canonical;
            break;
        }
    }
    if (cs.configuration_mode == entry) {
        bool known = entry.length() == 0;
        for (const char* canonical : kCanonical) known = known || entry == canonical;
        if (!known) {
            FailWith(gs, cs, "{ERROR_CONFIG_MODE}", {entry});
            return;
        }
        return;
    }
    // Files written later carry the long form.
    sstring text = sstring("cm ") + QuoteOptionValue(cs.configuration_mode, true);
    ReadConfigString_E(gs, cs, text, "updating configuration_mode", false, false, false, false);
}

void PostConfigSetupOutput_E(GlobalsStruct& gs, ConfigStruct&) {
    std::ostream* console = gs.consoleStream;
    if (console && console != gs.outputStream && console != &std::cout && console != &std::cerr) delete console;
    gs.consoleStream = gs.outputStream;
}

// ---- Log fields

void SetNumLogFields_E(GlobalsStruct& gs, ConfigStruct& cs, long count) {
    if (count > kMaxLogFields || count < 0) {
        ConfigCommand* option = cs.config_commands ? FindCommand_E(gs, cs, "log_field_index") : nullptr;
        if (gs.errorFlag) return;
        sstring label = option ? option->Label_E(gs, cs) : sstring("log_field_index");
        if (count > kMaxLogFields)
            FailWith(gs, cs, "{ERROR_GREATER_THAN_MAX}",
                     {LongText(1), label, LongText(count), LongText(kMaxLogFields)});
        else
            FailWith(gs, cs, "{ERROR_LESS_THAN_MIN}", {LongText(1), label, LongText(count), LongText(0)});
        return;
    }
    cs.log_field_count = count;
    if (cs.log_fields && cs.log_fields_capacity >= count) return;
    long slots = count + 1;
    LogFieldInfo** table = static_cast<LogFieldInfo**>(QV_REALLOC(
        gs, cs, cs.log_fields, sizeof(LogFieldInfo*) * static_cast<unsigned long>(slots), "allocating log field info"));
    if (!table) return;
    cs.log_fields = table;
    for (long i = cs.log_fields_capacity; i < slots; i++) table[i] = new LogFieldInfo(gs, cs);
    cs.log_fields_capacity = slots;
}

void PostConfigSetupLog_E(GlobalsStruct& gs, ConfigStruct& cs) {
    PostConfigSetupDirectories_E(gs, cs);
    if (gs.errorFlag) return;
    if (!SetLogSourceText(gs, cs)) return;
    sstring format = cs.log_file_format;
    cs.log_file_format = NormalizeLogFileFormat(gs, cs, format);
    if (gs.errorFlag) return;
    cs.log_format_is_webstar = NoCaseEqual(cs.log_file_format, "WebSTAR");

    sstring dateText = GetStringConfigVar_E(gs, cs, "log_date_format", 0);
    if (gs.errorFlag) return;
    sstring timeText = GetStringConfigVar_E(gs, cs, "log_time_format", 0);
    if (gs.errorFlag) return;
    long dateCode = FormatCodeOf(dateText, true);
    if (dateCode < 0) {
        FailWith(gs, cs, "{ERROR_LOG_DATE_FORMAT}");
        return;
    }
    cs.log_date_format_code = dateCode;
    long timeCode = FormatCodeOf(timeText, false);
    if (timeCode < 0) {
        FailWith(gs, cs, "{ERROR_LOG_TIME_FORMAT}");
        return;
    }
    cs.log_time_format_code = timeCode;

    SetNumLogFields_E(gs, cs, cs.log_field_count);
    if (gs.errorFlag) return;
    ApplyLogFieldInstances(gs, cs);
    if (gs.errorFlag) return;
    ApplyLogFileFormat_E(gs, cs);
    if (gs.errorFlag) return;
    PostConfigSetupFieldIcons_E(gs, cs);
    if (gs.errorFlag) return;

    for (long i = 0; i < cs.log_field_count; i++) {
        const sstring name = cs.log_fields[i]->name;
        for (const char* prefix : {"FIELD_NAME_", "FIELD_DESCRIPTION_"}) {
            sstring variable = sstring(prefix) + name;
            bool defined = VariableDefined_E(gs, cs, variable);
            if (gs.errorFlag) return;
            if (!defined) SetLanguageModuleLocalVariable_E(gs, cs, variable, name);
            if (gs.errorFlag) return;
        }
    }
}

void ApplyLogFileFormat_E(GlobalsStruct& gs, ConfigStruct& cs) {
    GetLogFileFormat_E(gs, cs);
    if (gs.errorFlag) return;
    // Database fields look their log field up again by name, so that they
    // find the format's fields and the derived ones.
    ForgetDatabaseFieldLogNumbers(gs);
    SetupDerivedLogFields_E(gs, cs);
}

void SetupDerivedLogFields_E(GlobalsStruct& gs, ConfigStruct& cs) {
    long* special = gs.specialLogFieldNumbers;
    for (long i = 0; i < kNumSpecialLogFields; i++) special[i] = -1;
    gs.dateTimeFieldDerivedOrAbsent = false;

    // The count is read again for every field: fields added on the way are visited too.
    for (long i = 0; i < cs.log_field_count; i++) {
        long type = cs.log_fields[i]->GetLogFieldType_E();
        if (gs.errorFlag) return;
        switch (type) {
            case 1: special[kSpecialLogPage] = i; break;
            case 2:
                special[kSpecialLogURL] = i;
                AddDerivedField(gs, cs, "search terms", "flat", "", false, "searchterms.gif", i, -1,
                                kSpecialLogSearchTerms);
                break;
            case 3: special[kSpecialLogDateTime] = i; break;
            case 4: special[kSpecialLogDate] = i; break;
            case 5: special[kSpecialLogTime] = i; break;
            case 6:
                special[kSpecialLogHost] = i;
                AddDerivedField(gs, cs, "domain description", "flat", "", false, "domaindesc.gif", i, -1,
                                kSpecialLogDomainDescription);
                break;
            case 7:
                special[kSpecialLogAgent] = i;
                AddDerivedField(gs, cs, "browser OS", "flat", "", false, "browseros.gif", i, -1, kSpecialLogBrowserOS);
                if (gs.errorFlag) return;
                AddDerivedField(gs, cs, "browser version", "hierarchical", ".", true, "browserversion.gif", i, -1,
                                kSpecialLogBrowserVersion);
                if (gs.errorFlag) return;
                AddDerivedField(gs, cs, "browser type", "flat", "", false, "browsertype.gif", i, -1,
                                kSpecialLogBrowserType);
                break;
            case 8:
                special[kSpecialLogSize] = i;
                AddDerivedField(gs, cs, "size range", "flat", "", false, "size_range.gif", i, -1, kSpecialLogSizeRange);
                break;
            default: break;
        }
        if (gs.errorFlag) return;
    }

    long dateTime = special[kSpecialLogDateTime];
    if (dateTime < 0 || cs.log_fields[dateTime]->marker == "derived") gs.dateTimeFieldDerivedOrAbsent = true;

    if (cs.log_field_count > 0) {
        AddDerivedField(gs, cs, "log filename", "flat", "", false, "file.gif", -2, -1, kSpecialLogFilename);
        if (gs.errorFlag) return;
    }

    long date = special[kSpecialLogDate];
    long time = special[kSpecialLogTime];
    if (date >= 0 && time >= 0) {
        long number = GetLogFieldNumFromFieldName_E(gs, cs, sstring("date/time"));
        if (gs.errorFlag) return;
        LogFieldInfo* field = cs.log_fields[number];
        long type = field->GetLogFieldType_E();
        if (gs.errorFlag) return;
        if (type != 3)
            field->Set("date/time", "date/time", "index_subindex", 0, 0, "", false, false, "date.gif", "date.gif", "",
                       "derived");
        field->sourceField1 = date;
        field->sourceField2 = time;
        special[kSpecialLogDateTime] = number;
    }

    dateTime = special[kSpecialLogDateTime];
    if (dateTime >= 0) {
        const struct {
            const char* name;
            const char* type;
            const char* icon;
            SpecialLogField role;
        } kParts[] = {{"hour of day", "flat", "hour_of_day.gif", kSpecialLogHourOfDay},
                      {"day of week", "flat", "day_of_week.gif", kSpecialLogDayOfWeek},
                      {"week of year", "integer", "weeknum.gif", kSpecialLogWeekOfYear},
                      {"day of year", "integer", "day.gif", kSpecialLogDayOfYear}};
        for (const auto& part : kParts) {
            AddDerivedField(gs, cs, part.name, part.type, "", false, part.icon, dateTime, -1, part.role);
            if (gs.errorFlag) return;
        }
    }

    // Which database field counts which role. Worked out afresh every time, so
    // that a role whose database field is gone names none.
    long* databaseRoles = gs.specialDatabaseFieldNumbers;
    for (long i = 0; i < kNumSpecialDatabaseFields; i++) databaseRoles[i] = -1;
    DatabaseInfo* db = gs.dbInfo;
    if (db && db->databaseFields) {
        const struct {
            SpecialLogField logRole;
            SpecialDatabaseField databaseRole;
        } kRoles[] = {{kSpecialLogPage, kSpecialDbPage},           {kSpecialLogDateTime, kSpecialDbDateTime},
                      {kSpecialLogHost, kSpecialDbHost},           {kSpecialLogURL, kSpecialDbURL},
                      {kSpecialLogAgent, kSpecialDbAgent},         {kSpecialLogDayOfWeek, kSpecialDbDayOfWeek},
                      {kSpecialLogSearchTerms, kSpecialDbSearchTerms}, {kSpecialLogSizeRange, kSpecialDbSizeRange},
                      {kSpecialLogDayOfYear, kSpecialDbDayOfYear}, {kSpecialLogWeekOfYear, kSpecialDbWeekOfYear},
                      {kSpecialLogHourOfDay, kSpecialDbHourOfDay}};
        for (long j = 0; j < db->numDatabaseFields; j++) {
            if (!db->databaseFields[j]) continue;
            long logField = db->databaseFields[j]->GetLogFieldNum_E();
            if (gs.errorFlag) return;
            for (const auto& role : kRoles) {
                if (special[role.logRole] == logField) {
                    databaseRoles[role.databaseRole] = j;
                    break;
                }
            }
        }
    }
    ForgetDatabaseFieldLogNumbers(gs);
    AddLogFieldInfoBackToConfig_E(gs, cs);
}

void PostConfigSetupFieldIcons_E(GlobalsStruct& gs, ConfigStruct& cs) {
    long count = gs.dbInfo ? gs.dbInfo->numDatabaseFields : 0;
    for (long i = 0; i < count; i++) {
        LogFieldInfo* field = GetLogFieldInfoFromDBFieldNum_E(gs, cs, i);
        if (gs.errorFlag || !field) return;
        sstring tag = GenerateHTMLImageString_E(gs, cs, field->LeafIcon(), 14, 12, false);
        if (gs.errorFlag) return;
        SetLanguageModuleMarkupLocalVariable_E(gs, cs, sstring("FIELD_ICON_") + field->name, tag);
        if (gs.errorFlag) return;
    }
}

void AddLogFieldInfoBackToConfig_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (gs.errorFlag) return;
    ConfigCommand* model = nullptr;
    if (cs.config_commands) {
        for (ConfigCommand* c : *cs.config_commands) {
            if (!c->IsSettable() && c->Type() == kCommandTypeLogFieldIndex) {
                model = c;
                break;
            }
        }
    }
    if (!model) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    // Stored through the option objects, not as option text, so that derived
    // fields (which option text never brings in) stay in the table and in saved files.
    for (long n = 1; n <= cs.log_field_count; n++) {
        LogFieldInfo* field = cs.log_fields[n - 1];
        field->Normalize();
        if (gs.errorFlag) return;
        ConfigCommand* instance = model->Clone(gs, cs);
        bool ok = WriteLong(gs, cs, instance, 0, n) && WriteText(gs, cs, instance, 1, field->name) &&
                  WriteText(gs, cs, instance, 2, field->typeName) &&
                  WriteText(gs, cs, instance, 3, field->positionTypeName) &&
                  WriteLong(gs, cs, instance, 4, field->index) && WriteLong(gs, cs, instance, 5, field->subindex) &&
                  WriteText(gs, cs, instance, 6, field->dividers) &&
                  WriteBool(gs, cs, instance, 7, field->leftToRight) &&
                  WriteBool(gs, cs, instance, 8, field->leadingDivider) &&
                  WriteText(gs, cs, instance, 9, field->leafIcon) &&
                  WriteText(gs, cs, instance, 10, field->interiorIcon) &&
                  WriteText(gs, cs, instance, 11, field->displayState) &&
                  WriteText(gs, cs, instance, 12, field->marker);
        if (!ok) {
            delete instance;
            return;
        }
        StoreOptionInstance_E(gs, cs, instance);
        if (gs.errorFlag) return;
    }
}

// ---- Database fields, filters and pages

void VerifyDatabaseFieldInfo_E(GlobalsStruct&, ConfigStruct&) {}

void PostConfigSetupDatabase_E(GlobalsStruct& gs, ConfigStruct& cs) {
    DatabaseInfo* db = gs.dbInfo;
    // A request record that borrows the master's database leaves it alone.
    if (!db || db->owner != &gs) return;
    if (db->databaseFields) {
        for (long i = 0; i < db->numDatabaseFields; i++) delete db->databaseFields[i];
        quorvel_free(db->databaseFields);
    }
    db->databaseFields = nullptr;
    db->numDatabaseFields = 0;

    long count = cs.database_field_count > 0 ? cs.database_field_count : 0;
    if (count > 0) {
        DatabaseFieldInfo** fields = static_cast<DatabaseFieldInfo**>(QV_MALLOC(
            gs, cs, sizeof(DatabaseFieldInfo*) * static_cast<unsigned long>(count), "initializing database fields"));
        if (!fields) return;
        for (long i = 0; i < count; i++) {
            DatabaseFieldInfo* field = new DatabaseFieldInfo(gs, cs);
            field->databaseFieldNumber = i;
            field->logFieldName = "untitled";
            field->collapsedLevels = 0;
            field->lowestUnsuppressedLevel = 2;
            field->leavesOnly = false;
            field->alwaysIncludeLeaves = false;
            fields[i] = field;
        }
        db->databaseFields = fields;
        db->numDatabaseFields = count;
    }

    for (ConfigCommand* c : Instances(cs, kCommandTypeDatabaseFieldInfo)) {
        long n = LongOf(c, 0);
        if (n < 1 || n > count) continue;
        DatabaseFieldInfo* field = db->databaseFields[n - 1];
        sstring name = TextOf(c, 1);
        field->logFieldName = strcasecmp(name.c_str(), "path") == 0 ? sstring("page") : name;
        field->collapsedLevels = LongOf(c, 3);
        field->lowestUnsuppressedLevel = LongOf(c, 4);
        field->leavesOnly = BoolOf(c, 5);
        field->alwaysIncludeLeaves = BoolOf(c, 6);
    }

    if (cs.interview_page.length() == 0) {
        VerifyDatabaseFieldInfo_E(gs, cs);
        if (gs.errorFlag) return;
    }
    if (gs.formXrefFields)
        BuildXrefGroupsFromCGI_E(gs, cs);
    else
        BuildXrefGroupsFromConfig_E(gs, cs);
}

void PostConfigSetupFilters_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (!cs.filters) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    // The list is rebuilt whole: a filter whose instance is gone must not stay active.
    for (Filter* filter : *cs.filters) delete filter;
    cs.filters->clear();
    cs.filter_count = 0;

    const ExpandState& requests = gs.expandState;
    const size_t kFirstText = 2;
    for (ConfigCommand* c : Instances(cs, kCommandTypeLogFilter)) {
        long n = LongOf(c, 0);
        if (n < 1) continue;
        Filter* filter = new Filter(gs, cs);
        for (size_t k = 0; k < kFilterTextCount; k++) filter->texts[k] = TextOf(c, kFirstText + k);

        sstring& state = filter->texts[kFilterDisplayState];
        if (n - 1 == requests.expandFilter || requests.expandAllFilters) state = "expanded";
        if (n - 1 == requests.collapseFilter || requests.collapseAllFilters) state = "collapsed";

        filter->Normalize();
        bool ok = !gs.errorFlag;
        for (size_t k = 0; ok && k < kFilterTextCount; k++) ok = WriteText(gs, cs, c, kFirstText + k, filter->texts[k]);
        if (!ok) {
            delete filter;
            return;
        }

        std::vector<Filter*>& list = *cs.filters;
        while (list.size() < static_cast<size_t>(n)) list.push_back(new Filter(gs, cs));
        cs.filter_count = static_cast<long>(list.size());
        delete list[n - 1];
        list[n - 1] = filter;
    }
}

void PostConfigSetupPages_E(GlobalsStruct& gs, ConfigStruct& cs) {
    PageDescriptor* root = FreshPage(gs, cs, cs.apparent_root_descriptor);
    if (gs.errorFlag) return;
    GetPageDescriptor_E(gs, cs, *root, nullptr, "apparent_statistics_root", nullptr, nullptr);
    if (gs.errorFlag) return;

    PageDescriptor* stats = FreshPage(gs, cs, cs.stats_page_descriptor);
    if (gs.errorFlag) return;
    cs.stats_page_field = 0;
    GetPageDescriptor_E(gs, cs, *stats, "stats_page_by_number", "stats_page", &cs.stats_page_field, nullptr);
    if (gs.errorFlag) return;

    PageDescriptor* hits = FreshPage(gs, cs, cs.get_hits_descriptor);
    if (gs.errorFlag) return;
    GetPageDescriptor_E(gs, cs, *hits, "get_hits_by_number", "get_hits", nullptr, &cs.get_hits_given);
}

void GetPageDescriptor_E(GlobalsStruct& gs, ConfigStruct& cs, PageDescriptor& pd, const char* byNumberOption,
                         const char* byNameOption, long* fieldOut, bool* givenOut) {
    sstring text;
    if (byNumberOption) {
        text = GetStringConfigVar_E(gs, cs, byNumberOption, 0);
        if (gs.errorFlag) return;
    }
    bool byNumber = byNumberOption && text.length() > 0 && !(text == "none");
    if (byNumber) {
        if (givenOut) *givenOut = true;
        if (fieldOut) {
            long field = GetLongConfigVar_E(gs, cs, byNumberOption, 1);
            if (gs.errorFlag) return;
            *fieldOut = field - 1;
        }
    } else {
        text = GetStringConfigVar_E(gs, cs, byNameOption, 0);
        if (gs.errorFlag) return;
        if (text.length() == 0) {
            if (givenOut) *givenOut = false;
            return;
        }
        if (givenOut) *givenOut = true;
        if (fieldOut) {
            sstring fieldName = GetStringConfigVar_E(gs, cs, byNameOption, 1);
            if (gs.errorFlag) return;
            *fieldOut = GetDBFieldNumFromFieldName_E(gs, cs, fieldName);
            if (gs.errorFlag) return;
        }
    }

    for (long i = 0; i < pd.numFields; i++)
        pd.SetFieldLimit(i, new FieldLimit(gs, cs, static_cast<unsigned long>(i), 1UL));
    if (text == "allroots") return;
    if (StartsWith(text, "singlelimit:"))
        ApplySingleLimit(gs, cs, pd, text);
    else
        ApplyList(gs, cs, pd, text, byNumber);
}

std::vector<sstring> RecentDayItems(time_t now, long days) {
    std::vector<sstring> items;
    // Today's date on the wall clock, then whole days back in UTC arithmetic,
    // which has no daylight-saving steps.
    struct tm local;
    if (!localtime_r(&now, &local)) return items;
    time_t wallClock = timegm(&local);
    for (long k = 0; k < days; k++) {
        time_t t = wallClock - static_cast<time_t>(k) * 86400;
        struct tm day;
        if (!gmtime_r(&t, &day)) break;
        char text[30];
        snprintf(text, sizeof text, "%02d/%s/%04d __:__:__", day.tm_mday, monthnames[day.tm_mon + 1],
                 day.tm_year + 1900);
        items.push_back(sstring(text));
    }
    return items;
}
