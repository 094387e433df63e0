// A segment file: the first byte of an input gives the field count the
// segment's group has, the rest is the file. It is probed for keys as a
// query reads it (through access chunks), then read whole, walked entry by
// entry, given an addition, doubled in size, written and read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "database/database_key.h"
#include "database/segment.h"
#include "database_files.h"
#include "fuzz_pair.h"

namespace {

// A key naming item first, first + 1, ... in the fields.
DBId KeyFrom(unsigned char fields, unsigned long first) {
    DBId key(fields);
    for (unsigned long i = 0; i < fields; i++) key.items[i] = first + i;
    return key;
}

void WalkEntries(FuzzPair& pair, Segment& segment) {
    GlobalsStruct& gs = pair.gs;
    const unsigned char* entries = segment.Entries();
    for (unsigned long slot = 0; entries && slot < segment.NumSlots() && !gs.errorFlag; slot++) {
        const unsigned char* entry = entries + slot * segment.EntrySize();
        if (!entry[0]) continue;
        segment.EntryToDBId(entry);
        segment.GetEntryHits_E(gs, pair.cs, entry);
        if (!gs.errorFlag) segment.GetEntryBytes_E(gs, pair.cs, entry);
    }
}

void ReadSegmentFile(FuzzPair& pair, uint8_t first, const uint8_t* file, size_t size) {
    GlobalsStruct& gs = pair.gs;
    ConfigStruct& cs = pair.cs;
    const unsigned char fields = static_cast<unsigned char>(first % kMaxDatabaseFields + 1);
    const std::string path = pair.Path("db0");
    if (!WriteFuzzFile(path, file, size)) abort();
    const DBId ones = KeyFrom(fields, 1);
    const DBId added = KeyFrom(fields, 2);
    {
        Segment segment(gs, cs, 0, fields, path.c_str());
        for (const DBId* key : {&ones, &added}) {
            if (!gs.errorFlag) segment.GetHits_E(gs, cs, *key);
        }
        if (!gs.errorFlag) segment.LoadWhole_E(gs, cs);
        if (!gs.errorFlag) WalkEntries(pair, segment);
        if (!gs.errorFlag) segment.AddHit_E(gs, cs, added, 1, 10);
        if (!gs.errorFlag) segment.ExpandTable_E(gs, cs, 2);
        if (!gs.errorFlag) segment.Purge_E(gs, cs, true);
        if (gs.errorFlag) return;
    }
    // What was written reads back, with the addition.
    Segment written(gs, cs, 0, fields, path.c_str());
    const HitsInfo counts = written.GetHits_E(gs, cs, added);
    if (!gs.errorFlag) written.LoadWhole_E(gs, cs);
    if (gs.errorFlag) pair.Fail("A written segment does not read back.");
    if (cs.count_hits && counts.hits < 1) pair.Fail("A written segment lost an addition.");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    DatabasePair();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return RunDatabaseInput(data, size, ReadSegmentFile);
}
