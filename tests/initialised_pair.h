// A record pair set up as a run sets it up (built-in English texts, default
// options copied into the record) over an empty information directory.
#ifndef QUORVEL_TESTS_INITIALISED_PAIR_H
#define QUORVEL_TESTS_INITIALISED_PAIR_H

#include <ostream>
#include <sstream>
#include <string>

#include "foundation/config_struct.h"
#include "config/option_copies.h"
#include "config/read_config_file.h"
#include "foundation/errors.h"
#include "foundation/globals_struct.h"
#include "app/program.h"
#include "test_support.h"

struct InitialisedPair {
    TempDir info;
    ScopedInfoDirectory scopedInfo{info.path()};
    TestPair p;
    ScopedMaster master{p.gs, p.cs};
    GlobalsStruct& gs = p.gs;
    ConfigStruct& cs = p.cs;

    InitialisedPair() {
        Init_E(gs, cs);
        gs.infoDirectoryKnown = true;
        CopyConfigToGlobals_E(gs, cs);
    }
    // Applies option text as the command line does, and copies the options again.
    void Apply(const std::string& text) {
        ReadConfigString_E(gs, cs, sstring(text.c_str()), "command line", true, false, false, false);
        if (!gs.errorFlag) CopyConfigToGlobals_E(gs, cs);
    }
    // The pending error as the console shows it; clears it.
    std::string Reported() { return TakeReportedError(gs, cs); }
};

#endif
