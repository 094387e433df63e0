// A record pair with the option table built, the built-in defaults applied
// and (optionally) the values copied into the record, as Init_E leaves it.
#ifndef QUORVEL_TESTS_OPTIONS_OPTION_TEST_SUPPORT_H
#define QUORVEL_TESTS_OPTIONS_OPTION_TEST_SUPPORT_H

#include <string>
#include <vector>

#include "config/config_types.h"
#include "config/option_copies.h"
#include "config/read_config_file.h"
#include "foundation/allocator.h"
#include "options/config_init.h"
#include "test_support.h"

struct OptionsPair : TestPair {
    enum Stage { kTableOnly, kDefaults, kCopied };
    explicit OptionsPair(Stage stage = kCopied) {
        InitializeTokenBuffer_E(gs, cs);
        ConfigInit_E(gs, cs);
        if (stage == kTableOnly) return;
        ConfigDefaults_E(gs, cs);
        if (stage == kCopied && !gs.errorFlag) CopyConfigToGlobals_E(gs, cs);
    }
    ~OptionsPair() {
        quorvel_free(gs.tokenBuffer);
        gs.tokenBuffer = nullptr;
        // What the graph set-up of a page made, when the pair was not torn down as a run.
        if (!gs.initialized) {
            quorvel_free(cs.pie_slice_colors);
            cs.pie_slice_colors = nullptr;
        }
    }
    std::vector<ConfigCommand*>& Table() { return *cs.config_commands; }
    // Applies option text as the command line does.
    void Apply(const std::string& text) {
        ReadConfigString_E(gs, cs, sstring(text.c_str()), "command line", true, false, false, false);
    }
    // Applies option text as the text of a CGI request is applied.
    void ApplyRequest(const std::string& text) {
        ReadConfigString2_E(gs, cs, sstring(text.c_str()), "CGI command line", true, false, false, false, true);
    }
};

#endif
