// The one record pair of a fuzzing process, set up as a run sets it up
// (built-in English texts, the default options, then the harness's own) over
// a temporary folder of its own, which is also the information directory and
// goes when the process ends.
//
// The option table is made once per process. Each input starts from the
// table as it was after set-up: Begin puts back the entries the previous
// input changed, so that every input runs alone and a reproducer fails the
// same way on its own.
#ifndef QUORVEL_FUZZ_FUZZ_PAIR_H
#define QUORVEL_FUZZ_FUZZ_PAIR_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "foundation/config_struct.h"
#include "foundation/globals_struct.h"

class ConfigCommand;
class ConfigVar;

class FuzzPair {
public:
    // The process's pair, made on the first call: options is option text
    // applied after the defaults, in which "{dir}" stands for the pair's
    // folder. Set-up failing ends the process: the harness itself is wrong.
    static FuzzPair& Get(const std::string& options);

    // Makes the pair's present state the one each input starts from, for a
    // harness whose set-up goes on after Get.
    void KeepAsStart();
    // Makes the pair as it was after set-up: the option table, the options
    // copied into the record, no error, no temporary texts or message
    // parameters.
    void Begin();
    // Begin for a harness whose inputs leave the record's copies of the
    // options alone (or whose harness puts back what they change): the
    // option table and the language module's local texts go back to their
    // state after set-up, without copying every option into the record again,
    // which costs far more than the rest of an input. True when the option
    // table had changed.
    bool Resume();
    // Shows a pending error as a run does (on a stream that drops it), so
    // that its message and parameters are expanded; clears it.
    void ReportAndClear();
    // Stops the process, showing what went wrong and the pending error: the
    // harness found a fault that is no crash, or cannot set itself up.
    [[noreturn]] void Fail(const char* what);
    // Applies option text under a label with the given source flags; false
    // after an error (left pending).
    bool Apply(const std::string& text, const char* label, bool commandLine = false, bool password = false);

    // A path in the pair's folder.
    std::string Path(const std::string& name) const { return folder + name; }
    const std::string& Folder() const { return folder; }

    GlobalsStruct gs;
    ConfigStruct cs;

private:
    explicit FuzzPair(const std::string& folder);
    FuzzPair(const FuzzPair&) = delete;
    FuzzPair& operator=(const FuzzPair&) = delete;
    void SetUp(const std::string& options);
    // True when an entry had changed.
    bool RestoreOptionTable();
    void ClearRunState();

    // Ends with "/".
    std::string folder;
    // Discards everything written to it.
    std::ostream quiet{nullptr};
    // The table after set-up: a copy of each entry, and the entry the live
    // table held (or was given back) in that place, with its value objects
    // and their kinds.
    struct KeptEntry {
        ConfigCommand* option;
        std::vector<ConfigVar*> values;
        std::vector<char> kinds;
    };
    bool Unchanged(ConfigCommand& live, size_t i);
    bool PutBackValues(ConfigCommand& live, size_t i);
    std::vector<ConfigCommand*> pristine;
    std::vector<KeptEntry> kept;
    // The field counts the option reader raises in the record, after set-up.
    long logFieldCount = 0;
    long databaseFieldCount = 0;
    // The language module's local texts after set-up (icons, field names).
    std::map<sstring, sstring> locals;
};

// Makes live hold what kept holds by their difference: entries kept are
// assigned over (a text of the same length goes into its block), others go or
// come. A map assigned afresh costs an allocation per text.
template <class Map>
void PutBackMap(Map& live, const Map& kept) {
    auto at = live.begin();
    for (const auto& entry : kept) {
        while (at != live.end() && live.key_comp()(at->first, entry.first)) at = live.erase(at);
        if (at == live.end() || live.key_comp()(entry.first, at->first)) {
            live.emplace_hint(at, entry);
        } else {
            at->second = entry.second;
            ++at;
        }
    }
    live.erase(at, live.end());
}

// Writes bytes to a file whole; false when that fails.
bool WriteFuzzFile(const std::string& path, const uint8_t* data, size_t size);

#endif
