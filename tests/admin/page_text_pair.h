// Record pairs for the administration pages' unit tests: the page goes into
// a text that the test takes.
#ifndef QUORVEL_TESTS_ADMIN_PAGE_TEXT_PAIR_H
#define QUORVEL_TESTS_ADMIN_PAGE_TEXT_PAIR_H

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "config/config_types.h"
#include "initialised_pair.h"

template <class Pair = InitialisedPair>
struct PageTextPair : Pair {
    std::ostringstream out;
    PageTextPair() {
        this->gs.programName = "quorvel";
        this->gs.redirectStream = &out;
    }
    // What the page got since the last call.
    std::string Take() {
        std::string text = out.str();
        out.str("");
        return text;
    }
};

// The option editors shown, without help links.
struct OptionEditorPair : PageTextPair<> {
    OptionEditorPair() {
        cs.show_options = true;
        cs.show_docs_links_in_stats = false;
    }
    ConfigCommand& Option(const char* shortcut) {
        ConfigCommand* option = FindCommandFromShortcut_E(gs, cs, shortcut);
        EXPECT_NE(option, nullptr) << shortcut;
        return *option;
    }
};

#endif
