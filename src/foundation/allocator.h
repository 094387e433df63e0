// The program's allocator: every raw block of its own code comes from here and
// names what it is for, so that running out of memory becomes a reported error.
#ifndef QUORVEL_FOUNDATION_ALLOCATOR_H
#define QUORVEL_FOUNDATION_ALLOCATOR_H

struct GlobalsStruct;
struct ConfigStruct;

void* quorvel_malloc_E(GlobalsStruct& gs, ConfigStruct& cs, unsigned long size,
                       const char* purpose, const char* file, unsigned long line);
void* quorvel_realloc_E(GlobalsStruct& gs, ConfigStruct& cs, void* block, unsigned long size,
                        const char* purpose, const char* file, unsigned long line);
void quorvel_free(void* block);

// An owned C text: makes target own a copy of text, written over the block it
// owns when that holds a text of the same length, else a fresh block (null on
// failure) allocated here so that quorvel_free releases it.
void SetStringValue_E(GlobalsStruct& gs, ConfigStruct& cs, char*& target, const char* text);

#define QV_MALLOC(gs, cs, size, purpose) quorvel_malloc_E((gs), (cs), (size), (purpose), __FILE__, __LINE__)
#define QV_REALLOC(gs, cs, block, size, purpose) \
    quorvel_realloc_E((gs), (cs), (block), (size), (purpose), __FILE__, __LINE__)

#endif
