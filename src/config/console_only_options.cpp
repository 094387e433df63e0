#include "config/console_only_options.h"

#include <cstring>

#include "config/config_types.h"
#include "options/option_table.h"

namespace {

const char* const kConsoleOnlyShortcuts[] = {"ps", "gh", "ghbn", "pv"};

// The built-in verbose level: a request may quieten a run, never make it talk more.
long BuiltInVerbose() {
    static const long level = [] {
        for (long i = 0; i < kOptionCount; i++)
            if (strcmp(kOptionTable[i].shortcut, "v") == 0) return ReadLeadingLong(kOptionTable[i].defaultText);
        return 0L;
    }();
    return level;
}

}  // namespace

bool WritesOnlyToConsole(const ConfigCommand& line) {
    for (const char* shortcut : kConsoleOnlyShortcuts)
        if (strcmp(line.shortcut, shortcut) == 0) return true;
    return strcmp(line.shortcut, "v") == 0 && !line.values.empty() && line.values[0]->GetAsLong() > BuiltInVerbose();
}
