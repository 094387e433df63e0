// A record pair whose console output (the progress lines) lands in a text.
#ifndef QUORVEL_TESTS_PROGRESS_CONSOLE_H
#define QUORVEL_TESTS_PROGRESS_CONSOLE_H

#include <sstream>
#include <string>

#include "initialised_pair.h"

struct ConsolePair : InitialisedPair {
    // The record owns its output stream.
    std::ostringstream* console = new std::ostringstream;
    ConsolePair() { gs.consoleStream = gs.outputStream = console; }
    std::string Text() { return console->str(); }
};

#endif
