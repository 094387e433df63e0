/*
 * Keeps what is known of one log field or one database field. A log field is filled in a single
 * step by Set, which the constructor also uses to give a usable page field before any
 * configuration is read.
 */
#include "log/log_field_info.h"

#include <strings.h>

LogFieldInfo::LogFieldInfo(GlobalsStruct& gs, ConfigStruct& cs) : gs(gs), cs(cs) {
    Set("untitled", "page", "use_field_number", 0, 0, "/?", true, true, "file.gif", "dir.gif", "", "");
}

// Replaces all attributes at once, so nothing of the former field remains. A null text is stored
// as an empty one.
void LogFieldInfo::Set(const char* newName, const char* type, const char* positionType, long newIndex,
                       long newSubindex, const char* newDividers, bool newLeftToRight, bool newLeadingDivider,
                       const char* newLeafIcon, const char* newInteriorIcon, const char* newDisplayState,
                       const char* newMarker) {
    // "path" is an old name of the page field.
    name = (newName && strcasecmp(newName, "path") == 0) ? "page" : (newName ? newName : "");
    typeName = type ? type : "";
    positionTypeName = positionType ? positionType : "";
    index = newIndex;
    subindex = newSubindex;
    dividers = newDividers ? newDividers : "";
    leftToRight = newLeftToRight;
    leadingDivider = newLeadingDivider;
    leafIcon = newLeafIcon ? newLeafIcon : "";
    interiorIcon = newInteriorIcon ? newInteriorIcon : "";
    displayState = newDisplayState ? newDisplayState : "";
    marker = newMarker ? newMarker : "";
    // Codes belonging to the former type and position texts must not outlive them, so both return
    // to 0.
    typeCode = 0;
    positionTypeCode = 0;
}

const char* LogFieldInfo::AsString_E() { return ""; }

long LogFieldInfo::GetLogFieldType_E() { return 0; }

long LogFieldInfo::GetPositionType_E() { return 0; }

bool LogFieldInfo::Normalize() { return false; }

sstring LogFieldInfo::LeafIcon() { return leafIcon; }

sstring LogFieldInfo::InteriorIcon() { return interiorIcon; }

DatabaseFieldInfo::DatabaseFieldInfo(GlobalsStruct& gs, ConfigStruct& cs) : gs(gs), cs(cs) {}

LogFieldInfo* DatabaseFieldInfo::GetLogFieldInfo() { return nullptr; }

// A stored -1 is answered as 0, the same answer as for log field 0; other numbers come back
// unchanged.
long DatabaseFieldInfo::GetLogFieldNum_E() { return logFieldNumber == -1 ? 0 : logFieldNumber; }
