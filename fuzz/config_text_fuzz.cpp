// The configuration text reader: the first byte of an input chooses where the
// text comes from (a configuration file, a web request, an administration
// form, the defaults, a database's info file, a language module, a schedule
// file), the rest is the text. Option text that reads without an error must
// come back unchanged when the configuration is written out and read again;
// from a configuration file or a form, the run's set-up steps then derive
// the log fields, filters, database fields and pages from it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "config/option_copies.h"
#include "config/post_config_setup.h"
#include "config/read_config_file.h"
#include "foundation/database_info.h"
#include "foundation/language_module.h"
#include "fuzz_pair.h"
#include "log_reading.h"
#include "reports/page_setup.h"

namespace {

enum Source { kFile, kRequest, kForm, kDefaults, kDatabaseInfo, kLanguageModule, kSchedule, kSourceCount };

// The configuration as a configuration file holds it. The global options are
// left out: a configuration file may not set them, so they would not read back.
std::string Written(FuzzPair& pair) {
    sstring text;
    GetTotalConfigString_E(pair.gs, pair.cs, false, false, text);
    return pair.gs.errorFlag ? std::string() : std::string(text.c_str());
}

[[noreturn]] void RoundTripFailed(const std::string& first, const std::string& second, const char* error) {
    fprintf(stderr, "A written configuration does not read back as written.\n--- written:\n%s\n--- read back and "
            "written again:\n%s\n--- error: %s\n", first.c_str(), second.c_str(), error ? error : "");
    abort();
}

// Reads the written configuration into a fresh table and writes it again.
void CheckRoundTrip(FuzzPair& pair) {
    std::string first = Written(pair);
    if (pair.gs.errorFlag) return;
    pair.Begin();
    std::istringstream in(first);
    ReadConfigStream_E(pair.gs, pair.cs, in, "written configuration", false, false, false, false, false, false,
                       false);
    if (pair.gs.errorFlag) RoundTripFailed(first, "", pair.gs.errorBuffer);
    std::string second = Written(pair);
    if (second != first) RoundTripFailed(first, second, pair.gs.errorBuffer);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzPair::Get("");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    FuzzPair& pair = FuzzPair::Get("");
    GlobalsStruct& gs = pair.gs;
    ConfigStruct& cs = pair.cs;
    pair.Begin();
    const Source source = static_cast<Source>(data[0] % kSourceCount);
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::istringstream in(text);
    switch (source) {
    case kFile:
    case kDefaults:
        ReadConfigStream_E(gs, cs, in, "fuzz.cfg", false, false, source == kDefaults, false, false, false, false);
        break;
    case kRequest: {
        // As a web request reads it (a command line may name any file, which
        // is not for a fuzzer to read), browse-only or not by the first byte.
        const long level = cs.security_level;
        gs.webMode = true;
        cs.security_level = data[0] / kSourceCount % 2;
        ReadConfigString2_E(gs, cs, sstring(text.c_str()), "CGI command line", true, false, false, false, true);
        gs.webMode = false;
        cs.security_level = level;
        break;
    }
    case kForm:
        pair.Apply(text, "(internal CGI form config)", false, true);
        break;
    case kDatabaseInfo: {
        DatabaseInfo& info = *gs.dbInfo;
        const bool qualified = info.allHostsAreFullyQualified;
        const sstring latest = info.latestEntryTime;
        ReadConfigStream_E(gs, cs, in, "info", false, false, false, false, true, false, false);
        info.allHostsAreFullyQualified = qualified;
        info.latestEntryTime = latest;
        break;
    }
    case kLanguageModule: {
        // A module of its own, so that no text of it outlives the input.
        LanguageModule module;
        LanguageModule* used = gs.currentLanguageModule;
        gs.currentLanguageModule = &module;
        ReadConfigStream_E(gs, cs, in, "language module", false, false, false, true, false, false, false);
        gs.currentLanguageModule = used;
        break;
    }
    case kSchedule:
        ReadConfigStream_E(gs, cs, in, "schedule", false, false, false, false, false, true, false);
        break;
    default:
        break;
    }
    if (!gs.errorFlag && source <= kDefaults) {
        CopyConfigToGlobals_E(gs, cs);
        if (!gs.errorFlag) CheckRoundTrip(pair);
    }
    // Not after the defaults or a request: they may set the global options
    // that name the folders the set-up writes images to.
    if (!gs.errorFlag && (source == kFile || source == kForm)) {
        SetUpReading(pair);
        if (!gs.errorFlag) PostConfigSetupPages_E(gs, cs);
        if (!gs.errorFlag) PostConfigSetupGraph_E(gs, cs);
    }
    pair.ReportAndClear();
    return 0;
}
