// The database directory: connecting a run to it, reading it, writing it with
// a crash-safe commit, erasing it, the writers' lock on its folder, and
// releasing what a record holds of segments, groups and staging.
//
// Layout of a database directory D (ending in "/"):
//   D "config"            the options that define the database (0600)
//   D "info"              all_hosts_are_fully_qualified, latest_entry_time
//   D "lastoperation"     a line about the last create or update
//   D "checksums"         the block sums of the other files (file_checksums.h)
//   D "all_" field "s"    items file of each database field
//   D "sub" field "s"     subitems file of each database field
//   D "hits_by_" field0   group 0's segments "db0" .. "db<S-1>"; group g > 0
//                         in the same name followed by "_grp_" g
//
// Writers. Create, update and expire runs (and any other run that writes the
// database) hold flock(LOCK_EX) on the folder D itself from their connect to
// the end of the run (the record's lockFile); a second writer waits about 10
// seconds and then fails with "{ERROR_DATABASE_LOCKED}". Readers take no lock.
//
// Commit. While a writer is connected, gs.dbInfo->fileTarget points to the
// run's staging: every segment and cache file goes to a staging name in its
// own folder (".qvstage-" and the file's name), and WriteDatabase_E writes the
// items, subitems, "config", "info" and "checksums" files under staging
// names too, the manifest last, as it sums the others. No file under its own name changes before the commit. The
// commit first makes sure every staged file is on stable storage (segments
// synced by WriteDatabases_E, the others written synced) and syncs the
// folders; then
// it writes the commit list D ".qvcommit" (the renames, and for a create the
// old database's files to delete) whole and renames it into place; then it
// renames each staged file onto its name and runs the deletions; last it
// deletes the commit list.
// A writer that connects finishes a commit list it finds (a rename whose
// staged file is gone was done already) and deletes every staging and
// temporary file the list does not name, so a killed run leaves the database
// exactly as before its commit list existed or as after its commit. A reader
// that finds a commit list finishes it when the lock is free at once, and
// otherwise waits for the writer to finish it.
// A list is carried out only when it is whole and names nothing but the
// files and folders the database writes (see commit_list.h); otherwise
// nothing of it is: the run fails with "{ERROR_DATABASE_CORRUPT}", except a
// create, which replaces the whole database and drops the list unused.
//
// Links. The database directory D is the configuration's own path, followed
// as given; inside it no link is ever followed. The commit, the clean-up of
// leftovers and the erasing name every entry relative to an open folder
// (folder_handle.h), and a connecting run refuses a database that keeps a
// link where one of its own files or folders belongs, with
// "{ERROR_DATABASE_LINK}" before anything is read or written.
//
// Other code never writes database files under their own names: segments go
// through the file target; expiry and any other change of the database end
// with WriteDatabase_E, which commits everything at once.
#ifndef QUORVEL_DATABASE_DATABASE_FOLDER_H
#define QUORVEL_DATABASE_DATABASE_FOLDER_H

#include "database/whole_file.h"
#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;
class DatabaseInfo;
struct FileSums;

// Prepares the run's database for the configured mode: set-up, folders, the
// writer's lock and staging for create, update and expire; a new, empty
// database for create_database (the old one is erased at the commit), the
// stored one otherwise.
void ConnectToDatabase_E(GlobalsStruct& gs, ConfigStruct& cs);
// Loads the database directory into the DatabaseInfo: "config", "info",
// fresh unloaded segments, then the items and subitems file of every field.
// First every file the manifest lists must be there, and "config" and
// "info" wherever there is a manifest: a missing one refuses the database.
void ReadDatabase_E(GlobalsStruct& gs, ConfigStruct& cs);
// Writes items, subitems, segments, "config" and "info" under staging names
// and commits them (with rehash, zero entries are dropped from segments).
// Takes the writer's lock and staging first when the run does not hold them.
void WriteDatabase_E(GlobalsStruct& gs, ConfigStruct& cs, bool rehash);

// Deletes the database's files and folders by their names (only regular
// files, no link followed); D goes last, after the lock is let go, and only
// when empty.
void EraseDiskDatabase_E(GlobalsStruct& gs, ConfigStruct& cs);
// Deletes every segment object and creates them anew, empty and unloaded.
void EraseMemoryDatabase_E(GlobalsStruct& gs, ConfigStruct& cs);

// The "config" file: written with the options that define the database (to
// path, or to D "config" when path is empty); read back accepting only
// those options, anything else refusing the database with
// "{ERROR_DATABASE_CORRUPT}" before any option is applied, as is a file
// whose bytes are not those the manifest sums. Synced at once unless
// durability says otherwise (a staged file, which the commit syncs); sums,
// when given, receives the sums of the bytes written.
void WriteDatabaseConfig_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& path = sstring(""),
                           Durability durability = Durability::kNow, FileSums* sums = nullptr);
void ReadDatabaseConfig_E(GlobalsStruct& gs, ConfigStruct& cs);
// The "info" file (DatabaseInfo::GetInfoString_E), same conventions.
void WriteDatabaseInfo_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& path = sstring(""),
                         Durability durability = Durability::kNow, FileSums* sums = nullptr);
void ReadDatabaseInfo_E(GlobalsStruct& gs, ConfigStruct& cs);

// The writers' lock on the database folder (created when missing): waits
// about 10 seconds for it, then "{ERROR_DATABASE_LOCKED}". True when held
// (also when this record held it already).
bool LockDatabaseForWriting_E(GlobalsStruct& gs, ConfigStruct& cs);
// Lets the lock go (nothing when not held).
void UnlockDatabase(GlobalsStruct& gs);

// Finishes an interrupted commit of the database directory and deletes
// leftover staging and temporary files; the caller holds the lock.
void RecoverDatabaseDirectory_E(GlobalsStruct& gs, ConfigStruct& cs);

// Run at the end of a failed run that holds the writers' lock: drops the
// run's segments and deletes every file it staged (finishing its commit
// instead when the commit list was made) and the empty segment folders, so
// that the disk holds the database as before and none of the run's files. The run's error stays
// the one reported; a clean-up that fails is left to the next writer.
void DiscardFailedWrite(GlobalsStruct& gs, ConfigStruct& cs);

// Releases the connected segments and read caches of a record that owns its DatabaseInfo.
void CleanupDatabase_E(GlobalsStruct& gs, ConfigStruct& cs);
// Deletes every segment (its buffers and file go with it) and the segment
// arrays; the record then has no segments.
void DeleteAllSegments(DatabaseInfo* info);

// Frees what the record holds of segments, cross-reference groups and
// staging; the DatabaseInfo destructor calls it through the floor services.
void ReleaseDatabaseStorage(DatabaseInfo& info);

#endif
