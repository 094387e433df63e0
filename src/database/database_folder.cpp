// The database directory: connecting, reading, writing through the staged
// commit, erasing, and the writers' lock on the folder.
#include "database/database_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "config/config_types.h"
#include "config/field_names.h"
#include "config/option_copies.h"
#include "config/post_config_setup.h"
#include "config/read_config_file.h"
#include "database/commit_list.h"
#include "database/compute_subs.h"
#include "database/database_names.h"
#include "database/database_setup.h"
#include "database/file_checksums.h"
#include "database/folder_handle.h"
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
    // Database workers count their writes too.
    static std::atomic<long> count{0};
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

bool IsRealDirectory(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PathExists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

std::string EntryName(ConfigStruct& cs) { return cs.entry_name.c_str(); }

// D opened: the writers' lock's own descriptor when the record holds it,
// otherwise D by its path.
FolderHandle OpenDatabaseFolder(GlobalsStruct& gs, const std::string& dir) {
    if (gs.dbInfo && gs.dbInfo->lockFile >= 0) return FolderHandle::Duplicate(gs.dbInfo->lockFile);
    return FolderHandle::Open(dir);
}

// Refuses a D that exists but is no folder: a file, or a link that leads
// nowhere. True when D is a folder or missing.
bool RefuseNonFolder_E(GlobalsStruct& gs, ConfigStruct& cs, const std::string& dir, bool creating) {
    std::string path = WithoutSlash(dir);
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || IsDirectory(gs, cs, path.c_str())) return true;
    if (S_ISLNK(st.st_mode) && stat(path.c_str(), &st) != 0)
        FailWith(gs, cs, "{ERROR_DATABASE_DANGLING_LINK}", {ToSstring(dir)});
    else
        FailWith(gs, cs, creating ? "{ERROR_DATABASE_IS_FILE_CREATE}" : "{ERROR_DATABASE_IS_FILE}", {ToSstring(dir)});
    return false;
}

// Refuses a database whose directory holds a link where the database keeps
// a file or folder of its own: reading or writing there would follow it out
// of the directory. True when there is none.
bool RefuseLinks_E(GlobalsStruct& gs, ConfigStruct& cs, const std::string& dir) {
    FolderHandle base = OpenDatabaseFolder(gs, dir);
    std::string link;
    for (const FolderEntry& entry : base.List()) {
        bool segments = IsSegmentFolderName(EntryName(cs), entry.name);
        bool own = segments || IsDatabaseFileName(entry.name) || IsLeftoverName(entry.name) ||
                   entry.name == kCommitListName;
        if (own && entry.kind == EntryKind::kLink) link = entry.name;
        if (!link.empty()) break;
        if (!segments || entry.kind != EntryKind::kFolder) continue;
        for (const FolderEntry& file : base.Folder(entry.name).List()) {
            if ((StartsWith(file.name, "db") || IsLeftoverName(file.name)) && file.kind == EntryKind::kLink) {
                link = entry.name + "/" + file.name;
                break;
            }
        }
    }
    if (link.empty()) return true;
    FailWith(gs, cs, "{ERROR_DATABASE_LINK}", {ToSstring(dir + link)});
    return false;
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

// The folders whose entries a commit list changes, each opened once without
// following a link: "" is D itself. A folder that is gone has nothing left
// to change and stays out.
class ListFolders {
public:
    explicit ListFolders(const FolderHandle& directory) : base(directory) {}

    // Opens the folder of every listed file and checks every staged file
    // before anything changes; false, with bad the first path at fault, when
    // the list would lead anywhere but into real folders and files of D.
    bool Open(const CommitList& list, std::string& bad) {
        std::vector<std::string> paths;
        for (const auto& r : list.renames) paths.push_back(r.second);
        paths.insert(paths.end(), list.deletions.begin(), list.deletions.end());
        for (const std::string& path : paths) {
            std::string folder, name;
            SplitListPath(path, folder, name);
            if (folder.empty() || sub.count(folder)) continue;
            EntryKind kind = base.Kind(folder);
            if (kind == EntryKind::kMissing) continue;
            FolderHandle handle = kind == EntryKind::kFolder ? base.Folder(folder) : FolderHandle();
            if (!handle.IsOpen()) {
                bad = folder;
                return false;
            }
            sub.emplace(folder, std::move(handle));
        }
        for (const auto& r : list.renames) {
            std::string name;
            const FolderHandle* folder = Find(r.first, name);
            EntryKind kind = folder ? folder->Kind(name) : EntryKind::kMissing;
            if (kind != EntryKind::kMissing && kind != EntryKind::kFile) {
                bad = r.first;
                return false;
            }
        }
        return true;
    }

    const FolderHandle& Base() const { return base; }

    // The opened folder of a listed path and the path's last part; null when
    // that folder is gone.
    const FolderHandle* Find(const std::string& path, std::string& name) const {
        std::string folder;
        SplitListPath(path, folder, name);
        if (folder.empty()) return &base;
        auto at = sub.find(folder);
        return at == sub.end() ? nullptr : &at->second;
    }

    // Makes everything written so far durable, the entries of every folder
    // included, with one sync of the file system; where that cannot be had,
    // the listed files (paths relative to D, those still there) and then
    // every folder are synced one by one. False, with bad the path at fault
    // ("" for D), when one cannot be.
    bool SyncAll(const std::vector<std::string>& files, std::string& bad) const {
        if (base.SyncFileSystem()) return true;
        for (const std::string& path : files) {
            std::string name;
            const FolderHandle* folder = Find(path, name);
            if (!folder || folder->Kind(name) != EntryKind::kFile) continue;
            if (!folder->SyncFile(name)) {
                bad = path;
                return false;
            }
        }
        return Sync(bad);
    }

    // Makes the entries of every folder durable; false, with bad the folder
    // ("" for D), when one cannot be.
    bool Sync(std::string& bad) const {
        for (const auto& folder : sub) {
            if (base.Kind(folder.first) != EntryKind::kFolder) continue;  // removed by the list
            if (!folder.second.Sync()) {
                bad = folder.first;
                return false;
            }
        }
        bad.clear();
        return base.Sync();
    }

private:
    const FolderHandle& base;
    std::map<std::string, FolderHandle> sub;
};

// Reads a whole file opened read-only; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& out, struct stat* info = nullptr) {
    out.clear();
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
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

// Carries out a commit list through its opened folders: renames whose
// staged file is still there, then the deletions and the folder removals.
// Safe to run again.
void ApplyCommitList_E(GlobalsStruct& gs, ConfigStruct& cs, const std::string& dir, const CommitList& list,
                       const ListFolders& folders) {
    for (const auto& r : list.renames) {
        std::string from, to;
        const FolderHandle* folder = folders.Find(r.first, from);
        folders.Find(r.second, to);
        if (!folder || folder->Kind(from) != EntryKind::kFile) continue;  // renamed already
        FileOperation();
        if (!folder->Rename(from, to)) {
            FailWith(gs, cs, "{ERROR_WRITE_FILE}", {ToSstring(dir + r.second)});
            return;
        }
    }
    for (const auto& d : list.deletions) {
        std::string name;
        const FolderHandle* folder = folders.Find(d, name);
        if (!folder || folder->Kind(name) != EntryKind::kFile) continue;
        FileOperation();
        if (!folder->RemoveFile(name)) {
            FailWith(gs, cs, "{ERROR_DELETE_FILE}", {ToSstring(dir + d)});
            return;
        }
    }
    // Only a real folder, and only when empty.
    for (const auto& f : list.folders) folders.Base().RemoveFolder(f);
    std::string bad;
    if (!folders.SyncAll({}, bad)) FailWith(gs, cs, "{ERROR_WRITE_FILE}", {ToSstring(dir + bad)});
}

// Moves every listed file into place, then removes the list: the commit is
// complete once the list is gone.
void FinishCommit_E(GlobalsStruct& gs, ConfigStruct& cs, const std::string& dir, const CommitList& list,
                    const ListFolders& folders) {
    ApplyCommitList_E(gs, cs, dir, list, folders);
    if (gs.errorFlag) return;
    FileOperation();
    const FolderHandle& base = folders.Base();
    if (base.Kind(kCommitListName) == EntryKind::kMissing || !base.RemoveFile(kCommitListName)) {
        FailWith(gs, cs, "{ERROR_DELETE_FILE}", {ToSstring(dir + kCommitListName)});
        return;
    }
    if (!base.SyncFileSystem()) base.Sync();
}

// Removes staging and temporary files left by a killed run from D and its
// segment folders; links are left alone.
void DeleteLeftovers_E(GlobalsStruct& gs, ConfigStruct& cs, const FolderHandle& base, const std::string& dir) {
    std::vector<std::pair<std::string, FolderHandle>> segmentFolders;
    for (const FolderEntry& entry : base.List()) {
        if (!IsSegmentFolderName(EntryName(cs), entry.name) || entry.kind != EntryKind::kFolder) continue;
        FolderHandle handle = base.Folder(entry.name);
        if (handle.IsOpen()) segmentFolders.emplace_back(dir + entry.name + "/", std::move(handle));
    }
    std::vector<std::pair<std::string, const FolderHandle*>> folders = {{dir, &base}};
    for (const auto& folder : segmentFolders) folders.emplace_back(folder.first, &folder.second);
    for (const auto& folder : folders) {
        const FolderHandle& handle = *folder.second;
        for (const FolderEntry& entry : handle.List()) {
            if (!IsLeftoverName(entry.name) || entry.kind != EntryKind::kFile) continue;
            FileOperation();
            if (!handle.RemoveFile(entry.name)) {
                FailWith(gs, cs, "{ERROR_DELETE_FILE}", {ToSstring(folder.first + entry.name)});
                return;
            }
        }
    }
}

// Writes text whole to path with the mode, as durable as asked; false
// (error set) on failure.
bool WriteTextFile_E(GlobalsStruct& gs, ConfigStruct& cs, const std::string& path, const std::string& text,
                     unsigned long mode, Durability durability = Durability::kNow) {
    FileOperation();
    FilePiece piece = {text.data(), text.size()};
    WholeFileResult result = WriteFileWhole(path.c_str(), &piece, 1, mode, durability);
    if (result == kWholeFileWritten) return true;
    if (result == kWholeFileNotCreated)
        FailWith(gs, cs, "{ERROR_WRITE_FILE}", {ToSstring(path)});
    else
        FailWritingShort(gs, cs, ToSstring(path), ToSstring(std::to_string(text.size())));
    return false;
}

// The block sums of a text file's bytes.
FileSums SumsOf(const std::string& bytes) {
    BlockSummer summer;
    summer.Add(bytes.data(), bytes.size());
    return summer.Finish();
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
void AddOldDatabaseFiles(ConfigStruct& cs, const FolderHandle& base, const std::set<std::string>& written,
                         const std::set<std::string>& keptFolders, CommitList& list) {
    for (const FolderEntry& entry : base.List()) {
        const std::string& name = entry.name;
        if (name[0] == '.') continue;
        if (IsDatabaseFileName(name) && entry.kind == EntryKind::kFile) {
            if (!written.count(name)) list.deletions.push_back(name);
        } else if (IsSegmentFolderName(EntryName(cs), name) && entry.kind == EntryKind::kFolder) {
            for (const FolderEntry& file : base.Folder(name).List()) {
                std::string relative = name + "/" + file.name;
                if (StartsWith(file.name, "db") && file.kind == EntryKind::kFile && !written.count(relative))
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
    if (!RelativeToDirectory(dir, staged, from) || !RelativeToDirectory(dir, target, to) ||
        !IsListedRename(EntryName(cs), from, to)) {
        QV_INTERNAL_ERROR(gs, cs);
        return false;
    }
    list.renames.push_back({from, to});
    return true;
}

void Commit_E(GlobalsStruct& gs, ConfigStruct& cs, const std::string& dir, CommitList& list, bool creating) {
    DatabaseInfo* info = gs.dbInfo;
    std::set<std::string> written, keptFolders;
    if (creating) {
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
    }
    FolderHandle base = OpenDatabaseFolder(gs, dir);
    if (creating) AddOldDatabaseFiles(cs, base, written, keptFolders, list);
    // The list is carried out through the folders opened now; one that has
    // become a link since the run began stops the commit before it starts.
    ListFolders folders(base);
    std::string bad;
    if (!folders.Open(list, bad)) {
        FailWith(gs, cs, "{ERROR_WRITE_FILE}", {ToSstring(dir + bad)});
        return;
    }
    // The staged files must be on stable storage, and so must their names,
    // before the list that names them exists; so must the list before
    // anything is renamed.
    std::vector<std::string> staged;
    for (const auto& r : list.renames) staged.push_back(r.first);
    if (!folders.SyncAll(staged, bad)) {
        FailWith(gs, cs, "{ERROR_WRITE_FILE}", {ToSstring(dir + bad)});
        return;
    }
    if (!WriteTextFile_E(gs, cs, dir + kCommitListName, CommitListText(list), 0600, Durability::kLater)) return;
    if (!folders.SyncAll({kCommitListName}, bad)) {
        FailWith(gs, cs, "{ERROR_WRITE_FILE}", {ToSstring(dir + bad)});
        return;
    }
    FinishCommit_E(gs, cs, dir, list, folders);
}

// A configuration with no database directory and no name to keep one under.
void FailWithoutDirectory_E(GlobalsStruct& gs, ConfigStruct& cs) {
    FailWith(gs, cs, "{ERROR_NO_DATABASE_DIRECTORY}", {GetQuorvelInfoDirectory() + "Databases/"});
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
        FailWithoutDirectory_E(gs, cs);
        return false;
    }
    for (int waited = 0;; waited += kLockPollMilliseconds) {
        if (!PathExists(WithoutSlash(dir)) && !MakeDatabaseFolder_E(gs, cs, dir)) return false;
        if (!RefuseNonFolder_E(gs, cs, dir, false)) return false;
        LockAttempt attempt = TryLock(gs, dir);
        if (attempt == kLockTaken) return true;
        if (attempt == kLockFailed) {
            FailWith(gs, cs, "{ERROR_READ_FILE}", {ToSstring(dir)});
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
    FolderHandle base = dir.empty() ? FolderHandle() : OpenDatabaseFolder(gs, dir);
    if (!base.IsOpen()) return;
    if (base.Kind(kCommitListName) != EntryKind::kMissing) {
        // A list is carried out only when it is whole, names nothing but the
        // database's own files and leads through no link; else nothing of it is.
        std::string text, bad;
        CommitList list;
        ListFolders folders(base);
        bool trusted = base.ReadFile(kCommitListName, text) && ParseCommitList(text, EntryName(cs), list) &&
                       folders.Open(list, bad);
        if (trusted) {
            FinishCommit_E(gs, cs, dir, list, folders);
        } else if (IsCreate(cs)) {
            // A create replaces the whole database, so it can drop the list
            // unused; that is the rebuild the message below asks for.
            FileOperation();
            if (!base.RemoveFile(kCommitListName))
                FailWith(gs, cs, "{ERROR_DELETE_FILE}", {ToSstring(dir + kCommitListName)});
        } else {
            FailWith(gs, cs, "{ERROR_DATABASE_CORRUPT}", {ToSstring(dir + kCommitListName)});
        }
        if (gs.errorFlag) return;
    }
    DeleteLeftovers_E(gs, cs, base, dir);
}

void DiscardFailedWrite(GlobalsStruct& gs, ConfigStruct& cs) {
    DatabaseInfo* info = gs.dbInfo;
    if (!gs.errorFlag || !info || info->owner != &gs || info->lockFile < 0) return;
    // The message is expanded now, while its parameters are still its own.
    RegisterError_E(gs, cs);
    if (StartsWith(gs.errorMessage, kNoErrorExit)) return;
    const sstring message = gs.errorMessage;
    ResetErrorStream(gs, cs);
    // Nothing may write a staged file once they go: the additions still in
    // the background stop, and the segments let their files go.
    gs.hitAccounting.reset();
    DeleteAllSegments(info);
    // The same clean-up the next writer would make, made now so that a
    // failure for want of room gives the room back.
    RecoverDatabaseDirectory_E(gs, cs);
    std::string dir = DatabaseDirectory(gs);
    FolderHandle base = OpenDatabaseFolder(gs, dir);
    // Segment folders the run made and left empty go too (RemoveFolder
    // leaves any that holds a file); a reader makes them again as needed.
    if (!gs.errorFlag && base.IsOpen()) {
        for (const FolderEntry& entry : base.List())
            if (entry.kind == EntryKind::kFolder && IsSegmentFolderName(EntryName(cs), entry.name))
                base.RemoveFolder(entry.name);
    }
    // A clean-up that fails is left to the next writer: the run reports what
    // made it fail.
    ResetErrorStream(gs, cs);
    gs.errorMessage = message;
    gs.errorFlag = true;
}

// ---- Connecting and reading

namespace {

// Shows the confirmation interview "verifydbdelete", which ends the run; its
// Next button comes back as the run that completes it.
void AskBeforeErasing_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (!floorServices.generateInterviewPage_E) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    // The interview begins at its first page, whatever button of another
    // page brought the request.
    gs.navigateBack = gs.navigateNext = gs.navigateJump = false;
    cs.interview = "verifydbdelete";
    cs.interview_page = "start";
    floorServices.generateInterviewPage_E(gs, cs);
    // No page shown is no confirmation: the run must not go on to erase.
    if (!gs.errorFlag) QV_INTERNAL_ERROR(gs, cs);
}

// A stored configuration that names neither itself nor its database folder
// once kept its database in the console's folder, which all such
// configurations shared; it now goes by its file's name. While its own
// folder holds no database and the shared one does, only a create goes on:
// anything else would start an empty database and pass the old one over.
bool RefuseOldSharedFolder_E(GlobalsStruct& gs, ConfigStruct& cs, const std::string& dir) {
    const sstring& name = gs.configurationNamedAfterFile;
    if (IsCreate(cs) || name.length() == 0 || !(name == cs.config_name) || name == kConsoleConfigName) return true;
    sstring databases = GetQuorvelInfoDirectory() + "Databases/";
    sstring own = databases + name + "/";
    sstring shared = databases + kConsoleConfigName + "/";
    if (dir != own.c_str() || PathExists(dir + "config") || !PathExists(std::string(shared.c_str()) + "config"))
        return true;
    FailWith(gs, cs, "{ERROR_DATABASE_IN_OLD_SHARED_FOLDER}", {name, own, shared});
    return false;
}

}  // namespace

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
        FailWithoutDirectory_E(gs, cs);
        return;
    }
    if (!RefuseOldSharedFolder_E(gs, cs, dir)) return;
    bool creating = IsCreate(cs);
    if (!RefuseNonFolder_E(gs, cs, dir, creating)) return;
    // A record connected anew checks against its directory's manifest only;
    // a create reads nothing of the database it replaces.
    delete info->checksums;
    info->checksums =
        new ChecksumBook(dir, creating ? ChecksumBook::Stored::kIgnored : ChecksumBook::Stored::kRead);
    // From the web an existing database is lost only when the person has
    // confirmed it: this run shows the confirmation and touches nothing.
    if (creating && gs.webMode && cs.prompt_before_erasing_database && PathExists(dir + "config") &&
        !(gs.previousInterview == "verifydbdelete")) {
        AskBeforeErasing_E(gs, cs);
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
    if (!RefuseLinks_E(gs, cs, dir)) return;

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
    info->lastUseTime = time(nullptr);
}

void ReadDatabase_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (!cs.show_stats) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    DatabaseInfo* info = gs.dbInfo;
    std::string dir = DatabaseDirectory(gs);
    // A file that is gone is damage, never an empty part: not even the
    // "config" file, without which the database would count as never built.
    // Every commit writes "config" and "info" with the manifest.
    if (!ListedFilesPresent_E(gs, cs, {"config", "info"})) return;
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
    info->itemsFileUnread.assign(static_cast<size_t>(info->numDatabaseFields), true);
    info->subitemsFileUnread.assign(static_cast<size_t>(info->numDatabaseFields), true);
}

void ReadDatabaseConfig_E(GlobalsStruct& gs, ConfigStruct& cs) {
    std::string path = DatabaseDirectory(gs) + "config";
    if (!PathExists(path)) {
        AbsentFileAllowed_E(gs, cs, path);
        return;
    }
    std::string text;
    struct stat st;
    if (!ReadWholeFile(path, text, &st)) {
        FailWith(gs, cs, "{ERROR_READ_FILE}", {ToSstring(path)});
        return;
    }
    if (!WholeFileMatches_E(gs, cs, path, text)) return;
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
    // The copy brought back the options' raw values: the light direction and
    // the slice colours are derived from them again, or graphs would be lit wrongly.
    PostConfigSetupGraph_E(gs, cs);
    if (gs.errorFlag) return;
    gs.dbInfo->databaseConfigTime = st.st_mtim;
    PostConfigSetupDatabase_E(gs, cs);
    if (gs.errorFlag) return;
    PostConfigSetupLog_E(gs, cs);
    if (gs.errorFlag) return;
    SetupDerivedLogFields_E(gs, cs);
}

void ReadDatabaseInfo_E(GlobalsStruct& gs, ConfigStruct& cs) {
    std::string path = DatabaseDirectory(gs) + "info";
    if (!PathExists(path)) {
        AbsentFileAllowed_E(gs, cs, path);
        return;
    }
    std::string text;
    if (!ReadWholeFile(path, text)) {
        FailWith(gs, cs, "{ERROR_READ_FILE}", {ToSstring(path)});
        return;
    }
    if (!WholeFileMatches_E(gs, cs, path, text)) return;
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

void WriteDatabaseConfig_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& path, Durability durability,
                           FileSums* sums) {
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
    if (WriteTextFile_E(gs, cs, target, text, 0600, durability) && sums) *sums = SumsOf(text);
}

void WriteDatabaseInfo_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& path, Durability durability,
                         FileSums* sums) {
    DatabaseInfo* info = gs.dbInfo;
    if (gs.specialDatabaseFieldNumbers[kSpecialDbHost] == -1) info->allHostsAreFullyQualified = false;
    // Hit accounting raised the time value; the file keeps it as text.
    UpdateLatestEntryTimeText(*info);
    sstring text = info->GetInfoString_E(gs, cs);
    if (gs.errorFlag) return;
    std::string target = path.length() > 0 ? std::string(path.c_str()) : DatabaseDirectory(gs) + "info";
    std::string bytes(text.c_str(), text.length());
    if (WriteTextFile_E(gs, cs, target, bytes, cs.database_file_permissions, durability) && sums)
        *sums = SumsOf(bytes);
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
        if (gs.errorFlag || !RefuseLinks_E(gs, cs, dir)) return;
    }
    InstallStaging(info);
    if (!info->checksums) info->checksums = new ChecksumBook(dir);
    CommitList list;

    for (long f = 0; f < info->numDatabaseFields; f++) {
        std::string items = ItemsFilePath_E(gs, cs, f).c_str();
        if (gs.errorFlag) return;
        std::string staged = StagedPath(items);
        FileOperation();
        FileSums sums;
        if (WriteItemsFile_E(gs, cs, f, staged.c_str(), &sums)) {
            if (!AddRename_E(gs, cs, dir, staged, items, list)) return;
            info->checksums->Written(items, std::move(sums));
        }
        if (gs.errorFlag) return;
        std::string subitems = SubitemsFilePath_E(gs, cs, f).c_str();
        if (gs.errorFlag) return;
        staged = StagedPath(subitems);
        FileOperation();
        if (WriteSubitemsFile_E(gs, cs, f, staged.c_str(), &sums)) {
            if (!AddRename_E(gs, cs, dir, staged, subitems, list)) return;
            info->checksums->Written(subitems, std::move(sums));
        }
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
    // Staged files are synced by the commit, all at once. The record of how
    // far each log was read is summed like every other file.
    FileSums sums;
    WriteDatabaseConfig_E(gs, cs, ToSstring(StagedPath(config)), Durability::kLater, &sums);
    if (gs.errorFlag || !AddRename_E(gs, cs, dir, StagedPath(config), config, list)) return;
    info->checksums->Written(config, std::move(sums));
    WriteDatabaseInfo_E(gs, cs, ToSstring(StagedPath(infoFile)), Durability::kLater, &sums);
    if (gs.errorFlag || !AddRename_E(gs, cs, dir, StagedPath(infoFile), infoFile, list)) return;
    info->checksums->Written(infoFile, std::move(sums));

    // The manifest describes the files this commit renames into place (and,
    // unless the commit replaces the whole database, those it leaves).
    std::set<std::string> renamed;
    for (const auto& r : list.renames) renamed.insert(r.second);
    std::string manifest;
    if (!info->checksums->ManifestText(!IsCreate(cs), renamed, manifest)) {
        FailWith(gs, cs, "{ERROR_DATABASE_CORRUPT}", {ToSstring(info->checksums->ManifestPath())});
        return;
    }
    std::string manifestPath = dir + kChecksumsName;
    if (!WriteTextFile_E(gs, cs, StagedPath(manifestPath), manifest, cs.database_file_permissions,
                         Durability::kLater) ||
        !AddRename_E(gs, cs, dir, StagedPath(manifestPath), manifestPath, list))
        return;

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
    // Every name is taken relative to the locked folder and its segment
    // folders, opened without following a link.
    FolderHandle base = OpenDatabaseFolder(gs, dir);
    std::deque<FolderHandle> segmentFolders;
    struct Doomed {
        const FolderHandle* folder;
        std::string name, path;
    };
    std::vector<Doomed> files;
    std::vector<std::string> folders;
    for (const FolderEntry& entry : base.List()) {
        const std::string& name = entry.name;
        if (name[0] == '.') continue;
        if (IsDatabaseFileName(name)) {
            files.push_back({&base, name, dir + name});
        } else if (IsSegmentFolderName(EntryName(cs), name) && entry.kind == EntryKind::kFolder) {
            segmentFolders.push_back(base.Folder(name));
            for (const FolderEntry& file : segmentFolders.back().List()) {
                if (StartsWith(file.name, "db") || IsLeftoverName(file.name))
                    files.push_back({&segmentFolders.back(), file.name, dir + name + "/" + file.name});
            }
            folders.push_back(name);
        }
    }
    StartProgressBar(gs, cs, ProcessDocPage_E(gs, cs, "{MSG_ERASING_DATABASE}"),
                     static_cast<double>(files.size() + folders.size() + 1));
    if (gs.errorFlag) return;
    double done = 0;
    for (const Doomed& file : files) {
        // Only regular files go; a link is never followed nor removed.
        if (file.folder->Kind(file.name) == EntryKind::kFile) {
            FileOperation();
            if (!file.folder->RemoveFile(file.name)) {
                FailWith(gs, cs, "{ERROR_DELETE_FILE}", {ToSstring(file.path)});
                return;
            }
        }
        DoAdvanceProgressBar_E(gs, cs, ++done);
        if (gs.errorFlag) return;
    }
    for (const std::string& folder : folders) {
        base.RemoveFolder(folder);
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
    // A database made afresh reads nothing of the stored one.
    gs.dbInfo->itemsFileUnread.clear();
    gs.dbInfo->subitemsFileUnread.clear();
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
    delete info.checksums;
    info.checksums = nullptr;
}
