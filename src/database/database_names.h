// The names of the files and folders inside a database directory that the
// database writes, deletes or leaves behind, as the erasing and the commit
// of a directory recognise them.
#ifndef QUORVEL_DATABASE_DATABASE_NAMES_H
#define QUORVEL_DATABASE_DATABASE_NAMES_H

#include <string>

// A staged file is its final name behind this prefix, in the same folder.
extern const char* const kStagePrefix;

// The staging name of a path: the prefix put before its last part.
std::string StagedPath(const std::string& path);

// A file of the directory itself: "config", "info", "lastoperation", the
// checksums manifest, and
// the items ("all_"...) and subitems ("sub"...) files.
bool IsDatabaseFileName(const std::string& name);
// A folder of segments: "hits_by"..., or a name beginning with the entry
// name (the `entry_name` option; an empty one matches nothing).
bool IsSegmentFolderName(const std::string& entryName, const std::string& name);
// A segment file "db" and its number.
bool IsSegmentFileName(const std::string& name);
// A staged or temporary file that a killed run may have left.
bool IsLeftoverName(const std::string& name);

#endif
