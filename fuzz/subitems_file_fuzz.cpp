// A database field's subitems file: the first byte of an input names the
// field, the rest is its file, read over an items file of some items. A file
// that reads is walked item by item, given a new link, written and read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "database/compute_subs.h"
#include "database/itemnums.h"
#include "database_files.h"
#include "foundation/database_info.h"
#include "fuzz_pair.h"

namespace {

const unsigned long kItems = 40;

// Writes every field's items file, holding kItems items besides the root.
void WriteItemsFiles(FuzzPair& pair) {
    GlobalsStruct& gs = pair.gs;
    for (long field = 0; field < gs.dbInfo->numDatabaseFields; field++) {
        for (unsigned long i = 0; i < kItems && !gs.errorFlag; i++)
            GetNumFromItem_E(gs, pair.cs, field, ("/d" + std::to_string(i % 5) + "/" + std::to_string(i)).c_str());
        if (!gs.errorFlag) WriteItemsFile_E(gs, pair.cs, field, ItemsFilePath_E(gs, pair.cs, field).c_str());
    }
    if (gs.errorFlag) pair.Fail("fuzz set-up failed: items files");
}

void ReadFiles(FuzzPair& pair, long field) {
    FreshItemTables(pair);
    ReadItemsFile_E(pair.gs, pair.cs, field);
    if (pair.gs.errorFlag) pair.Fail("fuzz set-up failed: an items file");
    ReadSubitemsFile_E(pair.gs, pair.cs, field);
}

void ReadSubitemsFile(FuzzPair& pair, uint8_t first, const uint8_t* file, size_t size) {
    GlobalsStruct& gs = pair.gs;
    ConfigStruct& cs = pair.cs;
    const long field = FieldOf(pair, first);
    const sstring path = SubitemsFilePath_E(gs, cs, field);
    if (gs.errorFlag || !WriteFuzzFile(path.c_str(), file, size)) abort();
    ReadFiles(pair, field);
    if (gs.errorFlag) return;
    const unsigned long items = NumItems(gs, field);
    for (unsigned long n = 1; n <= items && !gs.errorFlag; n++) {
        NumTrueSubitems_E(gs, cs, field, n);
        const uint32_t* children = gs.errorFlag ? nullptr : TrueSubitems_E(gs, cs, field, n);
        for (; children && *children && !gs.errorFlag; children++) HasParentLink(gs, field, *children);
    }
    if (!gs.errorFlag) AddSubitem_E(gs, cs, field, 2, items);
    if (!gs.errorFlag) CompactSubitemPool_E(gs, cs, field);
    if (!gs.errorFlag) WriteSubitemsFile_E(gs, cs, field, path.c_str());
    if (gs.errorFlag) return;
    ReadFiles(pair, field);
    if (gs.errorFlag) pair.Fail("A written subitems file does not read back.");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    WriteItemsFiles(DatabasePair());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return RunDatabaseInput(data, size, ReadSubitemsFile);
}
