// Files, directories and paths: existence tests, directory creation under a
// chosen permission, deletion of files and trees, listings, whole-file reads
// and writes, path texts, and the per-request places (temporary configuration
// file, image folders) and the absolute link back to the program.
// Directories are kept with a trailing "/".
#ifndef QUORVEL_FOUNDATION_FILE_UTIL_H
#define QUORVEL_FOUNDATION_FILE_UTIL_H

#include <cstddef>
#include <dirent.h>

#include <string>

#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;

// True when path is not empty and names anything that exists.
bool FileExists(GlobalsStruct& gs, ConfigStruct& cs, const char* path);
// True when path is not empty and names a directory.
bool IsDirectory(GlobalsStruct& gs, ConfigStruct& cs, const char* path);
// Sets the file-creation mask so that new files get at most these mode bits
// (for example 0644, 0755, 01777).
void SetPermissions(GlobalsStruct& gs, ConfigStruct& cs, unsigned long permissions);

// Creates one directory (not its parents) with exactly the given mode; true
// when the path exists afterwards (an existing file counts as success).
bool MakeDirectory_E(GlobalsStruct& gs, ConfigStruct& cs, const char* path, char reportErrors,
                     int permissions);
void DeleteFile_E(GlobalsStruct& gs, ConfigStruct& cs, const char* path, bool reportErrors);
void DeleteFile_E(GlobalsStruct& gs, ConfigStruct& cs, const char* path);
// Removes an empty directory.
void DeleteDirectory_E(GlobalsStruct& gs, ConfigStruct& cs, const char* path, bool reportErrors);
// Deletes the contents of a directory tree, and with deleteTop the path
// itself. Symbolic links are removed, never followed. With
// refuseSubdirectories a subdirectory stops everything before anything is deleted.
void DeleteRecursively_E(GlobalsStruct& gs, ConfigStruct& cs, const char* path, bool deleteTop,
                         bool refuseSubdirectories);

// A directory listing (null on failure).
DIR* OpenDirectory(const char* path);
void CloseDirectory(DIR* listing);
// The next entry whose name does not begin with "."; null at the end. Without
// joinPath the bare name (valid until the next read); with it the directory
// path and the name joined by "/", in the temporary pool.
const char* GetNextDirectoryItem_E(GlobalsStruct& gs, ConfigStruct& cs, DIR* listing,
                                   const char* directoryPath, char joinPath);

// Appends the bytes of the file to text (NUL bytes dropped); text stays
// unchanged when the file cannot be read.
void ReadStringFromFile_E(GlobalsStruct& gs, ConfigStruct& cs, sstring& text, const sstring& path);
// How replacing a file whole ended.
enum ReplaceFileResult { kReplaceOk, kReplaceCannotCreate, kReplaceWriteFailed };

// Replaces path with text: a hidden new file in the same folder (never through
// a link) gets every byte, its mode, fsync and a checked close, and is then
// renamed over path. mode < 0 gives 0666 less the current mask. After a
// failure the old file is as it was and no temporary file remains. Reports
// nothing: callers choose the message.
ReplaceFileResult ReplaceFile(const char* path, const char* text, size_t length, long mode);

// Replaces the file with the non-null pieces, in order. The text goes to a
// new file in the same folder which is then renamed over path, so a failure
// leaves the old file intact. The mode is 0666 less the current mask; any
// failure is "{ERROR_CREATE_FILE}".
void CreateFileFromString_E(GlobalsStruct& gs, ConfigStruct& cs, const char* path,
                            const char* piece1 = nullptr, const char* piece2 = nullptr,
                            const char* piece3 = nullptr, const char* piece4 = nullptr,
                            const char* piece5 = nullptr, const char* piece6 = nullptr,
                            const char* piece7 = nullptr, const char* piece8 = nullptr,
                            const char* piece9 = nullptr, const char* piece10 = nullptr,
                            const char* piece11 = nullptr, const char* piece12 = nullptr);

// Path texts.
sstring StandardizePathname(GlobalsStruct& gs, ConfigStruct& cs, const sstring& path);
sstring GetFilenameFromPathname(GlobalsStruct& gs, ConfigStruct& cs, sstring path);
sstring MakeSafeFilename(const sstring& name);
sstring MakeFilename(const sstring& name);
sstring CleanUpForCommandLine(const sstring& text);

// A client's host name as one path component of the per-request folders (and
// so of the page links that name them): at most 249 characters, letters,
// digits and ".-:_" kept, every other byte "_"; never empty, "." or "..".
std::string HostPathComponent(const sstring& host);
// The real path (links and ".." resolved, no closing "/"); empty when it
// cannot be resolved.
std::string RealPath(const std::string& path);
// Whether a real path is the real folder or lies inside it.
bool RealPathInside(const std::string& path, const std::string& folder);

// Places of the system.
void BuildServerDirectories_E(GlobalsStruct& gs, ConfigStruct& cs);
// The request's temporary configuration file: TempConfigs/<time>/<host>/<random>/name,
// or, for a web request without the administrative proof (nor the loopback or
// trusted-host exemption), TempConfigs/<time>-<random>/name, made after
// pruning those folders so that they stay few and young.
sstring GetTempConfigFilename_E(GlobalsStruct& gs, ConfigStruct& cs, sstring name);
// The folders of TempConfigs made for requests without the proof: at most
// kAnonymousTempConfigsKept of them, none older than kAnonymousTempConfigLifetime
// seconds, so that anonymous page views cannot fill the disk.
const size_t kAnonymousTempConfigsKept = 300;
const long kAnonymousTempConfigLifetime = 1800;
// Deletes those folders of the TempConfigs folder that are past their
// lifetime (or made in the future), then the oldest until fewer than kept
// remain; links are removed, never followed.
void PruneAnonymousTempConfigs_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& folder, size_t kept);
void MakeTempImagesDirectories_E(GlobalsStruct& gs, ConfigStruct& cs);
sstring FullQuorvelLink_E(GlobalsStruct& gs, ConfigStruct& cs, sstring query);
// The login name of the process's user, or null.
const char* GetUsername();

#endif
