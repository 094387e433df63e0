// Item numbers: the dense number 1 to N of each distinct item string of a
// database field, and the field's items file.
#ifndef QUORVEL_DATABASE_ITEMNUMS_H
#define QUORVEL_DATABASE_ITEMNUMS_H

struct GlobalsStruct;
struct ConfigStruct;

// The item number of the text, numbering it when new; 0 after an error.
unsigned long GetNumFromItem_E(GlobalsStruct& gs, ConfigStruct& cs, long field, const char* item);
// Whether the text already has a number; numbers nothing.
bool ItemExists_E(GlobalsStruct& gs, ConfigStruct& cs, long field, const char* item);
// The item text of a number; valid until the field numbers its next new item.
const char* GetItemFromNum_E(GlobalsStruct& gs, ConfigStruct& cs, long field, unsigned long number);
// With trueRoot the field's root item; otherwise the apparent statistics root's
// single limit item of the field; 0 after an error.
unsigned long GetRoot_E(GlobalsStruct& gs, ConfigStruct& cs, long field, bool trueRoot);
// Releases the item tables of a record that owns its DatabaseInfo.
void CleanupItemNums(GlobalsStruct& gs);

#endif
