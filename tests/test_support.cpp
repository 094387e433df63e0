#include "test_support.h"

#include <regex.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <filesystem>

#include "app/floor_services.h"
#include "app/program.h"
#include "foundation/errors.h"
#include "foundation/process_globals.h"
#include "foundation/temp_string.h"

namespace {

// Every test runs with the services the program's top hands down at start-up.
const bool floorServicesInstalled = (InstallFloorServices(), true);

}  // namespace

TestPair::TestPair() : cs(gs) {
    gs.config = &cs;
    InitTempString_E(gs, cs);
}

TestPair::~TestPair() {
    // A pair that went through Init_E is torn down as a run would be.
    if (gs.initialized) {
        gs.consoleStream = nullptr;
        gs.errorFlag = false;
        Cleanup_E(gs, cs);
    } else {
        CleanupTempString(gs);
    }
}

std::string TestPair::ErrorText() const { return std::string(gs.errorBuffer); }

std::string TestPair::Local(const char* name) const {
    auto it = gs.languageLocals.find(sstring(name));
    return it == gs.languageLocals.end() ? std::string() : std::string(it->second.c_str());
}

TempDir::TempDir() {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/quorvel-test-XXXXXX";
    char* made = mkdtemp(&pattern[0]);
    dir = made ? made : "";
}

TempDir::~TempDir() {
    if (dir.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

bool WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

ScopedMaster::ScopedMaster(GlobalsStruct& gs, ConfigStruct& cs) : oldGS(topGS), oldCS(topCS) {
    topGS = &gs;
    topCS = &cs;
}

ScopedMaster::~ScopedMaster() {
    topGS = oldGS;
    topCS = oldCS;
}

ScopedInfoDirectory::ScopedInfoDirectory(const std::string& folder) : old(GetQuorvelInfoDirectory()) {
    std::string path = folder;
    if (path.empty() || path.back() != '/') path += '/';
    SetQuorvelInfoDirectory(sstring(path.c_str()));
}

ScopedInfoDirectory::~ScopedInfoDirectory() { SetQuorvelInfoDirectory(old); }

bool MatchesRegex(const std::string& text, const char* pattern) {
    regex_t re;
    if (regcomp(&re, pattern, REG_EXTENDED | REG_NOSUB) != 0) return false;
    bool matched = regexec(&re, text.c_str(), 0, nullptr, 0) == 0;
    regfree(&re);
    return matched;
}

ScopedTimeZone::ScopedTimeZone(const char* zone) {
    const char* old = getenv("TZ");
    hadOld = old != nullptr;
    if (hadOld) oldValue = old;
    setenv("TZ", zone, 1);
    tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
    if (hadOld)
        setenv("TZ", oldValue.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

std::string TakeReportedError(GlobalsStruct& gs, ConfigStruct& cs) {
    std::ostringstream console;
    std::ostream* old = gs.consoleStream;
    gs.consoleStream = &console;
    ReportError_E(gs, cs);
    gs.consoleStream = old;
    ResetErrorStream(gs, cs);
    gs.languageLocals.clear();
    return console.str();
}
