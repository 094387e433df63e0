#include "options/config_init.h"

#include <vector>

#include "foundation/config_struct.h"
#include "config/config_types.h"
#include "config/read_config_file.h"
#include "options/expiry_days_value.h"
#include "options/option_table.h"

// The value objects of one option, in value order, neither set nor used.
// Their contents are placeholders that the default lines replace.
static std::vector<ConfigVar*> MakeValues(GlobalsStruct& gs, ConfigStruct& cs, const ValueSpec& spec) {
    auto text = [&]() -> ConfigVar* { return new ConfigString(gs, cs, ""); };
    auto number = [](long min, long max) -> ConfigVar* { return new ConfigLong(min > 0 ? min : 0, min, max); };
    auto flag = []() -> ConfigVar* { return new ConfigBool(false); };
    std::vector<ConfigVar*> values;
    switch (spec.shape) {
    case kShapeBool:
        values = {flag()};
        break;
    case kShapeInt:
        values = {number(spec.min, spec.max)};
        break;
    case kShapeBytes:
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
    return values;
}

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
static void DeclareGroup(GlobalsStruct& gs, ConfigStruct& cs, OptionGroup group) {
    for (long i = 0; i < kOptionCount; i++) {
        const OptionSpec& spec = kOptionTable[i];
        if (spec.group != group) continue;
        ConfigCommand* option = new ConfigCommand(!(spec.flags & kTemplate), (spec.flags & kProtected) != 0,
                                                  TypeOf(spec.values), spec.category, nullptr, spec.name,
                                                  spec.shortcut);
        for (ConfigVar* value : MakeValues(gs, cs, spec.values)) option->AddVariable(value);
        cs.config_commands->push_back(option);
    }
}

void ConfigInit(GlobalsStruct& gs, ConfigStruct& cs) {
    // One table per record: a second call must not declare every option again.
    if (cs.config_commands) return;
    cs.config_commands = NewOptionTable();
    ConfigInitGlobal(gs, cs);
    ConfigInitFormat(gs, cs);
    ConfigInitFilter(gs, cs);
    ConfigInitLocation(gs, cs);
    ConfigInitLog(gs, cs);
    ConfigInitMisc(gs, cs);
    ConfigInitOutput(gs, cs);
    ConfigInitStructure(gs, cs);
    ConfigInitGraph(gs, cs);
    ConfigInitGraph2(gs, cs);
    ConfigInitTable(gs, cs);
    ConfigInitHeader(gs, cs);
    ConfigInitDatabase(gs, cs);
    ConfigInitAnnotations(gs, cs);
    ConfigInitNetwork(gs, cs);
    ConfigInitSecurity(gs, cs);
    ConfigInitServerSideInclude(gs, cs);
    ConfigInitOptimization(gs, cs);
}

void ConfigInitGlobal(GlobalsStruct& gs, ConfigStruct& cs) { DeclareGroup(gs, cs, kDeclGlobal); }
void ConfigInitFormat(GlobalsStruct& gs, ConfigStruct& cs) { DeclareGroup(gs, cs, kDeclFormat); }
void ConfigInitFilter(GlobalsStruct& gs, ConfigStruct& cs) { DeclareGroup(gs, cs, kDeclFilter); }
void ConfigInitLocation(GlobalsStruct& gs, ConfigStruct& cs) { DeclareGroup(gs, cs, kDeclLocation); }
void ConfigInitLog(GlobalsStruct& gs, ConfigStruct& cs) { DeclareGroup(gs, cs, kDeclLog); }
void ConfigInitMisc(GlobalsStruct& gs, ConfigStruct& cs) { DeclareGroup(gs, cs, kDeclMisc); }
void ConfigInitOutput(GlobalsStruct& gs, ConfigStruct& cs) { DeclareGroup(gs, cs, kDeclOutput); }
// The structure options are declared with the database options.
void ConfigInitStructure(GlobalsStruct& gs, ConfigStruct& cs) { DeclareGroup(gs, cs, kDeclStructure); }
void ConfigInitGraph(GlobalsStruct& gs, ConfigStruct& cs) { DeclareGroup(gs, cs, kDeclGraph); }
void ConfigInitGraph2(GlobalsStruct& gs, ConfigStruct& cs) { DeclareGroup(gs, cs, kDeclGraph2); }
void ConfigInitTable(GlobalsStruct& gs, ConfigStruct& cs) { DeclareGroup(gs, cs, kDeclTable); }
void ConfigInitHeader(GlobalsStruct& gs, ConfigStruct& cs) { DeclareGroup(gs, cs, kDeclHeader); }
void ConfigInitDatabase(GlobalsStruct& gs, ConfigStruct& cs) { DeclareGroup(gs, cs, kDeclDatabase); }
void ConfigInitAnnotations(GlobalsStruct& gs, ConfigStruct& cs) { DeclareGroup(gs, cs, kDeclAnnotations); }
void ConfigInitNetwork(GlobalsStruct& gs, ConfigStruct& cs) { DeclareGroup(gs, cs, kDeclNetwork); }
void ConfigInitSecurity(GlobalsStruct& gs, ConfigStruct& cs) { DeclareGroup(gs, cs, kDeclSecurity); }
void ConfigInitServerSideInclude(GlobalsStruct& gs, ConfigStruct& cs) {
    DeclareGroup(gs, cs, kDeclServerSideInclude);
}
void ConfigInitOptimization(GlobalsStruct& gs, ConfigStruct& cs) { DeclareGroup(gs, cs, kDeclOptimization); }

void ConfigDefaults_E(GlobalsStruct& gs, ConfigStruct& cs) {
    ReadConfigString_E(gs, cs, DefaultConfigText(), "[default config]", false, false, true, false);
}
