// Walkers over an item's ancestors, from the item (or the deepest level kept)
// up to the field's root; one subclass per kind of field.
#ifndef QUORVEL_DATABASE_SUPERITEMS_H
#define QUORVEL_DATABASE_SUPERITEMS_H

struct GlobalsStruct;
struct ConfigStruct;
class LogFieldInfo;

class SuperItems {
public:
    SuperItems(GlobalsStruct* gs, ConfigStruct* cs, long field);
    virtual ~SuperItems();
    SuperItems(const SuperItems&) = delete;
    SuperItems& operator=(const SuperItems&) = delete;

    // Sets currentSuperitem for the new level.
    virtual void NewLevel() = 0;
    // Analyses itemvalue.
    virtual void Init_E() = 0;
    // Starts a new item; the level is set by Reset.
    virtual void SetItem(char* item, bool computeSubitems);
    // Goes back to the first kept level.
    virtual void Reset() = 0;

    // The item number of the current level; -1 once the walk has ended, 0 after an error.
    long GetCurrentSuperItem();
    void NextSuperItem(bool registerAll);
    long GetCurrentSuperItemLevel() const { return level; }
    void EnsureLevels();

    GlobalsStruct* gs;
    ConfigStruct* cs;
    long dbfieldnum;
    // Owned by the caller; the walker overwrites characters of it while it walks.
    char* itemvalue = nullptr;
    long level = 0;
    // Per level the item number, -1 while not looked up; in the temporary string pool.
    long* levelItemNumbers = nullptr;
    long superitemsArraySize = 0;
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
};

#endif
