// The commit list of a database directory: the renames that move staged
// files onto their names, the old files to delete and the folders to
// remove, as a text file in the directory. A list is read back only when it
// is whole and names nothing but files and folders the database itself
// writes, each by a plain path relative to the directory, so that a list
// that someone else wrote can never rename or delete anything else.
#ifndef QUORVEL_DATABASE_COMMIT_LIST_H
#define QUORVEL_DATABASE_COMMIT_LIST_H

#include <string>
#include <utility>
#include <vector>

extern const char* const kCommitListName;

struct CommitList {
    // Paths relative to the directory: a name, or a folder and a name.
    std::vector<std::pair<std::string, std::string>> renames;  // staged, final
    std::vector<std::string> deletions;                        // regular files
    std::vector<std::string> folders;                          // removed when empty
};

// The folder part of a path relative to the directory ("" for a name of the
// directory itself) and its last part.
void SplitListPath(const std::string& path, std::string& folder, std::string& name);

// Whether a rename, deletion or folder removal names what the database
// writes there: a final name is a file of the directory or a segment file,
// its staged name exactly the staging name of it; a deletion is a file of
// the directory or a segment folder's "db" file; a folder is a segment folder.
bool IsListedRename(const std::string& entryName, const std::string& staged, const std::string& final);
bool IsListedDeletion(const std::string& entryName, const std::string& path);
bool IsListedFolder(const std::string& entryName, const std::string& path);

// A path as a list line holds it: backslash, tab and line feed escaped;
// unescaping gives false for an escape it does not know.
std::string EscapeListPath(const std::string& path);
bool UnescapeListPath(const std::string& text, std::string& out);

std::string CommitListText(const CommitList& list);
// Reads a list text; false when it is not whole or names anything else.
bool ParseCommitList(const std::string& text, const std::string& entryName, CommitList& list);

#endif
