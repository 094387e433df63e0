// The working room of the bulk merges of a record's segments (segment.h):
// the blocks the phases of a merge fill. The record keeps one room from its
// first bulk merge until every segment is written (or the segments go), so
// each merge after the first finds its memory in place: memory freed between
// merges could go back to the system and be faulted in again, page by page,
// for the next segment. The blocks hold the largest merge's needs so far.
#ifndef QUORVEL_DATABASE_MERGE_ROOM_H
#define QUORVEL_DATABASE_MERGE_ROOM_H

#include <cstdint>
#include <utility>

#include "foundation/allocator.h"

struct GlobalsStruct;
struct ConfigStruct;
class DatabaseInfo;

// A raw array of the program's allocator, freed with its owner; grows by
// doubling so that failing to get memory is a reported error.
template <class T>
class Block {
public:
    Block() = default;
    ~Block() { quorvel_free(data); }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    // Room for at least count elements (the contents are kept).
    bool Reserve_E(GlobalsStruct& gs, ConfigStruct& cs, std::uint64_t count, const char* purpose) {
        if (count <= capacity) return true;
        std::uint64_t want = capacity ? capacity : 1024;
        while (want < count) want *= 2;
        T* moved = static_cast<T*>(QV_REALLOC(gs, cs, data, want * sizeof(T), purpose));
        if (!moved) return false;
        data = moved;
        capacity = want;
        return true;
    }
    void Swap(Block& other) {
        std::swap(data, other.data);
        std::swap(capacity, other.capacity);
    }
    T* data = nullptr;
    std::uint64_t capacity = 0;
};

class MergeRoom {
public:
    // The gathered records: items, hits and bytes of every entry taken.
    Block<std::uint32_t> records;
    // The sum's table of record numbers, and the records that keep a key.
    Block<std::uint64_t> sumTable;
    Block<std::uint32_t> kept;
    // The records in order of slot, with the working room of their sort.
    Block<std::uint64_t> order, sortSpare, sortCounts;
};

// The record's room, made on first use.
MergeRoom& RecordMergeRoom(DatabaseInfo& info);
// Frees the record's room, if it has one.
void ReleaseMergeRoom(DatabaseInfo& info);

#endif
