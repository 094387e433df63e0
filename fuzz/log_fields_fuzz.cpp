// The log-reading loop over a log whose "#Fields:" header lines (W3C extended
// format) lay out its columns: the input is the log, headers and all. The
// other header lines ("format=", "!!LOG_FORMAT") are read here too.
#include <cstddef>
#include <cstdint>

#include "log_reading.h"

namespace {

FuzzPair& Pair() {
    static FuzzPair& pair = LogReadingPair(LogReadingOptions("IISExtended"));
    return pair;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Pair();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ReadLogInput(Pair(), data, size);
    return 0;
}
