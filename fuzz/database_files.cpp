/*
 * Sets up one process-wide pair with its database fields, then hands each input to the caller's
 * run between Begin and ReportAndClear. Begin puts the options back before each run; item tables
 * are renewed separately, by a call to FreshItemTables.
 */
#include "database_files.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "config/post_config_setup.h"
#include "database/compute_subs.h"
#include "database/database_setup.h"
#include "database/hit_accounting.h"
#include "database/itemnums.h"
#include "foundation/database_info.h"
#include "log/log_setup.h"
#include "log_reading.h"

FuzzPair& DatabasePair() {
    static FuzzPair& pair = []() -> FuzzPair& {
        // SetUp replaces {dir} with the pair's folder, which ends in a slash.
        FuzzPair& made = FuzzPair::Get(LogReadingOptions("ApacheExtended") + "database_directory \"{dir}db/\"\n");
        if (mkdir(made.Path("db").c_str(), 0755) != 0) abort();
        void (*const setup[])(GlobalsStruct&, ConfigStruct&) = {
            PostConfigSetupDirectories_E, PostConfigSetupDatabase_E, PostConfigSetupLog_E, InitializeDatabase_E};
        for (auto step : setup) {
            if (!made.gs.errorFlag) step(made.gs, made.cs);
        }
        // A positive count here keeps FieldOf from dividing by zero.
        if (made.gs.errorFlag || made.gs.dbInfo->numDatabaseFields <= 0) made.Fail("fuzz set-up failed: database fields");
        // Kept again after the steps above, or Begin would restore the options and field counts
        // from before them.
        made.KeepAsStart();
        return made;
    }();
    return pair;
}

int RunDatabaseInput(const uint8_t* data, size_t size, DatabaseFileRun run) {
    if (size == 0) return 0;
    FuzzPair& pair = DatabasePair();
    pair.Begin();
    run(pair, data[0], data + 1, size - 1);
    pair.ReportAndClear();
    return 0;
}

// The remainder keeps any byte in range: with 5 fields, byte 12 gives field 2.
long FieldOf(FuzzPair& pair, uint8_t first) { return first % pair.gs.dbInfo->numDatabaseFields; }

// As InitializeDatabase_E makes them, without applying the format again.
void FreshItemTables(FuzzPair& pair) {
    InitItemNums_E(pair.gs, pair.cs);
    if (!pair.gs.errorFlag) InitSubitems_E(pair.gs, pair.cs);
    // Before the roots are numbered, so that numbering does not initialise again.
    pair.gs.dbInfo->initialized = true;
    if (!pair.gs.errorFlag) NumberRootItems_E(pair.gs, pair.cs);
    if (pair.gs.errorFlag) pair.Fail("no fresh item tables");
}

