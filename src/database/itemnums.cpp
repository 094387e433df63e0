#include "database/itemnums.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <string>

#include "config/field_descriptions.h"
#include "config/field_names.h"
#include "database/compute_subs.h"
#include "database/hit_accounting.h"
#include "database/stored_pieces.h"
#include "database/whole_file.h"
#include "foundation/allocator.h"
#include "foundation/config_struct.h"
#include "foundation/database_info.h"
#include "foundation/errors.h"
#include "foundation/file_util.h"
#include "foundation/globals_struct.h"
#include "foundation/le_coding.h"
#include "foundation/process_globals.h"
#include "foundation/text_helpers.h"

// A field's items file while it is read a piece at a time: its sizes, and
// the texts of the numbers asked for so far.
class StoredItems : public PiecewiseFile<std::string> {
public:
    // Opens the file at path: its sizes must agree with each other and with
    // the file's length, and its pool must end with a NUL. False (error set)
    // when it is refused.
    bool Open_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& path);

    uint32_t poolUsed = 0;
    uint32_t count = 0;
    // The stored hash table: where its slots start, how many, and whether
    // its numbers are placed by ItemHash (older files placed them otherwise).
    uint64_t hashAt = 0;
    uint32_t hashSize = 0;
    bool placedByItemHash = false;
};

namespace {

const unsigned char kItemsFileVersion = 5;
const unsigned char kOldItemsFileVersion = 4;
const unsigned long kInitialPoolSize = 10000;
const uint32_t kInitialOffsetsCapacity = 1000;
const uint32_t kInitialHashSize = 1000;
const unsigned long kInitialIndexSlots = 1024;
// Numbers and offsets are 32-bit in the file: the largest item number leaves
// room for the two spare offsets entries.
const uint64_t kMaxItemCount = 0xFFFFFFFDULL;
const uint64_t kMaxU32 = 0xFFFFFFFFULL;

// ---- The look-up index

// A per-process seed, so that log data cannot be chosen to make every item
// collide in the index.
uint64_t IndexSeed() {
    static uint64_t seed = [] {
        uint64_t value = 0;
        if (getrandom(&value, sizeof value, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof value))
            value = static_cast<uint64_t>(time(nullptr)) * 0x9E3779B97F4A7C15ULL ^ static_cast<uint64_t>(getpid());
        return value | 1;
    }();
    return seed;
}

uint64_t MixBits(uint64_t x) {
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ULL;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBULL;
    x ^= x >> 31;
    return x;
}

uint64_t IndexHash(const char* text, size_t length) {
    uint64_t h = IndexSeed() ^ (static_cast<uint64_t>(length) * 0x9E3779B97F4A7C15ULL);
    while (length >= 8) {
        uint64_t word;
        memcpy(&word, text, 8);
        h = (h ^ word) * 0xD6E8FEB86659FD93ULL;
        h ^= h >> 32;
        text += 8;
        length -= 8;
    }
    uint64_t tail = 0;
    memcpy(&tail, text, length);
    return MixBits(h ^ tail);
}

// A slot holds the high 32 bits of the item's hash and its number; those bits
// also choose the home slot, so a growing index places its slots again
// without looking at the item texts.
uint64_t SlotValue(uint64_t hash, uint32_t number) { return (hash & 0xFFFFFFFF00000000ULL) | number; }

const unsigned long kMaxIndexSlots = 1UL << 32;

// The number of the text, or 0; *free receives the empty slot where it would go.
uint32_t IndexFind(const ItemTable& t, const char* text, uint64_t hash, unsigned long* free) {
    unsigned long slot = static_cast<unsigned long>(hash >> 32) & t.indexMask;
    uint32_t tag = static_cast<uint32_t>(hash >> 32);
    for (;;) {
        uint64_t value = t.index[slot];
        if (value == 0) {
            if (free) *free = slot;
            return 0;
        }
        uint32_t number = static_cast<uint32_t>(value);
        if (static_cast<uint32_t>(value >> 32) == tag && strcmp(t.pool + t.offsets[number], text) == 0)
            return number;
        slot = (slot + 1) & t.indexMask;
    }
}

void IndexPlace(uint64_t* index, unsigned long mask, uint64_t value) {
    unsigned long slot = static_cast<unsigned long>(value >> 32) & mask;
    while (index[slot] != 0) slot = (slot + 1) & mask;
    index[slot] = value;
}

// Slots for count items, at most half full.
unsigned long IndexSlotsFor(uint64_t count) {
    unsigned long slots = kInitialIndexSlots;
    while (slots < 2 * (count + 1) && slots < kMaxIndexSlots) slots *= 2;
    return slots;
}

uint64_t* NewIndex_E(GlobalsStruct& gs, ConfigStruct& cs, uint64_t count, unsigned long* slotsOut, const char* purpose) {
    unsigned long slots = IndexSlotsFor(count);
    if (slots < 2 * (count + 1)) {
        FailWith(gs, cs, "{ERROR_OUT_OF_MEMORY2}", {sstring(std::to_string(count * 16).c_str()), purpose});
        return nullptr;
    }
    const std::size_t bytes = slots * sizeof(uint64_t);
    uint64_t* index = nullptr;
    if (bytes >= kMappedArrayBytes) {
        // Mapped pages come cleared.
        index = static_cast<uint64_t*>(MapBlock(bytes));
        if (!index) FailWith(gs, cs, "{ERROR_OUT_OF_MEMORY2}", {sstring(std::to_string(bytes).c_str()), purpose});
    } else {
        index = static_cast<uint64_t*>(QV_MALLOC(gs, cs, bytes, purpose));
        if (index) memset(index, 0, bytes);
    }
    if (!index) return nullptr;
    *slotsOut = slots;
    return index;
}

// A big index is mapped on its own (NewIndex_E): when it grows, or when the
// final write lets it go (ReleaseItemIndexes), it goes back whole instead of
// leaving a hole in the heap that later work would fill a piece at a time.
void FreeIndex(ItemTable& t) {
    const std::size_t bytes = (static_cast<std::size_t>(t.indexMask) + 1) * sizeof(uint64_t);
    if (bytes >= kMappedArrayBytes)
        UnmapBlock(t.index, bytes);
    else
        quorvel_free(t.index);
    t.index = nullptr;
    t.indexMask = 0;
}

// Doubles the index for one more item.
bool GrowIndex_E(GlobalsStruct& gs, ConfigStruct& cs, ItemTable& t) {
    unsigned long slots = 0;
    uint64_t* index = NewIndex_E(gs, cs, static_cast<uint64_t>(t.itemCount) + 1, &slots, "expanding items table");
    if (!index) return false;
    for (unsigned long slot = 0; slot <= t.indexMask; slot++)
        if (t.index[slot] != 0) IndexPlace(index, slots - 1, t.index[slot]);
    FreeIndex(t);
    t.index = index;
    t.indexMask = slots - 1;
    return true;
}

// An index of items 1..itemCount read from a file (a repeated text keeps its first number).
bool IndexFromPool_E(GlobalsStruct& gs, ConfigStruct& cs, ItemTable& t) {
    unsigned long slots = 0;
    t.index = NewIndex_E(gs, cs, t.itemCount, &slots, "reading items table");
    if (!t.index) return false;
    t.indexMask = slots - 1;
    for (uint64_t n = 1; n <= t.itemCount; n++) {
        const char* text = t.pool + t.offsets[n];
        uint64_t hash = IndexHash(text, strlen(text));
        unsigned long free = 0;
        if (IndexFind(t, text, hash, &free) == 0) t.index[free] = SlotValue(hash, static_cast<uint32_t>(n));
    }
    return true;
}

// Makes the look-up index of a table read from its file, on its first use.
bool EnsureIndex_E(GlobalsStruct& gs, ConfigStruct& cs, ItemTable& t) {
    return t.index || IndexFromPool_E(gs, cs, t);
}

// Look-ups by text a table read from its file answers by searching its pool
// before it makes its index: a page that looks up a few texts (its limits,
// the links up its trees) need not index every item of a large field. A text
// the search does not find has the index made at once.
const uint32_t kLookupsBeforeIndex = 32;

// The first number of the text found by searching the pool, or 0.
uint32_t SearchPool(const ItemTable& t, const char* text, size_t length) {
    if (t.itemCount == 0 || !t.pool) return 0;
    const uint32_t* first = t.offsets + 1;
    const uint32_t* last = t.offsets + t.itemCount + 1;
    if (strcmp(t.pool + *first, text) == 0) return 1;
    // Every later item follows the NUL of the one before it.
    std::string pattern(1, '\0');
    pattern.append(text, length);
    pattern.push_back('\0');
    const char* end = t.pool + t.poolUsed;
    for (const char* from = t.pool + *first; from < end;) {
        const void* hit = memmem(from, static_cast<size_t>(end - from), pattern.data(), pattern.size());
        if (!hit) return 0;
        uint32_t at = static_cast<uint32_t>(static_cast<const char*>(hit) - t.pool) + 1;
        const uint32_t* place = std::lower_bound(first, last, at);
        if (place != last && *place == at) return static_cast<uint32_t>(place - t.offsets);
        from = static_cast<const char*>(hit) + 1;
    }
    return 0;
}

// The number of the text without the index while the table has none and
// has been asked few times; 0 when it is not found that way.
uint32_t FindWithoutIndex(ItemTable& t, const char* text, size_t length) {
    if (t.index || t.unindexedLookups >= kLookupsBeforeIndex) return 0;
    t.unindexedLookups++;
    return SearchPool(t, text, length);
}

// ---- The stored hash table

unsigned long ExpansionFactor(ConfigStruct& cs) {
    // A factor below 2 would never make room.
    return cs.hash_table_expansion_factor > 2 ? static_cast<unsigned long>(cs.hash_table_expansion_factor) : 2;
}

void StoredPlace(uint32_t* table, uint32_t size, const char* text, uint32_t number) {
    uint32_t slot = ItemHash(text) % size;
    while (table[slot] != 0) slot = slot + 1 == size ? 0 : slot + 1;
    table[slot] = number;
}

// Multiplies the stored table's size by the factor (repeatedly, until it is
// more than twice minItems). The table itself is made when the file is written.
bool GrowStoredTable_E(GlobalsStruct& gs, ConfigStruct& cs, ItemTable& t, uint64_t minItems) {
    uint64_t size = t.hashSize > 0 ? t.hashSize : 1;
    uint64_t factor = ExpansionFactor(cs);
    do {
        size = size > kMaxU32 / factor ? kMaxU32 + 1 : size * factor;
    } while (size < 2 * minItems + 1 && size <= kMaxU32);
    if (size > kMaxU32) {
        if (2 * minItems + 1 > kMaxU32) {
            FailWith(gs, cs, "{ERROR_OUT_OF_MEMORY2}", {sstring(std::to_string(size * 4).c_str()), "expanding items table"});
            return false;
        }
        size = kMaxU32;
    }
    t.hashSize = static_cast<uint32_t>(size);
    return true;
}

// ---- Tables

void FreeTable(ItemTable& t) {
    delete t.stored;
    quorvel_free(t.pool);
    quorvel_free(t.offsets);
    FreeIndex(t);
    t = ItemTable();
}

// A fresh empty table; false (nothing allocated) after an error.
bool MakeEmptyTable_E(GlobalsStruct& gs, ConfigStruct& cs, ItemTable& t) {
    ItemTable fresh;
    fresh.pool = static_cast<char*>(QV_MALLOC(gs, cs, kInitialPoolSize, "initializing items list"));
    fresh.offsets = static_cast<uint32_t*>(
        QV_MALLOC(gs, cs, kInitialOffsetsCapacity * sizeof(uint32_t), "initializing items list"));
    fresh.index =
        static_cast<uint64_t*>(QV_MALLOC(gs, cs, kInitialIndexSlots * sizeof(uint64_t), "initializing items list"));
    if (!fresh.pool || !fresh.offsets || !fresh.index) {
        FreeTable(fresh);
        return false;
    }
    memset(fresh.pool, 0, kInitialPoolSize);
    memset(fresh.offsets, 0, kInitialOffsetsCapacity * sizeof(uint32_t));
    memset(fresh.index, 0, kInitialIndexSlots * sizeof(uint64_t));
    fresh.poolSize = kInitialPoolSize;
    fresh.offsetsCapacity = kInitialOffsetsCapacity;
    fresh.hashSize = kInitialHashSize;
    fresh.indexMask = kInitialIndexSlots - 1;
    fresh.changed = true;
    t = fresh;
    return true;
}

void FreeItemTables(DatabaseInfo& record);
StoredItems* PiecesFor_E(GlobalsStruct& gs, ConfigStruct& cs, long field);
const char* PieceText_E(GlobalsStruct& gs, ConfigStruct& cs, long field, StoredItems& pieces, unsigned long number);
bool PieceNumber_E(GlobalsStruct& gs, ConfigStruct& cs, long field, StoredItems& pieces, const char* item,
                   uint32_t& number);

bool ValidField(GlobalsStruct& gs, long field) {
    DatabaseInfo* db = gs.dbInfo;
    return db && db->itemTables && field >= 0 && field < db->itemTableCount;
}

// The field's table, initialising the record first; null (error set) when the
// record has no table for the field.
ItemTable* TableFor_E(GlobalsStruct& gs, ConfigStruct& cs, long field) {
    DatabaseInfo* db = gs.dbInfo;
    if (!EnsureItemTables_E(gs, cs)) return nullptr;
    if (!ValidField(gs, field)) {
        QV_INTERNAL_ERROR(gs, cs);
        return nullptr;
    }
    std::vector<bool>& unread = db->itemsFileUnread;
    if (static_cast<size_t>(field) < unread.size() && unread[static_cast<size_t>(field)]) {
        unread[static_cast<size_t>(field)] = false;
        ReadItemsFile_E(gs, cs, field);
        if (gs.errorFlag) return nullptr;
    }
    return &db->itemTables[field];
}

// Numbers a new text: every block it needs is made before anything changes,
// so a failed allocation leaves the table as it was.
uint32_t AddItem_E(GlobalsStruct& gs, ConfigStruct& cs, ItemTable& t, const char* item, size_t length,
                   uint64_t hash, unsigned long freeSlot) {
    uint64_t number = static_cast<uint64_t>(t.itemCount) + 1;
    uint64_t poolNeed = static_cast<uint64_t>(t.poolUsed) + length + 1;
    if (number > kMaxItemCount || poolNeed > kMaxU32) {
        FailWith(gs, cs, "{ERROR_OUT_OF_MEMORY2}", {sstring(std::to_string(poolNeed).c_str()), "expanding item pool"});
        return 0;
    }
    if (poolNeed >= t.poolSize) {
        unsigned long size = t.poolSize;
        while (poolNeed >= size) size *= 2;
        char* pool = static_cast<char*>(QV_MALLOC(gs, cs, size, "expanding item pool"));
        if (!pool) return 0;
        memcpy(pool, t.pool, t.poolUsed);
        memset(pool + t.poolUsed, 0, size - t.poolUsed);
        quorvel_free(t.pool);
        t.pool = pool;
        t.poolSize = size;
    }
    if (number + 1 >= t.offsetsCapacity) {
        uint64_t capacity = t.offsetsCapacity;
        while (number + 1 >= capacity) capacity *= 2;
        if (capacity > kMaxU32) capacity = kMaxU32;
        uint32_t* offsets = static_cast<uint32_t*>(
            QV_REALLOC(gs, cs, t.offsets, capacity * sizeof(uint32_t), "expanding offsets pool"));
        if (!offsets) return 0;
        memset(offsets + t.offsetsCapacity, 0, (capacity - t.offsetsCapacity) * sizeof(uint32_t));
        t.offsets = offsets;
        t.offsetsCapacity = static_cast<uint32_t>(capacity);
    }
    if (2 * number > t.hashSize && !GrowStoredTable_E(gs, cs, t, number)) return 0;
    if (2 * (number + 1) > t.indexMask + 1) {
        if (!GrowIndex_E(gs, cs, t)) return 0;
        freeSlot = static_cast<unsigned long>(-1);
    }

    uint32_t offset = t.poolUsed;
    memcpy(t.pool + offset, item, length + 1);
    t.poolUsed = static_cast<uint32_t>(poolNeed);
    t.itemCount = static_cast<uint32_t>(number);
    t.offsets[number] = offset;
    if (freeSlot == static_cast<unsigned long>(-1))
        IndexPlace(t.index, t.indexMask, SlotValue(hash, t.itemCount));
    else
        t.index[freeSlot] = SlotValue(hash, t.itemCount);
    t.changed = true;
    return t.itemCount;
}

// The text of the root item of a field: the first hierarchy divider of a
// "page" field and of a left-to-right "hierarchical" field with a leading
// divider, "" for every other field.
sstring FieldRootText_E(GlobalsStruct& gs, ConfigStruct& cs, long field) {
    LogFieldInfo* logField = GetLogFieldInfoFromDBFieldNum_E(gs, cs, field);
    if (gs.errorFlag) return sstring("");
    if (!logField) {
        QV_INTERNAL_ERROR(gs, cs);
        return sstring("");
    }
    long type = logField->GetLogFieldType_E();
    if (gs.errorFlag) return sstring("");
    bool dividerRoot =
        type == kTypePage || (type == kTypeHierarchical && logField->leftToRight && logField->leadingDivider);
    if (dividerRoot && logField->dividers.length() > 0) return sstring(logField->dividers[0]);
    return sstring("");
}

// The number of the text in the table, numbering it when new; 0 after an
// error. isNew tells which.
uint32_t NumberInTable_E(GlobalsStruct& gs, ConfigStruct& cs, ItemTable& t, const char* item, bool& isNew) {
    isNew = false;
    size_t length = strlen(item);
    if (uint32_t found = FindWithoutIndex(t, item, length)) return found;
    if (!EnsureIndex_E(gs, cs, t)) return 0;
    uint64_t hash = IndexHash(item, length);
    unsigned long freeSlot = 0;
    uint32_t number = IndexFind(t, item, hash, &freeSlot);
    isNew = number == 0;
    if (!isNew) return number;
    return AddItem_E(gs, cs, t, item, length, hash, freeSlot);
}

sstring FieldFileName_E(GlobalsStruct& gs, ConfigStruct& cs, long field) {
    return MakeSafeFilename(GetFieldNameFromDBFieldNum_E(gs, cs, field));
}

sstring SiblingPath(const sstring& path, const char* name) {
    long slash = path.rfind('/');
    sstring folder = slash < 0 ? sstring("") : path.substr(0, static_cast<unsigned long>(slash) + 1);
    return folder + name;
}

}  // namespace

bool EnsureItemTables_E(GlobalsStruct& gs, ConfigStruct& cs) {
    DatabaseInfo* db = gs.dbInfo;
    if (!db) {
        QV_INTERNAL_ERROR(gs, cs);
        return false;
    }
    if (db->initialized && db->itemTables && db->subitemTrees) return true;
    if (!db->initialized) {
        InitializeDatabase_E(gs, cs);
        if (gs.errorFlag) return false;
    }
    if (!db->itemTables || !db->subitemTrees) {
        // A set-up that made no tables: make them as InitializeDatabase_E does.
        InitItemNums_E(gs, cs);
        if (!gs.errorFlag) InitSubitems_E(gs, cs);
        if (gs.errorFlag) return false;
        db->initialized = true;
        NumberRootItems_E(gs, cs);
        if (gs.errorFlag) return false;
    }
    return true;
}

uint32_t ItemHash(const char* item) {
    uint32_t h = 1;
    uint32_t k = 1;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(item); *p; p++, k++) h = h * *p + *p + k;
    return h;
}

// ---- Tables

void InitItemNums_E(GlobalsStruct& gs, ConfigStruct& cs) {
    DatabaseInfo* db = gs.dbInfo;
    if (!db) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    FreeItemTables(*db);
    long fields = db->numDatabaseFields > 0 ? db->numDatabaseFields : 0;
    unsigned long entries = static_cast<unsigned long>(fields) + 1;
    ItemTable* tables = static_cast<ItemTable*>(QV_MALLOC(gs, cs, entries * sizeof(ItemTable), "initializing items list"));
    if (!tables) return;
    for (unsigned long i = 0; i < entries; i++) new (&tables[i]) ItemTable();
    db->itemTables = tables;
    db->itemTableCount = fields;
    for (long f = 0; f < fields; f++) {
        if (!MakeEmptyTable_E(gs, cs, tables[f])) return;
    }
}

void NumberRootItems_E(GlobalsStruct& gs, ConfigStruct& cs) {
    DatabaseInfo* db = gs.dbInfo;
    if (!db || !db->itemTables) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    quorvel_free(db->rootItems);
    db->rootItems = nullptr;
    unsigned long entries = static_cast<unsigned long>(db->itemTableCount) + 1;
    unsigned long* roots =
        static_cast<unsigned long*>(QV_MALLOC(gs, cs, entries * sizeof(unsigned long), "allocating root array"));
    if (!roots) return;
    memset(roots, 0, entries * sizeof(unsigned long));
    db->rootItems = roots;
    for (long f = 0; f < db->itemTableCount; f++) {
        sstring text = FieldRootText_E(gs, cs, f);
        if (gs.errorFlag) return;
        roots[f] = GetNumFromItem_E(gs, cs, f, text.c_str());
        if (gs.errorFlag) return;
    }
}

unsigned long GetNumFromItem_E(GlobalsStruct& gs, ConfigStruct& cs, long field, const char* item) {
    // A text the stored file holds is answered from its pieces; a new one is
    // numbered in the table, read whole.
    if (StoredItems* pieces = item ? PiecesFor_E(gs, cs, field) : nullptr) {
        uint32_t number = 0;
        if (PieceNumber_E(gs, cs, field, *pieces, item, number) && number != 0) {
            gs.itemNumberLookupFlag = false;
            return number;
        }
    }
    if (gs.errorFlag) return 0;
    ItemTable* t = TableFor_E(gs, cs, field);
    if (!t) return 0;
    if (!item) {
        QV_INTERNAL_ERROR(gs, cs);
        return 0;
    }
    bool isNew = false;
    uint32_t number = NumberInTable_E(gs, cs, *t, item, isNew);
    if (number == 0) return 0;
    gs.itemNumberLookupFlag = isNew;
    return number;
}

unsigned long FindItemNum_E(GlobalsStruct& gs, ConfigStruct& cs, long field, const char* item) {
    // A record not initialised yet holds no items; looking up never loads or numbers.
    if (!gs.dbInfo || !gs.dbInfo->initialized) return 0;
    if (StoredItems* pieces = item ? PiecesFor_E(gs, cs, field) : nullptr) {
        uint32_t number = 0;
        if (PieceNumber_E(gs, cs, field, *pieces, item, number)) return number;
    }
    if (gs.errorFlag) return 0;
    ItemTable* t = TableFor_E(gs, cs, field);
    if (!t || !item) return 0;
    if (uint32_t found = FindWithoutIndex(*t, item, strlen(item))) return found;
    if (!EnsureIndex_E(gs, cs, *t)) return 0;
    return IndexFind(*t, item, IndexHash(item, strlen(item)), nullptr);
}

bool ItemExists_E(GlobalsStruct& gs, ConfigStruct& cs, long field, const char* item) {
    return FindItemNum_E(gs, cs, field, item) != 0;
}

const char* GetItemFromNum_E(GlobalsStruct& gs, ConfigStruct& cs, long field, unsigned long number) {
    if (number == static_cast<unsigned long>(-1)) {
        QV_INTERNAL_ERROR(gs, cs);
        return "";
    }
    // A page turns a few numbers into texts: a table not read yet answers
    // from the pieces of its file that hold them.
    if (StoredItems* pieces = PiecesFor_E(gs, cs, field)) return PieceText_E(gs, cs, field, *pieces, number);
    if (gs.errorFlag) return "";
    ItemTable* t = TableFor_E(gs, cs, field);
    if (!t) return "";
    if (number < 1 || number > t->itemCount) {
        sstring name = GetFieldNameFromDBFieldNum_E(gs, cs, field);
        if (gs.errorFlag) return "";
        FailWith(gs, cs, "{ERROR_ITEM_NUMBER_OUT_OF_RANGE}",
                 {sstring(std::to_string(number).c_str()), name, sstring(std::to_string(t->itemCount).c_str())});
        return "";
    }
    return t->pool + t->offsets[number];
}

unsigned long GetRoot_E(GlobalsStruct& gs, ConfigStruct& cs, long field, bool trueRoot) {
    // Roots are numbered before any stored items are read: the field's items
    // need not be read for them.
    if (!EnsureItemTables_E(gs, cs)) return 0;
    if (!ValidField(gs, field)) {
        QV_INTERNAL_ERROR(gs, cs);
        return 0;
    }
    DatabaseInfo* db = gs.dbInfo;
    if (!db->rootItems) {
        QV_INTERNAL_ERROR(gs, cs);
        return 0;
    }
    unsigned long root = db->rootItems[field];
    if (trueRoot || !floorServices.apparentRootItem) return root;
    unsigned long apparent = floorServices.apparentRootItem(cs, field);
    return apparent ? apparent : root;
}

unsigned long NumItems(GlobalsStruct& gs, long field) {
    if (!ValidField(gs, field)) return 0;
    // A field whose stored items are not read yet answers from its file.
    const std::vector<bool>& unread = gs.dbInfo->itemsFileUnread;
    if (static_cast<size_t>(field) < unread.size() && unread[static_cast<size_t>(field)]) {
        if (!gs.config) return 0;
        if (StoredItems* pieces = PiecesFor_E(gs, *gs.config, field)) return pieces->count;
        if (gs.errorFlag || !TableFor_E(gs, *gs.config, field)) return 0;
    }
    return gs.dbInfo->itemTables[field].itemCount;
}

void ExpandNumsByItemTable_E(GlobalsStruct& gs, ConfigStruct& cs, long field) {
    ItemTable* t = TableFor_E(gs, cs, field);
    if (!t) return;
    GrowStoredTable_E(gs, cs, *t, 0);
}

void ReleaseItemIndexes(DatabaseInfo& record) {
    if (!record.itemTables) return;
    // The progress display reads the tables' sizes meanwhile.
    std::lock_guard<std::mutex> hold(record.accountingLock);
    for (long f = 0; f <= record.itemTableCount; f++) {
        ItemTable& t = record.itemTables[f];
        // A table that never made its index keeps answering from its pool.
        if (!t.index) continue;
        FreeIndex(t);
        // One that had it needed it: it comes back whole at the next look-up.
        t.unindexedLookups = kLookupsBeforeIndex;
    }
}

void CleanupItemNums(GlobalsStruct& gs) {
    DatabaseInfo* db = gs.dbInfo;
    if (!db || db->owner != &gs) return;
    FreeItemTables(*db);
}

namespace {

void FreeItemTables(DatabaseInfo& record) {
    DatabaseInfo* db = &record;
    if (db->itemTables) {
        for (long f = 0; f <= db->itemTableCount; f++) FreeTable(db->itemTables[f]);
        quorvel_free(db->itemTables);
    }
    db->itemTables = nullptr;
    db->itemTableCount = 0;
    quorvel_free(db->rootItems);
    db->rootItems = nullptr;
    db->initialized = false;
}

}  // namespace

// ---- Items file

sstring ItemsFilePath_E(GlobalsStruct& gs, ConfigStruct& cs, long field) {
    DatabaseInfo* db = gs.dbInfo;
    sstring name = FieldFileName_E(gs, cs, field);
    if (gs.errorFlag) return sstring("");
    sstring directory = db && db->databaseDirectory ? sstring(db->databaseDirectory) : sstring("");
    return directory + "all_" + name + "s";
}

bool WriteItemsFile_E(GlobalsStruct& gs, ConfigStruct& cs, long field, const char* path, FileSums* sums) {
    ItemTable* t = TableFor_E(gs, cs, field);
    if (!t || !t->changed) return false;
    if (!path || !*path) {
        FailWith(gs, cs, "{ERROR_CREATE_FILE}", {sstring("")});
        return false;
    }
    // A table read from an older or fuller file may need more room first.
    if (2ULL * t->itemCount > t->hashSize && !GrowStoredTable_E(gs, cs, *t, t->itemCount)) return false;
    uint32_t* table = static_cast<uint32_t*>(QV_MALLOC(gs, cs, 4ULL * t->hashSize, "writing items file"));
    if (!table) return false;
    memset(table, 0, 4ULL * t->hashSize);
    for (uint32_t n = 1; n <= t->itemCount; n++) StoredPlace(table, t->hashSize, t->pool + t->offsets[n], n);
    uint64_t length = 17 + static_cast<uint64_t>(t->poolUsed) + 4ULL * t->offsetsCapacity + 4ULL * t->hashSize;
    BinaryFileWriter out(gs, cs, length, "writing items file");
    if (!out.Ready()) {
        quorvel_free(table);
        return false;
    }
    out.Byte(kItemsFileVersion);
    out.U32(t->poolUsed);
    out.Bytes(t->pool, t->poolUsed);
    out.U32(t->itemCount);
    out.U32(t->offsetsCapacity);
    out.U32s(t->offsets, t->offsetsCapacity);
    out.U32(t->hashSize);
    out.U32s(table, t->hashSize);
    quorvel_free(table);
    return out.Commit_E(path, cs.database_file_permissions, "{ERROR_CREATE_FILE}", sums);
}

namespace {

// Reads and checks an items file into fresh; false (with the error set) when
// the file is refused.
bool LoadItemsFile_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& path, ItemTable& fresh, bool& oldVersion) {
    // Opened here, not by a helper the subitems file shares: with the call,
    // the checks of every slot below lost their register (5% more work).
    BinaryFileReader in;
    std::shared_ptr<const FileSums> sums;
    if (!ExpectedSums_E(gs, cs, path.c_str(), sums)) return false;
    if (!in.Open(path.c_str(), std::move(sums))) {
        FailWith(gs, cs, "{ERROR_READ_FILE}", {path});
        return false;
    }
    unsigned char version = 0;
    if (!in.Byte(version)) {
        RefuseBinaryFile_E(gs, cs, in, path);
        return false;
    }
    if (version != kItemsFileVersion && version != kOldItemsFileVersion) {
        RefuseVersion_E(gs, cs, path, kItemsFileVersion, version);
        return false;
    }
    oldVersion = version == kOldItemsFileVersion;
    uint32_t poolUsed = 0, count = 0, capacity = 0, hashSize = 0;
    // Every size must agree with the bytes that follow it, and the file must
    // end exactly after the table.
    if (!in.U32(poolUsed) || poolUsed == 0 || in.Remaining() < static_cast<uint64_t>(poolUsed) + 8) {
        RefuseBinaryFile_E(gs, cs, in, path);
        return false;
    }
    fresh.poolSize = static_cast<unsigned long>(poolUsed) + 1;
    fresh.pool = static_cast<char*>(QV_MALLOC(gs, cs, fresh.poolSize, "reading items pool"));
    if (!fresh.pool) return false;
    fresh.pool[poolUsed] = '\0';
    fresh.poolUsed = poolUsed;
    if (!in.Bytes(fresh.pool, poolUsed) || fresh.pool[poolUsed - 1] != '\0' || !in.U32(count) || !in.U32(capacity) ||
        count == 0 || count > kMaxItemCount || capacity < static_cast<uint64_t>(count) + 1 ||
        in.Remaining() < 4ULL * capacity + 4) {
        RefuseBinaryFile_E(gs, cs, in, path);
        return false;
    }
    // Room for the invariant of two spare entries.
    uint64_t kept = capacity < static_cast<uint64_t>(count) + 2 ? static_cast<uint64_t>(count) + 2 : capacity;
    fresh.offsets = static_cast<uint32_t*>(QV_MALLOC(gs, cs, kept * sizeof(uint32_t), "reading items list offsets"));
    if (!fresh.offsets) return false;
    memset(fresh.offsets, 0, kept * sizeof(uint32_t));
    fresh.offsetsCapacity = static_cast<uint32_t>(kept);
    fresh.itemCount = count;
    if (!in.U32s(fresh.offsets, capacity) || !in.U32(hashSize) || hashSize == 0 ||
        in.Remaining() != 4ULL * hashSize) {
        RefuseBinaryFile_E(gs, cs, in, path);
        return false;
    }
    for (uint64_t n = 1; n <= count; n++) {
        if (fresh.offsets[n] >= poolUsed) {
            RefuseBinaryFile_E(gs, cs, in, path);
            return false;
        }
    }
    // The stored table is made again from the items when the file is next
    // written; here it is only checked.
    fresh.hashSize = hashSize;
    uint32_t block[1024];
    for (uint64_t left = hashSize; left > 0;) {
        uint64_t chunk = left < 1024 ? left : 1024;
        if (!in.U32s(block, chunk)) {
            RefuseBinaryFile_E(gs, cs, in, path);
            return false;
        }
        for (uint64_t i = 0; i < chunk; i++) {
            if (block[i] > count) {
                RefuseBinaryFile_E(gs, cs, in, path);
                return false;
            }
        }
        left -= chunk;
    }
    // The look-up index is made on the first look-up by text (EnsureIndex_E):
    // pages only turn numbers into texts.
    return true;
}

// The path of the field's items file (or of its older name) in path, ""
// when nothing is stored: no file, or no database directory (the path would
// name a file of the working folder). False after an error, as when the
// manifest lists the file that is not there.
bool StoredItemsPath_E(GlobalsStruct& gs, ConfigStruct& cs, long field, sstring& path) {
    DatabaseInfo* db = gs.dbInfo;
    bool haveDirectory = db && db->databaseDirectory && *db->databaseDirectory;
    path = ItemsFilePath_E(gs, cs, field);
    if (gs.errorFlag) return false;
    const sstring own = path;
    sstring name = FieldFileName_E(gs, cs, field);
    if (!FileExists(gs, cs, path.c_str()) && name == "page") path = SiblingPath(path, "all_paths");
    if (!FileExists(gs, cs, path.c_str()) && name == "date_time") path = SiblingPath(path, "all_datetimes");
    struct stat info;
    if (!haveDirectory || (stat(path.c_str(), &info) != 0 && errno == ENOENT)) path = "";
    // A file the manifest lists is damage when gone, never a field without items.
    return !haveDirectory || path.length() > 0 || AbsentFileAllowed_E(gs, cs, own.c_str());
}

// The field's table as the database directory stores it: its items file
// (or the older name), or a table holding only the root item when there is
// none. False (error set, nothing left in fresh) when the file is refused.
bool LoadStoredTable_E(GlobalsStruct& gs, ConfigStruct& cs, long field, ItemTable& fresh) {
    sstring path;
    if (!StoredItemsPath_E(gs, cs, field, path)) return false;
    if (path.length() == 0) {
        sstring root = FieldRootText_E(gs, cs, field);
        if (gs.errorFlag || !MakeEmptyTable_E(gs, cs, fresh)) return false;
        bool isNew = false;
        if (NumberInTable_E(gs, cs, fresh, root.c_str(), isNew) == 0) {
            FreeTable(fresh);
            return false;
        }
        return true;
    }

    bool oldVersion = false;
    if (!LoadItemsFile_E(gs, cs, path, fresh, oldVersion)) {
        FreeTable(fresh);
        return false;
    }
    fresh.changed = false;
    // Older files placed their numbers by another hash: place them again.
    if (oldVersion && !GrowStoredTable_E(gs, cs, fresh, 0)) {
        FreeTable(fresh);
        return false;
    }
    return true;
}

}  // namespace

bool StoredItems::Open_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& path) {
    StoredPieces& in = file;
    unsigned char version = 0;
    if (!in.OpenVersion_E(gs, cs, path, kOldItemsFileVersion, kItemsFileVersion, version)) return false;
    uint32_t poolUsedRead = 0, countRead = 0, capacity = 0, hashSizeRead = 0;
    if (!in.U32_E(gs, cs, 1, poolUsedRead)) return false;
    const uint64_t size = in.Size();
    const uint64_t counts = 5 + static_cast<uint64_t>(poolUsedRead);
    if (poolUsedRead == 0 || size < counts + 8) {
        in.Refuse_E(gs, cs);
        return false;
    }
    unsigned char last = 1;
    if (!in.Read_E(gs, cs, counts - 1, &last, 1) || !in.U32_E(gs, cs, counts, countRead) ||
        !in.U32_E(gs, cs, counts + 4, capacity))
        return false;
    const uint64_t table = counts + 8 + 4ULL * capacity;
    if (last != '\0' || countRead == 0 || countRead > kMaxItemCount ||
        capacity < static_cast<uint64_t>(countRead) + 1 || size < table + 4) {
        in.Refuse_E(gs, cs);
        return false;
    }
    if (!in.U32_E(gs, cs, table, hashSizeRead)) return false;
    if (hashSizeRead == 0 || size - table - 4 != 4ULL * hashSizeRead) {
        in.Refuse_E(gs, cs);
        return false;
    }
    poolUsed = poolUsedRead;
    count = countRead;
    hashAt = table + 4;
    hashSize = hashSizeRead;
    placedByItemHash = version == kItemsFileVersion;
    return true;
}

namespace {

// The pieces of the field's items file while its table is not read whole;
// null when it is read, when the field stores no file (its table is made
// then), and after an error. A page that turns many numbers into texts
// reads the file whole.
StoredItems* PiecesFor_E(GlobalsStruct& gs, ConfigStruct& cs, long field) {
    if (!EnsureItemTables_E(gs, cs) || !ValidField(gs, field)) return nullptr;
    DatabaseInfo* db = gs.dbInfo;
    return PiecesOf_E(
        gs, cs, db->itemsFileUnread, field, db->itemTables[field].stored, [&] { TableFor_E(gs, cs, field); },
        [&](sstring& path) { return StoredItemsPath_E(gs, cs, field, path); });
}

const char* PieceText_E(GlobalsStruct& gs, ConfigStruct& cs, long field, StoredItems& pieces, unsigned long number) {
    std::lock_guard<std::mutex> hold(pieces.lock);
    if (number < 1 || number > pieces.count) {
        sstring name = GetFieldNameFromDBFieldNum_E(gs, cs, field);
        if (gs.errorFlag) return "";
        FailWith(gs, cs, "{ERROR_ITEM_NUMBER_OUT_OF_RANGE}",
                 {sstring(std::to_string(number).c_str()), name, sstring(std::to_string(pieces.count).c_str())});
        return "";
    }
    const uint32_t key = static_cast<uint32_t>(number);
    auto known = pieces.answers.find(key);
    if (known != pieces.answers.end()) return known->second.c_str();
    StoredPieces& in = pieces.file;
    uint32_t offset = 0;
    if (!in.U32_E(gs, cs, 5 + static_cast<uint64_t>(pieces.poolUsed) + 8 + 4ULL * number, offset)) return "";
    if (offset >= pieces.poolUsed) {
        in.Refuse_E(gs, cs);
        return "";
    }
    // The pool ends with a NUL, so every text ends inside it.
    std::string text;
    for (uint64_t at = 5 + static_cast<uint64_t>(offset);;) {
        uint64_t length = 0;
        const unsigned char* bytes = in.From_E(gs, cs, at, length);
        if (!bytes) return "";
        const void* end = memchr(bytes, '\0', static_cast<size_t>(length));
        if (end) {
            text.append(reinterpret_cast<const char*>(bytes),
                        static_cast<size_t>(static_cast<const unsigned char*>(end) - bytes));
            break;
        }
        text.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
        at += length;
    }
    return pieces.answers.emplace(key, std::move(text)).first->second.c_str();
}

// The number of the text from the stored hash table of the pieces (0 when
// the field has no such item); false when the table cannot answer (an older
// file) or after an error.
bool PieceNumber_E(GlobalsStruct& gs, ConfigStruct& cs, long field, StoredItems& pieces, const char* item,
                   uint32_t& number) {
    number = 0;
    if (!pieces.placedByItemHash) return false;
    uint32_t slot = ItemHash(item) % pieces.hashSize;
    for (uint32_t probes = 0; probes < pieces.hashSize; probes++) {
        uint32_t found = 0;
        {
            std::lock_guard<std::mutex> hold(pieces.lock);
            if (!pieces.file.U32_E(gs, cs, pieces.hashAt + 4ULL * slot, found)) return false;
        }
        if (found == 0) return true;
        if (found > pieces.count) {
            pieces.file.Refuse_E(gs, cs);
            return false;
        }
        const char* text = PieceText_E(gs, cs, field, pieces, found);
        if (gs.errorFlag) return false;
        if (strcmp(text, item) == 0) {
            number = found;
            return true;
        }
        slot = slot + 1 == pieces.hashSize ? 0 : slot + 1;
    }
    return true;
}

}  // namespace

void ReadItemsFile_E(GlobalsStruct& gs, ConfigStruct& cs, long field) {
    ItemTable* t = TableFor_E(gs, cs, field);
    if (!t) return;
    ItemTable fresh;
    if (!LoadStoredTable_E(gs, cs, field, fresh)) return;
    // The texts handed out from the pieces stay valid.
    fresh.stored = t->stored;
    t->stored = nullptr;
    FreeTable(*t);
    *t = fresh;
    // A field with no file holds only its root, numbered anew.
    if (t->changed && gs.dbInfo->rootItems) gs.dbInfo->rootItems[field] = 1;
}

StoredItemLookup::~StoredItemLookup() {
    for (auto& entry : storedTables) FreeTable(entry.second);
}

const ItemTable* StoredItemLookup::StoredTable_E(long field) {
    if (field < 0 || field >= gs.dbInfo->numDatabaseFields) {
        QV_INTERNAL_ERROR(gs, cs);
        return nullptr;
    }
    auto stored = storedTables.find(field);
    if (stored == storedTables.end()) {
        ItemTable fresh;
        if (!LoadStoredTable_E(gs, cs, field, fresh)) return nullptr;
        if (!EnsureIndex_E(gs, cs, fresh)) {
            FreeTable(fresh);
            return nullptr;
        }
        stored = storedTables.emplace(field, fresh).first;
    }
    return &stored->second;
}

unsigned long StoredItemLookup::Find_E(long field, const char* item) {
    DatabaseInfo* db = gs.dbInfo;
    if (gs.errorFlag || !db || !item) return 0;
    if (db->initialized) return FindItemNum_E(gs, cs, field, item);
    const ItemTable* table = StoredTable_E(field);
    return table ? IndexFind(*table, item, IndexHash(item, strlen(item)), nullptr) : 0;
}

unsigned long StoredItemLookup::Root_E(long field) {
    DatabaseInfo* db = gs.dbInfo;
    if (gs.errorFlag || !db) return 0;
    if (db->initialized) return GetRoot_E(gs, cs, field, true);
    sstring root = FieldRootText_E(gs, cs, field);
    return Find_E(field, root.c_str());
}

// ---- Binary files

BinaryFileReader::~BinaryFileReader() {
    if (fd >= 0) close(fd);
}

bool BinaryFileReader::Open(const char* path, std::shared_ptr<const FileSums> sums) {
    if (fd >= 0) close(fd);
    fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        fd = -1;
        return false;
    }
    size = static_cast<uint64_t>(info.st_size);
    position = 0;
    expected = std::move(sums);
    damaged = expected && expected->size != size;
    read_error = false;
    block.clear();
    block_start = 0;
    return true;
}

bool BinaryFileReader::CheckBlocks(const unsigned char* bytes, uint64_t start, uint64_t length) {
    for (uint64_t at = 0; expected && at < length; at += kChecksumBlock) {
        uint64_t index = (start + at) / kChecksumBlock;
        uint64_t part = length - at < kChecksumBlock ? length - at : kChecksumBlock;
        uint32_t crc = 0;
        if (index >= expected->Count() || !expected->Block(static_cast<size_t>(index), crc) ||
            Crc32c(0, bytes + at, part) != crc) {
            damaged = true;
            return false;
        }
    }
    return true;
}

bool BinaryFileReader::ReadChecked(unsigned char* target, uint64_t start, uint64_t length) {
    long long got = ReadAt(fd, target, length, start);
    if (got != static_cast<long long>(length)) {
        read_error = got < 0;
        damaged = got >= 0;
        return false;
    }
    return CheckBlocks(target, start, length);
}

bool BinaryFileReader::Bytes(void* target, uint64_t count) {
    if (fd < 0 || damaged || read_error || count > Remaining()) return false;
    // A few whole blocks per read: few system calls, each block checked
    // before any of its bytes is used.
    const uint64_t span = 4 * kChecksumBlock;
    unsigned char* out = static_cast<unsigned char*>(target);
    while (count > 0) {
        if (position >= block_start && position < block_start + block.size()) {
            uint64_t offset = position - block_start;
            uint64_t step = block.size() - offset < count ? block.size() - offset : count;
            memcpy(out, block.data() + offset, step);
            out += step;
            position += step;
            count -= step;
            continue;
        }
        // Here position starts a block. Whole blocks the caller wants go
        // straight to its memory and are checked there.
        uint64_t whole = count - count % kChecksumBlock;
        if (whole >= span) {
            if (!ReadChecked(out, position, whole)) return false;
            out += whole;
            position += whole;
            count -= whole;
            continue;
        }
        block_start = position - position % kChecksumBlock;
        block.resize(size - block_start < span ? size - block_start : span);
        if (!ReadChecked(block.data(), block_start, block.size())) {
            block.clear();
            return false;
        }
    }
    return true;
}

void RefuseBinaryFile_E(GlobalsStruct& gs, ConfigStruct& cs, const BinaryFileReader& in, const sstring& path) {
    FailWith(gs, cs, in.ReadError() ? "{ERROR_READ_FILE}" : "{ERROR_DATABASE_CORRUPT}", {path});
}

bool BinaryFileReader::Byte(unsigned char& value) { return Bytes(&value, 1); }

bool BinaryFileReader::U32(uint32_t& value) {
    unsigned char b[4];
    if (!Bytes(b, 4)) return false;
    value = ReadU32(b);
    return true;
}

bool BinaryFileReader::U32s(uint32_t* target, uint64_t count) {
    if (count > Remaining() / 4 || !Bytes(target, count * 4)) return false;
    // Decoded in place: each word's bytes are read before it is stored.
    unsigned char* bytes = reinterpret_cast<unsigned char*>(target);
    for (uint64_t i = 0; i < count; i++) target[i] = ReadU32(bytes + 4 * i);
    return true;
}

BinaryFileWriter::BinaryFileWriter(GlobalsStruct& gs, ConfigStruct& cs, uint64_t length, const char* purpose)
    : gs(gs), cs(cs), length(length) {
    if (length > 0) block = static_cast<unsigned char*>(QV_MALLOC(gs, cs, length, purpose));
}

BinaryFileWriter::~BinaryFileWriter() { quorvel_free(block); }

void BinaryFileWriter::Byte(unsigned char value) {
    if (used < length) block[used++] = value;
}

void BinaryFileWriter::U32(uint32_t value) {
    if (length - used < 4) {
        used = length + 1;
        return;
    }
    WriteU32(block + used, value);
    used += 4;
}

void BinaryFileWriter::Bytes(const void* source, uint64_t count) {
    if (count > length - used) {
        used = length + 1;
        return;
    }
    if (count > 0) memcpy(block + used, source, count);
    used += count;
}

void BinaryFileWriter::U32s(const uint32_t* source, uint64_t count) {
    for (uint64_t i = 0; i < count && used <= length; i++) U32(source[i]);
}

bool BinaryFileWriter::Commit_E(const char* path, unsigned long mode, const char* createKey, FileSums* sums) {
    if (!Ready()) return false;
    if (used != length) {
        // The computed length and the fields written disagree: a fault here, not in the data.
        QV_INTERNAL_ERROR(gs, cs);
        return false;
    }
    // The file is staged for a commit, which syncs every staged file at once.
    FilePiece piece = {block, length};
    WholeFileResult result = WriteFileWhole(path, &piece, 1, mode, Durability::kLater, false, sums);
    if (result == kWholeFileWritten) return true;
    if (result == kWholeFileNotCreated)
        FailWith(gs, cs, createKey, {sstring(path)});
    else
        FailWritingShort(gs, cs, sstring(path), ToSstring(std::to_string(length)));
    return false;
}
