// The database record of one configuration: item tables, subitem trees,
// cross-reference groups, segments, copies of the database options and the
// database directory. Owned by the record that created it, borrowed by
// request records of a resident configuration.
#ifndef QUORVEL_FOUNDATION_DATABASE_INFO_H
#define QUORVEL_FOUNDATION_DATABASE_INFO_H

#include <atomic>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <vector>

#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;
class DatabaseFieldInfo;
class ItemTable;
class SubitemTree;
class Database;
class DatabaseFileTarget;
class ChecksumBook;
class XrefGroup;

class DatabaseInfo {
public:
    explicit DatabaseInfo(GlobalsStruct* owner);
    ~DatabaseInfo();
    DatabaseInfo(const DatabaseInfo&) = delete;
    DatabaseInfo& operator=(const DatabaseInfo&) = delete;

    // The text of the database's "info" file: two lines, each ending in a
    // line feed.
    sstring GetInfoString_E(GlobalsStruct& gs, ConfigStruct& cs) const;
    // Stores one name/value pair of the database's "info" file.
    void SetInfoParam_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& name, const sstring& value);

    GlobalsStruct* owner;
    bool initialized = false;
    // Request records borrowing this database now, and when it was last used.
    long userCount = 0;
    time_t lastUseTime = 0;
    long numDatabaseFields = 0;
    DatabaseFieldInfo** databaseFields = nullptr;
    long numXrefGroups = 0;
    // The cross-reference groups (xref_group.h): numXrefGroups of them in an
    // array with room for xrefGroupCapacity; owned by the record's owner.
    XrefGroup** xrefGroups = nullptr;
    long xrefGroupCapacity = 0;
    unsigned long* rootItems = nullptr;
    // Per database field its item table (itemnums.h) and subitem tree
    // (compute_subs.h), made by InitializeDatabase_E for the fields of that
    // time; the duplicate marks are shared by all trees.
    ItemTable* itemTables = nullptr;
    long itemTableCount = 0;
    SubitemTree* subitemTrees = nullptr;
    long subitemTreeCount = 0;
    // Fields whose stored items / subitems file has not been read yet: a
    // stored database reads each on the field's first use, so a page reads
    // only the fields it shows.
    std::vector<bool> itemsFileUnread, subitemsFileUnread;
    unsigned char* subitemFlags = nullptr;
    unsigned long subitemFlagsLength = 0;
    // Allocated with the program's allocator; callers standardise it.
    char* databaseDirectory = nullptr;
    // Cleared when host items are stored cut short, and on writing the info
    // file when no database field holds hosts; stored in the info file.
    bool allHostsAreFullyQualified = true;
    // The info file's latest_entry_time text ("05/Mar/2001 13:04:59"), "" when none.
    sstring latestEntryTime;
    // The latest entry time as a time value: raised by hit accounting for
    // every counted entry; the log reader sets it from the text when a read
    // starts and writes it back as text when the read ends.
    time_t latestEntryTimeValue = 0;
    // Folder of group 0's segment files: the database directory, "hits_by_"
    // and field 0's file name (or an older folder name); group g > 0 appends
    // "_grp_" and g. Set by ConnectToDatabase_E before segments are created.
    sstring hitsDirectory;
    // Modification times, at full resolution, of the database's "config" file
    // when it was last read and of the configuration file (Configs/<name>)
    // when the record became resident; zero when not recorded. A resident
    // record whose files moved on is not lent out.
    timespec databaseConfigTime = {0, 0};
    timespec configurationFileTime = {0, 0};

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
    // created); the dimensions are set together with the arrays. The arrays
    // are allocated with new[] (DeleteAllSegments frees them).
    Database*** segments = nullptr;
    long segmentGroups = 0;
    long segmentsPerGroup = 0;
    // Segment files open now, capped by max_open_files (not while workers
    // run: each closes its segment's file itself).
    std::atomic<long> openSegmentFiles{0};
    // Stamped into segments on use; the least recently used file closes first.
    std::atomic<unsigned long> accessCounter{0};
    // Raised whenever the contents of any segment change (additions to a
    // segment, consolidation): read caches empty themselves when it moved.
    std::atomic<unsigned long> segmentChanges{0};
    // Segments are being worked on by several threads at once (each thread
    // its own segments): nothing may reach into another segment.
    std::atomic<bool> workersRunning{false};
    // The sums the write buffers steer by (database_write_buffer_size) and
    // the cache files are consolidated by (database_disk_write_buffer_size),
    // as they stood when a flush of additions started (frozen true): during
    // the flush each segment reads these plus its own changes since, so
    // that its files do not depend on how the flush was shared out. Set and
    // cleared by the thread that hands the segments to the workers; progress
    // is shown from these (and the tables' bytes) while they work.
    struct FrozenSums {
        bool frozen = false;
        std::uint64_t bufferBytes = 0;
        std::uint64_t largestBuffer = 0;
        std::uint64_t cacheBytes = 0;
        std::uint64_t residentBytes = 0;
        std::uint64_t storedBytes = 0;
    };
    FrozenSums frozenSums;
    // Held by the thread that numbers items and hands additions to the
    // workers while it works on a batch of entries, and by whoever reads
    // the item tables, the subitem trees or the sums from another thread
    // meanwhile (the progress display).
    std::mutex accountingLock;
    // Expiry: segments subtract what their buffers collected.
    bool subtractMode = false;
    // The hit read cache (database/read_cache.h): per cross-reference group a new and an old
    // generation of memory-only tables (readCacheGroups entries each, null
    // until used). Both are emptied whenever segmentChanges has moved since
    // readCacheChanges. Released by CleanupReadCaches.
    Database** newReadCaches = nullptr;
    Database** oldReadCaches = nullptr;
    long readCacheGroups = 0;
    unsigned long readCacheChanges = 0;
    // Where database files are written (null: under their own names); not owned.
    DatabaseFileTarget* fileTarget = nullptr;
    // The staging of a writing run (database/database_folder.h): owned, and installed
    // as fileTarget from the writer's connect to its commit.
    DatabaseFileTarget* stagingTarget = nullptr;
    // The sums the directory's files are checked against and those this
    // run wrote (database/file_checksums.h): owned, made on connecting.
    ChecksumBook* checksums = nullptr;
    // Descriptor of the database folder while this record holds the
    // writers' flock on it (-1: not held); closed with the record.
    int lockFile = -1;
};

// Brings the latest entry time text up to the latest of the text and the
// time value hit accounting raised, in the info file's form; a text that is
// no time is kept when no entry time is known.
void UpdateLatestEntryTimeText(DatabaseInfo& info);

#endif
