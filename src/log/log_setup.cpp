#include "log/log_setup.h"

#include <strings.h>

#include <vector>

#include "config/config_types.h"
#include "config/field_descriptions.h"
#include "config/field_names.h"
#include "config/option_instances.h"
#include "config/post_config_setup.h"
#include "foundation/config_struct.h"
#include "foundation/database_info.h"
#include "foundation/errors.h"
#include "foundation/globals_struct.h"
#include "foundation/language_module.h"
#include "foundation/process_globals.h"
#include "log/filter.h"
#include "log/log_formats.h"

namespace {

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
bool SetLogSourceText_E(GlobalsStruct& gs, ConfigStruct& cs) {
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
void ApplyLogFieldInstances_E(GlobalsStruct& gs, ConfigStruct& cs) {
    const ExpandState& requests = gs.expandState;
    for (ConfigCommand* c : SettableInstances(cs, kCommandTypeLogFieldIndex)) {
        for (ConfigVar* v : c->values) v->used = true;
        long n = InstanceLong(c, 0);
        if (n < 1 || n > cs.log_fields_capacity) continue;
        LogFieldInfo* field = new LogFieldInfo(gs, cs);
        delete cs.log_fields[n - 1];
        cs.log_fields[n - 1] = field;
        field->Set(InstanceText(c, 1).c_str(), InstanceText(c, 2).c_str(), InstanceText(c, 3).c_str(), InstanceLong(c, 4), InstanceLong(c, 5),
                   InstanceText(c, 6).c_str(), InstanceBool(c, 7), InstanceBool(c, 8), InstanceText(c, 9).c_str(), InstanceText(c, 10).c_str(),
                   InstanceText(c, 11).c_str(), InstanceText(c, 12).c_str());
        bool stateChanged = false;
        if (n - 1 == requests.expandLogField || requests.expandAllLogFields) {
            field->displayState = "expanded";
            stateChanged = true;
        }
        if (n - 1 == requests.collapseLogField || requests.collapseAllLogFields) {
            field->displayState = "";
            stateChanged = true;
        }
        if (stateChanged && !WriteInstanceText_E(gs, cs, c, 11, field->displayState)) return;
        bool normalized = field->Normalize_E();
        if (gs.errorFlag) return;
        if (normalized &&
            (!WriteInstanceText_E(gs, cs, c, 2, field->typeName) || !WriteInstanceText_E(gs, cs, c, 3, field->positionTypeName)))
            return;
    }
}

// Adds (or refreshes) one derived log field, found by its name.
void AddDerivedField_E(GlobalsStruct& gs, ConfigStruct& cs, const char* name, const char* type, const char* dividers,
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

}  // namespace

void PostConfigSetupLog_E(GlobalsStruct& gs, ConfigStruct& cs) {
    PostConfigSetupDirectories_E(gs, cs);
    if (gs.errorFlag) return;
    if (!SetLogSourceText_E(gs, cs)) return;
    sstring format = cs.log_file_format;
    cs.log_file_format = NormalizeLogFileFormat_E(gs, cs, format);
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
    ApplyLogFieldInstances_E(gs, cs);
    if (gs.errorFlag) return;
    ApplyLogFileFormat_E(gs, cs);
    if (gs.errorFlag) return;
    PostConfigSetupFieldIcons_E(gs, cs);
    if (gs.errorFlag) return;

    for (long i = 0; i < cs.log_field_count; i++) {
        NameLogField_E(gs, cs, cs.log_fields[i]->name);
        if (gs.errorFlag) return;
    }
}

void NameLogField_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& name) {
    for (const char* prefix : {"FIELD_NAME_", "FIELD_DESCRIPTION_"}) {
        sstring variable = sstring(prefix) + name;
        bool defined = VariableDefined_E(gs, cs, variable);
        if (gs.errorFlag) return;
        if (!defined) SetLanguageModuleLocalVariable_E(gs, cs, variable, name);
        if (gs.errorFlag) return;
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
                AddDerivedField_E(gs, cs, "search terms", "flat", "", false, "searchterms.gif", i, -1,
                                kSpecialLogSearchTerms);
                break;
            case 3: special[kSpecialLogDateTime] = i; break;
            case 4: special[kSpecialLogDate] = i; break;
            case 5: special[kSpecialLogTime] = i; break;
            case 6:
                special[kSpecialLogHost] = i;
                AddDerivedField_E(gs, cs, "domain description", "flat", "", false, "domaindesc.gif", i, -1,
                                kSpecialLogDomainDescription);
                break;
            case 7:
                special[kSpecialLogAgent] = i;
                AddDerivedField_E(gs, cs, "browser OS", "flat", "", false, "browseros.gif", i, -1, kSpecialLogBrowserOS);
                if (gs.errorFlag) return;
                AddDerivedField_E(gs, cs, "browser version", "hierarchical", ".", true, "browserversion.gif", i, -1,
                                kSpecialLogBrowserVersion);
                if (gs.errorFlag) return;
                AddDerivedField_E(gs, cs, "browser type", "flat", "", false, "browsertype.gif", i, -1,
                                kSpecialLogBrowserType);
                break;
            case 8:
                special[kSpecialLogSize] = i;
                AddDerivedField_E(gs, cs, "size range", "flat", "", false, "size_range.gif", i, -1, kSpecialLogSizeRange);
                break;
            default: break;
        }
        if (gs.errorFlag) return;
    }

    long dateTime = special[kSpecialLogDateTime];
    if (dateTime < 0 || cs.log_fields[dateTime]->marker == "derived") gs.dateTimeFieldDerivedOrAbsent = true;

    if (cs.log_field_count > 0) {
        AddDerivedField_E(gs, cs, "log filename", "flat", "", false, "file.gif", -2, -1, kSpecialLogFilename);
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
            AddDerivedField_E(gs, cs, part.name, part.type, "", false, part.icon, dateTime, -1, part.role);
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
        sstring tag = floorServices.imageTag_E(gs, cs, field->LeafIcon(), 14, 12, false);
        if (gs.errorFlag) return;
        SetLanguageModuleMarkupLocalVariable_E(gs, cs, sstring("FIELD_ICON_") + field->name, tag);
        if (gs.errorFlag) return;
    }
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
    for (ConfigCommand* c : SettableInstances(cs, kCommandTypeLogFilter)) {
        long n = InstanceLong(c, 0);
        if (n < 1) continue;
        Filter* filter = new Filter(gs, cs);
        for (size_t k = 0; k < kFilterTextCount; k++) filter->texts[k] = InstanceText(c, kFirstText + k);

        sstring& state = filter->texts[kFilterDisplayState];
        if (n - 1 == requests.expandFilter || requests.expandAllFilters) state = "expanded";
        if (n - 1 == requests.collapseFilter || requests.collapseAllFilters) state = "collapsed";

        filter->Normalize_E();
        bool ok = !gs.errorFlag;
        for (size_t k = 0; ok && k < kFilterTextCount; k++) ok = WriteInstanceText_E(gs, cs, c, kFirstText + k, filter->texts[k]);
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
