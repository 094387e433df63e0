// Log filter lines: each line of an input is read as the values of one
// log_filter line (the extended form or an older one-word form); the filters
// are then compiled and run over every entry of a small combined log. The
// configuration has no filters of its own (the seed corpus holds the default
// ones), so that an input pays only for compiling its own.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "config/config_types.h"
#include "config/read_config_file.h"
#include "fuzz_pair.h"
#include "log/log_setup.h"
#include "log_reading.h"

#ifndef QUORVEL_SOURCE_DIR
#error "the build names the source folder"
#endif

namespace {

FuzzPair& Pair() {
    static FuzzPair& pair = [] () -> FuzzPair& {
        FuzzPair& made = LogReadingPair(LogReadingOptions("ApacheExtended", false));
        std::ifstream in(QUORVEL_SOURCE_DIR "/tests/data/logs/ApacheExtended.log", std::ios::binary);
        std::stringstream log;
        log << in.rdbuf();
        const std::string text = log.str();
        if (text.empty() ||
            !WriteFuzzFile(FuzzLogPath(made), reinterpret_cast<const uint8_t*>(text.data()), text.size()))
            abort();
        return made;
    }();
    return pair;
}

// Reads one line as a log_filter line. Only that option is read: whatever
// follows the filter's values is left alone, so that no input can set the
// options that choose what is read (a log command above all).
void ReadFilterLine(FuzzPair& pair, const std::string& line) {
    TokenList tokens{sstring("log_filter")};
    long quoteLine = 0;
    if (!TokenizeConfigText(&pair.gs, line.c_str(), line.size(), tokens, quoteLine)) return;
    TokenPos it = tokens.begin();
    GetCommandFromConfig_E(pair.gs, pair.cs, it, "fuzz filter", tokens.end(), false, false, false);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Pair();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzPair& pair = Pair();
    std::istringstream lines(std::string(reinterpret_cast<const char*>(data), size));
    for (std::string line; !pair.gs.errorFlag && std::getline(lines, line);) ReadFilterLine(pair, line);
    // The list is made from the option table as the input left it.
    if (!pair.gs.errorFlag) PostConfigSetupFilters_E(pair.gs, pair.cs);
    if (!pair.gs.errorFlag) ReadFuzzLog(pair);
    EndLogInput(pair);
    return 0;
}
