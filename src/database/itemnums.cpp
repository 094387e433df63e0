#include "database/itemnums.h"

unsigned long GetNumFromItem_E(GlobalsStruct&, ConfigStruct&, long, const char*) { return 0; }

bool ItemExists_E(GlobalsStruct&, ConfigStruct&, long, const char*) { return false; }

const char* GetItemFromNum_E(GlobalsStruct&, ConfigStruct&, long, unsigned long) { return ""; }

unsigned long GetRoot_E(GlobalsStruct&, ConfigStruct&, long, bool) { return 0; }

void CleanupItemNums(GlobalsStruct&) {}
