// Look-ups between database fields, log fields and their names.
#ifndef QUORVEL_CONFIG_FIELD_NAMES_H
#define QUORVEL_CONFIG_FIELD_NAMES_H

#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;
class LogFieldInfo;

sstring GetFieldNameFromDBFieldNum_E(GlobalsStruct& gs, ConfigStruct& cs, long dbField);
// The database field whose log field has this name, or -1.
long GetDBFieldNumFromFieldName_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& name);
long GetLogFieldNumFromDBFieldNum_E(GlobalsStruct& gs, ConfigStruct& cs, long dbField);
LogFieldInfo* GetLogFieldInfoFromDBFieldNum_E(GlobalsStruct& gs, ConfigStruct& cs, long dbField);
// The log field with this name, or -1.
long GetExistingLogFieldNumFromFieldName_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& name);
// The log field with this name, appended when absent.
long GetLogFieldNumFromFieldName_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& name);
LogFieldInfo* GetLogFieldInfoFromFieldName_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& name);
// The first log field of this type, or -1.
long GetExistingLogFieldNumFromFieldType_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& typeName);
sstring GetFieldNameFromLogFieldNum_E(GlobalsStruct& gs, ConfigStruct& cs, long logField);
// A number that stays the same for this name within the run record.
long GetUniqueFieldNumberFromFieldName(GlobalsStruct& gs, ConfigStruct& cs, sstring& name);

#endif
