#include "foundation/allocator.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <ostream>

#include "foundation/errors.h"
#include "foundation/globals_struct.h"
#include "foundation/language_module.h"
#include "foundation/platform.h"

namespace {

// Sets the message parameters, writes the key and marks the error. The size is
// formatted on the stack: a failing pool allocation must never come back here
// through the pool.
void ReportOutOfMemory_E(GlobalsStruct& gs, ConfigStruct& cs, unsigned long size, const char* purpose) {
    char sizeText[32];
    snprintf(sizeText, sizeof sizeText, "%lu", size);
    SetLanguageModuleLocalVariable_E(gs, cs, "PARAM1", sizeText);
    SetLanguageModuleLocalVariable_E(gs, cs, "PARAM2", purpose ? purpose : "");
    if (gs.errorStream) *gs.errorStream << "{ERROR_OUT_OF_MEMORY2}";
    MarkError(gs, cs);
}

const std::size_t kHugePageBytes = 2u << 20, kHugeBlockBytes = 4u << 20;

}  // namespace

void BigBlocksFromHeap() {
    // Big enough that every table of database work comes from the heap.
    MapHeapBlocksFrom(1u << 30);
}

void* MapBlock(std::size_t bytes) {
    void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return nullptr;
    if (bytes >= kHugeBlockBytes) AskHugePages(block, bytes);
    return block;
}

void UnmapBlock(void* block, std::size_t bytes) {
    if (block) munmap(block, bytes);
}

void AskHugePages(void* block, std::size_t size) {
    // Only whole huge pages within the block: its neighbours are not ours.
    const std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(block) + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(block) + size) & ~(kHugePageBytes - 1);
    if (end > start) AdviseHugePages(reinterpret_cast<void*>(start), end - start);
}

void* quorvel_malloc_E(GlobalsStruct& gs, ConfigStruct& cs, unsigned long size, const char* purpose,
                       const char* /*file*/, unsigned long /*line*/) {
    if (size == 0) return nullptr;
    void* block = malloc(size);
    if (block) {
        if (size >= kHugeBlockBytes) AskHugePages(block, size);
        return block;
    }

    // Give back the reserve so that the report itself can still be built; it is
    // released once per process.
    GlobalsStruct* master = GlobalsStruct::Master();
    if (master) {
        // Database workers may run out at the same time.
        static std::mutex reserveLock;
        std::lock_guard<std::mutex> hold(reserveLock);
        free(master->memoryReserve);
        master->memoryReserve = nullptr;
    }
    ReportOutOfMemory_E(gs, cs, size, purpose);
    return nullptr;
}

void* quorvel_realloc_E(GlobalsStruct& gs, ConfigStruct& cs, void* block, unsigned long size,
                        const char* purpose, const char* /*file*/, unsigned long /*line*/) {
    // Resizing to nothing releases the block, as the C library does.
    if (size == 0) {
        free(block);
        return nullptr;
    }
    void* moved = realloc(block, size);
    if (moved) return moved;
    // The old block stays valid and the caller's.
    ReportOutOfMemory_E(gs, cs, size, purpose);
    return nullptr;
}

void quorvel_free(void* block) { free(block); }

void SetStringValue_E(GlobalsStruct& gs, ConfigStruct& cs, char*& target, const char* text) {
    if (!text) text = "";
    unsigned long n = strlen(text);
    // A text of the same length goes into the block target has.
    if (target && strlen(target) == n) {
        memmove(target, text, n + 1);
        return;
    }
    // Copy before freeing: the new text may be the one target owns.
    char* copy = static_cast<char*>(QV_MALLOC(gs, cs, n + 1, "Setting sstring value"));
    if (copy) memcpy(copy, text, n + 1);
    quorvel_free(target);
    target = copy;
}
