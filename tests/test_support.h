// Shared helpers for tests: a ready record pair and temporary folders.
#ifndef QUORVEL_TESTS_TEST_SUPPORT_H
#define QUORVEL_TESTS_TEST_SUPPORT_H

#include <sys/resource.h>
#include <sys/types.h>

#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "foundation/config_struct.h"
#include "foundation/globals_struct.h"

// Whether the program under test carries a sanitizer, which makes each run
// several times slower: the end-to-end tests with the biggest logs then take
// smaller ones that still reach the same code.
#ifdef QUORVEL_SANITIZED_PROGRAM
constexpr bool kSanitizedBuild = true;
#else
constexpr bool kSanitizedBuild = false;
#endif

// A record pair with its temporary pool, as a run would have it after set-up.
struct TestPair {
    TestPair();
    ~TestPair();
    GlobalsStruct gs;
    ConfigStruct cs;
    // The text written to the error stream so far.
    std::string ErrorText() const;
    // The value of a local language variable such as "PARAM1" ("" when unset).
    std::string Local(const char* name) const;
};

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it when
// the object goes, or at the latest when the process that made it exits.
class TempDir {
public:
    TempDir();
    ~TempDir();
    // One owner: a copy would remove the folder while the other still uses it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return dir; }
    std::string operator/(const std::string& name) const { return dir + "/" + name; }

private:
    std::string dir;
    pid_t owner;
};

// Makes a pair the process's master records for the life of the object.
class ScopedMaster {
public:
    ScopedMaster(GlobalsStruct& gs, ConfigStruct& cs);
    ~ScopedMaster();

private:
    GlobalsStruct* oldGS;
    ConfigStruct* oldCS;
};

// Points the information directory at a folder for the life of the object.
class ScopedInfoDirectory {
public:
    explicit ScopedInfoDirectory(const std::string& folder);
    ~ScopedInfoDirectory();

private:
    sstring old;
};

// Points the default configuration file name at a path for the life of the object.
class ScopedDefaultConfigFilename {
public:
    explicit ScopedDefaultConfigFilename(const std::string& path);
    ~ScopedDefaultConfigFilename();

private:
    sstring old;
};

// Makes a folder the working directory for the life of the object.
class ScopedWorkingDirectory {
public:
    explicit ScopedWorkingDirectory(const std::string& folder);
    ~ScopedWorkingDirectory();

private:
    std::filesystem::path old;
};

// Sets the file creation mask for the life of the object.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask);
    ~ScopedUmask();

private:
    mode_t old;
};

// Limits the size of files the process may write for the life of the object,
// so that writes fail part-way as on a full disk (SIGXFSZ is ignored meanwhile).
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(unsigned long bytes);
    ~ScopedFileSizeLimit();
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    struct rlimit before;
    void (*previousHandler)(int);
};

// Sets (or, with a null value, removes) an environment variable for the life
// of the object and restores the previous state.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name;
    bool hadOld = false;
    std::string oldValue;
};

// Sets TZ for the life of the object and restores the previous value; the C
// library's zone follows both times.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone);

private:
    // Declared before env so that it goes after it: the zone is read again
    // once TZ is back.
    struct ZoneReset {
        ~ZoneReset();
    } reset;
    ScopedEnv env;
};

// The pending error as the console shows it; clears it.
std::string TakeReportedError(GlobalsStruct& gs, ConfigStruct& cs);

// Whether text matches a POSIX extended regular expression (anchor it with ^ and $ for a whole match).
bool MatchesRegex(const std::string& text, const char* pattern);

// The lines of a text, without their line ends.
std::vector<std::string> SplitLines(const std::string& text);
// The option lines among lines: neither comments ("#...") nor empty.
std::vector<std::string> OptionLines(const std::vector<std::string>& lines);
// How many of lines begin with prefix; whether one of them is line.
size_t CountLinesStarting(const std::vector<std::string>& lines, const std::string& prefix);
// How many times text holds part (overlaps counted).
size_t Occurrences(const std::string& text, const std::string& part);
inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
// How many times the piece stands in the text, not overlapping.
inline size_t CountOf(const std::string& text, const std::string& piece) {
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) n++;
    return n;
}
bool HasLine(const std::vector<std::string>& lines, const std::string& line);

// The date and time of t (UTC) as a combined log writes it, "dd/Mon/yyyy:hh:mm:ss".
std::string LogTimeText(time_t t);

// Writes a file whole; returns false on failure.
bool WriteFile(const std::string& path, const std::string& text);
std::string ReadFile(const std::string& path);
// Every name in a folder, hidden ones included; none when it is missing.
std::set<std::string> FolderNames(const std::string& folder);
// The permission bits of a file or folder (special bits included), 0 when it is missing.
unsigned FileMode(const std::string& path);

// The path of a file in tests/data.
std::string TestDataPath(const std::string& name);
// The default configuration that the ApacheExtended format gives, as
// tests/data/combined-default.cfg holds it (no line feed at the end).
std::string CombinedDefaultConfig();

#endif
