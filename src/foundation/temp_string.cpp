#include "foundation/temp_string.h"

#include <cstdint>
#include <cstring>
#include <ostream>

#include "foundation/allocator.h"
#include "foundation/errors.h"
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

void ReportPoolTooSmall_E(GlobalsStruct& gs, ConfigStruct& cs, unsigned long needLessOne) {
    if (gs.errorStream) {
        *gs.errorStream << "[internal]: temp sstring pool size is not large enough (" << needLessOne
                        << " bytes needed)";
    }
    MarkError(gs, cs);
}

// Bytes of padding that bring the fill address up to a multiple of 8.
unsigned long AlignPadding(const GlobalsStruct& gs) {
    uintptr_t at = reinterpret_cast<uintptr_t>(gs.tempStringPool + gs.tempStringOffset);
    return static_cast<unsigned long>((8 - at % 8) % 8);
}

// Makes room for need bytes (1 <= need) at the fill position and returns where
// they go, or null when nothing may be placed (error pending or reported).
// needLessOne is what the too-large message shows.
char* Place_E(GlobalsStruct& gs, ConfigStruct& cs, unsigned long need, unsigned long needLessOne) {
    if (gs.errorFlag) return nullptr;
    // A need beyond a whole pool can never fit; fail without retiring the current pool.
    if (need > kTempStringPoolSize) {
        ReportPoolTooSmall_E(gs, cs, needLessOne);
        return nullptr;
    }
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
    char* at = Place_E(gs, cs, n + 1, n);
    if (!at) return kSharedEmptyText;
    memcpy(at, text, n + 1);
    return at;
}

const char* AddTempString_E(GlobalsStruct& gs, ConfigStruct& cs, const char* text, unsigned long count) {
    if (gs.errorFlag) return kSharedEmptyText;
    if (!text) text = "";
    // count + 1 bytes are taken whatever the text's own length.
    unsigned long need = count < kTempStringPoolSize ? count + 1 : kTempStringPoolSize + 1;
    char* at = Place_E(gs, cs, need, count);
    if (!at) return kSharedEmptyText;
    unsigned long n = strnlen(text, count);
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

    char* at = Place_E(gs, cs, total + 1, total);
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
        unsigned long pad = gs.tempStringPool ? AlignPadding(gs) : 0;
        ReportPoolTooSmall_E(gs, cs, want + pad - 1);
        return SharedEmpty();
    }
    if (!gs.tempStringPool || want + AlignPadding(gs) > kTempStringPoolSize - gs.tempStringOffset) {
        GetAnotherTempStringPool_E(gs, cs);
        if (gs.errorFlag || !gs.tempStringPool) return SharedEmpty();
    }
    unsigned long pad = AlignPadding(gs);
    char* at = Place_E(gs, cs, want + pad, want + pad - 1);
    return at ? at + pad : SharedEmpty();
}
