// Language modules: every text the program shows is a named text of a module;
// each record also has local variables (message parameters and loop values).
#ifndef QUORVEL_FOUNDATION_LANGUAGE_MODULE_H
#define QUORVEL_FOUNDATION_LANGUAGE_MODULE_H

#include <map>

#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;

const long languageModuleVersion = 46;

class LanguageModule {
public:
    LanguageModule();

    void SetGlobalVariable_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& name, const sstring& value);
    void SetLocalVariable(GlobalsStruct& gs, ConfigStruct& cs, const sstring& name, const sstring& value);
    bool VariableDefined(GlobalsStruct& gs, ConfigStruct& cs, const sstring& name);
    sstring GetVariable_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& name);

    std::map<sstring, sstring> globals;
    bool locked;
};

void EnsureLanguageModuleInitialized_E(GlobalsStruct& gs, ConfigStruct& cs);
void InitLanguageModule_E(GlobalsStruct& gs, ConfigStruct& cs);
void ReadLanguageModuleFile_E(GlobalsStruct& gs, ConfigStruct& cs, const char* part);
void DefineBuiltInVariables_E(GlobalsStruct& gs, ConfigStruct& cs);
bool VariableDefined_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& name);
void SetLanguageModuleLocalVariable_E(GlobalsStruct& gs, ConfigStruct& cs, sstring name, sstring value);

#endif
