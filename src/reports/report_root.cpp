/*
 * Takes over a folder for a report and writes folders and files below it. Claim_E has to succeed
 * first: it settles the root's real path in path, which MakeFolders_E and WriteFile_E put in front
 * of each relative name. A root is accepted when it was just made, is empty or already carries the
 * marker file. Failures go through FailWith, and callers see them in the result or in
 * gs.errorFlag.
 */
#include "reports/report_root.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "foundation/config_struct.h"
#include "foundation/errors.h"
#include "foundation/file_util.h"
#include "foundation/globals_struct.h"
#include "foundation/text_helpers.h"

// The extern declaration in the header gives this constant external linkage; without it a const at
// namespace scope would be private to this file.
const char kReportMarkerName[] = ".quorvel-report";

namespace {

const char kMarkerText[] = "This folder holds a static statistics report written by Quorvel.\n";

// A folder that cannot be listed counts as not empty, so an unreadable one is refused rather than
// claimed.
bool IsEmptyFolder(const std::string& folder) {
    DIR* listing = opendir(folder.c_str());
    if (!listing) return false;
    bool empty = true;
    while (dirent* entry = readdir(listing)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") {
            empty = false;
            break;
        }
    }
    closedir(listing);
    return empty;
}

// lstat does not follow links, so a link named like the marker does not count as one.
bool IsRegularFile(const std::string& file) {
    struct stat info;
    return lstat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The length check keeps the root folder "/" from becoming an empty text.
std::string WithoutSlash(const sstring& folder) {
    std::string text = folder.c_str();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// The folder exists afterwards as a real folder (a link to one does not count).
bool RealFolder_E(GlobalsStruct& gs, ConfigStruct& cs, const std::string& folder, unsigned long permissions) {
    struct stat info;
    if (lstat(folder.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return true;
        FailWith(gs, cs, "{ERROR_REPORT_FOLDER_NOT_REAL}", {ToSstring(folder)});
        return false;
    }
    // Only a name that does not exist is worth creating; with any other errno, made stays false
    // and the error below is reported.
    bool made = errno == ENOENT && MakeDirectory_E(gs, cs, folder.c_str(), true, static_cast<int>(permissions));
    if (gs.errorFlag) return false;
    // Made, or something else appeared there meanwhile.
    if (made && lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return true;
    FailWith(gs, cs, "{ERROR_CREATE_DIRECTORY}", {ToSstring(folder)});
    return false;
}

}  // namespace

bool ReportRoot::Claim_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& folder) {
    std::string given = WithoutSlash(StandardizePathname(gs, cs, folder));
    bool created = false;
    struct stat info;
    // The root itself may be a link the user chose; only what lies below it must be real.
    if (stat(given.c_str(), &info) != 0) {
        if (errno != ENOENT) {
            FailWith(gs, cs, "{ERROR_CREATE_DIRECTORY}", {ToSstring(given)});
            return false;
        }
        if (!MakeDirectory_E(gs, cs, given.c_str(), true, static_cast<int>(cs.quorvel_info_directory_permissions)))
            return false;
        created = true;
    } else if (!S_ISDIR(info.st_mode)) {
        FailWith(gs, cs, "{ERROR_REPORT_FOLDER_NOT_REAL}", {ToSstring(given)});
        return false;
    }

    // With a null buffer realpath allocates the result itself, hence the free once it is copied.
    char* real = realpath(given.c_str(), nullptr);
    if (!real) {
        FailWith(gs, cs, "{ERROR_CREATE_DIRECTORY}", {ToSstring(given)});
        return false;
    }
    std::string root = real;
    free(real);
    // Only "/" itself comes back from realpath with a slash at its end.
    if (root.back() != '/') root += '/';
    // Set before the marker is written, because WriteFile_E builds its file name from path.
    path = ToSstring(root);

    if (IsRegularFile(root + kReportMarkerName)) return true;
    if (!created && !IsEmptyFolder(root)) {
        FailWith(gs, cs, "{ERROR_REPORT_ROOT_IN_USE}", {ToSstring(given)});
        return false;
    }
    WriteFile_E(gs, cs, kReportMarkerName, kMarkerText, cs.database_file_permissions);
    return !gs.errorFlag;
}

sstring ReportRoot::MakeFolders_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& relative,
                                  unsigned long permissions) {
    std::string folder = path.c_str();
    const std::string levels = relative.c_str();
    size_t start = 0;
    // For "a/b/" this checks or makes root + "a", then root + "a/b", and returns root + "a/b/". An
    // empty relative folder returns the root.
    while (start < levels.size()) {
        size_t slash = levels.find('/', start);
        if (slash == std::string::npos) slash = levels.size();
        folder += levels.substr(start, slash - start);
        // The slash is added only after this check: with one at the end, lstat would follow a link
        // instead of seeing it.
        if (!RealFolder_E(gs, cs, folder, permissions)) return sstring();
        folder += '/';
        start = slash + 1;
    }
    return ToSstring(folder);
}

void ReportRoot::WriteFile_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& relative, const std::string& text,
                             unsigned long permissions) {
    sstring file = path + relative;
    if (ReplaceFile(file.c_str(), text.data(), text.size(), static_cast<long>(permissions)) != kReplaceOk)
        FailWith(gs, cs, "{ERROR_CREATE_FILE}", {file});
}
