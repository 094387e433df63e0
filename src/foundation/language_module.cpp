#include "foundation/language_module.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "foundation/builtin_texts.h"
#include "foundation/config_struct.h"
#include "foundation/errors.h"
#include "foundation/file_util.h"
#include "foundation/globals_struct.h"
#include "foundation/markup.h"
#include "foundation/process_globals.h"
#include "foundation/text_helpers.h"

const char* const languageModuleParts[5] = {"Stats", "Docs", "Options", "Messages", "Admin"};

namespace {

// Cache keys of the built-in English module and of the stand-in modules used
// without a Languages folder; never valid language names.
const char* const kBuiltInKey = "(built-in)";
const char* const kProvisionalKey = "(provisional)";
const char* const kEnglish = "English";

sstring UpperName(const sstring& name) {
    sstring upper = name;
    upper.ConvertToUppercase();
    return upper;
}

// The record that holds the module cache.
GlobalsStruct& CacheOwner(GlobalsStruct& gs) { return gs.master ? *gs.master : gs; }

LanguageModule* CachedModule(GlobalsStruct& gs, const sstring& key) {
    GlobalsStruct& owner = CacheOwner(gs);
    auto it = owner.languageModules.find(key);
    return it == owner.languageModules.end() ? nullptr : it->second;
}

const LanguageModule* BuiltInModuleIfLoaded(GlobalsStruct& gs) { return CachedModule(gs, kBuiltInKey); }

std::atomic<unsigned long> lastTextsVersion{0};

// Every local is set here. A new local hides a module text of its name, so
// the expansions kept of module texts go when one of them has that name.
void StoreLocal(GlobalsStruct& gs, const sstring& upper, const sstring& value) {
    if (gs.languageLocals.insert_or_assign(upper, value).second && gs.expandedNamedTexts.count(upper))
        ForgetExpandedNamedTexts(gs);
}

sstring TraceText(const sstring& text) {
    if (text.length() <= 40) return text;
    return text.substr(0, 40) + "...";
}

// The language trace (program name containing "lmd") goes to standard error.
void Trace(GlobalsStruct& gs, ConfigStruct& cs, const char* what, const sstring& name, const sstring& value) {
    GlobalsStruct* top = GlobalsStruct::Master();
    if (!gs.traceLanguageVariables && !(top && top->traceLanguageVariables)) return;
    if (!OutputStreamWithVerbose(gs, cs, -1)) return;
    std::cerr << what << TraceText(name) << " = " << TraceText(value) << "\n";
    std::cerr.flush();
}

sstring LanguagesFolder() {
    sstring info = GetQuorvelInfoDirectory();
    if (info.length() == 0) return sstring();
    if (info[info.length() - 1] != '/') info += "/";
    return info + "Languages/";
}

sstring ModuleFileName(const sstring& folder, const sstring& language, const char* part, long version) {
    return folder + language + "-" + part + "-v" + std::to_string(version).c_str();
}

bool PathExists(const sstring& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

bool IsFolder(const sstring& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The language the record is bound to: the configured one when its name is
// usable and a file of it exists, otherwise English.
sstring ChosenLanguage(const sstring& configured, const sstring& folder) {
    if (configured == kEnglish || !IsValidLanguageName(configured) || folder.length() == 0) return kEnglish;
    for (const char* part : languageModuleParts)
        for (long version = languageModuleVersion; version >= 1; version--)
            if (PathExists(ModuleFileName(folder, configured, part, version))) return configured;
    return kEnglish;
}

// Creates the Languages folder with the configured mode; failure is silent
// (the built-in texts are used then).
void MakeLanguagesFolder(ConfigStruct& cs, const sstring& folder) {
    sstring path = folder.substr(0, folder.length() - 1);
    if (mkdir(path.c_str(), 0700) == 0) {
        if (chmod(path.c_str(), static_cast<mode_t>(cs.quorvel_info_directory_permissions & 07777)) != 0) {
            // The folder exists and is usable by its owner; its mode stays 0700.
        }
    }
}

// Writes a missing module file: the text goes to a temporary file in the same
// folder, every write and the close checked, and is then linked to its name,
// which never replaces a file that appeared meanwhile.
void WriteModuleFile_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& folder, const sstring& path,
                       const char* text) {
    static unsigned long counter = 0;
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; attempt++) {
        temporary = std::string(folder.c_str()) + ".qvtmp-lang-" + std::to_string(static_cast<long>(getpid())) +
                    "-" + std::to_string(++counter);
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        FailWith(gs, cs, "{ERROR_CREATE_FILE}", {path});
        return;
    }
    bool ok = WriteAll(fd, text, strlen(text));
    if (ok && fchmod(fd, static_cast<mode_t>(cs.configuration_file_permissions & 07777)) != 0) ok = false;
    if (ok && fsync(fd) != 0) ok = false;
    if (close(fd) != 0) ok = false;
    if (ok && link(temporary.c_str(), path.c_str()) != 0 && errno != EEXIST) {
        // File systems without hard links: rename, still only over nothing.
        ok = !PathExists(path) ? rename(temporary.c_str(), path.c_str()) == 0 : true;
    }
    unlink(temporary.c_str());
    if (!ok) FailWith(gs, cs, "{ERROR_CREATE_FILE}", {path});
}

// Reads a module file and applies its pairs to the record's module.
void ApplyModuleFile_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& path) {
    sstring text;
    ReadStringFromFile_E(gs, cs, text, path);
    if (gs.errorFlag) return;
    floorServices.readLanguageModuleText_E(gs, cs, text, path.c_str());
}

const char* BuiltInPartText(const char* part) {
    for (const char* known : languageModuleParts)
        if (strcmp(part, known) == 0) return BuiltInText((sstring("English-") + part).c_str());
    return nullptr;
}

// One part for the given language.
void ReadPart_E(GlobalsStruct& gs, ConfigStruct& cs, const char* part, const sstring& language) {
    const char* builtIn = BuiltInPartText(part);
    if (!builtIn) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    sstring folder = LanguagesFolder();
    if (language != kEnglish) {
        sstring own = ModuleFileName(folder, language, part, languageModuleVersion);
        if (PathExists(own)) {
            ApplyModuleFile_E(gs, cs, own);
            return;
        }
    }
    sstring english = ModuleFileName(folder, kEnglish, part, languageModuleVersion);
    if (!PathExists(english)) {
        WriteModuleFile_E(gs, cs, folder, english, builtIn);
        if (gs.errorFlag) return;
    }
    ApplyModuleFile_E(gs, cs, english);
    if (gs.errorFlag || language == kEnglish) return;
    // An older translation is laid over the current English texts.
    for (long version = languageModuleVersion - 1; version >= 1; version--) {
        sstring older = ModuleFileName(folder, language, part, version);
        if (PathExists(older)) {
            ApplyModuleFile_E(gs, cs, older);
            return;
        }
    }
}

// True when every English file is missing or holds exactly the built-in text.
bool EnglishFilesAreBuiltIn(const sstring& folder) {
    for (const char* part : languageModuleParts) {
        sstring path = ModuleFileName(folder, kEnglish, part, languageModuleVersion);
        if (!PathExists(path)) continue;
        std::ifstream in(path.c_str(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        if (!in || text.str() != BuiltInPartText(part)) return false;
    }
    return true;
}

void DefineBuiltInVariablesIn_E(GlobalsStruct& gs, ConfigStruct& cs, LanguageModule* module) {
    LanguageModule* saved = gs.currentLanguageModule;
    gs.currentLanguageModule = module;
    module->locked = false;
    DefineBuiltInVariables_E(gs, cs);
    module->locked = true;
    gs.currentLanguageModule = saved;
}

// An empty module (every lookup falls through to the built-in texts) for
// records whose information directory cannot hold a Languages folder, kept
// per directory: when the directory changes (it is located or created after
// the first text was needed), the record takes up the files of the new one.
sstring ProvisionalKey(const sstring& infoDirectory) { return sstring(kProvisionalKey) + infoDirectory; }

LanguageModule* ProvisionalModule(GlobalsStruct& gs, const sstring& infoDirectory) {
    sstring key = ProvisionalKey(infoDirectory);
    LanguageModule* module = CachedModule(gs, key);
    if (!module) {
        module = new LanguageModule;
        CacheOwner(gs).languageModules[key] = module;
    }
    return module;
}

// True when the record is bound provisionally for another information
// directory than the current one.
bool BoundProvisionally(GlobalsStruct& gs) {
    LanguageModule* current = gs.currentLanguageModule;
    for (auto& entry : CacheOwner(gs).languageModules) {
        if (entry.second != current) continue;
        if (!StartsWith(entry.first, kProvisionalKey)) return false;
        return !(entry.first == ProvisionalKey(GetQuorvelInfoDirectory()));
    }
    return false;
}

}  // namespace

LanguageModule::LanguageModule() : locked(true) { ++lastTextsVersion; }

unsigned long LanguageTextsVersion() { return lastTextsVersion; }

void LanguageModule::SetGlobalVariable_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& name,
                                         const sstring& value) {
    if (locked) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    Trace(gs, cs, "Set global variable ", name, value);
    globals[UpperName(name)] = value;
    ++lastTextsVersion;
}

void LanguageModule::SetLocalVariable(GlobalsStruct& gs, ConfigStruct& cs, const sstring& name,
                                      const sstring& value) {
    Trace(gs, cs, "Set local variable ", name, value);
    sstring upper = UpperName(name);
    StoreLocal(gs, upper, value);
    gs.languageMarkupLocals.erase(upper);
}

bool LanguageModule::VariableDefined(GlobalsStruct& gs, ConfigStruct& cs, const sstring& name) {
    sstring text;
    if (globals.count(UpperName(name))) return true;
    return LookUpLanguageText(gs, cs, name, text) != kLanguageTextUndefined;
}

sstring LanguageModule::GetVariable_E(GlobalsStruct& gs, ConfigStruct&, const sstring& name) {
    sstring upper = UpperName(name);
    auto local = gs.languageLocals.find(upper);
    if (local != gs.languageLocals.end()) return local->second;
    auto global = globals.find(upper);
    if (global != globals.end()) return global->second;
    const LanguageModule* builtIn = BuiltInModuleIfLoaded(gs);
    if (builtIn && builtIn != this) {
        auto english = builtIn->globals.find(upper);
        if (english != builtIn->globals.end()) return english->second;
    }
    return name;
}

LanguageTextKind LookUpLanguageText(GlobalsStruct& gs, ConfigStruct&, const sstring& name, sstring& text) {
    sstring upper = UpperName(name);
    auto local = gs.languageLocals.find(upper);
    if (local != gs.languageLocals.end()) {
        text = local->second;
        return gs.languageMarkupLocals.count(upper) ? kLanguageTextMarkup : kLanguageTextData;
    }
    const LanguageModule* module = gs.currentLanguageModule;
    if (module) {
        auto global = module->globals.find(upper);
        if (global != module->globals.end()) {
            text = global->second;
            return kLanguageTextMarkup;
        }
    }
    const LanguageModule* builtIn = BuiltInModuleIfLoaded(gs);
    if (builtIn && builtIn != module) {
        auto english = builtIn->globals.find(upper);
        if (english != builtIn->globals.end()) {
            text = english->second;
            return kLanguageTextMarkup;
        }
    }
    return kLanguageTextUndefined;
}

bool IsValidLanguageName(const sstring& name) {
    unsigned long n = name.length();
    if (n < 1 || n > 32) return false;
    for (unsigned long i = 0; i < n; i++) {
        char c = name[i];
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                  c == '-';
        if (!ok) return false;
    }
    return true;
}

LanguageModule* GetBuiltInLanguageModule_E(GlobalsStruct& gs, ConfigStruct& cs) {
    LanguageModule* module = CachedModule(gs, kBuiltInKey);
    if (module) return module;
    if (gs.errorFlag) return nullptr;
    module = new LanguageModule;
    // Cached at once, so that the cache owner deletes it whatever happens.
    CacheOwner(gs).languageModules[kBuiltInKey] = module;
    LanguageModule* saved = gs.currentLanguageModule;
    gs.currentLanguageModule = module;
    gs.languageModuleLoadingDepth++;
    static const char* const kBuiltInOrder[5] = {"Stats", "Messages", "Docs", "Options", "Admin"};
    for (const char* part : kBuiltInOrder) {
        const char* text = BuiltInPartText(part);
        if (text && *text) floorServices.readLanguageModuleText_E(gs, cs, text, "language module");
        if (gs.errorFlag) break;
    }
    if (!gs.errorFlag) {
        module->locked = false;
        DefineBuiltInVariables_E(gs, cs);
        module->locked = true;
    }
    gs.languageModuleLoadingDepth--;
    gs.currentLanguageModule = saved;
    return gs.errorFlag ? nullptr : module;
}

void EnsureLanguageModuleInitialized_E(GlobalsStruct& gs, ConfigStruct& cs) {
    // An error met while the module is set up (a module file that cannot be
    // written) finds it as it stands, instead of setting it up again.
    if (gs.languageModuleLoadingDepth > 0) return;
    if (!gs.currentLanguageModule) {
        InitLanguageModule_E(gs, cs);
        return;
    }
    if (gs.errorFlag) return;
    if (BoundProvisionally(gs)) InitLanguageModule_E(gs, cs);
}

void InitLanguageModule_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (gs.errorFlag) return;
    LanguageModule* builtIn = GetBuiltInLanguageModule_E(gs, cs);
    if (gs.errorFlag) return;
    std::map<sstring, LanguageModule*>& cache = CacheOwner(gs).languageModules;

    sstring configured = cs.language_module_pathname;
    if (IsValidLanguageName(configured)) {
        auto cached = cache.find(configured);
        if (cached != cache.end()) {
            gs.currentLanguageModule = cached->second;
            return;
        }
    }
    sstring folder = LanguagesFolder();
    sstring language = ChosenLanguage(configured, folder);
    auto cached = cache.find(language);
    if (cached != cache.end()) {
        gs.currentLanguageModule = cached->second;
        return;
    }
    if (folder.length() > 0) MakeLanguagesFolder(cs, folder);
    if (folder.length() == 0 || !IsFolder(folder)) {
        // No Languages folder: the built-in texts serve and nothing is written.
        gs.currentLanguageModule = ProvisionalModule(gs, GetQuorvelInfoDirectory());
        return;
    }

    if (language == kEnglish && EnglishFilesAreBuiltIn(folder)) {
        // Unchanged (or missing) English files: the built-in module holds
        // every text; only the missing files are written.
        gs.languageModuleLoadingDepth++;
        for (const char* part : languageModuleParts) {
            sstring path = ModuleFileName(folder, kEnglish, part, languageModuleVersion);
            if (!PathExists(path)) WriteModuleFile_E(gs, cs, folder, path, BuiltInPartText(part));
            if (gs.errorFlag) break;
        }
        gs.languageModuleLoadingDepth--;
        gs.currentLanguageModule = builtIn;
        if (gs.errorFlag) return;
        DefineBuiltInVariablesIn_E(gs, cs, builtIn);
        if (gs.errorFlag) return;
        cache[language] = builtIn;
        return;
    }

    LanguageModule* module = new LanguageModule;
    gs.currentLanguageModule = module;
    gs.languageModuleLoadingDepth++;
    for (const char* part : languageModuleParts) {
        ReadPart_E(gs, cs, part, language);
        if (gs.errorFlag) break;
    }
    gs.languageModuleLoadingDepth--;
    // After an error the partly loaded module stays the record's, uncached (a
    // later record tries again); lookups fall back to the built-in texts.
    if (gs.errorFlag) return;
    DefineBuiltInVariablesIn_E(gs, cs, module);
    if (gs.errorFlag) return;
    cache[language] = module;
}

void ReadLanguageModuleFile_E(GlobalsStruct& gs, ConfigStruct& cs, const char* part) {
    if (gs.errorFlag) return;
    if (!gs.currentLanguageModule) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    gs.languageModuleLoadingDepth++;
    ReadPart_E(gs, cs, part, ChosenLanguage(cs.language_module_pathname, LanguagesFolder()));
    gs.languageModuleLoadingDepth--;
}

void DefineBuiltInVariables_E(GlobalsStruct& gs, ConfigStruct& cs) {
    LanguageModule* module = gs.currentLanguageModule;
    if (!module) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    sstring allIcon = floorServices.imageTag_E(gs, cs, "all.gif", 14, 12, false);
    if (gs.errorFlag) return;
    module->SetGlobalVariable_E(gs, cs, "ALL_ICON", allIcon);
    if (gs.errorFlag) return;
    sstring goIcon = floorServices.imageTag_E(gs, cs, "go.gif", 14, 12, false);
    if (gs.errorFlag) return;
    module->SetGlobalVariable_E(gs, cs, "GO_ICON", goIcon);
    if (gs.errorFlag) return;
    module->SetGlobalVariable_E(gs, cs, "VERSION", VersionNumber());
    if (gs.errorFlag) return;
    module->SetGlobalVariable_E(gs, cs, "PLATFORM", "UNIX");
    if (gs.errorFlag) return;
    // A path or user name is data inside a module text: made inert so that the
    // expander shows it as it is.
    module->SetGlobalVariable_E(gs, cs, "QUORVELINFO_DIRECTORY", MakeMarkupInert(GetQuorvelInfoDirectory()));
    if (gs.errorFlag) return;
    const char* user = GetUsername();
    if (user) module->SetGlobalVariable_E(gs, cs, "RUNNING_QUORVEL_USERNAME", MakeMarkupInert(user));
}

bool VariableDefined_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& name) {
    EnsureLanguageModuleInitialized_E(gs, cs);
    if (gs.errorFlag) return false;
    if (gs.currentLanguageModule) return gs.currentLanguageModule->VariableDefined(gs, cs, name);
    sstring text;
    return LookUpLanguageText(gs, cs, name, text) != kLanguageTextUndefined;
}

void SetLanguageModuleLocalVariable_E(GlobalsStruct& gs, ConfigStruct& cs, sstring name, sstring value) {
    if (gs.detachedErrors) {
        if (!gs.errorFlag) StoreLocal(gs, UpperName(name), value);
        return;
    }
    EnsureLanguageModuleInitialized_E(gs, cs);
    // The first error's parameters stay for its report.
    if (gs.errorFlag) return;
    if (gs.currentLanguageModule) {
        gs.currentLanguageModule->SetLocalVariable(gs, cs, name, value);
    } else {
        sstring upper = UpperName(name);
        StoreLocal(gs, upper, value);
        gs.languageMarkupLocals.erase(upper);
    }
}

void SetLanguageModuleMarkupLocalVariable_E(GlobalsStruct& gs, ConfigStruct& cs, sstring name, sstring markup) {
    EnsureLanguageModuleInitialized_E(gs, cs);
    if (gs.errorFlag) return;
    Trace(gs, cs, "Set local variable ", name, markup);
    sstring upper = UpperName(name);
    StoreLocal(gs, upper, markup);
    gs.languageMarkupLocals.insert(upper);
}
