// Walkers over an item's ancestors (its super items): a page
// /dir1/dir2/file.html lies below /dir1/dir2/, /dir1/ and the root "/"; a
// host x.y.z below .y.z and .z; a date-time below its minute, hour, day,
// month and year. Level 0 is the field's root, the item itself has the
// deepest level (the leaf). A walk starts at the leaf, or at the deepest
// level the field keeps, and moves up to level 0; the field's collapsed
// levels (topLevel) and suppressed levels (below bottomLevel) are skipped.
// One subclass per kind of field, chosen by the type of its log field.
//
// Use: SetItem + Init_E (or SetSuperItems_E), then per walk Reset, and
// GetCurrentSuperItem_E / NextSuperItem_E until GetCurrentSuperItem_E gives -1.
// Reset may start the same item again (the next cross-reference group);
// each level's item number is looked up once per item. The walker works on
// its own copy of the item text, so the caller's text is never changed, and
// its arrays are kept from item to item: walking allocates nothing once they
// have grown to the deepest item.
#ifndef QUORVEL_DATABASE_SUPERITEMS_H
#define QUORVEL_DATABASE_SUPERITEMS_H

#include <ostream>
#include <vector>

struct GlobalsStruct;
struct ConfigStruct;
class LogFieldInfo;

class SuperItems {
public:
    SuperItems(GlobalsStruct* gs, ConfigStruct* cs, long field, LogFieldInfo* logField);
    virtual ~SuperItems();
    SuperItems(const SuperItems&) = delete;
    SuperItems& operator=(const SuperItems&) = delete;

    // Sets currentSuperitem for the new level.
    virtual void NewLevel() = 0;
    // Analyses itemvalue.
    virtual void Init_E() = 0;
    // Starts a new item (copied); the level is set by Reset.
    virtual void SetItem(const char* item, bool computeSubitems);
    // Goes back to the first kept level.
    virtual void Reset() = 0;

    // The item number of the current level, numbering its text when new;
    // -1 once the walk has ended, 0 after an error. With computeSubitems it
    // links the level visited before to this one (AddSubitem_E) and goes on
    // linking upwards while the levels are new or have lost their link.
    long GetCurrentSuperItem_E();
    // Moves to the next kept level up; with registerAll it looks up every
    // kept level up to the root and ends the walk.
    void NextSuperItem_E(bool registerAll);
    long GetCurrentSuperItemLevel() const { return level; }
    // Gives the level item numbers an entry (-1) up to the current level.
    void EnsureLevels();
    // The field's own collapse and suppress settings, or (false) every level.
    void ApplyLimits(bool applyLimits);

    GlobalsStruct* gs;
    ConfigStruct* cs;
    long dbfieldnum;
    // The walker's copy of the item; levels cut or blank it in place.
    char* itemvalue = nullptr;
    long level = 0;
    // Per level the item number, -1 while not looked up.
    std::vector<long> levelItemNumbers;
    long numLevels = 0;
    bool computeSubitems = false;
    long previousSuperitemNum = -1;
    bool alwaysIncludeLeaves = false;
    char* currentSuperitem = nullptr;
    LogFieldInfo* logField = nullptr;
    // Collapsed levels at the top; 0 collapses nothing.
    long topLevel = 0;
    // Lowest level not suppressed.
    long bottomLevel = 2147483647;

protected:
    // Moves to the next kept level up (-1 past the root); nothing once the
    // walk has ended.
    void StepUp();
    // Replaces the copy of the item.
    void CopyItem(const char* item);
    // Ends the text after position (saving the byte there); undone by UndoCut.
    void CutAfter(long position);
    void UndoCut();

    std::vector<char> text;
    long verbosity = 0;
    long cutPosition = -1;
    char savedByte = '\0';
};

// Pages, hosts and other hierarchical fields: levels end at (left to right)
// or start at (right to left) the hierarchy dividers.
class SuperItemsHierarchical : public SuperItems {
public:
    SuperItemsHierarchical(GlobalsStruct* gs, ConfigStruct* cs, long field, LogFieldInfo* logField, bool hostField);
    void NewLevel() override;
    void Init_E() override;
    void Reset() override;

    // The first two characters of the log field's dividers (as many as it has).
    char dividers[2] = {'\0', '\0'};
    int dividerCount = 0;
    // Positions of the divider characters of the item, in order.
    std::vector<long> dividerPositions;
    bool endsWithDivider = false;
    // A host field's item made of digits and dots only: it lies under "IP Numbers".
    bool ipNumber = false;

private:
    bool hostField;
    char ipNumbersText[11] = "IP Numbers";
};

// URLs: levels end after "://", after each "/" of the path and at each "?".
class SuperItemsURL : public SuperItems {
public:
    using SuperItems::SuperItems;
    void NewLevel() override;
    void Init_E() override;
    void Reset() override;

    std::vector<long> boundaries;
    // The item's last character is a boundary: the leaf is the last cut.
    bool endsAtBoundary = false;
};

// Date-times dd/Mon/yyyy hh:mm:ss: levels blank the finer parts with "_".
class SuperItemsDateTime : public SuperItems {
public:
    using SuperItems::SuperItems;
    void NewLevel() override;
    void Init_E() override;
    void Reset() override;

    // The item has exactly 20 characters.
    bool valid = false;
    char saved[20] = {};
};

// Every other field: the item, then the root.
class SuperItemsFlat : public SuperItems {
public:
    using SuperItems::SuperItems;
    void NewLevel() override;
    void Init_E() override;
    void Reset() override;
};

// A new walker for the item (owned by the caller), positioned at its first
// kept level; null after an error. With applyLimits false it walks every level.
SuperItems* GetSuperItems_E(GlobalsStruct& gs, ConfigStruct& cs, long field, const char* item, bool computeSubitems,
                            bool applyLimits);
// Points the run's walker of the field (gs.superItemWalkers) at a new item,
// making it on first use; the caller resets it before each walk. The walker,
// or null after an error.
SuperItems* SetSuperItems_E(GlobalsStruct& gs, ConfigStruct& cs, long field, const char* item, bool computeSubitems,
                            bool applyLimits);

std::ostream& operator<<(std::ostream& out, const SuperItems& walker);

#endif
