// The database record of one configuration: item tables, subitem trees,
// cross-reference groups, segments, copies of the database options and the
// database directory. Owned by the record that created it, borrowed by
// request records of a resident configuration.
#ifndef QUORVEL_DATABASE_DATABASE_INFO_H
#define QUORVEL_DATABASE_DATABASE_INFO_H

#include <ctime>

#include "foundation/pi_thread.h"
#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;
class DatabaseFieldInfo;

class DatabaseInfo {
public:
    explicit DatabaseInfo(GlobalsStruct* owner);
    ~DatabaseInfo();
    DatabaseInfo(const DatabaseInfo&) = delete;
    DatabaseInfo& operator=(const DatabaseInfo&) = delete;

    // Stores one name/value pair of the database's "info" file.
    void SetInfoParam_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& name, const sstring& value);

    GlobalsStruct* owner;
    bool initialized = false;
    long userCount = 0;
    time_t lastUseTime = 0;
    long numDatabaseFields = 0;
    DatabaseFieldInfo** databaseFields = nullptr;
    long numXrefGroups = 0;
    unsigned long* rootItems = nullptr;
    // Allocated with the program's allocator; callers standardise it.
    char* databaseDirectory = nullptr;
    bool allHostsAreFullyQualified = false;
    sstring latestEntryTime;

    // Copies of the database options.
    long database_access_chunk_size = 0;
    long num_database_segments = 0;
    long database_write_buffer_size = 0;
    long starting_database_write_buffer_size = 0;
    long database_disk_write_buffer_size = 0;
    long database_read_cache_size = 0;
    long max_resident_database_bytes = 0;
    long max_simultaneous_database_reads = 0;
    long max_simultaneous_database_writes = 0;
    sstring cross_reference_groups;

    PIMutex lock = nullptr;
};

// Releases the connected segments and read caches of a record that owns its DatabaseInfo.
void CleanupDatabase_E(GlobalsStruct& gs, ConfigStruct& cs);

#endif
