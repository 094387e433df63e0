/*
 * Translates between field names, positions in the log field table cs.log_fields and positions in
 * the database field table of gs.dbInfo. Database look-ups go through the DatabaseFieldInfo entry
 * to its log field and take the name from there. Look-ups of log fields by name can append a
 * missing field, so asking for a number may change the table. Results of 0 are ambiguous, being
 * both a valid position and the failure value, so gs.errorFlag decides.
 */
#include "config/field_names.h"

#include "config/field_descriptions.h"
#include "config/post_config_setup.h"
#include "foundation/config_struct.h"
#include "foundation/database_info.h"
#include "foundation/errors.h"
#include "foundation/globals_struct.h"

namespace {

// The database field's description; null (after an internal error) for a
// number outside the run's database fields.
DatabaseFieldInfo* DatabaseField_E(GlobalsStruct& gs, ConfigStruct& cs, long dbField) {
    DatabaseInfo* db = gs.dbInfo;
    if (!db || !db->databaseFields || dbField < 0 || dbField >= db->numDatabaseFields ||
        !db->databaseFields[dbField]) {
        QV_INTERNAL_ERROR(gs, cs);
        return nullptr;
    }
    return db->databaseFields[dbField];
}

// Compares names with their letter case and returns the first match, so a later duplicate is never
// found. Empty slots are skipped.
long FindLogField(ConfigStruct& cs, const sstring& name) {
    for (long i = 0; i < cs.log_field_count && cs.log_fields; i++) {
        if (cs.log_fields[i] && cs.log_fields[i]->name == name) return i;
    }
    return -1;
}

// Appends a log field of this name; its number, or 0 when the table could not grow.
long AppendLogField_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& name) {
    // Positions count from 0, so the old count is the new field's number: with three fields the
    // new one gets 3 and the count becomes 4.
    long number = cs.log_field_count;
    SetNumLogFields_E(gs, cs, number + 1);
    if (gs.errorFlag) return 0;
    // A slot kept from a higher count still holds an older field's description.
    delete cs.log_fields[number];
    cs.log_fields[number] = new LogFieldInfo(gs, cs);
    cs.log_fields[number]->name = name;
    return number;
}

}  // namespace

sstring GetFieldNameFromDBFieldNum_E(GlobalsStruct& gs, ConfigStruct& cs, long dbField) {
    DatabaseFieldInfo* field = DatabaseField_E(gs, cs, dbField);
    if (!field) return sstring();
    LogFieldInfo* info = field->GetLogFieldInfo_E();
    if (gs.errorFlag || !info) return sstring();
    return info->name;
}

// Returns -1 both for an unknown name and after an error. Each step may resolve a database field's
// log field for the first time, and so may append to the log field table.
long GetDBFieldNumFromFieldName_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& name) {
    long count = gs.dbInfo ? gs.dbInfo->numDatabaseFields : 0;
    for (long i = 0; i < count; i++) {
        sstring fieldName = GetFieldNameFromDBFieldNum_E(gs, cs, i);
        if (gs.errorFlag) return -1;
        if (fieldName == name) return i;
    }
    // The old name is tried as "page" only after no field is called "path" itself; the recursion
    // ends there, since "page" has no further alias.
    if (name == "path") return GetDBFieldNumFromFieldName_E(gs, cs, sstring("page"));
    return -1;
}

long GetLogFieldNumFromDBFieldNum_E(GlobalsStruct& gs, ConfigStruct& cs, long dbField) {
    DatabaseFieldInfo* field = DatabaseField_E(gs, cs, dbField);
    if (!field) return 0;
    return field->GetLogFieldNum_E();
}

// Checks the number against the current table, as a number cached in the DatabaseFieldInfo is not
// adjusted when the table changes.
LogFieldInfo* GetLogFieldInfoFromDBFieldNum_E(GlobalsStruct& gs, ConfigStruct& cs, long dbField) {
    long number = GetLogFieldNumFromDBFieldNum_E(gs, cs, dbField);
    if (gs.errorFlag) return nullptr;
    if (number < 0 || number >= cs.log_field_count || !cs.log_fields) {
        QV_INTERNAL_ERROR(gs, cs);
        return nullptr;
    }
    return cs.log_fields[number];
}

// Despite its name this can add a field: "path" in a table without "path" or "page" appends "page"
// and returns its number. Other unknown names give -1 and leave the table alone.
long GetExistingLogFieldNumFromFieldName_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& name) {
    long found = FindLogField(cs, name);
    if (found >= 0) return found;
    // The old names of two fields; asking for one makes the field under its new name.
    const char* newName = name == "path" ? "page" : (name == "agent" ? "browser" : nullptr);
    if (!newName) return -1;
    found = GetExistingLogFieldNumFromFieldName_E(gs, cs, sstring(newName));
    if (found >= 0) return found;
    return AppendLogField_E(gs, cs, sstring(newName));
}

long GetLogFieldNumFromFieldName_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& name) {
    long found = GetExistingLogFieldNumFromFieldName_E(gs, cs, name);
    if (gs.errorFlag) return 0;
    if (found != -1) return found;
    return AppendLogField_E(gs, cs, name);
}

LogFieldInfo* GetLogFieldInfoFromFieldName_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& name) {
    long number = GetLogFieldNumFromFieldName_E(gs, cs, name);
    if (gs.errorFlag) return nullptr;
    // No range check is needed: without an error the number is either a match found in the table
    // or the slot just appended.
    return cs.log_fields[number];
}

// Compares the stored type text exactly, without resolving labels or codes, so a localized type
// name matches only in that same spelling until Normalize_E has replaced it.
long GetExistingLogFieldNumFromFieldType_E(GlobalsStruct&, ConfigStruct& cs, const sstring& typeName) {
    for (long i = 0; i < cs.log_field_count && cs.log_fields; i++) {
        if (cs.log_fields[i] && cs.log_fields[i]->typeName == typeName) return i;
    }
    return -1;
}

sstring GetFieldNameFromLogFieldNum_E(GlobalsStruct& gs, ConfigStruct& cs, long logField) {
    if (logField < 0 || logField >= cs.log_field_count || !cs.log_fields || !cs.log_fields[logField]) {
        QV_INTERNAL_ERROR(gs, cs);
        return sstring();
    }
    return cs.log_fields[logField]->name;
}

// These numbers come from a counter in gs and are unrelated to table positions. A name keeps its
// first number on later calls, and old names are not translated: "path" and "page" get separate
// numbers.
long GetUniqueFieldNumberFromFieldName(GlobalsStruct& gs, ConfigStruct&, sstring& name) {
    auto it = gs.fieldNumbers.find(name);
    if (it != gs.fieldNumbers.end()) return it->second;
    long number = gs.nextFieldNumber++;
    gs.fieldNumbers[name] = number;
    return number;
}
