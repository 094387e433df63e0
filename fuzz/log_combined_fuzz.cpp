// The log-reading loop over a log in the combined format (Apache's extended
// format): the input is the log. Format header lines are read as comments
// here (their handling is log_fields' to fuzz): each one sets up every log
// field again, which would take most of this harness's time.
#include <cstddef>
#include <cstdint>

#include "log_reading.h"

namespace {

FuzzPair& Pair() {
    static FuzzPair& pair = LogReadingPair(LogReadingOptions("ApacheExtended") + "autodetect_log_format false\n");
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
