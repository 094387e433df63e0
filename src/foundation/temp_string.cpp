#include "foundation/temp_string.h"

#include <cstdint>
#include <cstring>

#include "foundation/allocator.h"
#include "foundation/globals_struct.h"

namespace {

// Writable storage, so that a caller who ignores the error flag and terminates
// a "reserved" block in place does no harm.
char sharedEmptyStorage[8] = {0};

}  // namespace

const char* const kSharedEmptyText = sharedEmptyStorage;

namespace {

char* SharedEmpty() { return sharedEmptyStorage; }

void FreeRetiredPools(GlobalsStruct& gs) {
    for (char* pool : gs.retiredTempStringPools) quorvel_free(pool);
    gs.retiredTempStringPools.clear();  // keeps its capacity: no allocation on the next run
}

// A text or block larger than a whole pool gets a heap block of its own,
// kept with the retired pools so that it dies with them.
char* PlaceLarge_E(GlobalsStruct& gs, ConfigStruct& cs, unsigned long need) {
    char* block = static_cast<char*>(QV_MALLOC(gs, cs, need, "allocating a large temporary sstring"));
    if (block) gs.retiredTempStringPools.push_back(block);
    return block;
}

// Bytes of padding that bring the fill address up to a multiple of 8.
unsigned long AlignPadding(const GlobalsStruct& gs) {
    uintptr_t at = reinterpret_cast<uintptr_t>(gs.tempStringPool + gs.tempStringOffset);
    return static_cast<unsigned long>((8 - at % 8) % 8);
}

// Makes room for need bytes (1 <= need) at the fill position, or in a block
// of their own when they exceed a pool, and returns where they go; null when
// nothing may be placed (error pending or reported).
char* Place_E(GlobalsStruct& gs, ConfigStruct& cs, unsigned long need) {
    if (gs.errorFlag) return nullptr;
    // The current pool stays current: later small texts still fill it.
    if (need > kTempStringPoolSize) return PlaceLarge_E(gs, cs, need);
    if (!gs.tempStringPool || need > kTempStringPoolSize - gs.tempStringOffset) {
        GetAnotherTempStringPool_E(gs, cs);
        if (gs.errorFlag || !gs.tempStringPool) return nullptr;
    }
    char* at = gs.tempStringPool + gs.tempStringOffset;
    gs.tempStringOffset += need;
    return at;
}

}  // namespace

void InitTempString_E(GlobalsStruct& gs, ConfigStruct& cs) {
    CleanupTempString(gs);
    gs.tempStringPool = static_cast<char*>(QV_MALLOC(gs, cs, kTempStringPoolSize, "initializing temporary sstring pool"));
}

void GetAnotherTempStringPool_E(GlobalsStruct& gs, ConfigStruct& cs) {
    char* pool = static_cast<char*>(QV_MALLOC(gs, cs, kTempStringPoolSize, "allocating another temporary sstring pool"));
    if (!pool) return;  // the old pool stays current
    if (gs.tempStringPool) gs.retiredTempStringPools.push_back(gs.tempStringPool);
    gs.tempStringPool = pool;
    gs.tempStringOffset = 0;
}

void ResetTempString(GlobalsStruct& gs) {
    FreeRetiredPools(gs);
    gs.tempStringOffset = 0;
}

void CleanupTempString(GlobalsStruct& gs) {
    FreeRetiredPools(gs);
    quorvel_free(gs.tempStringPool);
    gs.tempStringPool = nullptr;
    gs.tempStringOffset = 0;
}

const char* AddTempString_E(GlobalsStruct& gs, ConfigStruct& cs, const char* text) {
    if (gs.errorFlag) return kSharedEmptyText;
    if (!text) text = "";
    unsigned long n = strlen(text);
    char* at = Place_E(gs, cs, n + 1);
    if (!at) return kSharedEmptyText;
    memcpy(at, text, n + 1);
    return at;
}

const char* AddTempString_E(GlobalsStruct& gs, ConfigStruct& cs, const char* text, unsigned long count) {
    if (gs.errorFlag) return kSharedEmptyText;
    if (!text) text = "";
    unsigned long n = strnlen(text, count);
    // Within a pool count + 1 bytes are taken whatever the text's own length;
    // a count beyond it takes only what the text needs.
    unsigned long need = count < kTempStringPoolSize ? count + 1 : n + 1;
    char* at = Place_E(gs, cs, need);
    if (!at) return kSharedEmptyText;
    memcpy(at, text, n);
    at[n] = '\0';
    return at;
}

const char* AddTempStringJoinedList_E(GlobalsStruct& gs, ConfigStruct& cs, const char* first, ...) {
    if (gs.errorFlag) return kSharedEmptyText;
    va_list args;
    va_start(args, first);
    unsigned long total = 0;
    va_list count;
    va_copy(count, args);
    for (const char* t = first; t; t = va_arg(count, const char*)) total += strlen(t);
    va_end(count);

    char* at = Place_E(gs, cs, total + 1);
    if (!at) {
        va_end(args);
        return kSharedEmptyText;
    }
    char* out = at;
    for (const char* t = first; t; t = va_arg(args, const char*)) {
        unsigned long n = strlen(t);
        memcpy(out, t, n);
        out += n;
    }
    *out = '\0';
    va_end(args);
    return at;
}

char* ReserveTempString_E(GlobalsStruct& gs, ConfigStruct& cs, unsigned long size) {
    if (gs.errorFlag) return SharedEmpty();
    // A block of no bytes still gets a valid address inside the pool.
    unsigned long want = size ? size : 1;
    if (want > kTempStringPoolSize) {
        // The allocator's blocks are aligned for any type.
        char* block = PlaceLarge_E(gs, cs, want);
        return block ? block : SharedEmpty();
    }
    if (!gs.tempStringPool || want + AlignPadding(gs) > kTempStringPoolSize - gs.tempStringOffset) {
        GetAnotherTempStringPool_E(gs, cs);
        if (gs.errorFlag || !gs.tempStringPool) return SharedEmpty();
    }
    unsigned long pad = AlignPadding(gs);
    char* at = Place_E(gs, cs, want + pad);
    return at ? at + pad : SharedEmpty();
}
