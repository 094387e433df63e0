// The database directory: connecting, reading, writing through the staged
// commit, erasing, and the writers' lock on the folder.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "config/config_types.h"
#include "config/field_names.h"
#include "config/option_copies.h"
#include "config/post_config_setup.h"
#include "config/read_config_file.h"
#include "database/compute_subs.h"
#include "database/database_folder.h"
#include "database/database_setup.h"
#include "database/hit_accounting.h"
#include "database/itemnums.h"
#include "database/read_cache.h"
#include "database/segment.h"
#include "database/whole_file.h"
#include "database/xref_group.h"
#include "foundation/config_struct.h"
#include "foundation/database_info.h"
#include "foundation/date_time.h"
#include "foundation/errors.h"
#include "foundation/file_util.h"
#include "foundation/globals_struct.h"
#include "foundation/language_module.h"
#include "foundation/markup.h"
#include "foundation/process_globals.h"
#include "foundation/progress_bar.h"
#include "foundation/text_helpers.h"
#include "log/log_setup.h"

namespace {

const char* const kStagePrefix = ".qvstage-";
const char* const kCommitListName = ".qvcommit";
const char* const kCommitListHeader = "quorvel-commit 1";
// How long a writer waits for another writer, and a reader for a commit.
const int kLockWaitMilliseconds = 10000;
const int kLockPollMilliseconds = 100;

const char* const kCreateDatabase = "create_database";
const char* const kUpdateDatabase = "update_database";
const char* const kExpireDatabase = "expire_database";

// The options that define a database: its "config" file holds exactly these.
const char* const kDatabaseConfigShortcuts[] = {"dwbs", "sle", "lmt", "ch", "cb",
                                                "nds",  "ldsb", "lfi", "crg", "dfi"};

bool IsDatabaseConfigShortcut(const char* shortcut) {
    for (const char* s : kDatabaseConfigShortcuts)
        if (strcmp(s, shortcut) == 0) return true;
    return false;
}

// ---- Test hook: a test can have the process killed at its n-th file write,
// rename or delete of the database directory, to check that no moment of a
// run leaves a database that loads wrongly.

long FileOperationToKillAt() {
    static long at = [] {
        const char* text = getenv("QUORVEL_TEST_KILL_AT_FILE_OPERATION");
        return text ? strtol(text, nullptr, 10) : 0L;
    }();
    return at;
}

void FileOperation() {
    static long count = 0;
    long at = FileOperationToKillAt();
    if (at > 0 && ++count == at) kill(getpid(), SIGKILL);
}

// ---- Paths

// The database directory, ending in "/" ("" when none is set).
std::string DatabaseDirectory(GlobalsStruct& gs) {
    const char* d = gs.dbInfo && gs.dbInfo->databaseDirectory ? gs.dbInfo->databaseDirectory : "";
    std::string dir = d;
    while (dir.size() > 1 && (dir.back() == ' ' || dir.back() == '\t' || dir.back() == '\r' || dir.back() == '\n'))
        dir.pop_back();
    if (!dir.empty() && dir.back() != '/') dir += "/";
    return dir;
}

// The folder without its trailing "/", as system calls want it.
std::string WithoutSlash(const std::string& dir) {
    std::string d = dir;
    if (d.size() > 1 && d.back() == '/') d.pop_back();
    return d;
}

std::string StagedPath(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return folder + kStagePrefix + name;
}

bool IsRegularFile(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsRealDirectory(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PathExists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Every name in a folder except "." and "..", hidden ones included.
std::vector<std::string> ListFolder(const std::string& folder) {
    std::vector<std::string> names;
    DIR* listing = opendir(folder.c_str());
    if (!listing) return names;
    while (struct dirent* entry = readdir(listing)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        names.push_back(name);
    }
    closedir(listing);
    return names;
}

// Makes the folder's entries durable; false when it cannot.
bool SyncFolder(const std::string& folder) {
    int fd = open(WithoutSlash(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = fsync(fd) == 0 || errno == EINVAL;
    if (close(fd) != 0) ok = false;
    return ok;
}

// A segment folder by the erase rules: "hits_by..." or the entry name's prefix.
bool IsSegmentFolderName(ConfigStruct& cs, const std::string& name) {
    if (StartsWith(name, "hits_by")) return true;
    std::string entryName = cs.entry_name.c_str();
    return !entryName.empty() && StartsWith(name, entryName);
}

// A database file of D by the erase rules.
bool IsDatabaseFileName(const std::string& name) {
    return StartsWith(name, "all_") || StartsWith(name, "sub") || name == "config" || name == "info" ||
           name == "lastoperation";
}

bool IsLeftoverName(const std::string& name) {
    return StartsWith(name, kStagePrefix) || StartsWith(name, kWholeFileTemporaryPrefix);
}

void SleepMilliseconds(int ms) {
    struct timespec pause = {ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
}

// ---- The writers' lock

// Tries once to take the lock on the folder; true when taken (fd kept in the
// record). A folder replaced while we waited is opened again.
enum LockAttempt { kLockTaken, kLockBusy, kLockFailed };

LockAttempt TryLock(GlobalsStruct& gs, const std::string& dir) {
    std::string folder = WithoutSlash(dir);
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return kLockFailed;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        close(fd);
        return error == EWOULDBLOCK ? kLockBusy : kLockFailed;
    }
    // The folder we locked must still be the one at that path.
    struct stat held, now;
    if (fstat(fd, &held) != 0 || stat(folder.c_str(), &now) != 0 || held.st_dev != now.st_dev ||
        held.st_ino != now.st_ino) {
        close(fd);
        return kLockBusy;
    }
    gs.dbInfo->lockFile = fd;
    return kLockTaken;
}

// The staging of this run's writes: every segment and cache file goes to the
// staging name of its own name.
class StagingTarget : public DatabaseFileTarget {
public:
    sstring WritePath(GlobalsStruct&, ConfigStruct&, const sstring& path) override {
        FileOperation();
        return ToSstring(StagedPath(path.c_str()));
    }
    // Staged files count only once the commit list names them; a file cut
    // short by a crash is deleted unlisted by the next writer.
    bool Unseen() const override { return true; }
};

void InstallStaging(DatabaseInfo* info) {
    if (!info->stagingTarget) info->stagingTarget = new StagingTarget;
    info->fileTarget = info->stagingTarget;
}

// ---- The commit list

struct CommitList {
    // Paths relative to D.
    std::vector<std::pair<std::string, std::string>> renames;  // staged, final
    std::vector<std::string> deletions;                        // regular files
    std::vector<std::string> folders;                          // removed when empty
};

std::string EscapeListPath(const std::string& path) {
    std::string out;
    for (char c : path) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else
            out += c;
    }
    return out;
}

bool UnescapeListPath(const std::string& text, std::string& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); i++) {
        char c = text[i];
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i >= text.size()) return false;
        if (text[i] == '\\')
            out += '\\';
        else if (text[i] == 'n')
            out += '\n';
        else if (text[i] == 't')
            out += '\t';
        else
            return false;
    }
    return true;
}

// A path relative to D: a name, or a folder and a name, neither empty, "."
// nor "..". lastHidden: whether the last part must begin with the staging
// prefix (true) or must not begin with "." (false).
bool IsListPath(const std::string& path, bool staged) {
    size_t slash = path.find('/');
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return false;
    if (slash != std::string::npos && (folder.empty() || folder[0] == '.')) return false;
    return staged ? StartsWith(name, kStagePrefix) : name[0] != '.';
}

std::string CommitListText(const CommitList& list) {
    std::string text = std::string(kCommitListHeader) + "\n";
    for (const auto& r : list.renames) text += "R\t" + EscapeListPath(r.first) + "\t" + EscapeListPath(r.second) + "\n";
    for (const auto& d : list.deletions) text += "D\t" + EscapeListPath(d) + "\n";
    for (const auto& f : list.folders) text += "F\t" + EscapeListPath(f) + "\n";
    text += "end\n";
    return text;
}

bool ParseCommitList(const std::string& text, CommitList& list) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) return false;  // every line ends in a line feed
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (lines.size() < 2 || lines.front() != kCommitListHeader || lines.back() != "end") return false;
    for (size_t i = 1; i + 1 < lines.size(); i++) {
        std::vector<std::string> parts;
        size_t from = 0;
        for (;;) {
            size_t tab = lines[i].find('\t', from);
            parts.push_back(lines[i].substr(from, tab == std::string::npos ? std::string::npos : tab - from));
            if (tab == std::string::npos) break;
            from = tab + 1;
        }
        std::string a, b;
        if (parts[0] == "R" && parts.size() == 3) {
            if (!UnescapeListPath(parts[1], a) || !UnescapeListPath(parts[2], b)) return false;
            if (!IsListPath(a, true) || !IsListPath(b, false)) return false;
            list.renames.push_back({a, b});
        } else if ((parts[0] == "D" || parts[0] == "F") && parts.size() == 2) {
            if (!UnescapeListPath(parts[1], a) || !IsListPath(a, false)) return false;
            if (parts[0] == "D")
                list.deletions.push_back(a);
            else
                list.folders.push_back(a);
        } else {
            return false;
        }
    }
    return true;
}

// Reads a whole file opened read-only; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& out, struct stat* info = nullptr) {
    out.clear();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return false;
    }
    char buffer[65536];
    bool ok = true;
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        if (n == 0) break;
        out.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    if (ok && info) *info = st;
    return ok;
}

// The folders (ending in "/") whose entries a list changes.
std::set<std::string> FoldersOf(const std::string& dir, const CommitList& list) {
    std::set<std::string> folders = {dir};
    auto add = [&](const std::string& relative) {
        size_t slash = relative.find('/');
        if (slash != std::string::npos) folders.insert(dir + relative.substr(0, slash + 1));
    };
    for (const auto& r : list.renames) add(r.second);
    for (const auto& d : list.deletions) add(d);
    return folders;
}

// Carries out a commit list: renames whose staged file is still there,
// then the deletions and the folder removals. Safe to run again.
void ApplyCommitList_E(GlobalsStruct& gs, ConfigStruct& cs, const std::string& dir, const CommitList& list) {
    for (const auto& r : list.renames) {
        std::string from = dir + r.first, to = dir + r.second;
        if (!IsRegularFile(from)) continue;  // renamed already
        FileOperation();
        if (rename(from.c_str(), to.c_str()) != 0) {
            FailWith(gs, cs, "{ERROR_WRITE_FILE}", {ToSstring(to)});
            return;
        }
    }
    for (const auto& d : list.deletions) {
        std::string path = dir + d;
        if (!IsRegularFile(path)) continue;
        FileOperation();
        if (unlink(path.c_str()) != 0 && errno != ENOENT) {
            FailWith(gs, cs, "{ERROR_DELETE_FILE}", {ToSstring(path)});
            return;
        }
    }
    for (const auto& f : list.folders) {
        std::string path = dir + f;
        // Only a real folder, and only when empty.
        if (IsRealDirectory(path)) rmdir(path.c_str());
    }
    for (const std::string& folder : FoldersOf(dir, list)) {
        if (IsRealDirectory(WithoutSlash(folder)) && !SyncFolder(folder)) {
            FailWith(gs, cs, "{ERROR_WRITE_FILE}", {ToSstring(folder)});
            return;
        }
    }
}

// Moves every listed file into place, then removes the list: the commit is
// complete once the list is gone.
void FinishCommit_E(GlobalsStruct& gs, ConfigStruct& cs, const std::string& dir, const CommitList& list) {
    ApplyCommitList_E(gs, cs, dir, list);
    if (gs.errorFlag) return;
    FileOperation();
    std::string listPath = dir + kCommitListName;
    if (unlink(listPath.c_str()) != 0) {
        FailWith(gs, cs, "{ERROR_DELETE_FILE}", {ToSstring(listPath)});
        return;
    }
    SyncFolder(dir);
}

// Removes staging and temporary files left by a killed run from D and its
// segment folders.
void DeleteLeftovers_E(GlobalsStruct& gs, ConfigStruct& cs, const std::string& dir) {
    std::vector<std::string> folders = {dir};
    for (const std::string& name : ListFolder(dir)) {
        if (IsSegmentFolderName(cs, name) && IsRealDirectory(dir + name)) folders.push_back(dir + name + "/");
    }
    for (const std::string& folder : folders) {
        for (const std::string& name : ListFolder(folder)) {
            if (!IsLeftoverName(name) || !IsRegularFile(folder + name)) continue;
            FileOperation();
            if (unlink((folder + name).c_str()) != 0 && errno != ENOENT) {
                FailWith(gs, cs, "{ERROR_DELETE_FILE}", {ToSstring(folder + name)});
                return;
            }
        }
    }
}

// Writes text whole to path with the mode; false (error set) on failure.
bool WriteTextFile_E(GlobalsStruct& gs, ConfigStruct& cs, const std::string& path, const std::string& text,
                     unsigned long mode) {
    FileOperation();
    FilePiece piece = {text.data(), text.size()};
    WholeFileResult result = WriteFileWhole(path.c_str(), &piece, 1, mode, true);
    if (result == kWholeFileWritten) return true;
    FailWith(gs, cs, "{ERROR_WRITE_FILE}", {ToSstring(path)});
    return false;
}

// ---- Reading the two text files

// Splits one line into tokens of the configuration language; false when a
// quote stays open.
bool TokenizeLine(const std::string& line, TokenList& tokens) {
    tokens.clear();
    long quoteLine = 0;
    return TokenizeConfigText(nullptr, line.c_str(), line.size(), tokens, quoteLine);
}

// The option of the table that a token names exactly (long name or shortcut),
// among the database-defining ones; null when none.
ConfigCommand* DatabaseConfigOption(ConfigStruct& cs, const sstring& token) {
    if (!cs.config_commands) return nullptr;
    for (ConfigCommand* c : *cs.config_commands) {
        if (!IsDatabaseConfigShortcut(c->shortcut)) continue;
        if (token == c->shortcut || token == c->name) return c;
    }
    return nullptr;
}

// How many values the option line takes, as the option reader consumes them.
size_t ExpectedValueCount(ConfigCommand* c, const TokenList& tokens) {
    if (strcmp(c->shortcut, "lfi") == 0) {
        if (tokens.size() < 2) return 13;
        return ReadLeadingLong(tokens[1].c_str()) != 0 ? 13 : 3;
    }
    if (strcmp(c->shortcut, "dfi") == 0) {
        if (tokens.size() < 4) return 7;
        if (tokens[3] == "extended2") return 7;
        if (tokens[3] == "extended") return 6;
        return 4;
    }
    return c->values.size();
}

bool IsCreate(ConfigStruct& cs) { return cs.configuration_mode == kCreateDatabase; }

bool IsWriterMode(ConfigStruct& cs) {
    return cs.configuration_mode == kCreateDatabase || cs.configuration_mode == kUpdateDatabase ||
           cs.configuration_mode == kExpireDatabase;
}

// ---- Folders

// Sets the hits directory and makes it and the group folders. A create
// always uses the current name; an existing database keeps an older folder.
void PrepareSegmentFolders_E(GlobalsStruct& gs, ConfigStruct& cs, bool creating) {
    DatabaseInfo* info = gs.dbInfo;
    std::string dir = DatabaseDirectory(gs);
    sstring field0 = GetFieldNameFromDBFieldNum_E(gs, cs, 0);
    if (gs.errorFlag) return;
    std::string hits = dir + "hits_by_" + MakeSafeFilename(field0).c_str();
    if (!creating && !IsDirectory(gs, cs, hits.c_str())) {
        if (field0 == "page" && IsDirectory(gs, cs, (dir + "hits_by_path").c_str()))
            hits = dir + "hits_by_path";
        else if (field0 == "date_time" && IsDirectory(gs, cs, (dir + "hits_by_datetime").c_str()))
            hits = dir + "hits_by_datetime";
    }
    info->hitsDirectory = ToSstring(hits);
    int mode = static_cast<int>(cs.database_directory_permissions);
    if (!MakeDirectory_E(gs, cs, hits.c_str(), true, mode)) return;
    for (long g = 1; g < info->numXrefGroups; g++) {
        std::string folder = hits + "_grp_" + std::to_string(g);
        if (!MakeDirectory_E(gs, cs, folder.c_str(), true, mode)) return;
    }
}

// Makes the information directory's "Databases" folder and D.
bool MakeDatabaseFolder_E(GlobalsStruct& gs, ConfigStruct& cs, const std::string& dir) {
    int mode = static_cast<int>(cs.database_directory_permissions);
    sstring databases = GetQuorvelInfoDirectory() + "Databases";
    if (GetQuorvelInfoDirectory().length() > 0 && !MakeDirectory_E(gs, cs, databases.c_str(), true, mode))
        return false;
    return MakeDirectory_E(gs, cs, dir.c_str(), true, mode);
}

// A reader that finds a commit list: finishes it when no writer holds the
// lock, or waits for the writer to finish it.
void WaitForCommit_E(GlobalsStruct& gs, ConfigStruct& cs, const std::string& dir) {
    for (int waited = 0;; waited += kLockPollMilliseconds) {
        if (!PathExists(dir + kCommitListName)) return;
        LockAttempt attempt = TryLock(gs, dir);
        if (attempt == kLockTaken) {
            RecoverDatabaseDirectory_E(gs, cs);
            UnlockDatabase(gs);
            return;
        }
        if (attempt == kLockFailed || waited >= kLockWaitMilliseconds) break;
        SleepMilliseconds(kLockPollMilliseconds);
    }
    FailWith(gs, cs, "{ERROR_DATABASE_LOCKED}", {ToSstring(dir)});
}

// Makes every segment an empty table in memory, so that a create never
// reads the old database it replaces.
void EmptyAllSegments_E(GlobalsStruct& gs, ConfigStruct& cs) {
    DatabaseInfo* info = gs.dbInfo;
    if (!info->segments) return;
    for (long g = 0; g < info->segmentGroups && !gs.errorFlag; g++) {
        if (!info->segments[g]) continue;
        for (long s = 0; s < info->segmentsPerGroup && !gs.errorFlag; s++) {
            if (info->segments[g][s]) info->segments[g][s]->CreateEmptyDB_E(gs, cs);
        }
    }
}

// The old database's files that a create's commit deletes: everything the
// erase rules name that the new database does not write.
void AddOldDatabaseFiles(ConfigStruct& cs, const std::string& dir, const std::set<std::string>& written,
                         const std::set<std::string>& keptFolders, CommitList& list) {
    for (const std::string& name : ListFolder(dir)) {
        if (name[0] == '.') continue;
        if (IsDatabaseFileName(name) && IsRegularFile(dir + name)) {
            if (!written.count(name)) list.deletions.push_back(name);
        } else if (IsSegmentFolderName(cs, name) && IsRealDirectory(dir + name)) {
            for (const std::string& file : ListFolder(dir + name)) {
                std::string relative = name + "/" + file;
                if (StartsWith(file, "db") && IsRegularFile(dir + relative) && !written.count(relative))
                    list.deletions.push_back(relative);
            }
            if (!keptFolders.count(name)) list.folders.push_back(name);
        }
    }
}

// The path relative to D of a file inside D; false when it is not inside.
bool RelativeToDirectory(const std::string& dir, const std::string& path, std::string& relative) {
    if (!StartsWith(path, dir) || path.size() == dir.size()) return false;
    relative = path.substr(dir.size());
    return true;
}

// Adds a staged file to the list.
bool AddRename_E(GlobalsStruct& gs, ConfigStruct& cs, const std::string& dir, const std::string& staged,
                 const std::string& target, CommitList& list) {
    std::string from, to;
    if (!RelativeToDirectory(dir, staged, from) || !RelativeToDirectory(dir, target, to) || !IsListPath(from, true) ||
        !IsListPath(to, false)) {
        QV_INTERNAL_ERROR(gs, cs);
        return false;
    }
    list.renames.push_back({from, to});
    return true;
}

void Commit_E(GlobalsStruct& gs, ConfigStruct& cs, const std::string& dir, CommitList& list, bool creating) {
    DatabaseInfo* info = gs.dbInfo;
    if (creating) {
        std::set<std::string> written, keptFolders;
        for (const auto& r : list.renames) {
            written.insert(r.second);
            size_t slash = r.second.find('/');
            if (slash != std::string::npos) keptFolders.insert(r.second.substr(0, slash));
        }
        std::string relative;
        if (RelativeToDirectory(dir, info->hitsDirectory.c_str(), relative)) {
            keptFolders.insert(relative);
            for (long g = 1; g < info->numXrefGroups; g++) keptFolders.insert(relative + "_grp_" + std::to_string(g));
        }
        AddOldDatabaseFiles(cs, dir, written, keptFolders, list);
    }
    // The staged files are on stable storage; so must their names be before
    // the list that names them exists.
    for (const std::string& folder : FoldersOf(dir, list)) {
        if (!SyncFolder(folder)) {
            FailWith(gs, cs, "{ERROR_WRITE_FILE}", {ToSstring(folder)});
            return;
        }
    }
    std::string listPath = dir + kCommitListName;
    if (!WriteTextFile_E(gs, cs, listPath, CommitListText(list), 0600)) return;
    if (!SyncFolder(dir)) {
        FailWith(gs, cs, "{ERROR_WRITE_FILE}", {ToSstring(dir)});
        return;
    }
    FinishCommit_E(gs, cs, dir, list);
}

}  // namespace

// ---- The lock

bool LockDatabaseForWriting_E(GlobalsStruct& gs, ConfigStruct& cs) {
    DatabaseInfo* info = gs.dbInfo;
    if (!info) {
        QV_INTERNAL_ERROR(gs, cs);
        return false;
    }
    if (info->lockFile >= 0) return true;
    std::string dir = DatabaseDirectory(gs);
    if (dir.empty()) {
        FailWith(gs, cs, "{ERROR_CREATE_DIRECTORY}", {sstring("")});
        return false;
    }
    for (int waited = 0;; waited += kLockPollMilliseconds) {
        if (!IsRealDirectory(WithoutSlash(dir)) && !IsDirectory(gs, cs, WithoutSlash(dir).c_str())) {
            if (!MakeDatabaseFolder_E(gs, cs, dir)) return false;
        }
        LockAttempt attempt = TryLock(gs, dir);
        if (attempt == kLockTaken) return true;
        if (attempt == kLockFailed) {
            bool isFile = PathExists(WithoutSlash(dir)) && !IsDirectory(gs, cs, WithoutSlash(dir).c_str());
            FailWith(gs, cs, isFile ? "{ERROR_DATABASE_IS_FILE}" : "{ERROR_READ_FILE}", {ToSstring(dir)});
            return false;
        }
        if (waited >= kLockWaitMilliseconds) break;
        SleepMilliseconds(kLockPollMilliseconds);
    }
    FailWith(gs, cs, "{ERROR_DATABASE_LOCKED}", {ToSstring(dir)});
    return false;
}

void UnlockDatabase(GlobalsStruct& gs) {
    DatabaseInfo* info = gs.dbInfo;
    if (!info || info->lockFile < 0) return;
    if (info->fileTarget == info->stagingTarget) info->fileTarget = nullptr;
    close(info->lockFile);
    info->lockFile = -1;
}

void RecoverDatabaseDirectory_E(GlobalsStruct& gs, ConfigStruct& cs) {
    std::string dir = DatabaseDirectory(gs);
    if (dir.empty() || !IsRealDirectory(WithoutSlash(dir))) return;
    std::string listPath = dir + kCommitListName;
    if (PathExists(listPath)) {
        std::string text;
        CommitList list;
        if (!ReadWholeFile(listPath, text) || !ParseCommitList(text, list)) {
            FailWith(gs, cs, "{ERROR_DATABASE_CORRUPT}", {ToSstring(listPath)});
            return;
        }
        FinishCommit_E(gs, cs, dir, list);
        if (gs.errorFlag) return;
    }
    DeleteLeftovers_E(gs, cs, dir);
}

// ---- Connecting and reading

void ConnectToDatabase_E(GlobalsStruct& gs, ConfigStruct& cs) {
    void (*const setup[])(GlobalsStruct&, ConfigStruct&) = {PostConfigSetupDirectories_E, PostConfigSetupDatabase_E,
                                                           PostConfigSetupLog_E, PostConfigSetupFilters_E};
    for (auto step : setup) {
        step(gs, cs);
        if (gs.errorFlag) return;
    }
    DatabaseInfo* info = gs.dbInfo;
    if (!info) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    std::string dir = DatabaseDirectory(gs);
    if (std::ostream* out = OutputStreamWithVerbose(gs, cs, 1)) {
        SetLanguageModuleLocalVariable_E(gs, cs, "PARAM1", ToSstring(dir));
        *out << ProcessDocPage_E(gs, cs, "{MSG_CONNECTING_TO_DATABASE}");
        if (gs.errorFlag) return;
    }
    if (info->numDatabaseFields < 1) {
        FailWith(gs, cs, "{ERROR_NO_DATABASE_FIELDS}");
        return;
    }
    if (dir.empty()) {
        FailWith(gs, cs, "{ERROR_CREATE_DIRECTORY}", {sstring("")});
        return;
    }
    bool creating = IsCreate(cs);
    if (PathExists(WithoutSlash(dir)) && !IsDirectory(gs, cs, WithoutSlash(dir).c_str())) {
        FailWith(gs, cs, creating ? "{ERROR_DATABASE_IS_FILE_CREATE}" : "{ERROR_DATABASE_IS_FILE}", {ToSstring(dir)});
        return;
    }
    // Until a confirmation interview exists, a request from the web never
    // erases a database.
    if (creating && gs.webMode && cs.prompt_before_erasing_database && PathExists(dir + "config")) {
        FailWith(gs, cs, "{ERROR_WEB_CREATE_OVER_DATABASE}", {ToSstring(dir)});
        return;
    }

    if (IsWriterMode(cs)) {
        if (!MakeDatabaseFolder_E(gs, cs, dir)) return;
        if (!LockDatabaseForWriting_E(gs, cs)) return;
        RecoverDatabaseDirectory_E(gs, cs);
        if (gs.errorFlag) return;
        InstallStaging(info);
    } else if (PathExists(dir + kCommitListName)) {
        WaitForCommit_E(gs, cs, dir);
        if (gs.errorFlag) return;
    }

    if (creating) {
        if (!info->initialized) {
            InitializeDatabase_E(gs, cs);
            if (gs.errorFlag) return;
        }
        PrepareSegmentFolders_E(gs, cs, true);
        if (gs.errorFlag) return;
        EraseMemoryDatabase_E(gs, cs);
        if (gs.errorFlag) return;
        EmptyAllSegments_E(gs, cs);
        if (gs.errorFlag) return;
    } else {
        if (!MakeDatabaseFolder_E(gs, cs, dir)) return;
        ReadDatabase_E(gs, cs);
        if (gs.errorFlag) return;
    }
    ObtainMutexLock(info->lock);
    info->lastUseTime = time(nullptr);
    ReleaseMutexLock(info->lock);
}

void ReadDatabase_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (!cs.show_stats) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    DatabaseInfo* info = gs.dbInfo;
    std::string dir = DatabaseDirectory(gs);
    bool stored = PathExists(dir + "config");
    if (stored) {
        // The stored options come first: they decide the fields and groups
        // that everything below is made for.
        ReadDatabaseConfig_E(gs, cs);
        if (gs.errorFlag) return;
        ReadDatabaseInfo_E(gs, cs);
        if (gs.errorFlag) return;
        if (info->numDatabaseFields < 1) {
            FailWith(gs, cs, "{ERROR_NO_DATABASE_FIELDS}");
            return;
        }
    } else if (info->lockFile < 0) {
        // A new database gets its "config" at once, unless a writer is at work.
        if (TryLock(gs, dir) == kLockTaken) {
            WriteDatabaseConfig_E(gs, cs);
            UnlockDatabase(gs);
            if (gs.errorFlag) return;
        }
    }
    if (!info->initialized) {
        InitializeDatabase_E(gs, cs);
        if (gs.errorFlag) return;
    }
    PrepareSegmentFolders_E(gs, cs, false);
    if (gs.errorFlag) return;
    EraseMemoryDatabase_E(gs, cs);
    if (gs.errorFlag) return;
    if (!stored) return;
    for (long f = 0; f < info->numDatabaseFields; f++) {
        ReadItemsFile_E(gs, cs, f);
        if (gs.errorFlag) return;
        ReadSubitemsFile_E(gs, cs, f);
        if (gs.errorFlag) return;
    }
}

void ReadDatabaseConfig_E(GlobalsStruct& gs, ConfigStruct& cs) {
    std::string path = DatabaseDirectory(gs) + "config";
    if (!PathExists(path)) return;
    std::string text;
    struct stat st;
    if (!ReadWholeFile(path, text, &st)) {
        FailWith(gs, cs, "{ERROR_READ_FILE}", {ToSstring(path)});
        return;
    }
    // Every line is checked before anything is applied: the file may only
    // restore the options that define the database.
    TokenList all, line;
    size_t start = 0;
    bool valid = text.find('\0') == std::string::npos;
    while (valid && start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        valid = TokenizeLine(text.substr(start, end - start), line);
        start = end + 1;
        if (!valid || line.empty()) continue;
        ConfigCommand* option = DatabaseConfigOption(cs, line[0]);
        valid = option && line.size() == 1 + ExpectedValueCount(option, line);
        for (const sstring& token : line) all.push_back(token);
    }
    if (!valid) {
        FailWith(gs, cs, "{ERROR_DATABASE_CORRUPT}", {ToSstring(path)});
        return;
    }
    Reconfigure_E(gs, cs, all, path.c_str(), false, false, false, false, false, false, false);
    if (gs.errorFlag) return;
    CopyConfigToGlobals_E(gs, cs);
    if (gs.errorFlag) return;
    gs.dbInfo->configFileTime = st.st_mtime;
    PostConfigSetupDatabase_E(gs, cs);
    if (gs.errorFlag) return;
    PostConfigSetupLog_E(gs, cs);
    if (gs.errorFlag) return;
    SetupDerivedLogFields_E(gs, cs);
}

void ReadDatabaseInfo_E(GlobalsStruct& gs, ConfigStruct& cs) {
    std::string path = DatabaseDirectory(gs) + "info";
    if (!PathExists(path)) return;
    std::string text;
    if (!ReadWholeFile(path, text)) {
        FailWith(gs, cs, "{ERROR_READ_FILE}", {ToSstring(path)});
        return;
    }
    TokenList tokens;
    long quoteLine = 0;
    bool valid = text.find('\0') == std::string::npos &&
                 TokenizeConfigText(nullptr, text.c_str(), text.size(), tokens, quoteLine) && tokens.size() % 2 == 0;
    for (size_t i = 0; valid && i < tokens.size(); i += 2)
        valid = tokens[i] == "all_hosts_are_fully_qualified" || tokens[i] == "latest_entry_time";
    if (!valid) {
        FailWith(gs, cs, "{ERROR_DATABASE_CORRUPT}", {ToSstring(path)});
        return;
    }
    for (size_t i = 0; i < tokens.size() && !gs.errorFlag; i += 2)
        gs.dbInfo->SetInfoParam_E(gs, cs, tokens[i], tokens[i + 1]);
    if (gs.errorFlag) return;
    // Entries counted from now on are compared with the stored time.
    time_t stored = 0;
    if (ParseLatestEntryTime(gs.dbInfo->latestEntryTime.c_str(), stored) && stored > gs.dbInfo->latestEntryTimeValue)
        gs.dbInfo->latestEntryTimeValue = stored;
}

// ---- Writing

void WriteDatabaseConfig_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& path) {
    CopyConfigToGlobals_E(gs, cs);
    if (gs.errorFlag) return;
    if (!cs.config_commands) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    std::string text;
    for (ConfigCommand* c : *cs.config_commands) {
        if (!c->IsSettable() || !IsDatabaseConfigShortcut(c->shortcut)) continue;
        const char* line = c->AsString_E(gs, cs, true, false);
        if (gs.errorFlag) return;
        text += line ? line : "";
        text += "\n";
    }
    std::string target = path.length() > 0 ? std::string(path.c_str()) : DatabaseDirectory(gs) + "config";
    // It holds the configuration's log source and fields: private to the owner.
    WriteTextFile_E(gs, cs, target, text, 0600);
}

void WriteDatabaseInfo_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& path) {
    DatabaseInfo* info = gs.dbInfo;
    if (gs.specialDatabaseFieldNumbers[kSpecialDbHost] == -1) info->allHostsAreFullyQualified = false;
    // Hit accounting raised the time value; the file keeps it as text.
    UpdateLatestEntryTimeText(*info);
    sstring text = info->GetInfoString_E(gs, cs);
    if (gs.errorFlag) return;
    std::string target = path.length() > 0 ? std::string(path.c_str()) : DatabaseDirectory(gs) + "info";
    WriteTextFile_E(gs, cs, target, std::string(text.c_str(), text.length()), cs.database_file_permissions);
}

void WriteDatabase_E(GlobalsStruct& gs, ConfigStruct& cs, bool rehash) {
    DatabaseInfo* info = gs.dbInfo;
    if (!info) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    std::string dir = DatabaseDirectory(gs);
    if (info->lockFile < 0) {
        if (!LockDatabaseForWriting_E(gs, cs)) return;
        RecoverDatabaseDirectory_E(gs, cs);
        if (gs.errorFlag) return;
    }
    InstallStaging(info);
    CommitList list;

    for (long f = 0; f < info->numDatabaseFields; f++) {
        std::string items = ItemsFilePath_E(gs, cs, f).c_str();
        if (gs.errorFlag) return;
        std::string staged = StagedPath(items);
        FileOperation();
        if (WriteItemsFile_E(gs, cs, f, staged.c_str()) && !AddRename_E(gs, cs, dir, staged, items, list)) return;
        if (gs.errorFlag) return;
        std::string subitems = SubitemsFilePath_E(gs, cs, f).c_str();
        if (gs.errorFlag) return;
        staged = StagedPath(subitems);
        FileOperation();
        if (WriteSubitemsFile_E(gs, cs, f, staged.c_str()) && !AddRename_E(gs, cs, dir, staged, subitems, list))
            return;
        if (gs.errorFlag) return;
    }

    WriteDatabases_E(gs, cs, rehash);
    if (gs.errorFlag) return;
    std::vector<Database*> staged;
    if (info->segments) {
        for (long g = 0; g < info->segmentGroups; g++) {
            if (!info->segments[g]) continue;
            for (long s = 0; s < info->segmentsPerGroup; s++) {
                Database* segment = info->segments[g][s];
                if (!segment || !segment->Path() || !segment->DataPath()) continue;
                if (strcmp(segment->Path(), segment->DataPath()) == 0) continue;
                if (StagedPath(segment->Path()) != segment->DataPath()) {
                    QV_INTERNAL_ERROR(gs, cs);
                    return;
                }
                if (!AddRename_E(gs, cs, dir, segment->DataPath(), segment->Path(), list)) return;
                staged.push_back(segment);
            }
        }
    }

    std::string config = dir + "config", infoFile = dir + "info";
    WriteDatabaseConfig_E(gs, cs, ToSstring(StagedPath(config)));
    if (gs.errorFlag || !AddRename_E(gs, cs, dir, StagedPath(config), config, list)) return;
    WriteDatabaseInfo_E(gs, cs, ToSstring(StagedPath(infoFile)));
    if (gs.errorFlag || !AddRename_E(gs, cs, dir, StagedPath(infoFile), infoFile, list)) return;

    Commit_E(gs, cs, dir, list, IsCreate(cs));
    if (gs.errorFlag) return;
    for (Database* segment : staged) {
        segment->UseCommittedFile_E(gs, cs);
        if (gs.errorFlag) return;
    }
}

// ---- Erasing

void EraseDiskDatabase_E(GlobalsStruct& gs, ConfigStruct& cs) {
    std::string dir = DatabaseDirectory(gs);
    if (dir.empty() || !IsRealDirectory(WithoutSlash(dir))) return;
    bool heldBefore = gs.dbInfo && gs.dbInfo->lockFile >= 0;
    if (!LockDatabaseForWriting_E(gs, cs)) return;
    std::vector<std::string> files, folders;
    for (const std::string& name : ListFolder(dir)) {
        if (name[0] == '.') continue;
        if (IsDatabaseFileName(name)) {
            files.push_back(dir + name);
        } else if (IsSegmentFolderName(cs, name) && IsRealDirectory(dir + name)) {
            for (const std::string& file : ListFolder(dir + name)) {
                if (StartsWith(file, "db") || IsLeftoverName(file)) files.push_back(dir + name + "/" + file);
            }
            folders.push_back(dir + name);
        } else if (IsLeftoverName(name)) {
            files.push_back(dir + name);
        }
    }
    StartProgressBar(gs, cs, ProcessDocPage_E(gs, cs, "{MSG_ERASING_DATABASE}"),
                     static_cast<double>(files.size() + folders.size() + 1));
    if (gs.errorFlag) return;
    double done = 0;
    for (const std::string& file : files) {
        // Only regular files go; a link is never followed nor removed.
        if (IsRegularFile(file)) {
            FileOperation();
            if (unlink(file.c_str()) != 0 && errno != ENOENT) {
                FailWith(gs, cs, "{ERROR_DELETE_FILE}", {ToSstring(file)});
                return;
            }
        }
        DoAdvanceProgressBar_E(gs, cs, ++done);
        if (gs.errorFlag) return;
    }
    for (const std::string& folder : folders) {
        rmdir(folder.c_str());
        DoAdvanceProgressBar_E(gs, cs, ++done);
        if (gs.errorFlag) return;
    }
    // The folder is never removed while locked: a waiting writer would lock
    // a folder that no longer exists.
    if (!heldBefore) {
        UnlockDatabase(gs);
        rmdir(WithoutSlash(dir).c_str());
    }
    DoAdvanceProgressBar_E(gs, cs, ++done);
    if (gs.errorFlag) return;
    FinishProgressBar_E(gs, cs);
}

void EraseMemoryDatabase_E(GlobalsStruct& gs, ConfigStruct& cs) {
    DeleteAllSegments(gs.dbInfo);
    // Whatever a read cache holds came from the segments just dropped.
    gs.dbInfo->segmentChanges++;
    CreateAllDatabases_E(gs, cs);
}

void DeleteAllSegments(DatabaseInfo* info) {
    if (!info || !info->segments) return;
    for (long g = 0; g < info->segmentGroups; g++) {
        if (!info->segments[g]) continue;
        for (long s = 0; s < info->segmentsPerGroup; s++) delete info->segments[g][s];
        delete[] info->segments[g];
    }
    delete[] info->segments;
    info->segments = nullptr;
    info->segmentGroups = 0;
    info->segmentsPerGroup = 0;
    info->openSegmentFiles = 0;
}

void CleanupDatabase_E(GlobalsStruct& gs, ConfigStruct& cs) {
    DatabaseInfo* info = gs.dbInfo;
    if (!info) return;
    if (info->owner != &gs) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    DeleteAllSegments(info);
    CleanupXrefs_E(gs, cs);
    if (gs.errorFlag) return;
    CleanupReadCaches(*info);
}

void ReleaseDatabaseStorage(DatabaseInfo& info) {
    DeleteAllSegments(&info);
    FreeXrefGroups(info);
    if (info.fileTarget == info.stagingTarget) info.fileTarget = nullptr;
    delete info.stagingTarget;
    info.stagingTarget = nullptr;
}
