#include "config/field_names.h"

sstring GetFieldNameFromDBFieldNum_E(GlobalsStruct&, ConfigStruct&, long) { return sstring(); }
long GetDBFieldNumFromFieldName_E(GlobalsStruct&, ConfigStruct&, const sstring&) { return -1; }
long GetLogFieldNumFromDBFieldNum_E(GlobalsStruct&, ConfigStruct&, long) { return 0; }
LogFieldInfo* GetLogFieldInfoFromDBFieldNum_E(GlobalsStruct&, ConfigStruct&, long) { return nullptr; }
long GetExistingLogFieldNumFromFieldName_E(GlobalsStruct&, ConfigStruct&, const sstring&) { return -1; }
long GetLogFieldNumFromFieldName_E(GlobalsStruct&, ConfigStruct&, const sstring&) { return 0; }
LogFieldInfo* GetLogFieldInfoFromFieldName_E(GlobalsStruct&, ConfigStruct&, const sstring&) { return nullptr; }
long GetExistingLogFieldNumFromFieldType_E(GlobalsStruct&, ConfigStruct&, const sstring&) { return -1; }
sstring GetFieldNameFromLogFieldNum(GlobalsStruct&, ConfigStruct&, long) { return sstring(); }
long GetUniqueFieldNumberFromFieldName(GlobalsStruct&, ConfigStruct&, sstring&) { return 0; }
