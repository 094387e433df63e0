#include "database/superitems.h"

SuperItems::SuperItems(GlobalsStruct* gs, ConfigStruct* cs, long field) : gs(gs), cs(cs), dbfieldnum(field) {}

SuperItems::~SuperItems() {}

void SuperItems::SetItem(char* item, bool newComputeSubitems) {
    itemvalue = item;
    currentSuperitem = item;
    computeSubitems = newComputeSubitems;
    previousSuperitemNum = -1;
    numLevels = 0;
}

long SuperItems::GetCurrentSuperItem() { return -1; }

void SuperItems::NextSuperItem(bool) {}

void SuperItems::EnsureLevels() {}
