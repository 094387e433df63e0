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
class ItemTable;
class SubitemTree;
class Database;
class DatabaseFileTarget;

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
    // Per database field its item table (itemnums.h) and subitem tree
    // (compute_subs.h), made by InitializeDatabase_E for the fields of that
    // time; the duplicate marks are shared by all trees.
    ItemTable* itemTables = nullptr;
    long itemTableCount = 0;
    SubitemTree* subitemTrees = nullptr;
    long subitemTreeCount = 0;
    unsigned char* subitemFlags = nullptr;
    unsigned long subitemFlagsLength = 0;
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

    // Segments: segmentGroups arrays of segmentsPerGroup tables (null until
    // created); the dimensions are set together with the arrays.
    Database*** segments = nullptr;
    long segmentGroups = 0;
    long segmentsPerGroup = 0;
    // Segment files open now, capped by max_open_files.
    long openSegmentFiles = 0;
    // Stamped into segments on use; the least recently used file closes first.
    unsigned long accessCounter = 0;
    // Raised whenever the contents of any segment change (additions to a
    // segment, consolidation): read caches empty themselves when it moved.
    unsigned long segmentChanges = 0;
    // Expiry: segments subtract what their buffers collected.
    bool subtractMode = false;
    // Where database files are written (null: under their own names); not owned.
    DatabaseFileTarget* fileTarget = nullptr;

    PIMutex lock = nullptr;
};

// Releases the connected segments and read caches of a record that owns its DatabaseInfo.
void CleanupDatabase_E(GlobalsStruct& gs, ConfigStruct& cs);

#endif
