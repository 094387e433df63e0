/*
 * Builds a configuration record's list of options from the rows of kOptionTable, then fills it
 * from the built-in default text. ConfigInit_E creates the list and runs the group functions, each
 * of which passes its own group to DeclareGroup_E. For a matching row, DeclareGroup_E makes a
 * ConfigCommand, taking its type from TypeOf and its value objects from MakeValues_E. ConfigInit_E
 * has to run first: the group functions append to cs.config_commands, and ConfigDefaults_E
 * replaces the placeholders made there.
 */
#include "options/config_init.h"

#include <vector>

#include "config/config_types.h"
#include "config/read_config_file.h"
#include "foundation/config_struct.h"
#include "options/expiry_days_value.h"
#include "options/option_table.h"

// The value objects of one option, in value order, neither set nor used.
// Their contents are placeholders that the default lines replace.
static std::vector<ConfigVar*> MakeValues_E(GlobalsStruct& gs, ConfigStruct& cs, const ValueSpec& spec) {
    auto text = [&]() -> ConfigVar* { return new ConfigString(gs, cs, ""); };
    // The starting number must lie within its own bounds, so it is 0 unless min is positive:
    // 1..kMax starts at 1, kMin..kMax at 0.
    auto number = [](long min, long max) -> ConfigVar* { return new ConfigLong(min > 0 ? min : 0, min, max); };
    auto flag = []() -> ConfigVar* { return new ConfigBool(false); };
    std::vector<ConfigVar*> values;
    // Only kShapeInt and kShapeBytes take their bounds from the row. The other numeric shapes have
    // their ranges written out here, so changing min or max in a constant such as kRgb does not
    // change what is built.
    switch (spec.shape) {
    case kShapeBool:
        values = {flag()};
        break;
    case kShapeInt:
        values = {number(spec.min, spec.max)};
        break;
    case kShapeBytes:
        // Starts at 0 whatever min is, which fits because kBytes has a min of 0.
        values = {new ConfigBytes(0, spec.min, spec.max)};
        break;
    case kShapeString:
        values = {text()};
        break;
    case kShapePath:
        values = {new ConfigPathname(gs, cs, "")};
        break;
    case kShapePerm:
        values = {new ConfigPermissions(0644)};
        break;
    case kShapeRgb:
        values = {number(0, 255), number(0, 255), number(0, 255)};
        break;
    case kShapeExpiryDays:
        // The row's bounds are not passed on; ConfigExpiryDays applies 1..kLargestLong itself when
        // it reads a value.
        values = {new ConfigExpiryDays(gs, cs, "")};
        break;
    case kShapeStatsPage:
        values = {text(), text()};
        break;
    case kShapeStatsPageByNumber:
        values = {text(), number(1, kMax)};
        break;
    case kShapePrintSubitems:
        values = {flag(), text()};
        break;
    case kShapeLightVector:
        values = {number(kMin, kMax), number(kMin, kMax), number(kMin, kMax)};
        break;
    case kShapeLogFilter:
        // Gives 19 values: the number at index 0 and the texts at 1 to 18.
        values.push_back(number(0, kMax));
        for (int i = 0; i < 18; i++) values.push_back(text());
        break;
    case kShapeLogFieldIndex:
        // number, name, type, position type, index, subindex, dividers, two
        // flags, leaf icon, interior icon, two reserved texts
        values = {number(0, kMax), text(), text(), text(), number(0, kMax), number(0, kMax), text(),
                  flag(),          flag(), text(), text(), text(),           text()};
        break;
    case kShapeDatabaseFieldInfo:
        // number, log field name, layout, collapse level, suppress level, two flags
        values = {number(1, kMax), text(), text(), number(0, kMax), number(0, kMax), flag(), flag()};
        break;
    case kShapePieSliceColor:
        values = {number(0, kMax), number(0, 255), number(0, 255), number(0, 255)};
        break;
    }
    // A shape without a case above gives an empty list, and its option is then declared with no
    // values.
    return values;
}

// Four composite shapes, each starting with a number, have a command type of their own; an option
// of any other shape gets 0.
static CommandType TypeOf(const ValueSpec& spec) {
    switch (spec.shape) {
    case kShapeLogFilter:
        return kCommandTypeLogFilter;
    case kShapePieSliceColor:
        return kCommandTypePieChartSliceColor;
    case kShapeDatabaseFieldInfo:
        return kCommandTypeDatabaseFieldInfo;
    case kShapeLogFieldIndex:
        return kCommandTypeLogFieldIndex;
    default:
        return 0;
    }
}

// Appends the options of one declaration group, in table order.
static void DeclareGroup_E(GlobalsStruct& gs, ConfigStruct& cs, OptionGroup group) {
    // Each call scans the whole table, so the list is ordered by group first and by table row
    // within a group. A kDeclLog row standing above a kDeclGlobal row still ends up after it.
    for (long i = 0; i < kOptionCount; i++) {
        const OptionSpec& spec = kOptionTable[i];
        if (spec.group != group) continue;
        // The kTemplate flag is inverted here: a row that has it passes false and is not settable,
        // while a row without it passes true.
        ConfigCommand* option = new ConfigCommand(!(spec.flags & kTemplate), (spec.flags & kProtected) != 0,
                                                  TypeOf(spec.values), spec.category, nullptr, spec.name,
                                                  spec.shortcut);
        // Values are added in the order MakeValues_E lists them, which fixes the index of each:
        // for kShapeRgb red is 0, green 1 and blue 2.
        for (ConfigVar* value : MakeValues_E(gs, cs, spec.values)) option->AddVariable(value);
        cs.config_commands->push_back(option);
    }
}

void ConfigInit_E(GlobalsStruct& gs, ConfigStruct& cs) {
    // One table per record: a second call must not declare every option again.
    if (cs.config_commands) return;
    // The list must exist before the calls below, since DeclareGroup_E appends through this
    // pointer without checking it.
    cs.config_commands = NewOptionTable();
    // The order of these calls decides where each group stands in the list. A new OptionGroup
    // needs its own call here, or its rows are never declared.
    ConfigInitGlobal_E(gs, cs);
    ConfigInitFormat_E(gs, cs);
    ConfigInitFilter_E(gs, cs);
    ConfigInitLocation_E(gs, cs);
    ConfigInitLog_E(gs, cs);
    ConfigInitMisc_E(gs, cs);
    ConfigInitOutput_E(gs, cs);
    ConfigInitStructure_E(gs, cs);
    ConfigInitGraph_E(gs, cs);
    ConfigInitGraph2_E(gs, cs);
    ConfigInitTable_E(gs, cs);
    ConfigInitHeader_E(gs, cs);
    ConfigInitDatabase_E(gs, cs);
    ConfigInitAnnotations_E(gs, cs);
    ConfigInitNetwork_E(gs, cs);
    ConfigInitSecurity_E(gs, cs);
    ConfigInitServerSideInclude_E(gs, cs);
    ConfigInitOptimization_E(gs, cs);
}

// Each of these functions needs the list to exist already. They have no guard against repetition,
// so a second call for a group would append its options again.
void ConfigInitGlobal_E(GlobalsStruct& gs, ConfigStruct& cs) { DeclareGroup_E(gs, cs, kDeclGlobal); }
void ConfigInitFormat_E(GlobalsStruct& gs, ConfigStruct& cs) { DeclareGroup_E(gs, cs, kDeclFormat); }
void ConfigInitFilter_E(GlobalsStruct& gs, ConfigStruct& cs) { DeclareGroup_E(gs, cs, kDeclFilter); }
void ConfigInitLocation_E(GlobalsStruct& gs, ConfigStruct& cs) { DeclareGroup_E(gs, cs, kDeclLocation); }
void ConfigInitLog_E(GlobalsStruct& gs, ConfigStruct& cs) { DeclareGroup_E(gs, cs, kDeclLog); }
void ConfigInitMisc_E(GlobalsStruct& gs, ConfigStruct& cs) { DeclareGroup_E(gs, cs, kDeclMisc); }
void ConfigInitOutput_E(GlobalsStruct& gs, ConfigStruct& cs) { DeclareGroup_E(gs, cs, kDeclOutput); }
// The structure options are declared with the database options.
void ConfigInitStructure_E(GlobalsStruct& gs, ConfigStruct& cs) { DeclareGroup_E(gs, cs, kDeclStructure); }
void ConfigInitGraph_E(GlobalsStruct& gs, ConfigStruct& cs) { DeclareGroup_E(gs, cs, kDeclGraph); }
void ConfigInitGraph2_E(GlobalsStruct& gs, ConfigStruct& cs) { DeclareGroup_E(gs, cs, kDeclGraph2); }
void ConfigInitTable_E(GlobalsStruct& gs, ConfigStruct& cs) { DeclareGroup_E(gs, cs, kDeclTable); }
void ConfigInitHeader_E(GlobalsStruct& gs, ConfigStruct& cs) { DeclareGroup_E(gs, cs, kDeclHeader); }
void ConfigInitDatabase_E(GlobalsStruct& gs, ConfigStruct& cs) { DeclareGroup_E(gs, cs, kDeclDatabase); }
void ConfigInitAnnotations_E(GlobalsStruct& gs, ConfigStruct& cs) { DeclareGroup_E(gs, cs, kDeclAnnotations); }
void ConfigInitNetwork_E(GlobalsStruct& gs, ConfigStruct& cs) { DeclareGroup_E(gs, cs, kDeclNetwork); }
void ConfigInitSecurity_E(GlobalsStruct& gs, ConfigStruct& cs) { DeclareGroup_E(gs, cs, kDeclSecurity); }
void ConfigInitServerSideInclude_E(GlobalsStruct& gs, ConfigStruct& cs) {
    DeclareGroup_E(gs, cs, kDeclServerSideInclude);
}
void ConfigInitOptimization_E(GlobalsStruct& gs, ConfigStruct& cs) { DeclareGroup_E(gs, cs, kDeclOptimization); }

// Defaults go through the same reader as configuration text instead of being assigned directly. A
// row whose defaultText is null has no line in that text, so this call leaves its placeholder as
// it was.
void ConfigDefaults_E(GlobalsStruct& gs, ConfigStruct& cs) {
    ReadConfigString_E(gs, cs, DefaultConfigText(), "[default config]", false, false, true, false);
}
