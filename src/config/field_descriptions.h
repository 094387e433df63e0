// Descriptions of one log field (where it sits in a line, its type, hierarchy
// and icons) and of one database field (which log field feeds it and how its
// hierarchy is collapsed or suppressed).
#ifndef QUORVEL_CONFIG_FIELD_DESCRIPTIONS_H
#define QUORVEL_CONFIG_FIELD_DESCRIPTIONS_H

#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;

// The type codes GetLogFieldType_E gives.
enum LogFieldType : long {
    kTypePage = 1,
    kTypeURL = 2,
    kTypeDateTime = 3,
    kTypeDate = 4,
    kTypeTime = 5,
    kTypeHost = 6,
    kTypeAgent = 7,
    kTypeSize = 8,
    kTypeInteger = 9,
    kTypeHierarchical = 10,
    kTypeFlat = 11
};

class LogFieldInfo {
public:
    LogFieldInfo(GlobalsStruct& gs, ConfigStruct& cs);

    // Replaces all twelve attributes (the order of values 2 to 13 of a
    // log_field_index line) and forgets both cached codes.
    void Set(const char* name, const char* type, const char* positionType, long index, long subindex,
             const char* dividers, bool leftToRight, bool leadingDivider, const char* leafIcon,
             const char* interiorIcon, const char* displayState, const char* marker);

    // The twelve values as option text, in the temporary string pool.
    const char* AsString_E();
    // Type code 1 to 11, resolved once.
    long GetLogFieldType_E();
    // Position type code 1 to 3, resolved once.
    long GetPositionType_E();
    // Replaces localized type and position names by the canonical ones; true
    // when anything changed.
    bool Normalize_E();
    sstring LeafIcon();
    sstring InteriorIcon();

    GlobalsStruct& gs;
    ConfigStruct& cs;
    sstring name;
    // For a derived field the log field(s) it is computed from; -1 none, -2 the log file name.
    long sourceField1 = -1;
    long sourceField2 = -1;
    // "expanded" while the configuration pages edit the field.
    sstring displayState;
    // "derived" for derived fields.
    sstring marker;
    long index = 0;
    long subindex = 0;
    sstring positionTypeName;
    // 0 until resolved.
    long positionTypeCode = 0;
    sstring typeName;
    // 0 until resolved.
    long typeCode = 0;
    sstring dividers;
    bool leftToRight = true;
    bool leadingDivider = true;
    sstring leafIcon;
    sstring interiorIcon;
};

class DatabaseFieldInfo {
public:
    DatabaseFieldInfo(GlobalsStruct& gs, ConfigStruct& cs);

    // The description of the log field behind this database field; null
    // after a failed look-up.
    LogFieldInfo* GetLogFieldInfo_E();
    // The log field number, resolved from the name once; 0 after a failed look-up.
    long GetLogFieldNum_E();

    GlobalsStruct& gs;
    ConfigStruct& cs;
    long databaseFieldNumber = 0;
    // -1 until resolved.
    long logFieldNumber = -1;
    sstring logFieldName;
    long collapsedLevels = 0;
    long lowestUnsuppressedLevel = 2;
    // Hits are recorded on leaves only; interior counts are computed on query.
    bool leavesOnly = false;
    bool alwaysIncludeLeaves = false;
};

#endif
