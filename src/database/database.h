// Database keys and the hash-table segment of hit and byte entries.
#ifndef QUORVEL_DATABASE_DATABASE_H
#define QUORVEL_DATABASE_DATABASE_H

#include <cstdio>

#include "foundation/pi_thread.h"

struct GlobalsStruct;
struct ConfigStruct;

// The key of a database entry: one item number per field of a
// cross-reference group, in the order of the group's fields.
class DBId {
public:
    // A key of count items, all 0, with both values -1.
    explicit DBId(unsigned long count);
    DBId(const DBId& other);
    // Copies the other key's items, count and values; the array grows when it
    // is too small for the other key.
    DBId& operator=(const DBId& other);
    ~DBId();

    // count + 1 numbers.
    unsigned long* items = nullptr;
    double first_value = -1.0;
    double second_value = -1.0;
    unsigned long count = 0;

private:
    // Numbers the item array has room for.
    unsigned long capacity = 0;
};

// Equal when the first a.count items and both values are equal.
bool operator==(const DBId& a, const DBId& b);

// Hits and bytes of one query, key or row.
class HitsInfo {
public:
    double hits = 0;
    double bytes = 0;
};

// One hash table of hit and byte entries keyed by item numbers; serves as
// segment, write buffer, cache-file loader and read cache.
class Database {
public:
    Database(GlobalsStruct& gs, ConfigStruct& cs, long number, Database* parent, unsigned char fields,
             const char* path, bool memory_only);
    ~Database();
    // A table owns its buffers and file: copying is not supported.
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    long DBNum() const { return number; }

    unsigned long use_stamp = 0;
    long number = -1;
    Database* parent = nullptr;
    char* path = nullptr;
    bool resident = false;
    bool file_exists = false;
    bool existence_checked = false;
    bool entry_changes = false;
    bool memory_only = false;
    unsigned char* header = nullptr;
    unsigned char header_length = 0;
    unsigned char* scratch_entry = nullptr;
    unsigned char num_database_fields = 0;
    unsigned char* entries = nullptr;
    unsigned long num_entries = 0;
    unsigned long num_slots = 0;
    Database* current_buffer = nullptr;
    Database* spare_buffer = nullptr;
    Database* pending_buffer = nullptr;
    unsigned long num_cache_files = 0;
    unsigned long cache_bytes = 0;
    bool rehashing = false;
    unsigned char* field_bytes = nullptr;
    unsigned char* field_offsets = nullptr;
    unsigned char entry_size = 0;
    unsigned long* field_max = nullptr;
    double hits_max = 0;
    double bytes_max = 0;
    bool header_loaded = false;
    bool header_saved = false;
    unsigned char* chunk = nullptr;
    long chunk_start = -1;
    long chunk_end = -1;
    bool applying_changes = false;
    PIMutex lock = nullptr;
    FILE* file = nullptr;
    DBId* entry_dbid = nullptr;
};

#endif
