// The program's allocator: every raw block of its own code comes from here and
// names what it is for, so that running out of memory becomes a reported error.
#ifndef QUORVEL_FOUNDATION_ALLOCATOR_H
#define QUORVEL_FOUNDATION_ALLOCATOR_H

#include <cstddef>
#include <new>

struct GlobalsStruct;
struct ConfigStruct;

void* quorvel_malloc_E(GlobalsStruct& gs, ConfigStruct& cs, unsigned long size,
                       const char* purpose, const char* file, unsigned long line);
void* quorvel_realloc_E(GlobalsStruct& gs, ConfigStruct& cs, void* block, unsigned long size,
                        const char* purpose, const char* file, unsigned long line);
void quorvel_free(void* block);

// Big blocks come from the heap (set at start-up): database work allocates
// and frees tables of tens of megabytes over and over, and from the heap
// they are reused instead of coming back as fresh pages, each a page fault.
// Whatever must go back to the system when freed is mapped on its own
// (MapBlock).
void BigBlocksFromHeap();

// A block of bytes mapped on its own (null when none is to be had; one of
// 4 MiB or more asks for huge pages), and its release.
void* MapBlock(std::size_t bytes);
void UnmapBlock(void* block, std::size_t bytes);

// The allocator of a working array that grows over a run and goes at its
// end (std::vector<T, MappedAllocator<T>>): from kMappedArrayBytes on, the
// array is mapped on its own. Taken from the heap, it would leave a hole
// there when it goes, which the blocks of later work fill a piece at a time
// until every page of it is in use again.
const std::size_t kMappedArrayBytes = 1u << 20;
template <class T>
struct MappedAllocator {
    using value_type = T;
    MappedAllocator() = default;
    template <class U>
    MappedAllocator(const MappedAllocator<U>&) {}
    T* allocate(std::size_t n) {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kMappedArrayBytes) return static_cast<T*>(::operator new(bytes));
        if (void* block = MapBlock(bytes)) return static_cast<T*>(block);
        throw std::bad_alloc();
    }
    void deallocate(T* block, std::size_t n) {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kMappedArrayBytes)
            ::operator delete(block);
        else
            UnmapBlock(block, bytes);
    }
    template <class U>
    bool operator==(const MappedAllocator<U>&) const {
        return true;
    }
    template <class U>
    bool operator!=(const MappedAllocator<U>&) const {
        return false;
    }
};

// Asks the system to back a block with huge pages where it has them: a big
// block filled through at once then costs a page fault per 2 MiB rather than
// one per page. The allocator asks it for every block of 4 MiB or more.
void AskHugePages(void* block, std::size_t size);

// An owned C text: makes target own a copy of text, written over the block it
// owns when that holds a text of the same length, else a fresh block (null on
// failure) allocated here so that quorvel_free releases it.
void SetStringValue_E(GlobalsStruct& gs, ConfigStruct& cs, char*& target, const char* text);

#define QV_MALLOC(gs, cs, size, purpose) quorvel_malloc_E((gs), (cs), (size), (purpose), __FILE__, __LINE__)
#define QV_REALLOC(gs, cs, block, size, purpose) \
    quorvel_realloc_E((gs), (cs), (block), (size), (purpose), __FILE__, __LINE__)

#endif
