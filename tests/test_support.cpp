#include "test_support.h"

#include <regex.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "app/floor_services.h"
#include "app/program.h"
#include "foundation/date_time.h"
#include "foundation/errors.h"
#include "foundation/process_globals.h"
#include "foundation/temp_string.h"
#include "foundation/text_helpers.h"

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

namespace {

// The folders of the living TempDirs and the process that made each. A
// process can leave without running their destructors: a death test's child
// whose code under test ends the process through exit(), or an object that
// holds a TempDir and is never destroyed. At exit the process removes those it
// made; a forked child that ends through exit() leaves its parent's alone.
struct LiveFolders {
    std::mutex lock;
    std::map<std::string, pid_t> owners;
};

// Never destroyed: it must outlast every static that holds a TempDir.
LiveFolders& Live() {
    static LiveFolders* live = new LiveFolders;
    return *live;
}

// Gives the owner back every permission on the folder and the folders below
// it, without following links.
void GiveBackPermissions(const std::string& folder) {
    chmod(folder.c_str(), 0700);
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec))
        if (it->symlink_status(ec).type() == std::filesystem::file_type::directory)
            GiveBackPermissions(it->path().string());
}

// A test may take permissions away from a folder and fail before giving them
// back: a removal that fails gives them back and tries once more.
void RemoveFolder(const std::string& folder) {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    if (!ec) return;
    GiveBackPermissions(folder);
    std::filesystem::remove_all(folder, ec);
}

void RemoveFoldersLeftAtExit() {
    LiveFolders& live = Live();
    std::lock_guard<std::mutex> hold(live.lock);
    for (const auto& folder : live.owners)
        if (folder.second == getpid()) RemoveFolder(folder.first);
    live.owners.clear();
}

}  // namespace

TempDir::TempDir() : owner(getpid()) {
    const char* base = getenv("TMPDIR");
    // The maker's process number lets a check after the run tell a leftover
    // from the folder of a test still running.
    std::string pattern =
        std::string(base && *base ? base : "/tmp") + "/quorvel-test-" + std::to_string(owner) + "-XXXXXX";
    char* made = mkdtemp(&pattern[0]);
    dir = made ? made : "";
    if (dir.empty()) return;
    static const bool removalAtExit = (std::atexit(RemoveFoldersLeftAtExit), true);
    (void)removalAtExit;
    LiveFolders& live = Live();
    std::lock_guard<std::mutex> hold(live.lock);
    live.owners[dir] = owner;
}

TempDir::~TempDir() {
    // A forked child that runs its parent's destructors leaves the folder to the parent.
    if (dir.empty() || getpid() != owner) return;
    {
        LiveFolders& live = Live();
        std::lock_guard<std::mutex> hold(live.lock);
        live.owners.erase(dir);
    }
    RemoveFolder(dir);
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

std::set<std::string> FolderNames(const std::string& folder) {
    std::set<std::string> names;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec))
        names.insert(it->path().filename().string());
    return names;
}

unsigned FileMode(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? static_cast<unsigned>(info.st_mode & 07777) : 0u;
}

std::string TestDataPath(const std::string& name) { return std::string(QUORVEL_SOURCE_DIR) + "/tests/data/" + name; }

std::string CombinedDefaultConfig() { return ReadFile(TestDataPath("combined-default.cfg")); }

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

ScopedDefaultConfigFilename::ScopedDefaultConfigFilename(const std::string& path) : old(GetDefaultConfigFilename()) {
    SetDefaultConfigFilename(sstring(path.c_str()));
}

ScopedDefaultConfigFilename::~ScopedDefaultConfigFilename() { SetDefaultConfigFilename(old); }

ScopedWorkingDirectory::ScopedWorkingDirectory(const std::string& folder) : old(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
}

ScopedWorkingDirectory::~ScopedWorkingDirectory() { std::filesystem::current_path(old); }

ScopedUmask::ScopedUmask(mode_t mask) : old(umask(mask)) {}

ScopedUmask::~ScopedUmask() { umask(old); }

ScopedFileSizeLimit::ScopedFileSizeLimit(unsigned long bytes) {
    getrlimit(RLIMIT_FSIZE, &before);
    struct rlimit small = before;
    small.rlim_cur = bytes;
    previousHandler = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
}

ScopedFileSizeLimit::~ScopedFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, previousHandler);
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name(name) {
    const char* old = getenv(name);
    hadOld = old != nullptr;
    if (hadOld) oldValue = old;
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
    if (hadOld)
        setenv(name.c_str(), oldValue.c_str(), 1);
    else
        unsetenv(name.c_str());
}

ScopedTimeZone::ScopedTimeZone(const char* zone) : env("TZ", zone) { tzset(); }

ScopedTimeZone::ZoneReset::~ZoneReset() { tzset(); }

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

std::string LogTimeText(time_t t) {
    char item[kDateTimeItemSize];
    TimeToDateTimeItem(t, item);
    item[11] = ':';
    return item;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> OptionLines(const std::vector<std::string>& lines) {
    std::vector<std::string> options;
    for (const std::string& line : lines)
        if (!line.empty() && line[0] != '#') options.push_back(line);
    return options;
}

size_t CountLinesStarting(const std::vector<std::string>& lines, const std::string& prefix) {
    size_t n = 0;
    for (const std::string& line : lines)
        if (StartsWith(line, prefix)) n++;
    return n;
}

bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& l : lines)
        if (l == line) return true;
    return false;
}

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
}
