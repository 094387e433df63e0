/*
 * Builds staging names and recognises the names of database files, segment folders and leftovers
 * by plain text tests. Nothing here touches the disk or keeps state.
 */
#include "database/database_names.h"

#include "database/file_checksums.h"
#include "database/whole_file.h"
#include "foundation/text_helpers.h"

const char* const kStagePrefix = ".qvstage-";

std::string StagedPath(const std::string& path) {
    size_t slash = path.rfind('/');
    // The folder keeps its slash, so "a/b/config" becomes "a/b/.qvstage-config" and a bare
    // "config" becomes ".qvstage-config".
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return folder + kStagePrefix + name;
}

bool IsDatabaseFileName(const std::string& name) {
    return StartsWith(name, "all_") || StartsWith(name, "sub") || name == "config" || name == "info" ||
           name == "lastoperation" || name == kChecksumsName;
}

bool IsSegmentFolderName(const std::string& entryName, const std::string& name) {
    return StartsWith(name, "hits_by") || (!entryName.empty() && StartsWith(name, entryName));
}

bool IsSegmentFileName(const std::string& name) {
    // "db" alone is refused here, because the digit loop would have nothing to check and would
    // accept it.
    if (!StartsWith(name, "db") || name.size() == 2) return false;
    for (size_t i = 2; i < name.size(); i++)
        if (!IsDigit(name[i])) return false;
    return true;
}

bool IsLeftoverName(const std::string& name) {
    return StartsWith(name, kStagePrefix) || StartsWith(name, kWholeFileTemporaryPrefix);
}
