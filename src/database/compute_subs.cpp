/*
 * Keeps, for each database field, which items lie under which other items, and stores that as one
 * file per field. A tree holds counts and starts by parent, a shared pool in which every list ends
 * with a 0, and parentOf, which gives an item's latest parent. AddSubitem_E appends quickly and
 * may leave repeats and gaps; Compact_E removes them before lists are read, pruned or written. A
 * stored tree is read on first need by TreeFor_E, while NumTrueSubitems_E and TrueSubitems_E can
 * answer from pieces of the file through PiecesFor_E. Functions report failure through
 * gs.errorFlag, since false, 0 or null can also be an ordinary answer.
 */
#include "database/compute_subs.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "config/field_names.h"
#include "database/file_checksums.h"
#include "database/itemnums.h"
#include "database/stored_pieces.h"
#include "foundation/allocator.h"
#include "foundation/config_struct.h"
#include "foundation/database_info.h"
#include "foundation/errors.h"
#include "foundation/file_util.h"
#include "foundation/globals_struct.h"
#include "foundation/language_module.h"
#include "foundation/markup.h"

// A field's subitems file while it is read a piece at a time: its sizes, and
// the lists asked for so far, each ended by 0.
class StoredSubitems : public PiecewiseFile<std::vector<uint32_t>> {
public:
    // Opens the file at path: its sizes must agree with each other and with
    // the file's length. False (error set) when it is refused.
    bool Open_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& path);

    // The number of entries in the file's counts and in its starts; an item at or above it has no
    // list.
    uint32_t capacity = 0;
    // The number of pool words in use. A list and its closing 0 must lie below it.
    uint32_t used = 0;
};

namespace {

const unsigned char kSubitemsFileVersion = 4;
const uint32_t kInitialArrayCapacity = 100;
const uint32_t kInitialPoolCapacity = 1000;
const uint64_t kMaxU32 = 0xFFFFFFFFULL;

sstring Number(uint64_t value) { return sstring(std::to_string(value).c_str()); }

void FreeSubitemTrees(DatabaseInfo& record);
StoredSubitems* PiecesFor_E(GlobalsStruct& gs, ConfigStruct& cs, long field);
const uint32_t* PieceList_E(GlobalsStruct& gs, ConfigStruct& cs, long field, StoredSubitems& pieces,
                            unsigned long item, unsigned long& length);

// Resetting the tree to a new one clears its pointers, so freeing it again cannot release the same
// memory twice. Deleting stored also ends the lists handed out from the pieces, which is why
// ReadSubitemsFile_E moves that member away first.
void FreeTree(SubitemTree& t) {
    delete t.stored;
    quorvel_free(t.counts);
    quorvel_free(t.starts);
    quorvel_free(t.pool);
    quorvel_free(t.parentOf);
    t = SubitemTree();
}

// The tree is built in fresh and assigned at the end, so t is untouched when memory runs out. It
// starts as compacted, having no list to pack, but not as saved, so that WriteSubitemsFile_E
// writes a file even for a field without links.
bool MakeEmptyTree_E(GlobalsStruct& gs, ConfigStruct& cs, SubitemTree& t) {
    SubitemTree fresh;
    fresh.counts =
        static_cast<uint32_t*>(QV_MALLOC(gs, cs, kInitialArrayCapacity * sizeof(uint32_t), "initializing subitems"));
    fresh.starts =
        static_cast<uint32_t*>(QV_MALLOC(gs, cs, kInitialArrayCapacity * sizeof(uint32_t), "initializing subitems"));
    fresh.pool =
        static_cast<uint32_t*>(QV_MALLOC(gs, cs, kInitialPoolCapacity * sizeof(uint32_t), "initializing subitems"));
    if (!fresh.counts || !fresh.starts || !fresh.pool) {
        FreeTree(fresh);
        return false;
    }
    memset(fresh.counts, 0, kInitialArrayCapacity * sizeof(uint32_t));
    memset(fresh.starts, 0, kInitialArrayCapacity * sizeof(uint32_t));
    memset(fresh.pool, 0, kInitialPoolCapacity * sizeof(uint32_t));
    fresh.arrayCapacity = kInitialArrayCapacity;
    fresh.poolCapacity = kInitialPoolCapacity;
    fresh.poolUsed = 0;
    fresh.pool[0] = kSubitemPoolEnd;
    fresh.saved = false;
    fresh.compacted = true;
    t = fresh;
    return true;
}

// The field's tree, initialising the record first; null (error set) when the
// record has no tree for the field.
SubitemTree* TreeFor_E(GlobalsStruct& gs, ConfigStruct& cs, long field) {
    DatabaseInfo* db = gs.dbInfo;
    if (!EnsureItemTables_E(gs, cs)) return nullptr;
    if (!db->subitemTrees || field < 0 || field >= db->subitemTreeCount) {
        QV_INTERNAL_ERROR(gs, cs);
        return nullptr;
    }
    std::vector<bool>& unread = db->subitemsFileUnread;
    if (static_cast<size_t>(field) < unread.size() && unread[static_cast<size_t>(field)]) {
        // The mark is cleared before the read because ReadSubitemsFile_E itself calls TreeFor_E;
        // with the mark still set the two would call each other without end.
        unread[static_cast<size_t>(field)] = false;
        ReadSubitemsFile_E(gs, cs, field);
        if (gs.errorFlag) return nullptr;
    }
    return &db->subitemTrees[field];
}

// Doubles the parent arrays until they have an entry for parent.
bool ExpandSubitemArrays_E(GlobalsStruct& gs, ConfigStruct& cs, SubitemTree& t, uint64_t parent) {
    // The parent is used as an index, so the capacity must exceed it: from 100, parent 250 gives
    // 200 and then 400.
    uint64_t capacity = t.arrayCapacity > 0 ? t.arrayCapacity : 1;
    while (capacity <= parent) capacity *= 2;
    if (capacity > kMaxU32) capacity = kMaxU32;
    uint32_t* counts =
        static_cast<uint32_t*>(QV_REALLOC(gs, cs, t.counts, capacity * sizeof(uint32_t), "expanding subitem array"));
    if (!counts) return false;
    // Each array is stored in the tree as soon as it has grown, since the old block may be gone by
    // then. If the second one fails, counts is merely longer than arrayCapacity says, and the tree
    // stays usable.
    t.counts = counts;
    uint32_t* starts =
        static_cast<uint32_t*>(QV_REALLOC(gs, cs, t.starts, capacity * sizeof(uint32_t), "expanding subitem array"));
    if (!starts) return false;
    t.starts = starts;
    // The new entries must be 0: a count of 0 is how a parent without a list is recognised.
    memset(counts + t.arrayCapacity, 0, (capacity - t.arrayCapacity) * sizeof(uint32_t));
    memset(starts + t.arrayCapacity, 0, (capacity - t.arrayCapacity) * sizeof(uint32_t));
    t.arrayCapacity = static_cast<uint32_t>(capacity);
    return true;
}

// Makes parentOf reach item.
bool EnsureLinks_E(GlobalsStruct& gs, ConfigStruct& cs, SubitemTree& t, uint64_t item) {
    if (item < t.linkCapacity) return true;
    uint64_t capacity = t.linkCapacity > 0 ? t.linkCapacity : 64;
    while (capacity <= item) capacity *= 2;
    if (capacity > kMaxU32) capacity = kMaxU32;
    uint32_t* links =
        static_cast<uint32_t*>(QV_REALLOC(gs, cs, t.parentOf, capacity * sizeof(uint32_t), "expanding subitem array"));
    if (!links) return false;
    memset(links + t.linkCapacity, 0, (capacity - t.linkCapacity) * sizeof(uint32_t));
    t.parentOf = links;
    t.linkCapacity = static_cast<uint32_t>(capacity);
    return true;
}

// The duplicate marks, long enough for every item of a field with count items.
unsigned char* DuplicateFlags_E(GlobalsStruct& gs, ConfigStruct& cs, unsigned long count) {
    DatabaseInfo* db = gs.dbInfo;
    if (db->subitemFlagsLength < count + 1) {
        // Items are numbered from 1, so count items need count + 1 marks. Growing to twice the
        // count spares a reallocation for each new item: 10 items give 20 marks, 1 item gives 2.
        // The marks are shared by the record's fields and keep old values, so a user clears those
        // it needs first.
        unsigned long length = 2 * count > count + 1 ? 2 * count : count + 1;
        unsigned char* flags =
            static_cast<unsigned char*>(QV_REALLOC(gs, cs, db->subitemFlags, length, "expanding flags array"));
        if (!flags) return nullptr;
        memset(flags + db->subitemFlagsLength, 0, length - db->subitemFlagsLength);
        db->subitemFlags = flags;
        db->subitemFlagsLength = length;
    }
    return db->subitemFlags;
}

// Removes repeated entries from parent's list, keeping the first of each;
// whether child was in it (child 0: only removes repeats).
bool EliminateSubitemDuplicates_E(GlobalsStruct& gs, ConfigStruct& cs, SubitemTree& t, long field, uint32_t parent,
                                  uint32_t child) {
    uint32_t n = t.counts[parent];
    if (n == 0) return false;
    unsigned long items = NumItems(gs, field);
    unsigned char* flags = DuplicateFlags_E(gs, cs, items);
    if (!flags) return false;
    uint32_t* list = t.pool + t.starts[parent];
    for (uint32_t i = 0; i < n; i++) {
        if (list[i] > items || child > items) {
            QV_INTERNAL_ERROR(gs, cs);
            return false;
        }
        // Clearing the marks of the listed items alone makes the cost depend on the length of the
        // list, not on the number of items in the field.
        flags[list[i]] = 0;
    }
    // The child need not be in the list, so its mark is cleared too; an old mark would otherwise
    // report it as found.
    flags[child] = 0;
    uint32_t kept = 0;
    for (uint32_t i = 0; i < n && list[i] != 0; i++) {
        uint32_t entry = list[i];
        if (flags[entry]) continue;
        flags[entry] = 1;
        list[kept++] = entry;
    }
    for (uint32_t i = kept; i < n; i++) list[i] = 0;
    t.counts[parent] = kept;
    return child != 0 && flags[child];
}

// Multiplies the pool capacity by factor (1: only repacks) and writes every
// list again, packed, each with one terminating 0.
bool ExpandSubitemPool_E(GlobalsStruct& gs, ConfigStruct& cs, SubitemTree& t, uint64_t factor) {
    uint64_t written = 0;
    for (uint32_t parent = 0; parent < t.arrayCapacity; parent++)
        if (t.counts[parent] != 0) written += static_cast<uint64_t>(t.counts[parent]) + 1;
    // The extra word in the test below is for the end mark. With factor 1 the capacity stays as it
    // was, as long as the lists fit.
    uint64_t capacity = static_cast<uint64_t>(t.poolCapacity > 0 ? t.poolCapacity : 1) * factor;
    while (capacity < written + 1) capacity *= 2;
    if (capacity > kMaxU32) {
        // Offsets into the pool are 32-bit numbers, so the capacity is cut to that limit, and it
        // is an error only when the lists themselves do not fit under it.
        if (written + 1 > kMaxU32) {
            FailWith(gs, cs, "{ERROR_OUT_OF_MEMORY2}",
                     {sstring(std::to_string(capacity * 4).c_str()), "expanding subitem pool"});
            return false;
        }
        capacity = kMaxU32;
    }
    uint32_t* pool = static_cast<uint32_t*>(QV_MALLOC(gs, cs, capacity * sizeof(uint32_t), "expanding subitem pool"));
    if (!pool) return false;
    memset(pool, 0, capacity * sizeof(uint32_t));
    uint32_t used = 0;
    for (uint32_t parent = 0; parent < t.arrayCapacity; parent++) {
        uint32_t n = t.counts[parent];
        if (n == 0) continue;
        memcpy(pool + used, t.pool + t.starts[parent], n * sizeof(uint32_t));
        t.starts[parent] = used;
        used += n + 1;
    }
    // The old pool is freed only after the copy; if the allocation above fails, the tree still has
    // its pool and its starts.
    quorvel_free(t.pool);
    t.pool = pool;
    t.poolCapacity = static_cast<uint32_t>(capacity);
    t.poolUsed = used;
    t.pool[used] = kSubitemPoolEnd;
    return true;
}

// Repeats are removed first, because repacking copies as many words as counts gives. A tree
// already marked as compacted costs nothing here, so readers can call this each time.
bool Compact_E(GlobalsStruct& gs, ConfigStruct& cs, SubitemTree& t, long field) {
    if (t.compacted) return true;
    for (uint32_t parent = 0; parent < t.arrayCapacity; parent++) {
        if (t.counts[parent] == 0) continue;
        EliminateSubitemDuplicates_E(gs, cs, t, field, parent, 0);
        if (gs.errorFlag) return false;
    }
    if (!ExpandSubitemPool_E(gs, cs, t, 1)) return false;
    t.compacted = true;
    return true;
}

// The compacted tree of the field, or null after an error.
SubitemTree* CompactTreeFor_E(GlobalsStruct& gs, ConfigStruct& cs, long field) {
    SubitemTree* t = TreeFor_E(gs, cs, field);
    if (!t || !Compact_E(gs, cs, *t, field)) return nullptr;
    return t;
}

sstring FieldName_E(GlobalsStruct& gs, ConfigStruct& cs, long field) {
    return GetFieldNameFromDBFieldNum_E(gs, cs, field);
}

// Replaces the last part of a path: "data/subpages" with "subpaths" gives "data/subpaths". A path
// without a slash gives the name alone.
sstring SiblingPath(const sstring& path, const char* name) {
    long slash = path.rfind('/');
    sstring folder = slash < 0 ? sstring("") : path.substr(0, static_cast<unsigned long>(slash) + 1);
    return folder + name;
}

// Reads and checks a subitems file into fresh; false (with the error set)
// when the file is refused.
bool LoadSubitemsFile_E(GlobalsStruct& gs, ConfigStruct& cs, long field, const sstring& path, SubitemTree& fresh) {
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
    if (version != kSubitemsFileVersion) {
        RefuseVersion_E(gs, cs, path, kSubitemsFileVersion, version);
        return false;
    }
    uint32_t capacity = 0, used = 0, poolCapacity = 0;
    // The file must be long enough for both arrays and the two sizes after them before memory is
    // requested, so a damaged capacity cannot ask for more than the file could fill.
    bool ok = in.U32(capacity) && capacity > 0 && in.Remaining() >= 8ULL * capacity + 8;
    if (ok) {
        fresh.counts = static_cast<uint32_t*>(QV_MALLOC(gs, cs, 4ULL * capacity, "reading subitems file"));
        fresh.starts = static_cast<uint32_t*>(QV_MALLOC(gs, cs, 4ULL * capacity, "reading subitems file"));
        if (!fresh.counts || !fresh.starts) return false;
        fresh.arrayCapacity = capacity;
        // used must be below poolCapacity because the end mark is written at that index, and the
        // pool must fill the rest of the file exactly.
        ok = in.U32s(fresh.counts, capacity) && in.U32s(fresh.starts, capacity) && in.U32(used) &&
             in.U32(poolCapacity) && used < poolCapacity && in.Remaining() == 4ULL * poolCapacity;
    }
    if (ok) {
        fresh.pool = static_cast<uint32_t*>(QV_MALLOC(gs, cs, 4ULL * poolCapacity, "reading subitems file"));
        if (!fresh.pool) return false;
        fresh.poolCapacity = poolCapacity;
        fresh.poolUsed = used;
        ok = in.U32s(fresh.pool, poolCapacity);
    }
    // Every list lies inside the used pool and ends with a 0; parents and
    // children are items of the field.
    // The field's items are read first; a refused items file is reported
    // as itself.
    uint64_t items = NumItems(gs, field);
    if (gs.errorFlag) return false;
    for (uint32_t parent = 0; ok && parent < capacity; parent++) {
        uint32_t n = fresh.counts[parent];
        if (n == 0) continue;
        uint64_t start = fresh.starts[parent];
        // start is 64 bits wide so that start + n cannot wrap round. The closing 0 at start + n
        // must itself lie in the used part: with used 8, a list of 3 may start at 4 but not at 5.
        if (parent == 0 || parent > items || start + n >= used || fresh.pool[start + n] != 0) {
            ok = false;
            break;
        }
        for (uint32_t i = 0; ok && i < n; i++) {
            uint32_t child = fresh.pool[start + i];
            if (child == 0 || child > items) ok = false;
        }
    }
    if (!ok) {
        RefuseBinaryFile_E(gs, cs, in, path);
        return false;
    }
    fresh.pool[used] = kSubitemPoolEnd;
    // The children were checked against items above, so links up to items cover each index the
    // loop below writes.
    if (!EnsureLinks_E(gs, cs, fresh, items)) return false;
    // parentOf is not stored in the file and is rebuilt from the lists. Parents are visited in
    // rising order, so a child listed under 3 and under 5 gets 5, whichever link was added last.
    for (uint32_t parent = 0; parent < capacity; parent++)
        for (uint32_t i = 0; i < fresh.counts[parent]; i++) fresh.parentOf[fresh.pool[fresh.starts[parent] + i]] = parent;
    fresh.saved = true;
    fresh.compacted = true;
    return true;
}

}  // namespace

void InitSubitems_E(GlobalsStruct& gs, ConfigStruct& cs) {
    DatabaseInfo* db = gs.dbInfo;
    if (!db) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    // The trees of an earlier call are released first, so this can be called again on the same
    // record.
    FreeSubitemTrees(*db);
    long fields = db->numDatabaseFields > 0 ? db->numDatabaseFields : 0;
    // One entry more than there are fields keeps the request above zero bytes even for a record
    // without fields. FreeSubitemTrees walks over this extra entry as well.
    unsigned long entries = static_cast<unsigned long>(fields) + 1;
    SubitemTree* trees =
        static_cast<SubitemTree*>(QV_MALLOC(gs, cs, entries * sizeof(SubitemTree), "initializing subitems"));
    if (!trees) return;
    // The memory is raw, so every entry is constructed before the first tree is filled. If filling
    // stops part way, FreeSubitemTrees can still go through the whole array.
    for (unsigned long i = 0; i < entries; i++) new (&trees[i]) SubitemTree();
    db->subitemTrees = trees;
    db->subitemTreeCount = fields;
    for (long f = 0; f < fields; f++) {
        if (!MakeEmptyTree_E(gs, cs, trees[f])) return;
    }
}

// Links child under parent, and also makes parent the child's latest parent. A child linked to a
// second parent stays in the first one's list, and one that goes back and forth can be listed
// twice under the same parent until repeats are removed. Linking an item to itself is ignored;
// item numbers start at 1, so 0 is an error.
void AddSubitem_E(GlobalsStruct& gs, ConfigStruct& cs, long field, unsigned long parent, unsigned long child) {
    if (parent == child) return;
    SubitemTree* tp = TreeFor_E(gs, cs, field);
    if (!tp) return;
    SubitemTree& t = *tp;
    unsigned long items = NumItems(gs, field);
    if (parent == 0 || child == 0 || parent > items || child > items) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    if (!EnsureLinks_E(gs, cs, t, child)) return;
    // The latest link of this child is the same one, so it is already listed. This spares the
    // search for the common case of repeated input.
    if (t.parentOf[child] == parent) return;
    t.saved = false;
    t.compacted = false;
    if (parent >= t.arrayCapacity && !ExpandSubitemArrays_E(gs, cs, t, parent)) return;
    uint32_t p = static_cast<uint32_t>(parent);
    uint32_t c = static_cast<uint32_t>(child);
    // A pass either finds the child, appends it, moves the list, or enlarges the pool and starts
    // over. Starting over reads count and start again, because enlarging repacks the lists.
    for (;;) {
        uint32_t n = t.counts[p];
        uint32_t s = n != 0 ? t.starts[p] : 0;
        uint32_t e = s + n;
        if (n != 0) {
            if (t.pool[e - 1] == c) break;
            // The word after the closing 0 tells whether the list has room: if it is 0, the child
            // can take the place of the closing 0 and the next word closes the list. Anything else
            // belongs to another list or is the end mark, so this relies on kSubitemPoolEnd not
            // being 0. Only a full list is searched for repeats and for the child, which keeps
            // appending cheap.
            if (t.pool[e + 1] != 0) {
                bool found = EliminateSubitemDuplicates_E(gs, cs, t, field, p, c);
                if (gs.errorFlag) return;
                if (found) break;
                n = t.counts[p];
                e = s + n;
            }
            if (n != 0 && t.pool[e + 1] == 0) {
                t.pool[e] = c;
                t.counts[p] = n + 1;
                break;
            }
        }
        // Move the list to the end of the pool, with room for as many more.
        uint64_t u = t.poolUsed;
        // r is the number of entries the new place can hold before its closing 0. A first child
        // gives r = 2 and takes 3 words; when that list is full, adding a third child gives r = 6
        // and takes 7 words.
        uint64_t r = 2 * (static_cast<uint64_t>(n) + 1);
        // Word u + r + 1 receives the end mark, so it must still lie inside the pool.
        if (u + r + 1 >= t.poolCapacity) {
            if (t.poolCapacity >= kMaxU32) {
                FailWith(gs, cs, "{ERROR_OUT_OF_MEMORY2}", {Number((u + r + 2) * 4), "expanding subitem pool"});
                return;
            }
            if (!ExpandSubitemPool_E(gs, cs, t, 2)) return;
            continue;
        }
        for (uint32_t i = 0; i < n; i++) {
            t.pool[u + i] = t.pool[s + i];
            // The old place is cleared to 0, so a list that ends just before it can grow into it.
            t.pool[s + i] = 0;
        }
        t.pool[u + n] = c;
        for (uint64_t i = u + n + 1; i <= u + r; i++) t.pool[i] = 0;
        t.starts[p] = static_cast<uint32_t>(u);
        t.poolUsed = static_cast<uint32_t>(u + r + 1);
        t.pool[t.poolUsed] = kSubitemPoolEnd;
        t.counts[p] = n + 1;
        break;
    }
    // This is reached also when the child was already listed, since its latest parent may have
    // been another one.
    t.parentOf[c] = p;
}

bool HasParentLink(GlobalsStruct& gs, long field, unsigned long item) {
    DatabaseInfo* db = gs.dbInfo;
    if (!db || !db->subitemTrees || field < 0 || field >= db->subitemTreeCount) return false;
    // Hit accounting asks this for every item of every entry: the tree is
    // read at once, and only a tree not read yet takes the longer road.
    const std::vector<bool>& unread = db->subitemsFileUnread;
    // Without a configuration in gs an unread tree cannot be loaded, and the answer is false, as
    // it is after a failed read.
    if (static_cast<size_t>(field) < unread.size() && unread[static_cast<size_t>(field)] &&
        (!gs.config || !TreeFor_E(gs, *gs.config, field)))
        return false;
    const SubitemTree& t = db->subitemTrees[field];
    return item < t.linkCapacity && t.parentOf[item] != 0;
}

void CompactSubitemPool_E(GlobalsStruct& gs, ConfigStruct& cs, long field) { CompactTreeFor_E(gs, cs, field); }

// The count leaves out repeats, because the tree is compacted first. An item beyond the arrays has
// no list and gives 0. A null from PiecesFor_E can mean an error, so the error flag is looked at
// before the whole tree is used.
unsigned long NumTrueSubitems_E(GlobalsStruct& gs, ConfigStruct& cs, long field, unsigned long item) {
    if (StoredSubitems* pieces = PiecesFor_E(gs, cs, field)) {
        unsigned long length = 0;
        PieceList_E(gs, cs, field, *pieces, item, length);
        return length;
    }
    if (gs.errorFlag) return 0;
    SubitemTree* t = CompactTreeFor_E(gs, cs, field);
    if (!t || item >= t->arrayCapacity) return 0;
    return t->counts[item];
}

const uint32_t* TrueSubitems_E(GlobalsStruct& gs, ConfigStruct& cs, long field, unsigned long item) {
    // A page follows a few lists: a tree not read yet answers from the
    // pieces of its file that hold them.
    if (StoredSubitems* pieces = PiecesFor_E(gs, cs, field)) {
        unsigned long length = 0;
        return PieceList_E(gs, cs, field, *pieces, item, length);
    }
    if (gs.errorFlag) return nullptr;
    SubitemTree* t = CompactTreeFor_E(gs, cs, field);
    if (!t || item >= t->arrayCapacity || t->counts[item] == 0) return nullptr;
    // The result points into the pool itself, so adding links to this field, which can move or
    // repack the pool, makes it invalid.
    return t->pool + t->starts[item];
}

// Takes one entry out of a parent's list and keeps the order of the rest: removing 6 from 4 6 8
// leaves 4 8 and two zeros. A child that is not in the list is an internal error, so callers must
// know that the link exists. Lists of other parents are left alone.
void PruneSubitem_E(GlobalsStruct& gs, ConfigStruct& cs, long field, unsigned long parent, unsigned long child) {
    SubitemTree* t = CompactTreeFor_E(gs, cs, field);
    if (!t) return;
    if (parent >= t->arrayCapacity || t->counts[parent] == 0) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    uint32_t n = t->counts[parent];
    uint32_t* list = t->pool + t->starts[parent];
    uint32_t at = 0;
    while (at < n && list[at] != child) at++;
    if (at == n) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    // The later entries and the terminating 0 move down one word.
    for (uint32_t i = at; i < n; i++) list[i] = list[i + 1];
    t->counts[parent] = n - 1;
    t->saved = false;
    // The link is cleared only if it names this parent; a later link to another parent stays.
    if (child < t->linkCapacity && t->parentOf[child] == parent) t->parentOf[child] = 0;
}

// Removes item from parent together with the links below it. The path is a stack of parent and
// item pairs, and an item is unlinked once its own list is empty. With 1 over 2, and 2 over 3 and
// 4, a call for 1 and 2 unlinks 3, then 4, then 2.
void PruneSubitemTree_E(GlobalsStruct& gs, ConfigStruct& cs, long field, unsigned long parent, unsigned long item) {
    SubitemTree* t = CompactTreeFor_E(gs, cs, field);
    if (!t) return;
    // Depth first without recursion (a chain can be as deep as a log line is
    // long); an item met again on its own path is only cut off there.
    std::vector<unsigned char> onPath(NumItems(gs, field) + 1, 0);
    std::vector<std::pair<unsigned long, unsigned long>> path;
    path.emplace_back(parent, item);
    if (item < onPath.size()) onPath[item] = 1;
    while (!path.empty()) {
        unsigned long p = path.back().first;
        unsigned long it = path.back().second;
        if (it < t->arrayCapacity && t->counts[it] != 0) {
            // Taking the first child is enough, because each finished child is pruned and the next
            // one moves to the front. The tree is already compacted, so the pruning does not move
            // the pool in between.
            unsigned long first = t->pool[t->starts[it]];
            if (first < onPath.size() && onPath[first]) {
                PruneSubitem_E(gs, cs, field, it, first);
                if (gs.errorFlag) return;
            } else {
                if (first < onPath.size()) onPath[first] = 1;
                path.emplace_back(it, first);
            }
            continue;
        }
        path.pop_back();
        // The mark is lifted on leaving, so an item reached again by another way is handled as
        // usual and is not taken for a loop.
        if (it < onPath.size()) onPath[it] = 0;
        PruneSubitem_E(gs, cs, field, p, it);
        if (gs.errorFlag) return;
    }
}

// ---- Subitems file

sstring SubitemsFilePath_E(GlobalsStruct& gs, ConfigStruct& cs, long field) {
    DatabaseInfo* db = gs.dbInfo;
    sstring name = MakeSafeFilename(FieldName_E(gs, cs, field));
    if (gs.errorFlag) return sstring("");
    sstring directory = db && db->databaseDirectory ? sstring(db->databaseDirectory) : sstring("");
    return directory + "sub" + name + "s";
}

bool WriteSubitemsFile_E(GlobalsStruct& gs, ConfigStruct& cs, long field, const char* path, FileSums* sums) {
    SubitemTree* t = TreeFor_E(gs, cs, field);
    // A tree equal to its file is not written again. The result is then false without an error, so
    // the caller tells this apart from a failure by gs.errorFlag.
    if (!t || t->saved) return false;
    // Compacting comes before the length is computed, because repacking can change the pool
    // capacity.
    if (!Compact_E(gs, cs, *t, field)) return false;
    if (!path || !*path) {
        FailWith(gs, cs, "{ERROR_WRITE_FILE}", {sstring("")});
        return false;
    }
    if (std::ostream* out = OutputStreamWithVerbose(gs, cs, 1)) {
        sstring name = FieldName_E(gs, cs, field);
        if (gs.errorFlag) return false;
        SetLanguageModuleLocalVariable_E(gs, cs, "PARAM1", name);
        *out << ProcessDocPage_E(gs, cs, "{MSG_WRITING_SUBS_FILE}") << "Writing sub" << name << "s file to " << path
             << "\n";
        if (gs.errorFlag) return false;
    }
    // The 13 bytes are the version byte and three 4-byte sizes. A new empty tree has 100 parents
    // and 1000 pool words, which makes 13 + 800 + 4000 = 4813 bytes. The order of the writes below
    // is the layout that LoadSubitemsFile_E and the piece offsets expect.
    uint64_t length = 13 + 8ULL * t->arrayCapacity + 4ULL * t->poolCapacity;
    BinaryFileWriter out(gs, cs, length, "writing subitems file");
    if (!out.Ready()) return false;
    out.Byte(kSubitemsFileVersion);
    out.U32(t->arrayCapacity);
    out.U32s(t->counts, t->arrayCapacity);
    out.U32s(t->starts, t->arrayCapacity);
    out.U32(t->poolUsed);
    out.U32(t->poolCapacity);
    out.U32s(t->pool, t->poolCapacity);
    return out.Commit_E(path, cs.database_file_permissions, "{ERROR_WRITE_FILE}", sums);
}

namespace {

// Says at verbose level 1 that the field's subitems file is read.
bool TellReading_E(GlobalsStruct& gs, ConfigStruct& cs, long field) {
    if (std::ostream* out = OutputStreamWithVerbose(gs, cs, 1)) {
        SetLanguageModuleLocalVariable_E(gs, cs, "PARAM1", FieldName_E(gs, cs, field));
        if (gs.errorFlag) return false;
        *out << ProcessDocPage_E(gs, cs, "{MSG_READING_SUBS_FILE}");
        if (gs.errorFlag) return false;
    }
    return true;
}

// The path of the field's subitems file (or of its older name); "" when
// there is none, and an error when the manifest lists the file that is not
// there: a missing tree is damage, never a field without links.
sstring StoredSubitemsPath_E(GlobalsStruct& gs, ConfigStruct& cs, long field) {
    sstring path = SubitemsFilePath_E(gs, cs, field);
    if (gs.errorFlag) return sstring("");
    const sstring own = path;
    sstring name = MakeSafeFilename(FieldName_E(gs, cs, field));
    if (!FileExists(gs, cs, path.c_str()) && name == "page") path = SiblingPath(path, "subpaths");
    if (!FileExists(gs, cs, path.c_str()) && name == "date_time") path = SiblingPath(path, "subdatetimes");
    struct stat info;
    // Only a file that does not exist counts as absent. For any other failure of stat the path is
    // returned, so the later attempt to open it reports the trouble.
    if (stat(path.c_str(), &info) != 0 && errno == ENOENT) {
        // The question is asked for the field's own name, even when an older name was tried last.
        AbsentFileAllowed_E(gs, cs, own.c_str());
        return sstring("");
    }
    return path;
}

}  // namespace

bool StoredSubitems::Open_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& path) {
    StoredPieces& in = file;
    unsigned char version = 0;
    if (!in.OpenVersion_E(gs, cs, path, kSubitemsFileVersion, kSubitemsFileVersion, version)) return false;
    uint32_t capacityRead = 0, usedRead = 0, poolCapacity = 0;
    if (!in.U32_E(gs, cs, 1, capacityRead)) return false;
    // The two sizes follow the version byte, the capacity and both arrays: with a capacity of 100
    // they stand at 805 and 809, and the pool begins at 813. The sum has 64 bits, so a large
    // capacity does not wrap round.
    const uint64_t sizesAt = 5 + 8ULL * capacityRead;
    if (capacityRead == 0 || in.Size() < sizesAt + 8) {
        in.Refuse_E(gs, cs);
        return false;
    }
    if (!in.U32_E(gs, cs, sizesAt, usedRead) || !in.U32_E(gs, cs, sizesAt + 4, poolCapacity)) return false;
    // The subtraction cannot go below zero, since the length was checked against sizesAt + 8
    // above.
    if (usedRead >= poolCapacity || in.Size() - sizesAt - 8 != 4ULL * poolCapacity) {
        in.Refuse_E(gs, cs);
        return false;
    }
    capacity = capacityRead;
    used = usedRead;
    return true;
}

namespace {

// The pieces of the field's subitems file while its tree is not read whole;
// null when it is read, when the field stores no file (its tree is made
// then), and after an error. A page that follows many lists reads the file
// whole.
StoredSubitems* PiecesFor_E(GlobalsStruct& gs, ConfigStruct& cs, long field) {
    DatabaseInfo* db = gs.dbInfo;
    if (!EnsureItemTables_E(gs, cs) || !db->subitemTrees || field < 0 || field >= db->subitemTreeCount) return nullptr;
    // The first function reads the tree whole; the second announces the reading and finds the
    // path, which stays empty when the field has no file.
    return PiecesOf_E(gs, cs, db->subitemsFileUnread, field, db->subitemTrees[field].stored,
                      [&] { TreeFor_E(gs, cs, field); },
                      [&](sstring& path) {
                          if (!TellReading_E(gs, cs, field)) return false;
                          path = StoredSubitemsPath_E(gs, cs, field);
                          return !gs.errorFlag;
                      });
}

// The item's list from the pieces, ended by 0, and its length, or null (0)
// when it has none or after an error. The list lies inside the used pool and
// ends with a 0; the item and its children are items of the field.
const uint32_t* PieceList_E(GlobalsStruct& gs, ConfigStruct& cs, long field, StoredSubitems& pieces,
                            unsigned long item, unsigned long& length) {
    length = 0;
    if (item >= pieces.capacity) return nullptr;
    // The field's items are read first; a refused items file is reported as itself.
    const uint64_t items = NumItems(gs, field);
    if (gs.errorFlag) return nullptr;
    // The lock covers the search, the file reads and the insertion, so threads that share the
    // pieces do not change the stored answers at the same time.
    std::lock_guard<std::mutex> hold(pieces.lock);
    const uint32_t key = static_cast<uint32_t>(item);
    auto known = pieces.answers.find(key);
    if (known != pieces.answers.end()) {
        // A stored answer includes its closing 0, so its length is one less than its size. An item
        // without children is kept as a single 0 and needs no second look at the file.
        length = known->second.size() - 1;
        return length > 0 ? known->second.data() : nullptr;
    }
    StoredPieces& in = pieces.file;
    uint32_t n = 0, start = 0;
    // With a capacity of 100, item 7 has its count at byte 33 and its start at byte 433. If that
    // start is 20, the list begins at byte 813 + 80 = 893.
    if (!in.U32_E(gs, cs, 5 + 4ULL * item, n)) return nullptr;
    // The list's place is checked before room is made for it: a damaged
    // count would ask for up to 16 GiB.
    if (n != 0) {
        if (!in.U32_E(gs, cs, 5 + 4ULL * pieces.capacity + 4ULL * item, start)) return nullptr;
        if (item == 0 || item > items || static_cast<uint64_t>(start) + n >= pieces.used) {
            in.Refuse_E(gs, cs);
            return nullptr;
        }
    }
    // The extra word is for the closing 0, which is read from the file along with the list and
    // checked below.
    std::vector<uint32_t> list(static_cast<size_t>(n) + 1, 0);
    if (n != 0) {
        if (!in.U32s_E(gs, cs, 13 + 8ULL * pieces.capacity + 4ULL * start, list.data(), list.size())) return nullptr;
        for (size_t i = 0; i <= n; i++) {
            if (i < n ? list[i] == 0 || list[i] > items : list[i] != 0) {
                in.Refuse_E(gs, cs);
                return nullptr;
            }
        }
    }
    const std::vector<uint32_t>& kept = pieces.answers.emplace(key, std::move(list)).first->second;
    length = kept.size() - 1;
    return length > 0 ? kept.data() : nullptr;
}

}  // namespace

void ReadSubitemsFile_E(GlobalsStruct& gs, ConfigStruct& cs, long field) {
    SubitemTree* t = TreeFor_E(gs, cs, field);
    if (!t) return;
    if (!TellReading_E(gs, cs, field)) return;
    sstring path = StoredSubitemsPath_E(gs, cs, field);
    if (gs.errorFlag) return;

    // The file is read into a separate tree, so a refused file leaves the field's present tree as
    // it was.
    SubitemTree fresh;
    if (path.length() == 0) {
        // No file: the field has no links yet.
        if (!MakeEmptyTree_E(gs, cs, fresh)) return;
    } else if (!LoadSubitemsFile_E(gs, cs, field, path, fresh)) {
        FreeTree(fresh);
        return;
    }
    // The lists handed out from the pieces stay valid.
    fresh.stored = t->stored;
    t->stored = nullptr;
    FreeTree(*t);
    *t = fresh;
}

// ---- Listings

void PrintSubitems_E(GlobalsStruct& gs, ConfigStruct& cs, long field) {
    std::ostream* out = OutputStreamWithVerbose(gs, cs, -1);
    if (!out) return;
    SubitemTree* t = CompactTreeFor_E(gs, cs, field);
    if (!t) return;
    sstring name = FieldName_E(gs, cs, field);
    if (gs.errorFlag) return;
    *out << "The sub" << name << "s hierarchy:\n\n";
    for (uint32_t parent = 0; parent < t->arrayCapacity; parent++) {
        uint32_t n = t->counts[parent];
        if (n == 0) continue;
        const char* text = GetItemFromNum_E(gs, cs, field, parent);
        if (gs.errorFlag) return;
        *out << "Sub" << name << "s of \"" << text << "\" (" << parent << "):\n";
        const uint32_t* list = t->pool + t->starts[parent];
        for (uint32_t i = 0; i < n; i++) {
            const char* childText = GetItemFromNum_E(gs, cs, field, list[i]);
            if (gs.errorFlag) return;
            *out << "  \"" << childText << "\" (" << list[i] << ")\n";
        }
        *out << "\n";
    }
}

// Shows the tree as it stands in memory: it is not compacted, so repeated entries, spare zeros and
// the real offsets can be seen.
void DumpSubitems_E(GlobalsStruct& gs, ConfigStruct& cs, long field) {
    std::ostream* out = OutputStreamWithVerbose(gs, cs, -1);
    if (!out) return;
    SubitemTree* t = TreeFor_E(gs, cs, field);
    if (!t) return;
    sstring name = FieldName_E(gs, cs, field);
    if (gs.errorFlag) return;
    *out << "Dumping sub" << name << "s\n";
    for (uint32_t parent = 0; parent < t->arrayCapacity; parent++) {
        uint32_t n = t->counts[parent];
        if (n == 0) continue;
        const char* text = GetItemFromNum_E(gs, cs, field, parent);
        if (gs.errorFlag) return;
        *out << parent << " (" << text << ") [offset=" << t->starts[parent] << ", length=" << n << "]: ";
        for (uint32_t i = 0; i < n; i++) *out << t->pool[t->starts[parent] + i] << " ";
        *out << "\n";
    }
    *out << "Pool: ";
    // The loop includes poolUsed itself, where the end mark stands.
    for (uint32_t i = 0; i <= t->poolUsed; i++) *out << t->pool[i] << " ";
    *out << "\n";
}

void CleanupSubitems(GlobalsStruct& gs) {
    DatabaseInfo* db = gs.dbInfo;
    // A record can be reached from a globals structure that does not own it; only the owner frees
    // the trees.
    if (!db || db->owner != &gs) return;
    FreeSubitemTrees(*db);
}

namespace {

void FreeSubitemTrees(DatabaseInfo& record) {
    DatabaseInfo* db = &record;
    if (db->subitemTrees) {
        // The last index is the count itself, because InitSubitems_E made one entry more than
        // there are fields.
        for (long f = 0; f <= db->subitemTreeCount; f++) FreeTree(db->subitemTrees[f]);
        quorvel_free(db->subitemTrees);
    }
    // The pointers and sizes are reset, so a second call finds no trees, and DuplicateFlags_E
    // allocates its marks anew.
    db->subitemTrees = nullptr;
    db->subitemTreeCount = 0;
    quorvel_free(db->subitemFlags);
    db->subitemFlags = nullptr;
    db->subitemFlagsLength = 0;
}

}  // namespace
