#include "foundation/language_module.h"

#include "foundation/errors.h"
#include "foundation/globals_struct.h"

static sstring UpperName(const sstring& name) {
    sstring upper = name;
    upper.ConvertToUppercase();
    return upper;
}

LanguageModule::LanguageModule() : locked(true) {}

void LanguageModule::SetGlobalVariable_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& name,
                                         const sstring& value) {
    if (locked) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    globals[UpperName(name)] = value;
}

void LanguageModule::SetLocalVariable(GlobalsStruct& gs, ConfigStruct&, const sstring& name,
                                      const sstring& value) {
    gs.languageLocals[UpperName(name)] = value;
}

bool LanguageModule::VariableDefined(GlobalsStruct& gs, ConfigStruct&, const sstring& name) {
    sstring upper = UpperName(name);
    return globals.count(upper) || gs.languageLocals.count(upper);
}

sstring LanguageModule::GetVariable_E(GlobalsStruct& gs, ConfigStruct&, const sstring& name) {
    sstring upper = UpperName(name);
    auto local = gs.languageLocals.find(upper);
    if (local != gs.languageLocals.end()) return local->second;
    auto global = globals.find(upper);
    if (global != globals.end()) return global->second;
    return name;
}

void EnsureLanguageModuleInitialized_E(GlobalsStruct&, ConfigStruct&) {}

void InitLanguageModule_E(GlobalsStruct&, ConfigStruct&) {}

void ReadLanguageModuleFile_E(GlobalsStruct&, ConfigStruct&, const char*) {}

void DefineBuiltInVariables_E(GlobalsStruct&, ConfigStruct&) {}

bool VariableDefined_E(GlobalsStruct& gs, ConfigStruct&, const sstring& name) {
    if (gs.errorFlag) return false;
    return gs.languageLocals.count(UpperName(name)) != 0;
}

void SetLanguageModuleLocalVariable_E(GlobalsStruct& gs, ConfigStruct&, sstring name, sstring value) {
    // The first error's parameters stay for its report.
    if (gs.errorFlag) return;
    gs.languageLocals[UpperName(name)] = value;
}
