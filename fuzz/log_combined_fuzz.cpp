// The log-reading loop over a log in the combined format (Apache's extended
// format): the input is the log.
#include <cstddef>
#include <cstdint>

#include "log_reading.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    LogReadingPair("ApacheExtended");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ReadLogInput("ApacheExtended", data, size);
    return 0;
}
