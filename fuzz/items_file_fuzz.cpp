// A database field's items file: the first byte of an input names the field,
// the rest is its file. A file that reads is looked up item by item, given a
// new item, written and read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "database/itemnums.h"
#include "database_files.h"
#include "fuzz_pair.h"

namespace {

const char* const kNewItem = "/fuzz/a new item.html";

void ReadItemsFile(FuzzPair& pair, uint8_t first, const uint8_t* file, size_t size) {
    GlobalsStruct& gs = pair.gs;
    ConfigStruct& cs = pair.cs;
    const long field = FieldOf(pair, first);
    FreshItemTables(pair);
    const sstring path = ItemsFilePath_E(gs, cs, field);
    if (gs.errorFlag || !WriteFuzzFile(path.c_str(), file, size)) abort();
    ReadItemsFile_E(gs, cs, field);
    if (gs.errorFlag) return;
    const unsigned long items = NumItems(gs, field);
    for (unsigned long n = 1; n <= items && !gs.errorFlag; n++) {
        sstring item(GetItemFromNum_E(gs, cs, field, n));
        if (!gs.errorFlag) FindItemNum_E(gs, cs, field, item.c_str());
    }
    const bool added = !gs.errorFlag && !ItemExists_E(gs, cs, field, kNewItem);
    if (!gs.errorFlag) GetNumFromItem_E(gs, cs, field, kNewItem);
    if (!gs.errorFlag) WriteItemsFile_E(gs, cs, field, path.c_str());
    if (gs.errorFlag) return;
    // What was written reads back, the new item with the others.
    FreshItemTables(pair);
    ReadItemsFile_E(gs, cs, field);
    if (gs.errorFlag) pair.Fail("A written items file does not read back.");
    if (NumItems(gs, field) != items + (added ? 1 : 0)) pair.Fail("The items file lost items.");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    DatabasePair();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return RunDatabaseInput(data, size, ReadItemsFile);
}
