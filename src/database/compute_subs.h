// Subitem trees: the children of every item of a database field (/dir1/ has
// /dir1/dir2/ and /dir1/index.html, a year has its months ...), filled while
// log entries are counted, and the field's subitems file.
//
// Each field's tree lives in the run's DatabaseInfo (subitemTrees), made by
// InitSubitems_E as part of InitializeDatabase_E (hit_accounting.h); the functions
// below initialise the record first when it is not initialised yet. The
// child lists sit in one pool of 32-bit words per field: a list is a run of
// child item numbers followed by at least one 0; a list that outgrows its
// place moves to the end of the pool, and the pool is repacked when full.
#ifndef QUORVEL_DATABASE_COMPUTE_SUBS_H
#define QUORVEL_DATABASE_COMPUTE_SUBS_H

#include <cstdint>

#include "foundation/sstring.h"

struct GlobalsStruct;
struct FileSums;
struct ConfigStruct;
class StoredSubitems;

// One field's tree. Read it through the functions below; the layout is here
// for the record and for tests.
class SubitemTree {
public:
    // Per parent item number (arrayCapacity entries): its list's length
    // (repeats included until the tree is compacted) and where it starts.
    uint32_t* counts = nullptr;
    uint32_t* starts = nullptr;
    uint32_t arrayCapacity = 0;
    // The lists; the word at index poolUsed holds kSubitemPoolEnd, so that a
    // list ending at the end of the used pool never grows over it.
    uint32_t* pool = nullptr;
    uint32_t poolCapacity = 0;
    uint32_t poolUsed = 0;
    // Per child item number (linkCapacity entries): the parent whose list
    // holds it, 0 when none does. A link already held is not added again,
    // and an item whose link was pruned links itself again when next counted.
    uint32_t* parentOf = nullptr;
    uint32_t linkCapacity = 0;
    // The tree is as its subitems file holds it: set only by reading the
    // file, cleared by every change.
    bool saved = false;
    // No list holds a child twice and every list sits packed in the pool.
    bool compacted = false;
    // While the subitems file is not read whole, the lists asked for come
    // from it a piece at a time; kept, with the lists handed out, until the
    // tree is freed.
    StoredSubitems* stored = nullptr;
};

const uint32_t kSubitemPoolEnd = 99999;

// Makes an empty tree for every database field of the record, replacing any
// trees it had.
void InitSubitems_E(GlobalsStruct& gs, ConfigStruct& cs);
// Records child under parent (both item numbers of the field); a link the
// tree holds already, and a parent equal to the child, change nothing.
void AddSubitem_E(GlobalsStruct& gs, ConfigStruct& cs, long field, unsigned long parent, unsigned long child);
// Whether the item's own link to a parent is recorded.
bool HasParentLink(GlobalsStruct& gs, long field, unsigned long item);
// Removes repeated children from every list and repacks the pool.
void CompactSubitemPool_E(GlobalsStruct& gs, ConfigStruct& cs, long field);
// The number of distinct children of the item (0 for none).
unsigned long NumTrueSubitems_E(GlobalsStruct& gs, ConfigStruct& cs, long field, unsigned long item);
// The item's children, ended by 0, or null when it has none; valid until the
// field's tree next changes.
const uint32_t* TrueSubitems_E(GlobalsStruct& gs, ConfigStruct& cs, long field, unsigned long item);
// Removes child from parent's list; a parent without a list or a child
// missing from it is an internal error.
void PruneSubitem_E(GlobalsStruct& gs, ConfigStruct& cs, long field, unsigned long parent, unsigned long child);
// Removes item and its whole subtree from parent.
void PruneSubitemTree_E(GlobalsStruct& gs, ConfigStruct& cs, long field, unsigned long parent, unsigned long item);

// The field's subitems file in the database directory: "sub", the field name
// with "/" and ":" made "_", and "s".
sstring SubitemsFilePath_E(GlobalsStruct& gs, ConfigStruct& cs, long field);
// Writes the field's tree (compacted) to path, whole (a new file renamed over
// path, mode database_file_permissions), unless it is as read from its file;
// the caller chooses the path (a staging name while a commit is prepared).
// True when a file was written; false when the tree was unchanged or after
// an error. With sums, the block sums of the file written are kept there.
bool WriteSubitemsFile_E(GlobalsStruct& gs, ConfigStruct& cs, long field, const char* path, FileSums* sums = nullptr);
// Replaces the field's tree by its subitems file (SubitemsFilePath_E, or the
// older names subpaths and subdatetimes). Read the field's items file first:
// every item number in the file must be an item of the field. A missing file
// gives an empty tree; a file that is short, inconsistent or out of bounds is
// refused with "{ERROR_READ_FILE}" and leaves the tree as it was.
void ReadSubitemsFile_E(GlobalsStruct& gs, ConfigStruct& cs, long field);

// Lists the subitems of the database field on the console.
void PrintSubitems_E(GlobalsStruct& gs, ConfigStruct& cs, long field);
// A raw listing of the field's tree, for debugging.
void DumpSubitems_E(GlobalsStruct& gs, ConfigStruct& cs, long field);
// Releases the subitem trees of a record that owns its DatabaseInfo.
void CleanupSubitems(GlobalsStruct& gs);

#endif
