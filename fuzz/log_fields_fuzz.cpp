// The log-reading loop over a log whose "#Fields:" header lines (W3C extended
// format) lay out its columns: the input is the log, headers and all.
#include <cstddef>
#include <cstdint>

#include "log_reading.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    LogReadingPair("IISExtended");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ReadLogInput("IISExtended", data, size);
    return 0;
}
