/*
 * Works on files and folders through POSIX calls and builds the per-request paths and links on top
 * of them. Whole-file writes go through ReplaceFile, and the request folders are built level by
 * level with MakeDirectory_E, which makes one level at a time. Failures reach the caller as a
 * message key plus gs.errorFlag, so multi-step functions test the flag between steps and stop
 * early. Code that appends a name straight to a configured directory relies on its closing "/",
 * which BuildServerDirectories_E adds and which must therefore run first.
 */
#include "foundation/file_util.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "foundation/config_struct.h"
#include "foundation/errors.h"
#include "foundation/globals_struct.h"
#include "foundation/html_escape.h"
#include "foundation/process_globals.h"
#include "foundation/random_id.h"
#include "foundation/resolver.h"
#include "foundation/temp_string.h"
#include "foundation/text_helpers.h"

namespace {

// The current time in seconds as decimal text; temporary folders start with it
// so that the clean-up can age them.
std::string CurrentTimeText() {
    // An unsigned 64-bit number has at most 20 digits, so 32 bytes hold the text and its NUL.
    char text[32];
    snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(time(nullptr)));
    return text;
}

}  // namespace

// Replaces bytes one for one, so the length is kept up to the cut at 249: "a/b" becomes "a_b" and
// cannot add a folder level.
std::string HostPathComponent(const sstring& host) {
    std::string h(host.c_str(), host.length() < 249 ? host.length() : 249);
    for (char& c : h) {
        bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '-' || c == ':' || c == '_';
        if (!kept) c = '_';
    }
    // These three names pass the loop unchanged but would mean no level, the same level or the
    // parent level once placed in a path.
    if (h.empty() || h == "." || h == "..") h = "_";
    return h;
}

// stat follows links, so a link whose target is gone counts as missing. The null test comes first
// because stat needs a real string.
bool FileExists(GlobalsStruct&, ConfigStruct&, const char* path) {
    struct stat info;
    return path != nullptr && *path != '\0' && stat(path, &info) == 0;
}

// info is filled in only when stat succeeds, so the mode test must stay last in the chain.
bool IsDirectory(GlobalsStruct&, ConfigStruct&, const char* path) {
    struct stat info;
    return path != nullptr && *path != '\0' && stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

// The mask holds the bits to take away, hence the inversion: 0644 gives mask 0133 and 0755 gives
// 0022. The cut to 0777 drops special bits, so 01777 gives mask 0. The mask belongs to the whole
// process and stays until it is set again.
void SetPermissions(GlobalsStruct&, ConfigStruct&, unsigned long permissions) {
    umask(static_cast<mode_t>(~permissions & 0777));
}

// With reportErrors off a failure leaves the error flag alone, so the return value is then the
// sole sign of it. A path that already exists keeps the mode it has; permissions apply just to a
// folder made here.
bool MakeDirectory_E(GlobalsStruct& gs, ConfigStruct& cs, const char* path, char reportErrors,
                     int permissions) {
    // Every caller names a folder: no path is the program's fault, and a
    // message naming no directory would help no one.
    if (path == nullptr || *path == '\0') {
        if (reportErrors) QV_INTERNAL_ERROR(gs, cs);
        return false;
    }
    std::string dir(path);
    // Without the closing "/" an existing plain file is found too, since stat of "x/" fails when x
    // is a file. The size test keeps the root "/" from becoming empty.
    if (dir.size() > 1 && dir.back() == '/') dir.pop_back();

    if (FileExists(gs, cs, dir.c_str())) return true;

    // Made private first, then given exactly its mode (special bits such as the
    // sticky bit included); the process's file-creation mask is left alone.
    // A run beside this one may make it first: then it is there all the same.
    if (mkdir(dir.c_str(), 0700) != 0) {
        // errno must be read before IsDirectory runs, because its stat call may overwrite it.
        // Unlike the first test, this one accepts just a directory.
        if (errno == EEXIST && IsDirectory(gs, cs, dir.c_str())) return true;
        if (reportErrors) FailWith(gs, cs, "{ERROR_CREATE_DIRECTORY}", {ToSstring(dir)});
        return false;
    }
    // mkdir reduces its mode by the process mask, while chmod does not, so the exact bits have to
    // be set in this second step.
    if (chmod(dir.c_str(), static_cast<mode_t>(permissions) & 07777) != 0) {
        if (reportErrors) FailWith(gs, cs, "{ERROR_CREATE_DIRECTORY}", {ToSstring(dir)});
        return false;
    }
    return true;
}

// remove also takes away an empty directory. A null path counts as a failure and is reported with
// an empty name; a file that does not exist is a failure as well.
void DeleteFile_E(GlobalsStruct& gs, ConfigStruct& cs, const char* path, bool reportErrors) {
    if (path == nullptr || remove(path) != 0) {
        if (reportErrors) FailWith(gs, cs, "{ERROR_DELETE_FILE}", {sstring(path ? path : "")});
    }
}

void DeleteFile_E(GlobalsStruct& gs, ConfigStruct& cs, const char* path) {
    DeleteFile_E(gs, cs, path, true);
}

void DeleteDirectory_E(GlobalsStruct& gs, ConfigStruct& cs, const char* path, bool reportErrors) {
    if (path == nullptr || rmdir(path) != 0) {
        if (reportErrors) FailWith(gs, cs, "{ERROR_DELETE_DIRECTORY}", {sstring(path ? path : "")});
    }
}

// Works depth first: it lists one folder, closes the listing, then calls itself for each entry
// with deleteTop set, so a folder is empty by the time its rmdir comes. A path that does not exist
// is silently accepted. The first failure sets the error flag and ends the walk, leaving what was
// not yet reached in place.
void DeleteRecursively_E(GlobalsStruct& gs, ConfigStruct& cs, const char* path, bool deleteTop,
                         bool refuseSubdirectories) {
    if (path == nullptr || *path == '\0') return;
    struct stat info;
    // lstat: a symbolic link is an entry of its own, never the folder it points to.
    if (lstat(path, &info) != 0) return;
    bool isDirectory = S_ISDIR(info.st_mode);
    // Files and links end here. With deleteTop off, a path that is no directory falls through to
    // the listing error below instead.
    if (deleteTop && !isDirectory) {
        DeleteFile_E(gs, cs, path, true);
        return;
    }

    // O_NOFOLLOW: should the path have turned into a link meanwhile, refuse it.
    DIR* listing = nullptr;
    if (isDirectory) {
        int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            listing = fdopendir(fd);
            // fdopendir takes over the descriptor only on success; after a failure it is still
            // ours to close.
            if (listing == nullptr) close(fd);
        }
    }
    if (listing == nullptr) {
        FailWith(gs, cs, "{ERROR_READ_DIR_CONTENTS}", {sstring(path)});
        return;
    }

    // Collect first, so that a refused subdirectory leaves everything in place.
    // Hidden entries are part of the tree too; without them the folder could
    // never be removed.
    std::string base(path);
    if (base.back() != '/') base += '/';
    std::vector<std::string> entries;
    while (struct dirent* entry = readdir(listing)) {
        const char* name = entry->d_name;
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
        std::string full = base + name;
        if (refuseSubdirectories) {
            struct stat entryInfo;
            if (lstat(full.c_str(), &entryInfo) == 0 && S_ISDIR(entryInfo.st_mode)) {
                // This early return must close the listing itself, as it skips the closedir after
                // the loop.
                closedir(listing);
                FailWith(gs, cs, "{ERROR_SUBDIRECTORIES_FOUND}", {ToSstring(full)});
                return;
            }
        }
        entries.push_back(full);
    }
    // Closed before the recursion, so a deep tree does not hold one open descriptor per level.
    closedir(listing);

    for (const std::string& entry : entries) {
        DeleteRecursively_E(gs, cs, entry.c_str(), true, refuseSubdirectories);
        if (gs.errorFlag) return;
    }

    // rmdir fails if something was added to the folder after it was listed, and that is reported
    // like any other failure.
    if (deleteTop && rmdir(path) != 0) {
        FailWith(gs, cs, "{ERROR_DELETE_DIRECTORY}", {sstring(path)});
    }
}

DIR* OpenDirectory(const char* path) { return path ? opendir(path) : nullptr; }

void CloseDirectory(DIR* listing) {
    if (listing) closedir(listing);
}

// Returns null both at the end and for a null listing, so a caller need not test the listing
// first. The bare name lies in the listing's own storage and must be used or copied before the
// next read or the close.
const char* GetNextDirectoryItem_E(GlobalsStruct& gs, ConfigStruct& cs, DIR* listing,
                                   const char* directoryPath, char joinPath) {
    if (listing == nullptr) return nullptr;
    while (struct dirent* entry = readdir(listing)) {
        const char* name = entry->d_name;
        if (name[0] == '.') continue;
        if (!joinPath) return name;
        const char* dir = directoryPath ? directoryPath : "";
        size_t length = strlen(dir);
        // A directory that already ends in "/" gets no second one: "a/" and "b" give "a/b", just
        // as "a" and "b" do.
        if (length > 0 && dir[length - 1] == '/') return AddTempStringJoined_E(gs, cs, dir, name);
        return AddTempStringJoined_E(gs, cs, dir, "/", name);
    }
    return nullptr;
}

// The file is gathered in a local string and added to text in one step at the end, which is how a
// failure halfway leaves text untouched. An empty file is no error and adds nothing.
void ReadStringFromFile_E(GlobalsStruct& gs, ConfigStruct& cs, sstring& text, const sstring& path) {
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr) {
        FailWith(gs, cs, "{ERROR_READ_FILE}", {path});
        return;
    }
    std::string content;
    char block[65536];
    size_t n;
    while ((n = fread(block, 1, sizeof block, file)) > 0) {
        // NUL bytes are dropped: the text is a C string for every reader.
        size_t start = 0;
        // Copies the runs between NUL bytes. For the five bytes "ab", NUL, "cd" the first pass
        // appends "ab" and sets start to 3; the second finds no NUL, appends "cd" and sets start
        // to 6, which ends the loop.
        while (start < n) {
            const void* nul = memchr(block + start, '\0', n - start);
            size_t end = nul ? static_cast<size_t>(static_cast<const char*>(nul) - block) : n;
            content.append(block + start, end - start);
            start = end + 1;
        }
    }
    // A read error is not the end of the file: report it and keep text as it was.
    bool failed = ferror(file) != 0;
    // The stream's error state had to be taken before this close, since a closed stream can no
    // longer be asked.
    fclose(file);
    if (failed) {
        FailWith(gs, cs, "{ERROR_READ_FILE}", {path});
        return;
    }
    if (!content.empty()) text += ToSstring(content);
}

// path must not be null. Readers of path see either the old or the new content, because rename
// swaps the name in one step. If path is itself a link, the link is replaced and its target is
// left alone.
ReplaceFileResult ReplaceFile(const char* path, const char* text, size_t length, long mode) {
    std::string target(path);
    size_t slash = target.rfind('/');
    // Keeps the closing "/": "a/b.txt" gives "a/", and a bare "b.txt" gives an empty folder,
    // meaning the current directory.
    std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    // A hidden name in the same folder, so the rename cannot cross file systems
    // and listings never show a half-written file.
    static unsigned long counter = 0;
    std::string temporary;
    int fd = -1;
    // Process id and counter keep names apart between live processes and between calls; O_EXCL
    // refuses a name left over from an earlier process. Just that case is worth another try with
    // the next number, so other errors end the loop at once.
    for (int attempt = 0; attempt < 100 && fd < 0; attempt++) {
        temporary = folder + ".qvtmp-" + std::to_string(static_cast<long>(getpid())) + "-" +
                    std::to_string(++counter);
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return kReplaceCannotCreate;
    mode_t finalMode;
    if (mode >= 0) {
        finalMode = static_cast<mode_t>(mode & 07777);
    } else {
        // The mask can be read only by setting it, so it is put back right away. With mask 022 the
        // result is 0666 less 022, which is 0644.
        mode_t mask = umask(0);
        umask(mask);
        finalMode = 0666 & ~mask;
    }
    bool ok = WriteAll(fd, text, length);
    // fchmod ignores the mask, so the final mode is exact. Until here the file had 0600 and its
    // unfinished text was private to the owner.
    if (ok && fchmod(fd, finalMode) != 0) ok = false;
    // The bytes must reach the disk before the rename; otherwise a crash could leave path naming
    // an empty or partial file.
    if (ok && fsync(fd) != 0) ok = false;
    // Closed whatever happened before, so the descriptor is not leaked. A close can also report a
    // late write error, which must stop the rename.
    if (close(fd) != 0) ok = false;
    if (ok && rename(temporary.c_str(), path) != 0) ok = false;
    if (!ok) {
        unlink(temporary.c_str());
        return kReplaceWriteFailed;
    }
    return kReplaceOk;
}

void CreateFileFromString_E(GlobalsStruct& gs, ConfigStruct& cs, const char* path, const char* piece1,
                            const char* piece2, const char* piece3, const char* piece4,
                            const char* piece5, const char* piece6, const char* piece7,
                            const char* piece8, const char* piece9, const char* piece10,
                            const char* piece11, const char* piece12) {
    if (path == nullptr || *path == '\0') {
        FailWith(gs, cs, "{ERROR_CREATE_FILE}", {sstring("")});
        return;
    }
    // The pieces are joined in memory first, so that a single ReplaceFile call covers them all. A
    // null piece is skipped rather than ending the list, and with no pieces at all the result is
    // an empty file.
    std::string text;
    for (const char* piece : {piece1, piece2, piece3, piece4, piece5, piece6, piece7, piece8, piece9, piece10,
                              piece11, piece12})
        if (piece != nullptr) text += piece;
    if (ReplaceFile(path, text.data(), text.size(), -1) != kReplaceOk)
        FailWith(gs, cs, "{ERROR_CREATE_FILE}", {sstring(path)});
}

// Strips blanks and line ends from the end only; leading ones stay. The "/" is added just when the
// path names an existing directory, so the result depends on the disk as well as on the text.
sstring StandardizePathname(GlobalsStruct& gs, ConfigStruct& cs, const sstring& path) {
    unsigned long length = path.length();
    while (length > 0) {
        char c = path[length - 1];
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') break;
        length--;
    }
    sstring result = path.substr(0, length);
    if (!EndsWith(result, "/") && IsDirectory(gs, cs, result.c_str())) result += "/";
    return result;
}

sstring GetFilenameFromPathname(GlobalsStruct&, ConfigStruct&, sstring path) {
    long slash = path.rfind('/');
    if (slash < 0) return path;
    return path.substr(static_cast<unsigned long>(slash) + 1);
}

sstring MakeSafeFilename(const sstring& name) {
    std::string out(name.c_str(), name.length());
    for (char& c : out) {
        if (c == '/' || c == ':') c = '_';
    }
    return ToSstring(out);
}

// The leading "_" keeps the result from being empty. Long names keep their end: with 300
// characters start is 51, so the last 249 are used and the result has 250. Different names can
// give the same result, as "a.b" and "a-b" both become "_a_b".
sstring MakeFilename(const sstring& name) {
    unsigned long length = name.length();
    unsigned long start = length < 250 ? 0 : length - 249;
    std::string out = "_";
    for (unsigned long i = start; i < length; i++) {
        char c = name[i];
        bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        out += alnum ? c : '_';
    }
    return ToSstring(out);
}

sstring CleanUpForCommandLine(const sstring& text) {
    std::string out(text.c_str(), text.length());
    for (char& c : out) {
        if (c == ' ') c = '+';
    }
    return ToSstring(out);
}

// Empty values stay empty, because adding "/" would turn a setting that is not set into the root
// directory. MakeTempImagesDirectories_E relies on this when it tests for an empty server
// directory. A second call changes nothing.
void BuildServerDirectories_E(GlobalsStruct&, ConfigStruct& cs) {
    sstring info = GetQuorvelInfoDirectory();
    if (info.length() > 0 && !EndsWith(info, "/")) SetQuorvelInfoDirectory(info + "/");
    if (cs.server_directory.length() > 0 && !EndsWith(cs.server_directory, "/"))
        cs.server_directory += "/";
    if (cs.server_url.length() > 0 && !EndsWith(cs.server_url, "/")) cs.server_url += "/";
}

namespace {

// The time in the name of a folder made for a request without the proof:
// decimal digits, "-", then the random part; false for any other name.
bool AnonymousFolderTime(const char* name, unsigned long long& made) {
    char* end = nullptr;
    // strtoull would also accept leading spaces or a sign, so the first character is checked by
    // hand.
    if (!isdigit(static_cast<unsigned char>(*name))) return false;
    made = strtoull(name, &end, 10);
    // "1700000000-ab" passes with made 1700000000. A plain "1700000000", as the other kind of
    // request folder is called, has no "-" and is refused, so pruning leaves it alone.
    return *end == '-' && end[1] != '\0';
}

}  // namespace

// Names are sorted into two lists while reading and deleted after the listing is closed. At most
// kept of the recognised folders stay, apart from those whose deletion fails.
void PruneAnonymousTempConfigs_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& folder, size_t kept) {
    DIR* listing = OpenDirectory(folder.c_str());
    if (!listing) return;
    unsigned long long now = static_cast<unsigned long long>(time(nullptr));
    std::vector<std::pair<unsigned long long, std::string>> young;
    std::vector<std::string> doomed;
    for (;;) {
        const char* entry = GetNextDirectoryItem_E(gs, cs, listing, folder.c_str(), false);
        if (gs.errorFlag || !entry) break;
        unsigned long long made = 0;
        if (!AnonymousFolderTime(entry, made)) continue;
        // The future test must come first, since the unsigned subtraction would wrap around. An
        // age of exactly 1800 seconds still counts as young; 1801 does not.
        if (made > now || now - made > static_cast<unsigned long long>(kAnonymousTempConfigLifetime))
            doomed.push_back(entry);
        else
            young.emplace_back(made, entry);
    }
    CloseDirectory(listing);
    if (gs.errorFlag) return;
    if (young.size() > kept) {
        // Pairs sort by time and then by name, so the oldest stand first. With 302 young folders
        // and kept 299, entries 0 to 2 are added to the doomed ones.
        std::sort(young.begin(), young.end());
        for (size_t i = 0; i < young.size() - kept; i++) doomed.push_back(young[i].second);
    }
    for (const std::string& entry : doomed) {
        sstring path = folder + "/" + ToSstring(entry);
        // Another run may be removing the same folder.
        DeleteRecursively_E(gs, cs, path.c_str(), true, false);
        // One folder that cannot be removed must not fail the request or keep the rest from being
        // tried, so the error is wiped and the loop goes on.
        if (gs.errorFlag) {
            ResetErrorStream(gs, cs);
            gs.errorFlag = false;
        }
    }
}

// Makes the folders but not the file itself, and remembers the full path in gs.tempConfigFilename.
// Each call draws a new random level. An empty result means that the error flag is set.
sstring GetTempConfigFilename_E(GlobalsStruct& gs, ConfigStruct& cs, sstring name) {
    int permissions = static_cast<int>(cs.configuration_directory_permissions);
    sstring dir = GetQuorvelInfoDirectory() + "TempConfigs/";
    MakeDirectory_E(gs, cs, dir.c_str(), true, permissions);
    if (gs.errorFlag) return sstring();

    // A random level, so that a client re-enters only through a path a page
    // gave it, never one it could guess.
    std::string random = RandomHexId();
    if (random.empty()) {
        QV_INTERNAL_ERROR(gs, cs);
        return sstring();
    }

    if (gs.webMode && !gs.passwordGiven && !gs.passwordExempt) {
        // Anyone may view pages: their files make room for themselves.
        PruneAnonymousTempConfigs_E(gs, cs, dir.substr(0, dir.length() - 1), kAnonymousTempConfigsKept - 1);
        if (gs.errorFlag) return sstring();
        // Time and random part share one level here, so that pruning can read the age from the
        // name and remove the request's files with a single folder.
        dir += ToSstring(CurrentTimeText() + "-" + random + "/");
        MakeDirectory_E(gs, cs, dir.c_str(), true, permissions);
        if (gs.errorFlag) return sstring();
        gs.tempConfigFilename = dir + name;
        return gs.tempConfigFilename;
    }

    dir += ToSstring(CurrentTimeText() + "/");
    MakeDirectory_E(gs, cs, dir.c_str(), true, permissions);
    if (gs.errorFlag) return sstring();

    dir += ToSstring(HostPathComponent(gs.remoteHost) + "/");
    MakeDirectory_E(gs, cs, dir.c_str(), true, permissions);
    if (gs.errorFlag) return sstring();

    dir += ToSstring(random + "/");
    MakeDirectory_E(gs, cs, dir.c_str(), true, permissions);
    if (gs.errorFlag) return sstring();

    gs.tempConfigFilename = dir + name;
    return gs.tempConfigFilename;
}

// imageFoldersMade is set at the very end, so a call that failed partway is tried again, while
// later calls after a success return at once and keep the same folders.
void MakeTempImagesDirectories_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (gs.imageFoldersMade || cs.server_directory.length() == 0) return;
    const sstring& server = cs.server_directory;

    gs.pictsDirectory = server + "picts/";
    int serverPermissions = static_cast<int>(cs.server_directory_permissions);
    MakeDirectory_E(gs, cs, server.c_str(), false, serverPermissions);
    if (gs.errorFlag) return;
    MakeDirectory_E(gs, cs, gs.pictsDirectory.c_str(), false, serverPermissions);
    if (gs.errorFlag) return;

    // Static HTML files keep every image beside the pages' own pictures.
    if (!gs.online) {
        gs.tempImagesDirectory = gs.sharedImagesDirectory = gs.pictsDirectory;
        return;
    }

    int imagePermissions = static_cast<int>(cs.image_directory_permissions);
    sstring temp = server + "TempImages/";
    MakeDirectory_E(gs, cs, temp.c_str(), false, imagePermissions);
    if (gs.errorFlag) return;
    // TempImages was made without reporting, so a failure shows only as a missing folder. The
    // function then leaves quietly, with no error and with the image folders not set by this call.
    if (!FileExists(gs, cs, temp.c_str())) return;

    // The first level is the creation time, by which the clean-up ages it; the
    // last is random, so that one client cannot guess another's image addresses.
    std::string random = RandomHexId();
    if (random.empty()) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    // The time is read once and each level is built from the one before, so the three paths nest
    // even if the second changes meanwhile. The loop needs them in this order, parent first.
    std::string timeLevel = CurrentTimeText() + "/";
    std::string hostLevel = timeLevel + HostPathComponent(gs.remoteHost) + "/";
    std::string randomLevel = hostLevel + random + "/";
    for (const std::string* level : {&timeLevel, &hostLevel, &randomLevel}) {
        sstring dir = temp + ToSstring(*level);
        MakeDirectory_E(gs, cs, dir.c_str(), true, imagePermissions);
        if (gs.errorFlag) return;
    }
    gs.tempImagesDirectory = temp + ToSstring(randomLevel);

    if (cs.share_bar_box_images) {
        gs.sharedImagesDirectory = server + "SharedImages/";
    } else {
        gs.sharedImagesDirectory = gs.tempImagesDirectory;
    }
    // Needed for SharedImages; when both names mean the request's own folder, it exists by now and
    // the call simply succeeds.
    MakeDirectory_E(gs, cs, gs.sharedImagesDirectory.c_str(), true, imagePermissions);
    if (gs.errorFlag) return;
    gs.imageFoldersMade = true;
}

// Picks the host from the first source that applies: the listening server, the configured host
// name, the host part of the server URL, then the local IP number. Host settings come from the
// master's configuration when there is one, the program's path from the request's own.
sstring FullQuorvelLink_E(GlobalsStruct& gs, ConfigStruct& cs, sstring query) {
    GlobalsStruct* master = GlobalsStruct::Master();
    ConfigStruct& mcs = (master && master->config) ? *master->config : cs;

    sstring host;
    if ((gs.serving || gs.serverRequest) && master && master->serving) {
        // The built-in server answers only at the address it listens on.
        host = master->serverHostText;
    } else if (mcs.server_hostname.length() > 0) {
        host = mcs.server_hostname;
    } else {
        const sstring& url = mcs.server_url;
        long scheme = url.find("://");
        long slash = scheme > 0 ? url.find("/", static_cast<unsigned long>(scheme) + 3) : -1;
        if (slash >= 0) {
            unsigned long start = static_cast<unsigned long>(scheme) + 3;
            host = url.substr(start, static_cast<unsigned long>(slash) - start);
        } else {
            const char* ip = GetLocalIPNumber_E(gs, cs);
            if (gs.errorFlag || ip == nullptr) return sstring();
            host = ip;
        }
    }

    std::string link = std::string("http://") + host.c_str();
    // Port 80 is the default of http and can be left out of the link.
    if ((gs.serving || gs.serverRequest) && gs.serverPort != 80) link += ":" + std::to_string(gs.serverPort);
    link += std::string(cs.cgi_directory.c_str()) + gs.programName.c_str() + query.c_str();

    // The link serves both as attribute value and as visible text, so it is escaped once, after it
    // is complete; a "&" in the query would otherwise be read as markup.
    sstring shown = HTMLEscape(ToSstring(link));
    return sstring("<a href=\"") + shown + "\">" + shown + "</a>";
}

// The name lies in storage owned by the C library, and a later password-database call may
// overwrite it, so copy it if it must last.
const char* GetUsername() {
    struct passwd* entry = getpwuid(getuid());
    return entry ? entry->pw_name : nullptr;
}

std::string RealPath(const std::string& path) {
    // Given a null buffer, realpath allocates the result, which is copied and then freed here.
    char* real = realpath(path.c_str(), nullptr);
    if (!real) return std::string();
    std::string text = real;
    free(real);
    return text;
}

// Compares text only, so both arguments should already be results of RealPath. An empty folder,
// which is what RealPath gives on failure, contains nothing; without that test every absolute path
// would count as inside it.
bool RealPathInside(const std::string& path, const std::string& folder) {
    if (folder.empty()) return false;
    // The root needs its own case because it already ends in "/", and the test below looks for a
    // "/" after the folder's name.
    if (folder == "/") return true;
    // The character after the prefix must be "/": "/a/bc" starts with "/a/b", but the next
    // character is "c", so it lies outside, while "/a/b/c" lies inside.
    return path == folder ||
           (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/');
}
