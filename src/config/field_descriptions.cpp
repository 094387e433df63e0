/*
 * Turns field descriptions into option text and localized type names into numeric codes.
 * LogFieldInfo keeps its type and position type as names and resolves each to a code on first
 * request; Set and Normalize_E put a code back to 0 when they replace its name. AsString_E
 * normalizes first, so localized labels are written as canonical names. DatabaseFieldInfo starts
 * from a log field name, resolves it to a number once and uses that number to index the shared
 * table cs.log_fields. Since a failed look-up can return 0, gs.errorFlag has to be tested before a
 * number is used.
 */
#include "config/field_descriptions.h"

#include <strings.h>

#include <string>
#include <vector>

#include "config/config_types.h"
#include "config/field_names.h"
#include "config/name_tables.h"
#include "foundation/config_struct.h"
#include "foundation/errors.h"
#include "foundation/globals_struct.h"
#include "foundation/markup.h"
#include "foundation/temp_string.h"

namespace {

const long kNumLogFieldTypes = 11;
const long kNumPositionTypes = 3;

// The code 1..count whose canonical name or label matches text without regard
// to case; 0 (after the message) when none does.
long ResolveName_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& text, const char* const* names, long count,
                 const char* prefix, const char* errorKey) {
    // The interface language's labels: "{LOG_FIELD_TYPE_page}" and the like.
    const std::vector<sstring>& labels = ExpandNamedTexts_E(gs, cs, prefix, names, 1, count);
    if (gs.errorFlag) return 0;
    // The name tables are read from index 1, the labels from 0, so code i pairs names[i] with
    // labels[i - 1]: code 1 is names[1] and labels[0]. The lowest matching code wins.
    for (long i = 1; i <= count; i++) {
        if (strcasecmp(text.c_str(), names[i]) == 0) return i;
        if (strcasecmp(text.c_str(), labels[i - 1].c_str()) == 0) return i;
    }
    FailWith(gs, cs, errorKey, {text});
    return 0;
}

// Replaces text by its canonical name when it reads exactly as the label of one.
bool NormalizeName_E(GlobalsStruct& gs, ConfigStruct& cs, sstring& text, long& cachedCode, const char* const* names,
                   long count, const char* prefix, bool dateTimeRule, bool& stopped) {
    const std::vector<sstring>& labels = ExpandNamedTexts_E(gs, cs, prefix, names, 1, count);
    // A false result alone would also mean that no label matched, so stopped tells the caller that
    // the labels could not be had.
    if (gs.errorFlag) {
        stopped = true;
        return false;
    }
    bool changed = false;
    for (long i = 1; i <= count; i++) {
        const sstring& label = labels[i - 1];
        // The conditional covers the whole "&&" test: under dateTimeRule a label "datetime" is
        // matched by the text "date/time" only, and every other label by its own exact text.
        // Unlike ResolveName_E, letter case counts here.
        if (dateTimeRule && label == "datetime" ? text == "date/time" : text == label) {
            text = names[i];
            // The code belonged to the replaced name; 0 makes the next request resolve the
            // canonical one.
            cachedCode = 0;
            changed = true;
        }
    }
    return changed;
}

// A value as a token that the option reader reads back as exactly that text;
// with alwaysQuoted, a plain value is still written between double quotes.
std::string Token(const sstring& text, bool alwaysQuoted) {
    std::string token = QuoteOptionValue(text, true).c_str();
    // Quotes are added only where QuoteOptionValue gave none, as a second pair would break the
    // token. With alwaysQuoted, a token page becomes "page", while one that already starts with a
    // double quote stays as it is.
    if (alwaysQuoted && (token.empty() || token[0] != '"')) token = "\"" + token + "\"";
    return token;
}

}  // namespace

// As Set("untitled", "page", "use_field_number", 0, 0, "/?", true, true,
// "file.gif", "dir.gif", "", ""), each text made once.
LogFieldInfo::LogFieldInfo(GlobalsStruct& gs, ConfigStruct& cs)
    : gs(gs),
      cs(cs),
      name("untitled"),
      positionTypeName("use_field_number"),
      typeName("page"),
      dividers("/?"),
      leafIcon("file.gif"),
      interiorIcon("dir.gif") {}

// Null text arguments become empty strings, so the members can be compared and written without
// null checks. The source field numbers are not among the twelve attributes and keep their values.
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
    // Both codes are caches of the names just replaced. Code that assigns typeName or
    // positionTypeName directly must zero the matching code too, or the getters go on returning
    // the old one.
    typeCode = 0;
    positionTypeCode = 0;
}

// Writes the values in the order of Set's parameters, which a reader of the line depends on; a new
// attribute has to be added in both places. Normalize_E may change the stored names, so this is
// not a pure read. On an error the result is the shared empty text, not a pooled string.
const char* LogFieldInfo::AsString_E() {
    if (gs.errorFlag) return kSharedEmptyText;
    Normalize_E();
    if (gs.errorFlag) return kSharedEmptyText;
    std::string text = Token(name, true);
    text += ' ' + Token(typeName, false);
    text += ' ' + Token(positionTypeName, false);
    text += ' ' + std::to_string(index);
    text += ' ' + std::to_string(subindex);
    text += ' ' + Token(dividers, true);
    text += leftToRight ? " true" : " false";
    text += leadingDivider ? " true" : " false";
    text += ' ' + Token(leafIcon, false);
    text += ' ' + Token(interiorIcon, false);
    text += ' ' + Token(displayState, true);
    text += ' ' + Token(marker, true);
    return AddTempString_E(gs, cs, text.c_str(), text.size());
}

long LogFieldInfo::GetLogFieldType_E() {
    if (typeCode != 0) return typeCode;
    long code = ResolveName_E(gs, cs, typeName, log_field_type_name, kNumLogFieldTypes, "LOG_FIELD_TYPE_",
                            "{ERROR_UNKNOWN_LOG_FIELD_TYPE}");
    // A failed look-up leaves the cache at 0, so the next call tries again and, if the name is
    // still unknown, reports it again.
    if (code != 0) typeCode = code;
    return code;
}

long LogFieldInfo::GetPositionType_E() {
    if (positionTypeCode != 0) return positionTypeCode;
    long code = ResolveName_E(gs, cs, positionTypeName, log_position_type_name, kNumPositionTypes,
                            "LOG_POSITION_TYPE_", "{ERROR_UNKNOWN_LOG_POSITION_TYPE}");
    if (code != 0) positionTypeCode = code;
    return code;
}

// Handles the type name first, then the position type name, and gives up at the first failure.
// Only the type names follow the "date/time" rule.
bool LogFieldInfo::Normalize_E() {
    if (gs.errorFlag) return false;
    bool stopped = false;
    bool changed = NormalizeName_E(gs, cs, typeName, typeCode, log_field_type_name, kNumLogFieldTypes,
                                 "LOG_FIELD_TYPE_", true, stopped);
    if (stopped) return false;
    if (NormalizeName_E(gs, cs, positionTypeName, positionTypeCode, log_position_type_name, kNumPositionTypes,
                      "LOG_POSITION_TYPE_", false, stopped))
        changed = true;
    if (stopped) return false;
    return changed;
}

sstring LogFieldInfo::LeafIcon() { return leafIcon; }

sstring LogFieldInfo::InteriorIcon() { return interiorIcon; }

DatabaseFieldInfo::DatabaseFieldInfo(GlobalsStruct& gs, ConfigStruct& cs) : gs(gs), cs(cs) {}

// The range test guards the index because the number may have been cached while the table had
// another size. The entry itself is not tested, so a null slot comes back as null without an
// error.
LogFieldInfo* DatabaseFieldInfo::GetLogFieldInfo_E() {
    long number = GetLogFieldNum_E();
    if (gs.errorFlag) return nullptr;
    if (number < 0 || number >= cs.log_field_count || !cs.log_fields) {
        QV_INTERNAL_ERROR(gs, cs);
        return nullptr;
    }
    return cs.log_fields[number];
}

// The look-up appends a log field when the name is unknown, so a first call can lengthen
// cs.log_fields. After a failure logFieldNumber stays -1 and the next call tries again; the 0
// returned then is also the number of the first field.
long DatabaseFieldInfo::GetLogFieldNum_E() {
    if (logFieldNumber != -1) return logFieldNumber;
    long number = GetLogFieldNumFromFieldName_E(gs, cs, logFieldName);
    if (gs.errorFlag) return 0;
    logFieldNumber = number;
    return number;
}
