// Language modules: every text the program shows is a named text of a module;
// each record also has local variables (message parameters and loop values).
//
// A module is loaded once per language and process from the files of the
// information directory's Languages folder (the English files are written from
// the built-in texts when they are missing) and cached in the master record.
// Lookup order: the record's locals, the module, the built-in English texts,
// then the name itself. Locals are data unless set as markup: the expander
// puts them into a text only after the text itself has been expanded.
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

    // Fails (internal error) while the module is locked.
    void SetGlobalVariable_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& name, const sstring& value);
    // Sets a data local of the record; clears any markup mark of that name.
    void SetLocalVariable(GlobalsStruct& gs, ConfigStruct& cs, const sstring& name, const sstring& value);
    // A global of this module, a local of the record, or a built-in English text.
    bool VariableDefined(GlobalsStruct& gs, ConfigStruct& cs, const sstring& name);
    // The local, else the global, else the built-in English text, else name as given.
    sstring GetVariable_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& name);

    // Upper-cased name to text.
    std::map<sstring, sstring> globals;
    bool locked;
};

// Moves on whenever any module of the process is made or has a text set, so
// that what was derived from module texts can tell it may be out of date.
unsigned long LanguageTextsVersion();

void EnsureLanguageModuleInitialized_E(GlobalsStruct& gs, ConfigStruct& cs);
// Binds the record to the module of the configured language (English when
// the name is unusable or no file of it exists), loading it when not cached.
void InitLanguageModule_E(GlobalsStruct& gs, ConfigStruct& cs);
// Applies the file of one part ("Stats", "Docs", "Options", "Messages",
// "Admin") to the record's module, writing the English file when missing.
void ReadLanguageModuleFile_E(GlobalsStruct& gs, ConfigStruct& cs, const char* part);
// Defines ALL_ICON, GO_ICON, VERSION, PLATFORM, QUORVELINFO_DIRECTORY and
// RUNNING_QUORVEL_USERNAME in the record's module (which must be unlocked).
void DefineBuiltInVariables_E(GlobalsStruct& gs, ConfigStruct& cs);
bool VariableDefined_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& name);
// Sets a data local (a message parameter and the like); does nothing while an
// error is pending, so a report shows the first error's parameters.
void SetLanguageModuleLocalVariable_E(GlobalsStruct& gs, ConfigStruct& cs, sstring name, sstring value);
// Sets a local whose text is markup, expanded where a template names it. Any
// data inside it must have been made inert first (MakeMarkupInert).
void SetLanguageModuleMarkupLocalVariable_E(GlobalsStruct& gs, ConfigStruct& cs, sstring name, sstring markup);

// What a name stands for in a template: nothing, a data value (put in as it
// stands after expansion) or markup (expanded where it is used).
enum LanguageTextKind { kLanguageTextUndefined, kLanguageTextData, kLanguageTextMarkup };
// Looks the name up in the record's locals, its module and the built-in
// English texts (the record must have a module for the last two).
LanguageTextKind LookUpLanguageText(GlobalsStruct& gs, ConfigStruct& cs, const sstring& name, sstring& text);

// 1 to 32 characters of A-Z, a-z, 0-9, "_" and "-".
bool IsValidLanguageName(const sstring& name);
// The five parts in loading order.
extern const char* const languageModuleParts[5];
// The module holding the built-in English texts, parsed once per master
// record; null after an error.
LanguageModule* GetBuiltInLanguageModule_E(GlobalsStruct& gs, ConfigStruct& cs);

#endif
