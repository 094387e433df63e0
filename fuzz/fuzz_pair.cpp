#include "fuzz_pair.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <typeinfo>

#include "app/floor_services.h"
#include "app/program.h"
#include "config/config_types.h"
#include "config/option_copies.h"
#include "config/read_config_file.h"
#include "foundation/allocator.h"
#include "foundation/errors.h"
#include "foundation/process_globals.h"
#include "foundation/sstring.h"
#include "foundation/temp_string.h"

namespace {

FuzzPair* processPair = nullptr;
std::string* folderToRemove = nullptr;

void RemoveFolder() {
    if (!folderToRemove) return;
    std::error_code ec;
    std::filesystem::remove_all(*folderToRemove, ec);
}

// In TMPDIR when set, else in memory (/dev/shm) when there is such a
// folder: the harnesses write files for every input, and a disk-backed file
// system can make an input wait for the disk when a file is written again.
std::string MakeFolder() {
    const char* base = getenv("TMPDIR");
    struct stat shm;
    const char* fallback = stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) && access("/dev/shm", W_OK) == 0
                               ? "/dev/shm"
                               : "/tmp";
    std::string pattern = std::string(base && *base ? base : fallback) + "/quorvel-fuzz-XXXXXX";
    if (!mkdtemp(&pattern[0])) {
        fprintf(stderr, "fuzz set-up failed: no temporary folder %s\n", pattern.c_str());
        abort();
    }
    return pattern + "/";
}

bool SameText(const char* a, const char* b) { return strcmp(a ? a : "", b ? b : "") == 0; }

// Whether two values hold the same: kind, set flag, value and bounds. The
// used flag is left out; the caller copies it back.
bool SameValue(ConfigVar* a, ConfigVar* b) {
    if (typeid(*a) != typeid(*b) || a->set != b->set || a->GetAsLong() != b->GetAsLong()) return false;
    if (auto* s = dynamic_cast<ConfigString*>(a)) return SameText(s->text, static_cast<ConfigString*>(b)->text);
    if (auto* p = dynamic_cast<ConfigPathname*>(a)) return SameText(p->text, static_cast<ConfigPathname*>(b)->text);
    if (auto* l = dynamic_cast<ConfigLong*>(a)) {
        auto* o = static_cast<ConfigLong*>(b);
        return l->min == o->min && l->max == o->max;
    }
    if (auto* n = dynamic_cast<ConfigBytes*>(a)) {
        auto* o = static_cast<ConfigBytes*>(b);
        return n->min == o->min && n->max == o->max;
    }
    return true;
}

// The kinds of value SameValue tells apart by more than the set flag and the number.
enum ValueKind : char { kOtherValue, kStringValue, kPathnameValue, kLongValue, kBytesValue };

ValueKind KindOf(ConfigVar* value) {
    if (dynamic_cast<ConfigString*>(value)) return kStringValue;
    if (dynamic_cast<ConfigPathname*>(value)) return kPathnameValue;
    if (dynamic_cast<ConfigLong*>(value)) return kLongValue;
    if (dynamic_cast<ConfigBytes*>(value)) return kBytesValue;
    return kOtherValue;
}

// SameValue for a value known to be of the kind: the type checks, which
// cost most under the sanitizers, are left out.
bool SameValueOfKind(ConfigVar* a, ConfigVar* b, ValueKind kind) {
    if (a->set != b->set || a->GetAsLong() != b->GetAsLong()) return false;
    switch (kind) {
        case kStringValue:
            return SameText(static_cast<ConfigString*>(a)->text, static_cast<ConfigString*>(b)->text);
        case kPathnameValue:
            return SameText(static_cast<ConfigPathname*>(a)->text, static_cast<ConfigPathname*>(b)->text);
        case kLongValue:
            return static_cast<ConfigLong*>(a)->min == static_cast<ConfigLong*>(b)->min &&
                   static_cast<ConfigLong*>(a)->max == static_cast<ConfigLong*>(b)->max;
        case kBytesValue:
            return static_cast<ConfigBytes*>(a)->min == static_cast<ConfigBytes*>(b)->min &&
                   static_cast<ConfigBytes*>(a)->max == static_cast<ConfigBytes*>(b)->max;
        case kOtherValue:
            break;
    }
    return true;
}

// Makes a value of the kind noted hold what start holds, in place where the
// kind allows: texts written over their blocks, numbers and bounds copied.
// Other kinds are copied afresh; the copy is handed back (else null).
ConfigVar* PutBackValue(GlobalsStruct& gs, ConfigStruct& cs, ConfigVar*& live, ConfigVar* start, ValueKind kind) {
    switch (kind) {
        case kStringValue:
            SetStringValue_E(gs, cs, static_cast<ConfigString*>(live)->text, static_cast<ConfigString*>(start)->text);
            break;
        case kPathnameValue:
            SetStringValue_E(gs, cs, static_cast<ConfigPathname*>(live)->text,
                             static_cast<ConfigPathname*>(start)->text);
            break;
        case kLongValue:
            *static_cast<ConfigLong*>(live) = *static_cast<ConfigLong*>(start);
            break;
        case kBytesValue:
            *static_cast<ConfigBytes*>(live) = *static_cast<ConfigBytes*>(start);
            break;
        case kOtherValue:
            delete live;
            live = start->Clone_E(gs, cs);
            live->used = start->used;
            return live;
    }
    live->set = start->set;
    live->used = start->used;
    return nullptr;
}

bool SameOption(ConfigCommand& a, ConfigCommand& b) {
    if (strcmp(a.name, b.name) != 0 || a.settable != b.settable || a.type != b.type ||
        a.isProtected != b.isProtected || a.values.size() != b.values.size())
        return false;
    for (size_t i = 0; i < a.values.size(); i++) {
        if (!SameValue(a.values[i], b.values[i])) return false;
    }
    return true;
}

// A faithful copy: Clone_E makes every copy settable, a template included.
ConfigCommand* CopyOption(GlobalsStruct& gs, ConfigStruct& cs, const ConfigCommand& option) {
    ConfigCommand* copy = option.Clone_E(gs, cs);
    copy->settable = option.settable;
    return copy;
}

}  // namespace

// A smaller quarantine of freed memory than the default 256 MB, which alone
// held a harness's memory above 300 MB: an input frees far less than this
// between a free and the use that would find it.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=32"; }

FuzzPair& FuzzPair::Get(const std::string& options) {
    if (processPair) return *processPair;
    InstallFloorServices();
    InitializeTrueGlobals();
    processPair = new FuzzPair(MakeFolder());
    folderToRemove = &processPair->folder;
    atexit(RemoveFolder);
    processPair->SetUp(options);
    return *processPair;
}

FuzzPair::FuzzPair(const std::string& folder) : cs(gs), folder(folder) {}

void FuzzPair::SetUp(const std::string& options) {
    gs.config = &cs;
    topGS = &gs;
    topCS = &cs;
    SetQuorvelInfoDirectory(sstring(folder.c_str()));
    gs.consoleStream = &quiet;
    gs.outputStream = &quiet;
    Init_E(gs, cs);
    gs.infoDirectoryKnown = true;
    if (!gs.errorFlag) CopyConfigToGlobals_E(gs, cs);
    std::string text = options;
    for (size_t at; (at = text.find("{dir}")) != std::string::npos;) text.replace(at, 5, folder);
    if (!gs.errorFlag) Apply(text, "fuzz set-up");
    if (!gs.errorFlag) CopyConfigToGlobals_E(gs, cs);
    if (gs.errorFlag) Fail("fuzz set-up failed: options");
    KeepAsStart();
}

void FuzzPair::KeepAsStart() {
    for (ConfigCommand* option : pristine) delete option;
    pristine.clear();
    kept.clear();
    for (ConfigCommand* option : *cs.config_commands) {
        pristine.push_back(CopyOption(gs, cs, *option));
        kept.push_back({option, option->values, {}});
        for (ConfigVar* value : option->values) kept.back().kinds.push_back(KindOf(value));
    }
    logFieldCount = cs.log_field_count;
    databaseFieldCount = cs.database_field_count;
    locals = gs.languageLocals;
}

// Values that are still the objects kept are compared by the kind noted;
// others in full.
bool FuzzPair::Unchanged(ConfigCommand& live, size_t i) {
    ConfigCommand& start = *pristine[i];
    if (live.values != kept[i].values) return SameOption(live, start);
    if ((live.name != start.name && strcmp(live.name, start.name) != 0) || live.settable != start.settable ||
        live.type != start.type || live.isProtected != start.isProtected)
        return false;
    for (size_t v = 0; v < live.values.size(); v++) {
        if (!SameValueOfKind(live.values[v], start.values[v], static_cast<ValueKind>(kept[i].kinds[v]))) return false;
    }
    return true;
}

// An entry that is still the one kept, with the value objects kept, takes the
// start's values in place; false (nothing done) when anything else changed.
bool FuzzPair::PutBackValues(ConfigCommand& live, size_t i) {
    ConfigCommand& start = *pristine[i];
    if (live.values != kept[i].values || strcmp(live.name, start.name) != 0 || live.settable != start.settable ||
        live.type != start.type || live.isProtected != start.isProtected)
        return false;
    for (size_t v = 0; v < live.values.size(); v++) {
        const ValueKind kind = static_cast<ValueKind>(kept[i].kinds[v]);
        if (SameValueOfKind(live.values[v], start.values[v], kind)) {
            live.values[v]->used = start.values[v]->used;
            continue;
        }
        if (ConfigVar* copy = PutBackValue(gs, cs, live.values[v], start.values[v], kind)) kept[i].values[v] = copy;
    }
    return !gs.errorFlag;
}

// Every entry of the live table is visited once: an entry that is still the
// one kept in its place takes the pristine values into the value objects
// kept; any other is deleted and a copy of the pristine entry takes its
// place; entries beyond the pristine table (instances the input added) go.
bool FuzzPair::RestoreOptionTable() {
    OptionTable& table = *cs.config_commands;
    bool changed = table.size() != pristine.size();
    for (size_t i = 0; i < pristine.size(); i++) {
        ConfigCommand* live = i < table.size() ? table[i] : nullptr;
        if (live && live == kept[i].option && Unchanged(*live, i)) {
            for (size_t v = 0; v < live->values.size(); v++) live->values[v]->used = pristine[i]->values[v]->used;
            continue;
        }
        changed = true;
        if (live && live == kept[i].option && PutBackValues(*live, i)) continue;
        delete live;
        ConfigCommand* copy = CopyOption(gs, cs, *pristine[i]);
        if (i < table.size())
            table[i] = copy;
        else
            table.push_back(copy);
        kept[i].option = copy;
        kept[i].values = copy->values;
    }
    for (size_t i = pristine.size(); i < table.size(); i++) delete table[i];
    table.resize(pristine.size());
    return changed;
}

void FuzzPair::ClearRunState() {
    gs.errorFlag = false;
    ResetErrorStream(gs, cs);
    ResetTempString(gs);
    gs.consoleStream = &quiet;
    gs.outputStream = &quiet;
}

void FuzzPair::Begin() {
    ClearRunState();
    gs.languageLocals.clear();
    RestoreOptionTable();
    cs.log_field_count = logFieldCount;
    cs.database_field_count = databaseFieldCount;
    CopyConfigToGlobals_E(gs, cs);
    if (gs.errorFlag) Fail("copying the options back failed");
}

bool FuzzPair::Resume() {
    ClearRunState();
    PutBackMap(gs.languageLocals, locals);
    return RestoreOptionTable();
}

void FuzzPair::Fail(const char* what) {
    fprintf(stderr, "%s\n%s\n", what, gs.errorBuffer ? gs.errorBuffer : "");
    for (const auto& local : gs.languageLocals) fprintf(stderr, "%s = %s\n", local.first.c_str(), local.second.c_str());
    abort();
}

void FuzzPair::ReportAndClear() {
    if (gs.errorFlag) ReportError_E(gs, cs);
    gs.errorFlag = false;
    ResetErrorStream(gs, cs);
}

bool FuzzPair::Apply(const std::string& text, const char* label, bool commandLine, bool password) {
    ReadConfigString_E(gs, cs, sstring(text.c_str()), label, commandLine, password, false, false);
    return !gs.errorFlag;
}

bool WriteFuzzFile(const std::string& path, const uint8_t* data, size_t size) {
    // A new file rather than the old one emptied: ext4 writes a file that is
    // truncated and written again through to the disk when it is closed,
    // which made every input wait for the disk.
    unlink(path.c_str());
    FILE* out = fopen(path.c_str(), "wb");
    if (!out) return false;
    bool written = fwrite(data, 1, size, out) == size;
    return fclose(out) == 0 && written;
}
