// Item numbers: every distinct value of a database field (an item: a page
// path, a host name, a date-time text ...) is stored once and numbered 1, 2,
// 3 ... in the order first seen; the rest of the database refers to items by
// these numbers, 0 meaning none. Also the items file, which saves one field's
// table in the database directory.
//
// The tables live in the run's DatabaseInfo (itemTables, one per database
// field). InitializeDatabase_E (hit_accounting.h) makes them: InitItemNums_E, then
// InitSubitems_E (compute_subs.h), GetLogFileFormat_E, the initialised flag,
// then NumberRootItems_E, so that the root of every field is its item 1. The
// functions below that take a ConfigStruct, except the look-ups, initialise
// the record first when it is not initialised yet (EnsureItemTables_E).
//
// Only log accounting adds items (GetNumFromItem_E, through the super-item
// walk): item names that come from pages, options or requests are resolved
// with StoredItemLookup, FindItemNum_E or ItemExists_E, which never number
// anything.
#ifndef QUORVEL_DATABASE_ITEMNUMS_H
#define QUORVEL_DATABASE_ITEMNUMS_H

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "database/file_checksums.h"
#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;
class StoredItems;
class DatabaseInfo;

// One field's item table. Read it through the functions below; the layout is
// here for the record and for tests.
class ItemTable {
public:
    // The item strings, each followed by a NUL, one after another in
    // numbering order; poolSize bytes allocated, poolUsed in use.
    char* pool = nullptr;
    unsigned long poolSize = 0;
    uint32_t poolUsed = 0;
    // offsets[n]: where item n starts in the pool; entry 0 and entries above
    // itemCount are 0. Always at least itemCount + 2 entries.
    uint32_t* offsets = nullptr;
    uint32_t offsetsCapacity = 0;
    uint32_t itemCount = 0;
    // Slots of the hash table the items file stores: each slot an item
    // number or 0, every number at the first free slot from its home slot
    // (ItemHash modulo hashSize, linear, wrapping). Grown by
    // hash_table_expansion_factor to stay at most half full; the table itself
    // is made when the file is written.
    uint32_t hashSize = 0;
    // The look-up index: 2^k slots of (high 32 bits of a seeded hash << 32 |
    // item number), 0 empty, at most half full. Memory only; a table read
    // from its file makes it on its first look-up by text.
    uint64_t* index = nullptr;
    unsigned long indexMask = 0;
    // Look-ups by text answered by searching the pool while there is no index.
    uint32_t unindexedLookups = 0;
    // Set when the table is made or an item is numbered; cleared only by
    // reading the items file. An unchanged table need not be written.
    bool changed = false;
    // While the items file is not read whole, the texts asked for by number
    // come from it a piece at a time; kept, with the texts handed out, until
    // the table is freed.
    StoredItems* stored = nullptr;
};

// Resolves the item names that pages, options and requests give. An
// initialised record answers from its own tables. One that has not read its
// database yet (a run sets its pages up before it connects) answers from the
// field's stored items file, read once per field into a table of this
// object's own: nothing is numbered, and the record and the files stay as
// they were.
class StoredItemLookup {
public:
    StoredItemLookup(GlobalsStruct& gs, ConfigStruct& cs) : gs(gs), cs(cs) {}
    ~StoredItemLookup();
    StoredItemLookup(const StoredItemLookup&) = delete;
    StoredItemLookup& operator=(const StoredItemLookup&) = delete;

    // The item's number; 0 when the field holds no such item, and after an
    // error (a stored file that is refused).
    unsigned long Find_E(long field, const char* item);
    // The field's root item, as GetRoot_E with trueRoot gives it, without
    // initialising a record that has not read its database.
    unsigned long Root_E(long field);

private:
    // The field's stored table, read on first need; null after an error.
    const ItemTable* StoredTable_E(long field);

    GlobalsStruct& gs;
    ConfigStruct& cs;
    std::map<long, ItemTable> storedTables;
};

// The home-slot hash of the items file's table: h = 1, then per byte c
// (unsigned) at position k = 1, 2, ...: h = h * c + c + k, in 32 bits.
uint32_t ItemHash(const char* item);

// Initialises the record when it is not (InitializeDatabase_E); should that
// leave it without item tables or subitem trees, makes them and the roots
// here. False (error set) after an error.
bool EnsureItemTables_E(GlobalsStruct& gs, ConfigStruct& cs);
// Makes an empty table (one spare entry) for every database field of the
// record, replacing any tables it had.
void InitItemNums_E(GlobalsStruct& gs, ConfigStruct& cs);
// Allocates the record's root items and numbers the root of every field: the
// first hierarchy divider for a "page" field and for a "hierarchical" field
// that is left-to-right with a leading divider, "" for every other field.
void NumberRootItems_E(GlobalsStruct& gs, ConfigStruct& cs);

// The item number of the text, numbering it when new (the run's
// itemNumberLookupFlag then becomes true, else false); 0 after an error.
unsigned long GetNumFromItem_E(GlobalsStruct& gs, ConfigStruct& cs, long field, const char* item);
// The item number of the text, or 0 when the field has no such item; numbers
// nothing, and a record not initialised yet has no items.
unsigned long FindItemNum_E(GlobalsStruct& gs, ConfigStruct& cs, long field, const char* item);
// Whether the text already has a number; numbers nothing (as FindItemNum_E).
bool ItemExists_E(GlobalsStruct& gs, ConfigStruct& cs, long field, const char* item);
// The item text of a number, valid until the field numbers its next new item.
// A number outside 1..NumItems is an error and gives "".
const char* GetItemFromNum_E(GlobalsStruct& gs, ConfigStruct& cs, long field, unsigned long number);
// With trueRoot the field's root item; otherwise the item the apparent
// statistics root page limits the field to (the root when it does not); 0
// after an error.
unsigned long GetRoot_E(GlobalsStruct& gs, ConfigStruct& cs, long field, bool trueRoot);
// The field's item count (0 when the field has no table).
unsigned long NumItems(GlobalsStruct& gs, long field);
// Multiplies the size of the field's stored hash table by
// hash_table_expansion_factor (at least 2) and places every number again.
void ExpandNumsByItemTable_E(GlobalsStruct& gs, ConfigStruct& cs, long field);

// The field's items file in the database directory: "all_", the field name
// with "/" and ":" made "_", and "s".
sstring ItemsFilePath_E(GlobalsStruct& gs, ConfigStruct& cs, long field);
// Writes the field's table to path, whole (a new file renamed over path, mode
// database_file_permissions), when it changed since it was read; the caller
// chooses the path (a staging name while a commit is prepared). True when a
// file was written; false when the table was unchanged or after an error.
// With sums, the block sums of the file written are kept there.
bool WriteItemsFile_E(GlobalsStruct& gs, ConfigStruct& cs, long field, const char* path, FileSums* sums = nullptr);
// Replaces the field's table by its items file (ItemsFilePath_E, or the older
// names all_paths and all_datetimes). A missing file, or a record without a
// database directory, gives an empty table holding the root item; a file
// that does not match its sums, or is short, inconsistent or out of bounds,
// is refused (RefuseBinaryFile_E) and leaves the table as it was.
void ReadItemsFile_E(GlobalsStruct& gs, ConfigStruct& cs, long field);

// Frees the look-up index of every field's table, the largest part of a
// big field's table: the final write of the database needs none. The next
// look-up by text makes it again.
void ReleaseItemIndexes(DatabaseInfo& record);
// Frees the item tables and the root items of a record that owns its DatabaseInfo.
void CleanupItemNums(GlobalsStruct& gs);

// ---- Binary files of the database directory (items and subitems files):
// numbers little-endian, coded byte by byte.

// Reads one file from start to end; every read checks that the bytes are
// there. With the file's sums, the file is read a checksum block at a time
// and every block is checked before any of its bytes is handed out.
class BinaryFileReader {
public:
    BinaryFileReader() = default;
    ~BinaryFileReader();
    BinaryFileReader(const BinaryFileReader&) = delete;
    BinaryFileReader& operator=(const BinaryFileReader&) = delete;

    // Opens a regular file read-only; false when it cannot be opened.
    bool Open(const char* path, std::shared_ptr<const FileSums> sums = nullptr);
    uint64_t Size() const { return size; }
    uint64_t Remaining() const { return size - position; }
    bool Byte(unsigned char& value);
    bool U32(uint32_t& value);
    bool Bytes(void* target, uint64_t count);
    bool U32s(uint32_t* target, uint64_t count);
    // Whether a read failed in the system rather than for the bytes found.
    bool ReadError() const { return read_error; }

private:
    // Whether the bytes of the file from start on match their blocks' sums
    // (start begins a block).
    bool CheckBlocks(const unsigned char* bytes, uint64_t start, uint64_t length);
    // Reads length bytes from start (beginning a block) and checks them.
    bool ReadChecked(unsigned char* target, uint64_t start, uint64_t length);

    int fd = -1;
    uint64_t size = 0;
    uint64_t position = 0;
    std::shared_ptr<const FileSums> expected;
    bool damaged = false;
    bool read_error = false;
    // The blocks read last, from block_start on.
    std::vector<unsigned char> block;
    uint64_t block_start = 0;
};

// Refuses a binary file of the directory that in could not read: a failed
// read with "{ERROR_READ_FILE}", bytes that are damaged, inconsistent or out
// of bounds with "{ERROR_DATABASE_CORRUPT}", naming path.
void RefuseBinaryFile_E(GlobalsStruct& gs, ConfigStruct& cs, const BinaryFileReader& in, const sstring& path);

// Collects a file of known length in memory, then writes it whole.
class BinaryFileWriter {
public:
    // Allocates length bytes; when that fails the error flag is set and
    // "purpose" names them in the message.
    BinaryFileWriter(GlobalsStruct& gs, ConfigStruct& cs, uint64_t length, const char* purpose);
    ~BinaryFileWriter();
    BinaryFileWriter(const BinaryFileWriter&) = delete;
    BinaryFileWriter& operator=(const BinaryFileWriter&) = delete;

    bool Ready() const { return block != nullptr || length == 0; }
    void Byte(unsigned char value);
    void U32(uint32_t value);
    void Bytes(const void* source, uint64_t count);
    void U32s(const uint32_t* source, uint64_t count);
    // Replaces path with the bytes (a new file in the same folder, given the
    // mode, renamed over path; not synced: the commit that names it is). A file that cannot be created gives
    // createKey naming path, a failed write the short write's text (FailWritingShort).
    // With sums, the block sums of the bytes are taken as they are written.
    bool Commit_E(const char* path, unsigned long mode, const char* createKey, FileSums* sums = nullptr);

private:
    GlobalsStruct& gs;
    ConfigStruct& cs;
    unsigned char* block = nullptr;
    uint64_t length = 0;
    uint64_t used = 0;
};

#endif
