// The one table of every option: name, shortcut, declaring group, category,
// flags, value kinds with bounds, built-in default and where the copy step puts
// the value. The declarations, the built-in default configuration text and the
// copy into the record are all made from it.
#ifndef QUORVEL_OPTIONS_OPTION_TABLE_H
#define QUORVEL_OPTIONS_OPTION_TABLE_H

#include "foundation/config_struct.h"
#include "config/config_types.h"
#include "foundation/database_info.h"
#include "foundation/sstring.h"
#include "foundation/color.h"

// The declaration function that declares an option (in this order).
enum OptionGroup {
    kDeclGlobal,
    kDeclFormat,
    kDeclFilter,
    kDeclLocation,
    kDeclLog,
    kDeclMisc,
    kDeclOutput,
    kDeclStructure,
    kDeclGraph,
    kDeclGraph2,
    kDeclTable,
    kDeclHeader,
    kDeclDatabase,
    kDeclAnnotations,
    kDeclNetwork,
    kDeclSecurity,
    kDeclServerSideInclude,
    kDeclOptimization,
    kOptionGroupCount
};

// Option categories, the values of ConfigCategory.
enum : int {
    kCatGlobalServer = 1,
    kCatGlobalSecurity,
    kCatGlobalColors,
    kCatGlobalMisc,
    kCatLogSource,
    kCatLogFormat,
    kCatLogField,
    kCatLogInfo,
    kCatFilter,
    kCatStructure,
    kCatDatabase,
    kCatStatsShow,
    kCatStatsSizes,
    kCatStatsColors,
    kCatStatsMisc,
    kCatHeader,
    kCatSecurity,
    kCatOptimization,
    kCatOutput,
    kCatNetwork,
    kCatSsi,
    kCatCommandLine,
    kCatInternal,
    kCatObsolete
};

// The value list of an option. The composite shapes are the options whose
// values are of several kinds.
enum ValueShape {
    kShapeBool,
    kShapeInt,  // one ConfigLong with the bounds of the row
    kShapeBytes,
    kShapeString,
    kShapePath,
    kShapePerm,
    kShapeRgb,               // three ConfigLong 0..255
    kShapeExpiryDays,        // text that must be empty or a whole number of days
    kShapeStatsPage,         // string, string
    kShapeStatsPageByNumber, // string, int 1..max
    kShapePrintSubitems,     // bool, string
    kShapeLightVector,       // three ConfigLong min..max
    kShapeLogFilter,         // int 0..max, then 18 strings
    kShapeLogFieldIndex,     // 13 values
    kShapeDatabaseFieldInfo, // 7 values
    kShapePieSliceColor      // int 0..max, then rgb
};

struct ValueSpec {
    ValueShape shape;
    long min;
    long max;
};

const long kMin = kSmallestLong;
const long kMax = kLargestLong;

constexpr ValueSpec Int(long min, long max) { return ValueSpec{kShapeInt, min, max}; }
constexpr ValueSpec kBool{kShapeBool, 0, 0};
constexpr ValueSpec kBytes{kShapeBytes, 0, kLargestLong};
constexpr ValueSpec kString{kShapeString, 0, 0};
constexpr ValueSpec kPath{kShapePath, 0, 0};
constexpr ValueSpec kPerm{kShapePerm, 0, 0};
constexpr ValueSpec kRgb{kShapeRgb, 0, 255};
constexpr ValueSpec kExpiryDays{kShapeExpiryDays, 1, kLargestLong};
constexpr ValueSpec kStatsPage{kShapeStatsPage, 0, 0};
constexpr ValueSpec kStatsPageByNumber{kShapeStatsPageByNumber, 1, kLargestLong};
constexpr ValueSpec kPrintSubitems{kShapePrintSubitems, 0, 0};
constexpr ValueSpec kLightVector{kShapeLightVector, kSmallestLong, kLargestLong};
constexpr ValueSpec kLogFilter{kShapeLogFilter, 0, 0};
constexpr ValueSpec kLogFieldIndex{kShapeLogFieldIndex, 0, 0};
constexpr ValueSpec kDatabaseFieldInfo{kShapeDatabaseFieldInfo, 0, 0};
constexpr ValueSpec kPieSliceColor{kShapePieSliceColor, 0, 0};

// Row flags.
enum : unsigned {
    kProtected = 1u,        // refused from web requests and from forms without the password
    kTemplate = 2u,         // declared not settable
    kNoTrailingBlank = 4u,  // its default line ends right after the value
    kGapBefore = 8u         // an empty line precedes its default line
};

// Where the copy step puts an option's values: block 1 to 4 and the place in
// the block's reading order, or block 0 for options read by name elsewhere.
// At most one destination is set; none for options that are only marked used.
struct CopyTarget {
    int block;
    int order;
    bool ConfigStruct::*boolField;
    long ConfigStruct::*longField;
    unsigned long ConfigStruct::*permField;
    sstring ConfigStruct::*textField;
    CCColor ConfigStruct::*colorField;
    double ConfigStruct::*doubleField;
    Vector3D ConfigStruct::*vectorField;
    long DatabaseInfo::*dbLongField;
    sstring DatabaseInfo::*dbTextField;
};

constexpr CopyTarget NotCopied() {
    return CopyTarget{0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
}
constexpr CopyTarget Used(int block, int order) {
    return CopyTarget{block, order, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
}
constexpr CopyTarget Into(int block, int order, bool ConfigStruct::*f) {
    return CopyTarget{block, order, f, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
}
constexpr CopyTarget Into(int block, int order, long ConfigStruct::*f) {
    return CopyTarget{block, order, nullptr, f, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
}
constexpr CopyTarget Into(int block, int order, unsigned long ConfigStruct::*f) {
    return CopyTarget{block, order, nullptr, nullptr, f, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
}
constexpr CopyTarget Into(int block, int order, sstring ConfigStruct::*f) {
    return CopyTarget{block, order, nullptr, nullptr, nullptr, f, nullptr, nullptr, nullptr, nullptr, nullptr};
}
constexpr CopyTarget Into(int block, int order, CCColor ConfigStruct::*f) {
    return CopyTarget{block, order, nullptr, nullptr, nullptr, nullptr, f, nullptr, nullptr, nullptr, nullptr};
}
constexpr CopyTarget Into(int block, int order, double ConfigStruct::*f) {
    return CopyTarget{block, order, nullptr, nullptr, nullptr, nullptr, nullptr, f, nullptr, nullptr, nullptr};
}
constexpr CopyTarget Into(int block, int order, Vector3D ConfigStruct::*f) {
    return CopyTarget{block, order, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, f, nullptr, nullptr};
}
// The two values of print_subitems: the switch and the field name.
constexpr CopyTarget IntoPair(int block, int order, bool ConfigStruct::*flag, sstring ConfigStruct::*text) {
    return CopyTarget{block, order, flag, nullptr, nullptr, text, nullptr, nullptr, nullptr, nullptr, nullptr};
}
constexpr CopyTarget IntoDb(int block, int order, long DatabaseInfo::*f) {
    return CopyTarget{block, order, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, f, nullptr};
}
constexpr CopyTarget IntoDb(int block, int order, sstring DatabaseInfo::*f) {
    return CopyTarget{block, order, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, f};
}

struct OptionSpec {
    const char* name;
    const char* shortcut;
    OptionGroup group;
    ConfigCategory category;
    ValueSpec values;
    // Exactly what follows the name on its default line; null: no default line.
    const char* defaultText;
    unsigned flags;
    CopyTarget copy;
};

// The declared options, in table order.
extern const OptionSpec kOptionTable[];
extern const long kOptionCount;

// The largest value a web request (query or form) may give the option, for
// the counts that size a page's work: table rows, pie slices, image sides,
// the depth of static reports, table growth. A larger value from a request is
// lowered to it; the console and stored configurations keep the option's own
// maximum. kMax for every other option.
long RequestMaximum(const char* name);

// Built-in colours of pie slices 1 to 20 (red, green, blue). A slice without
// a colour of its own takes colour ((n - 1) mod 20) + 1.
const long kBuiltInPieSliceColorCount = 20;
extern const unsigned char kBuiltInPieSliceColors[kBuiltInPieSliceColorCount][3];
// The built-in colour of slice n (n >= 1), as a pointer to its three bytes.
const unsigned char* BuiltInPieSliceColor(long slice);

// The built-in default configuration text, made from the table once.
const sstring& DefaultConfigText();

#endif
