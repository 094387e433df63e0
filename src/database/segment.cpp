#include "database/segment.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "database/entry_codec.h"
#include "database/file_checksums.h"
#include "database/folder_handle.h"
#include "database/hit_accounting.h"
#include "database/itemnums.h"
#include "database/segment_workers.h"
#include "database/write_buffer.h"
#include "foundation/allocator.h"
#include "foundation/config_struct.h"
#include "foundation/errors.h"
#include "foundation/globals_struct.h"
#include "foundation/markup.h"
#include "foundation/platform.h"
#include "foundation/progress_bar.h"
#include "foundation/text_helpers.h"

using namespace dbcodec;
using namespace dbtable;

namespace {

std::uint64_t NonNegative(long value) { return value < 0 ? 0 : static_cast<std::uint64_t>(value); }

std::uint64_t BytesOf(const Database* table) { return table ? table->TableBytes() : 0; }

std::uint64_t EntriesOf(const Database* table) { return table ? table->NumEntries() : 0; }

// Blocks of this many bytes or more are mapped from the system on their
// own and unmapped when freed: a big merge's blocks then leave no hole in
// the heap that later blocks of other sizes cannot fill, and their memory
// goes back at once. Smaller ones come from the heap, which keeps their
// pages for the next merge instead of faulting in fresh ones.
const std::uint64_t kMappedBlockBytes = 32ull << 20;

// A raw array of the program's allocator (or mapped on its own, when big),
// freed with its owner; grows by doubling so that failing to get memory is
// a reported error.
template <class T>
class Block {
public:
    Block() = default;
    ~Block() { Release(); }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    // Room for at least count elements (the contents are kept).
    bool Reserve_E(GlobalsStruct& gs, ConfigStruct& cs, std::uint64_t count, const char* purpose) {
        if (count <= capacity) return true;
        // The first room is exact: callers that know the whole size ask for
        // it at once, and a merge's blocks are big.
        std::uint64_t want = capacity ? capacity : count;
        while (want < count) want *= 2;
        if (want * sizeof(T) >= kMappedBlockBytes) {
            // A merge fills its blocks through at once: they ask for huge pages.
            if (void* fresh = MapBlock(want * sizeof(T))) {
                if (data) memcpy(fresh, data, capacity * sizeof(T));
                Release();
                data = static_cast<T*>(fresh);
                capacity = want;
                mapped = want * sizeof(T);
                return true;
            }
            // No mapping to be had: the heap's allocator tries, and reports.
        }
        T* moved = mapped ? static_cast<T*>(QV_MALLOC(gs, cs, want * sizeof(T), purpose))
                          : static_cast<T*>(QV_REALLOC(gs, cs, data, want * sizeof(T), purpose));
        if (!moved) return false;
        if (mapped) {
            memcpy(moved, data, capacity * sizeof(T));
            Release();
        }
        data = moved;
        capacity = want;
        return true;
    }
    // Trades contents with other.
    void Swap(Block& other) {
        std::swap(data, other.data);
        std::swap(capacity, other.capacity);
        std::swap(mapped, other.mapped);
    }
    // Gives back the room past the first count elements (count below the
    // capacity), so that what a merge allocates next can take it.
    void Shrink(std::uint64_t count) {
        if (count == 0 || count >= capacity) return;
        if (mapped) {
            const std::uint64_t page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
            const std::uint64_t kept = (count * sizeof(T) + page - 1) / page * page;
            if (kept >= mapped || munmap(reinterpret_cast<char*>(data) + kept, mapped - kept) != 0) return;
            mapped = kept;
            capacity = count;
            return;
        }
        if (T* moved = static_cast<T*>(realloc(data, count * sizeof(T)))) {
            data = moved;
            capacity = count;
        }
    }
    // Lets the memory go before the owner does.
    void Release() {
        if (mapped)
            UnmapBlock(data, mapped);
        else
            quorvel_free(data);
        data = nullptr;
        capacity = 0;
        mapped = 0;
    }
    T* data = nullptr;
    std::uint64_t capacity = 0;

private:
    // The bytes mapped for data, or 0 for a block of the heap.
    std::uint64_t mapped = 0;
};

// Runs work(lane) for lanes 0 .. lanes-1, each on a thread of its own but
// the first, which the caller runs; a lane that gets no thread is run by the
// caller afterwards.
template <class Work>
void OnLanes(unsigned lanes, const Work& work) {
    std::vector<std::thread> helpers;
    unsigned started = 1;
    for (; started < lanes; started++) {
        try {
            helpers.emplace_back(work, started);
        } catch (const std::system_error&) {
            break;
        }
    }
    work(0u);
    for (unsigned lane = started; lane < lanes; lane++) work(lane);
    for (std::thread& helper : helpers) helper.join();
}

// The first record of lane's share of n records over lanes.
std::uint64_t LaneStart(std::uint64_t n, unsigned lane, unsigned lanes) { return n * lane / lanes; }

const char* const kMerging = "merging database entries";

// Merges that workers run at the same time share this much memory: a merge
// waits while others hold too much of it (one alone always runs), so that
// many big segments merging at once do not multiply the run's peak.
const std::uint64_t kParallelMergeBytes = 192ull << 20;

// Before a merge during the run, a segment's own cache files pass this,
// whatever its table: twice the disk limit, but at most half of what merges
// share (a record takes some twice its cache bytes in a merge), so that the
// final merge of a big segment still fits that memory. A merge during the run
// rewrites what the final write rewrites again: merged early, a new segment's
// few and mostly distinct keys would be written twice over, and the batches
// would wait on those merges.
std::uint64_t OwnCacheFloor(std::uint64_t disk_limit) { return std::min(2 * disk_limit, kParallelMergeBytes / 2); }

class MergeMemory {
public:
    // Takes bytes of the budget for the life of the object, waiting for room.
    MergeMemory(bool shared, std::uint64_t bytes) : bytes(shared ? bytes : 0) {
        if (this->bytes == 0) return;
        std::unique_lock<std::mutex> hold(lock);
        freed.wait(hold, [&] { return inUse == 0 || inUse + this->bytes <= kParallelMergeBytes; });
        inUse += this->bytes;
    }
    ~MergeMemory() {
        if (bytes == 0) return;
        std::lock_guard<std::mutex> hold(lock);
        inUse -= bytes;
        freed.notify_all();
    }
    // Hands back what the merge no longer holds, keeping bytes: a merge
    // that is writing its new table holds only that table.
    void Keep(std::uint64_t kept) {
        if (kept >= bytes) return;
        std::lock_guard<std::mutex> hold(lock);
        inUse -= bytes - kept;
        bytes = kept;
        freed.notify_all();
    }
    MergeMemory(const MergeMemory&) = delete;
    MergeMemory& operator=(const MergeMemory&) = delete;

private:
    std::uint64_t bytes;
    static std::mutex lock;
    static std::condition_variable freed;
    static std::uint64_t inUse;
};
std::mutex MergeMemory::lock;
std::condition_variable MergeMemory::freed;
std::uint64_t MergeMemory::inUse = 0;

// Sets a flag for the life of the object, so that no way out leaves it set.
class FlagOn {
public:
    FlagOn(bool& flag, bool on) : flag(flag) { flag = on; }
    ~FlagOn() { flag = false; }
    FlagOn(const FlagOn&) = delete;
    FlagOn& operator=(const FlagOn&) = delete;

private:
    bool& flag;
};

// The entries a consolidation gathers, one record each: its items (as
// values), its hits and its bytes (each a double in two words).
struct Gathered {
    explicit Gathered(unsigned fields) : fields(fields), stride(fields + 4) {}
    const unsigned fields;
    const unsigned stride;
    std::uint64_t count = 0;
    Block<std::uint32_t> words;

    const std::uint32_t* Items(std::uint64_t r) const { return words.data + r * stride; }
    double Hits(std::uint64_t r) const { return Read(r, fields); }
    double Bytes(std::uint64_t r) const { return Read(r, fields + 2); }
    void SetCounts(std::uint64_t r, double hits, double bytes) {
        memcpy(words.data + r * stride + fields, &hits, sizeof hits);
        memcpy(words.data + r * stride + fields + 2, &bytes, sizeof bytes);
    }

    // Appends every used entry of a table (in that table's widths).
    bool Take_E(GlobalsStruct& gs, ConfigStruct& cs, const Database* table) {
        if (!table || !table->Entries()) return true;
        return TakeSlots_E(gs, cs, *table, table->Entries(), table->NumSlots(), table->NumEntries());
    }
    // Appends every used entry of slots slots of table laid out as table's
    // (expected: about how many are used).
    bool TakeSlots_E(GlobalsStruct& gs, ConfigStruct& cs, const Database& table, const unsigned char* entries,
                     unsigned long slots, std::uint64_t expected) {
        // Every used slot is taken, whatever the table's count says.
        std::uint64_t room = count + expected;
        if (!words.Reserve_E(gs, cs, room * stride, kMerging)) return false;
        if (words.capacity / stride > room) room = words.capacity / stride;
        EntryLayout layout;
        layout.size = table.EntrySize();
        for (unsigned i = 0; i < fields + 2u; i++) {
            layout.widths[i] = table.FieldWidth(i);
            layout.offsets[i] = table.FieldOffset(i);
        }
        const unsigned char* entry = entries;
        for (unsigned long s = 0; s < slots; s++, entry += layout.size) {
            if (entry[0] == 0) continue;
            if (count == room) {
                // More used slots than the table counts: take them all the same.
                room = count + 1;
                if (!words.Reserve_E(gs, cs, room * stride, kMerging)) return false;
            }
            Put(count++, entry, layout);
        }
        return true;
    }

    // How the entries of a table or stored buffer are laid out.
    struct EntryLayout {
        unsigned char widths[kMaxDatabaseFields + 2], offsets[kMaxDatabaseFields + 2];
        std::uint64_t size;
    };
    // Makes record r (within the room) of a used entry.
    void Put(std::uint64_t r, const unsigned char* entry, const EntryLayout& layout) {
        const unsigned F = fields;
        std::uint32_t* to = words.data + r * stride;
        for (unsigned i = 0; i < F; i++)
            to[i] = static_cast<std::uint32_t>(ReadUnsigned(entry + layout.offsets[i], layout.widths[i]));
        SetCounts(r, ReadCount(entry + layout.offsets[F + 1], layout.widths[F + 1]),
                  ReadCount(entry + layout.offsets[F], layout.widths[F]));
    }

private:
    double Read(std::uint64_t r, unsigned at) const {
        double value;
        memcpy(&value, words.data + r * stride + at, sizeof value);
        return value;
    }
};
static_assert(sizeof(double) == 2 * sizeof(std::uint32_t), "a count takes two words of a record");

// A table a bulk merge reads from its file comes in pieces of this size.
const std::uint64_t kTablePieceBytes = 4ull << 20;

// Records are fetched this many ahead where they are read out of order.
const std::uint64_t kAhead = 8;

// A lane that reads stored buffers reads this much at a time: a run of
// buffers that lie one after the other in the file, or a piece of one
// bigger buffer. Buffers are small when many segments share the write
// buffer memory, and a read per buffer would cost more than its bytes.
const std::uint64_t kStoredReadBytes = 1u << 20;

// Takes the buffers stored in caches on lanes threads at once, each record
// where the buffers taken in turn would put it. taken tells whether they
// were: not when a buffer holds other than the entries it counts, or a
// layout no table can have (the buffers are then taken in turn, which
// reports it). False after an error.
bool TakeStoredOnLanes_E(GlobalsStruct& gs, ConfigStruct& cs, const CacheFiles& caches, unsigned lanes, Gathered& all,
                         bool& taken) {
    taken = false;
    const unsigned long buffers = caches.Count();
    std::vector<StoredBuffer> stored(buffers);
    std::vector<Gathered::EntryLayout> layouts(buffers);
    std::vector<std::uint64_t> starts(buffers + 1, all.count);
    for (unsigned long k = 0; k < buffers; k++) {
        if (!caches.Stored(k, all.fields, stored[k]) || stored[k].stored > stored[k].slots) return true;
        Gathered::EntryLayout& layout = layouts[k];
        memcpy(layout.widths, stored[k].widths, all.fields + 2u);
        bool valid = ValidCountWidth(layout.widths[all.fields]) && ValidCountWidth(layout.widths[all.fields + 1]);
        for (unsigned f = 0; f < all.fields; f++) valid = valid && ValidItemWidth(layout.widths[f]);
        if (!valid) return true;
        layout.size = LayOutEntry(layout.widths, all.fields + 2u, layout.offsets);
        starts[k + 1] = starts[k] + stored[k].entries;
    }
    // The runs: each the buffers from runs[i] up to runs[i + 1], one after
    // the other in the file and together at most kStoredReadBytes, or one
    // buffer alone.
    const auto bytesOf = [&](unsigned long k) { return stored[k].stored * layouts[k].size; };
    std::vector<unsigned long> runs;
    for (unsigned long k = 0; k < buffers; k++) {
        if (!runs.empty()) {
            const unsigned long first = runs.back();
            const StoredBuffer& last = stored[k - 1];
            if (last.offset + bytesOf(k - 1) == stored[k].offset &&
                stored[k].offset + bytesOf(k) - stored[first].offset <= kStoredReadBytes)
                continue;
        }
        runs.push_back(k);
    }
    runs.push_back(buffers);
    if (!all.words.Reserve_E(gs, cs, starts[buffers] * all.stride, kMerging)) return false;
    const int fd = open(caches.Path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        FailWith(gs, cs, "{ERROR_READ_FILE}", {caches.Path()});
        return false;
    }
    std::atomic<unsigned long> next{0};
    std::atomic<bool> failed{false}, unlike{false};
    // Takes the entries of length bytes of buffer k read into bytes, its
    // records from r on; false when they are more than the buffer counts.
    const auto put = [&](unsigned long k, const unsigned char* bytes, std::uint64_t length, std::uint64_t& r) {
        const Gathered::EntryLayout& layout = layouts[k];
        for (const unsigned char* entry = bytes; entry < bytes + length; entry += layout.size) {
            if (entry[0] == 0) continue;
            if (r == starts[k + 1]) return false;
            all.Put(r++, entry, layout);
        }
        return true;
    };
    OnLanes(lanes, [&](unsigned) {
        std::vector<unsigned char> bytes;
        for (unsigned long run; !failed && !unlike && (run = next++) + 1 < runs.size();) {
            const unsigned long first = runs[run], after = runs[run + 1];
            const std::uint64_t length = stored[after - 1].offset + bytesOf(after - 1) - stored[first].offset;
            if (length <= kStoredReadBytes) {
                bytes.resize(length);
                if (ReadAt(fd, bytes.data(), length, stored[first].offset) != static_cast<long long>(length)) {
                    failed = true;
                    break;
                }
                for (unsigned long k = first; k < after; k++) {
                    std::uint64_t r = starts[k];
                    if (!put(k, bytes.data() + (stored[k].offset - stored[first].offset), bytesOf(k), r) ||
                        r != starts[k + 1])
                        unlike = true;
                }
                continue;
            }
            // A buffer bigger than one read, in whole entries at a time.
            const StoredBuffer& buffer = stored[first];
            const std::uint64_t size = layouts[first].size;
            const std::uint64_t slotsAtOnce = std::max<std::uint64_t>(1, kStoredReadBytes / size);
            bytes.resize(slotsAtOnce * size);
            std::uint64_t r = starts[first];
            for (std::uint64_t slot = 0; slot < buffer.stored && !unlike;) {
                const std::uint64_t piece = std::min<std::uint64_t>(slotsAtOnce, buffer.stored - slot) * size;
                if (ReadAt(fd, bytes.data(), piece, buffer.offset + slot * size) != static_cast<long long>(piece)) {
                    failed = true;
                    break;
                }
                if (!put(first, bytes.data(), piece, r)) unlike = true;
                slot += piece / size;
            }
            if (r != starts[first + 1]) unlike = true;
        }
    });
    close(fd);
    if (failed) {
        FailWith(gs, cs, "{ERROR_READ_FILE}", {caches.Path()});
        return false;
    }
    if (unlike) return true;
    all.count = starts[buffers];
    taken = true;
    return true;
}

// The gathering of the changes, after the segment's own entries: the spare
// buffer, the current one when given, then each cache file read back into
// the spare buffer, each buffer emptied once taken (on lanes, the stored
// buffers are read at once, in the same order). The order only decides
// which copy of a key collects the sums. False after an error.
bool GatherChanges_E(GlobalsStruct& gs, ConfigStruct& cs, WriteBuffer* spare, WriteBuffer* current,
                     const CacheFiles& caches, unsigned lanes, Gathered& all) {
    for (WriteBuffer* buffer : {spare, current}) {
        if (!all.Take_E(gs, cs, buffer)) return false;
        if (buffer) buffer->EmptyTaken();
    }
    if (caches.Count() > 0 && !spare) {
        QV_INTERNAL_ERROR(gs, cs);
        return false;
    }
    if (lanes > 1 && caches.Count() > 1) {
        bool taken = false;
        if (!TakeStoredOnLanes_E(gs, cs, caches, lanes, all, taken)) return false;
        if (taken) return true;
    }
    for (unsigned long k = 0; k < caches.Count(); k++) {
        caches.Load_E(gs, cs, k, *spare);
        if (gs.errorFlag) return false;
        if (!all.Take_E(gs, cs, spare)) return false;
        spare->EmptyTaken();
    }
    return true;
}

// Sorts the first n values by their high 32 bits (each at most highest),
// keeping the order of equal ones: least significant digit first, in as
// few passes of at most 12 bits as the highest value needs, each as wide as
// the others (few counters: most segments are small). spare is working room
// for n values and counts for kSortDigits per lane; values and spare may
// trade places. On several lanes each counts the digits of its share and
// places its share after the same digits of the lanes before it.
const unsigned kSortDigitBits = 12, kSortDigits = 1u << kSortDigitBits;
void SortByHighHalf(Block<std::uint64_t>& values, Block<std::uint64_t>& spare, std::uint64_t* counts,
                    std::uint64_t n, std::uint64_t highest, unsigned lanes = 1) {
    unsigned bits = 0;
    while (bits < 32 && highest >> bits != 0) bits++;
    if (bits == 0) return;
    const unsigned passes = (bits + kSortDigitBits - 1) / kSortDigitBits;
    const unsigned digitBits = (bits + passes - 1) / passes, digits = 1u << digitBits;
    for (unsigned shift = 32; shift < 32 + bits; shift += digitBits) {
        const std::uint64_t* from = values.data;
        OnLanes(lanes, [&](unsigned lane) {
            std::uint64_t* mine = counts + static_cast<std::uint64_t>(lane) * kSortDigits;
            memset(mine, 0, digits * sizeof(std::uint64_t));
            for (std::uint64_t i = LaneStart(n, lane, lanes), end = LaneStart(n, lane + 1, lanes); i < end; i++)
                mine[(from[i] >> shift) & (digits - 1)]++;
        });
        std::uint64_t sum = 0;
        for (unsigned d = 0; d < digits; d++) {
            for (unsigned lane = 0; lane < lanes; lane++) {
                std::uint64_t& c = counts[static_cast<std::uint64_t>(lane) * kSortDigits + d];
                const std::uint64_t here = c;
                c = sum;
                sum += here;
            }
        }
        std::uint64_t* to = spare.data;
        OnLanes(lanes, [&](unsigned lane) {
            std::uint64_t* next = counts + static_cast<std::uint64_t>(lane) * kSortDigits;
            for (std::uint64_t i = LaneStart(n, lane, lanes), end = LaneStart(n, lane + 1, lanes); i < end; i++)
                to[next[(from[i] >> shift) & (digits - 1)]++] = from[i];
        });
        values.Swap(spare);
    }
}

// The same with room of its own; false after an error.
bool SortByHighHalf_E(GlobalsStruct& gs, ConfigStruct& cs, Block<std::uint64_t>& values, Block<std::uint64_t>& spare,
                      std::uint64_t n, std::uint64_t highest, unsigned lanes) {
    Block<std::uint64_t> counts;
    if (!spare.Reserve_E(gs, cs, n + 1, kMerging) ||
        !counts.Reserve_E(gs, cs, static_cast<std::uint64_t>(lanes) * kSortDigits, kMerging))
        return false;
    SortByHighHalf(values, spare, counts.data, n, highest, lanes);
    return true;
}

// Records a sum sorts at once at most: more are summed a part at a time,
// each part the keys whose mixed hashes start alike, so that the arrays
// that sort them stay small beside the records.
const std::uint64_t kSumPartRecords = 1u << 20;
// The most parts.
const std::uint64_t kMostSumParts = 64;
static_assert(kMostSumParts <= 256, "a record's mark holds its part for a while");
// The most threads that sum parts at once.
const unsigned kMostSumLanes = 8;

// How a sum of n records goes: in parts, each sorted by one of the lanes
// (threads) at a time. Lanes share the room of one part of kSumPartRecords,
// so that summing on more threads holds no more memory.
struct SumPlan {
    SumPlan(std::uint64_t n, unsigned wanted) {
        std::uint64_t most = kMostSumParts * kSumPartRecords / (n ? n : 1);
        lanes = std::max<std::uint64_t>(1, std::min<std::uint64_t>(wanted, most));
        parts = (n * lanes + kSumPartRecords - 1) / kSumPartRecords;
        parts = parts < 1 ? 1 : (parts > kMostSumParts ? kMostSumParts : parts);
        if (lanes > parts) lanes = parts;
    }
    // The records of the largest part at most, some way past its even share.
    std::uint64_t PartRoom(std::uint64_t n) const { return std::min(n, n / parts + n / parts / 4); }
    std::uint64_t lanes, parts;
};

// The lanes a merge of records shares its steps over: in the final write a
// merge too big for one sort runs nearly alone, while the workers that would
// run other merges wait for merge memory, so it works on their cores.
unsigned SumLanes(const DatabaseInfo* info, bool include_current, std::uint64_t records) {
    if (!include_current || !info || !info->workersRunning || records <= kSumPartRecords) return 1;
    return std::min(DatabaseWorkerCount(), kMostSumLanes);
}

// One lane's room: the two arrays that sort a part and the digit counts.
struct SumLane {
    Block<std::uint64_t> order, spare, counts;
    std::uint64_t survivors = 0;
};

// The sum fetches the records it reads this many places of its order ahead.
const std::uint64_t kSumAhead = 32;

// The part of a key whose mixed hash has this high half.
unsigned PartOf(std::uint32_t high, std::uint64_t parts) {
    return static_cast<unsigned>((static_cast<std::uint64_t>(high) * parts) >> 32);
}

// Sums the records of one part, members (in record order) the count
// records of it, or every record without members: they are sorted by the
// high half of their keys' mixed hash (high holds each record's), so that
// equal keys stand together (in record order) and only records whose hashes
// meet are read. Each copy summed away is marked in dropped. Lanes touch the
// records and marks of their own parts only.
void SumPart(Gathered& all, const std::uint32_t* high, const std::uint32_t* members, std::uint64_t count,
             unsigned char* dropped, SumLane& lane) {
    const unsigned F = all.fields;
    if (!members) {
        for (std::uint64_t r = 0; r < count; r++) lane.order.data[r] = static_cast<std::uint64_t>(high[r]) << 32 | r;
    } else {
        for (std::uint64_t i = 0; i < count; i++) {
            if (i + kSumAhead < count) __builtin_prefetch(high + members[i + kSumAhead]);
            lane.order.data[i] = static_cast<std::uint64_t>(high[members[i]]) << 32 | members[i];
        }
    }
    SortByHighHalf(lane.order, lane.spare, lane.counts.data, count, 0xFFFFFFFFull);
    const std::uint64_t* order = lane.order.data;
    // Only the records that share their hash are read, out of their order:
    // those are fetched a little ahead.
    const auto shared = [&](std::uint64_t i) {
        const std::uint64_t hash = order[i] >> 32;
        return (i > 0 && order[i - 1] >> 32 == hash) || (i + 1 < count && order[i + 1] >> 32 == hash);
    };
    std::uint64_t looked = 0;
    for (std::uint64_t i = 0; i < count;) {
        for (const std::uint64_t ahead = std::min(count, i + kSumAhead); looked < ahead; looked++)
            if (shared(looked)) __builtin_prefetch(all.Items(static_cast<std::uint32_t>(order[looked])));
        const std::uint64_t same = order[i] >> 32;
        std::uint64_t end = i + 1;
        while (end < count && order[end] >> 32 == same) end++;
        // A key alone with its hash is kept without being read.
        lane.survivors += end - i;
        for (std::uint64_t a = i + 1; a < end; a++) {
            const std::uint32_t r = static_cast<std::uint32_t>(order[a]);
            const std::uint32_t* key = all.Items(r);
            for (std::uint64_t b = i; b < a; b++) {
                const std::uint32_t first = static_cast<std::uint32_t>(order[b]);
                if (dropped[first]) continue;
                const std::uint32_t* firstKey = all.Items(first);
                unsigned f = 0;
                while (f < F && firstKey[f] == key[f]) f++;
                if (f < F) continue;
                all.SetCounts(first, all.Hits(first) + all.Hits(r), all.Bytes(first) + all.Bytes(r));
                dropped[r] = 1;
                lane.survivors--;
                break;
            }
        }
        i = end;
    }
}

// The sum: equal keys are summed into their first copy, a part of the keys
// at a time, on as many lanes as the plan gives. dropped receives a mark
// (1) for each copy summed away and survivors the number of keys; false
// after an error. Every key's copies fall in one part and are summed in
// record order, so the sums do not depend on the parts or the lanes.
bool SumEqualKeys_E(GlobalsStruct& gs, ConfigStruct& cs, Gathered& all, const SumPlan& plan,
                    Block<unsigned char>& dropped, std::uint64_t& survivors) {
    const unsigned F = all.fields;
    const std::uint64_t n = all.count;
    // Each record's hash is worked out once, and the records of each part
    // are listed once (in record order): a part then reads only its own.
    Block<std::uint32_t> high, members;
    if (!dropped.Reserve_E(gs, cs, n + 1, kMerging) || !high.Reserve_E(gs, cs, n + 1, kMerging) ||
        (plan.parts > 1 && !members.Reserve_E(gs, cs, n + 1, kMerging)))
        return false;
    const unsigned hashLanes = static_cast<unsigned>(plan.lanes);
    // Counted per lane and part, then where each lane's records of each
    // part start in members.
    std::vector<std::vector<std::uint64_t>> laneParts(hashLanes, std::vector<std::uint64_t>(plan.parts, 0));
    OnLanes(hashLanes, [&](unsigned lane) {
        std::vector<std::uint64_t>& inPart = laneParts[lane];
        for (std::uint64_t r = LaneStart(n, lane, hashLanes), end = LaneStart(n, lane + 1, hashLanes); r < end; r++) {
            high.data[r] = static_cast<std::uint32_t>(MixedHash(all.Items(r), F) >> 32);
            const unsigned part = PartOf(high.data[r], plan.parts);
            // The mark holds the part until the records are listed.
            dropped.data[r] = static_cast<unsigned char>(part);
            inPart[part]++;
        }
    });
    std::vector<std::uint64_t> partStart(plan.parts + 1, 0);
    for (std::uint64_t p = 0; p < plan.parts; p++) {
        partStart[p + 1] = partStart[p];
        for (std::vector<std::uint64_t>& counts : laneParts) {
            const std::uint64_t here = counts[p];
            counts[p] = partStart[p + 1];
            partStart[p + 1] += here;
        }
    }
    if (plan.parts > 1)
        OnLanes(hashLanes, [&](unsigned lane) {
            std::vector<std::uint64_t>& next = laneParts[lane];
            for (std::uint64_t r = LaneStart(n, lane, hashLanes), end = LaneStart(n, lane + 1, hashLanes); r < end; r++)
                members.data[next[dropped.data[r]]++] = static_cast<std::uint32_t>(r);
        });
    memset(dropped.data, 0, n);
    std::uint64_t largest = 0;
    for (std::uint64_t p = 0; p < plan.parts; p++) largest = std::max(largest, partStart[p + 1] - partStart[p]);
    std::vector<SumLane> lanes(plan.lanes);
    for (SumLane& lane : lanes)
        if (!lane.order.Reserve_E(gs, cs, largest + 1, kMerging) || !lane.spare.Reserve_E(gs, cs, largest + 1, kMerging) ||
            !lane.counts.Reserve_E(gs, cs, kSortDigits, kMerging))
            return false;
    std::atomic<std::uint64_t> next{0};
    const auto work = [&](SumLane& lane) {
        for (std::uint64_t which; (which = next++) < plan.parts;)
            SumPart(all, high.data, plan.parts > 1 ? members.data + partStart[which] : nullptr,
                    partStart[which + 1] - partStart[which], dropped.data, lane);
    };
    // A lane that gets no thread finds its parts taken by the others.
    OnLanes(static_cast<unsigned>(lanes.size()), [&](unsigned l) { work(lanes[l]); });
    survivors = 0;
    for (const SumLane& lane : lanes) survivors += lane.survivors;
    return true;
}

// A rehash drops the entries that no longer count anything: the records
// kept whose hits and bytes are both 0 are marked dropped too; the number
// left.
std::uint64_t DropZeroRecords(const Gathered& all, Block<unsigned char>& dropped, std::uint64_t survivors) {
    for (std::uint64_t r = 0; r < all.count; r++) {
        if (dropped.data[r] || all.Hits(r) != 0 || all.Bytes(r) != 0) continue;
        dropped.data[r] = 1;
        survivors--;
    }
    return survivors;
}

// The widths: wide enough for the largest item and counts of the records
// not marked in dropped (widths only grow). widths holds the table's widths
// and receives the new ones; false after an error (an item width the table
// cannot have).
bool WidenForRecords_E(GlobalsStruct& gs, ConfigStruct& cs, const Gathered& all, const unsigned char* dropped,
                       long segment, unsigned lanes, unsigned char* widths) {
    const unsigned F = all.fields;
    struct Most {
        std::uint32_t items[kMaxDatabaseFields] = {};
        double hits = 0, bytes = 0;
    };
    std::vector<Most> laneMost(lanes);
    OnLanes(lanes, [&](unsigned lane) {
        // Kept on the lane's own stack until the end: the lanes' entries of
        // laneMost share cache lines.
        Most most;
        for (std::uint64_t r = LaneStart(all.count, lane, lanes), end = LaneStart(all.count, lane + 1, lanes); r < end;
             r++) {
            if (dropped[r]) continue;
            const std::uint32_t* key = all.Items(r);
            for (unsigned f = 0; f < F; f++)
                if (key[f] > most.items[f]) most.items[f] = key[f];
            if (all.Hits(r) > most.hits) most.hits = all.Hits(r);
            if (all.Bytes(r) > most.bytes) most.bytes = all.Bytes(r);
        }
        laneMost[lane] = most;
    });
    std::uint32_t itemMax[kMaxDatabaseFields] = {};
    double hitsMost = 0, bytesMost = 0;
    for (const Most& most : laneMost) {
        for (unsigned f = 0; f < F; f++) itemMax[f] = std::max(itemMax[f], most.items[f]);
        hitsMost = std::max(hitsMost, most.hits);
        bytesMost = std::max(bytesMost, most.bytes);
    }
    for (unsigned f = 0; f < F; f++) {
        if (!ValidItemWidth(widths[f])) {
            FailWith(gs, cs, "{ERROR_HEADER_CORRUPT}", {LongText(segment)});
            return false;
        }
        if (itemMax[f] > ItemMax(widths[f])) widths[f] = itemMax[f] > 65535 ? 4 : 2;
    }
    if (hitsMost > CountMax(widths[F + 1]) && widths[F + 1] != 8) widths[F + 1] = CountWidthFor(hitsMost, widths[F + 1]);
    if (bytesMost > CountMax(widths[F]) && widths[F] != 8) widths[F] = CountWidthFor(bytesMost, widths[F]);
    return true;
}

// The slots a table of slots has once created entries were made in it, as
// many as survivors still used: it grows by the expansion factor whenever a
// new key finds it past its threshold, as adding the keys one by one would.
std::uint64_t GrownSlots(ConfigStruct& cs, std::uint64_t created, std::uint64_t survivors, std::uint64_t slots) {
    if (slots == 0) slots = 100;
    const unsigned long surplus = SurplusFactor(cs), factor = ExpansionFactor(cs);
    while ((created > 0 && created - 1 > slots - slots * surplus / 10) || survivors > slots) slots *= factor;
    return slots;
}

// The slots of a merge (a rehash keeps its slots). slots holds the table's
// and receives the new count; false after an error.
bool CountSlots_E(GlobalsStruct& gs, ConfigStruct& cs, std::uint64_t created, std::uint64_t survivors, bool rehash,
                  std::uint64_t& slots) {
    if (slots == 0) slots = 100;
    if (!rehash) slots = GrownSlots(cs, created, survivors, slots);
    if (slots > kMaxSlots || survivors > slots) {
        QV_INTERNAL_ERROR(gs, cs);
        return false;
    }
    return true;
}

// The order: every record not marked in dropped (survivors of them), each
// as its first slot (where the file is probed for its key) above its record
// number, sorted by that slot into order (records of one slot in record
// order). False after an error.
bool OrderBySlot_E(GlobalsStruct& gs, ConfigStruct& cs, const Gathered& all, const unsigned char* dropped,
                   std::uint64_t survivors, std::uint64_t slots, unsigned lanes, Block<std::uint64_t>& order) {
    const std::uint64_t n = survivors;
    if (!order.Reserve_E(gs, cs, n + 1, kMerging)) return false;
    // Each lane's records kept go after those of the lanes before it.
    std::vector<std::uint64_t> firsts(lanes + 1, 0);
    OnLanes(lanes, [&](unsigned lane) {
        std::uint64_t kept = 0;
        for (std::uint64_t r = LaneStart(all.count, lane, lanes), end = LaneStart(all.count, lane + 1, lanes); r < end; r++)
            kept += dropped[r] == 0;
        firsts[lane + 1] = kept;
    });
    for (unsigned lane = 0; lane < lanes; lane++) firsts[lane + 1] += firsts[lane];
    if (firsts[lanes] != n) {
        QV_INTERNAL_ERROR(gs, cs);
        return false;
    }
    OnLanes(lanes, [&](unsigned lane) {
        std::uint64_t at = firsts[lane];
        for (std::uint64_t r = LaneStart(all.count, lane, lanes), end = LaneStart(all.count, lane + 1, lanes); r < end; r++)
            if (dropped[r] == 0)
                order.data[at++] =
                    static_cast<std::uint64_t>(SegmentFileSlot(FileHash(all.Items(r), all.fields), slots)) << 32 | r;
    });
    Block<std::uint64_t> spare;
    return SortByHighHalf_E(gs, cs, order, spare, n, slots - 1, lanes);
}

// The placement: each record goes where the file is probed for its key, in
// order of first slot, to the first free slot at or after its own; the
// records that run past the end wrap to the first free slots from the
// start. Each order value becomes the record's slot above its number: the
// first ones (as many as returned) in rising slots, then the wrapped ones,
// also in rising slots.
std::uint64_t AssignSlots(Block<std::uint64_t>& order, std::uint64_t survivors, std::uint64_t slots) {
    std::uint64_t next = 0, placed = 0;
    for (; placed < survivors; placed++) {
        const std::uint64_t home = order.data[placed] >> 32;
        const std::uint64_t slot = home > next ? home : next;
        // Once one runs past the end, so do all after it.
        if (slot >= slots) break;
        order.data[placed] = slot << 32 | static_cast<std::uint32_t>(order.data[placed]);
        next = slot + 1;
    }
    std::uint64_t free = 0, taken = 0;
    for (std::uint64_t i = placed; i < survivors; i++) {
        while (taken < placed && order.data[taken] >> 32 == free) {
            free++;
            taken++;
        }
        order.data[i] = free++ << 32 | static_cast<std::uint32_t>(order.data[i]);
    }
    return placed;
}

// The bytes of the new table, made a window of slots at a time as the file
// is written, from the records and their slots (AssignSlots).
class TableMaker {
public:
    // The table's entries are laid out in widths (items, bytes, hits), each
    // after its used mark.
    TableMaker(const Gathered& all, const Block<std::uint64_t>& order, std::uint64_t placed, std::uint64_t survivors,
               const unsigned char* widths)
        : all(all), order(order.data), placed(placed), survivors(survivors),
          size(LayOutEntry(widths, all.fields + 2u, offsets)), windowSlots(kTableWindowBytes / size) {
        memcpy(this->widths, widths, all.fields + 2u);
    }
    void Make(unsigned char* to, std::uint64_t offset, std::size_t length) {
        while (length > 0) {
            if (!made || offset >= (start + windowSlots) * size) MakeWindow(offset / size);
            const std::uint64_t at = offset - start * size;
            const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(length, windowSlots * size - at));
            memcpy(to, window + at, step);
            to += step;
            offset += step;
            length -= step;
        }
    }

    // The bytes of a window, the unit the table is made in.
    std::uint64_t WindowBytes() const { return windowSlots * size; }

private:
    static const std::uint64_t kTableWindowBytes = 64u << 10;

    // The window from slot first: the records of its slots, from each of the
    // two runs in turn. A window that does not follow the one before it
    // (the first, or one whose windows before another maker made) finds
    // where its slots' records start.
    void MakeWindow(std::uint64_t first) {
        if (!made || first != start + windowSlots) {
            nextPlaced = FirstAt(0, placed, first);
            nextWrapped = FirstAt(placed, survivors, first);
        }
        made = true;
        start = first;
        memset(window, 0, windowSlots * size);
        const std::uint64_t end = first + windowSlots;
        PutRun(nextPlaced, placed, end);
        PutRun(nextWrapped, survivors, end);
    }
    // The first of order[from, to) (in rising slots) at slot or after it.
    std::uint64_t FirstAt(std::uint64_t from, std::uint64_t to, std::uint64_t slot) const {
        return static_cast<std::uint64_t>(
            std::lower_bound(order + from, order + to, slot,
                             [](std::uint64_t value, std::uint64_t at) { return value >> 32 < at; }) -
            order);
    }
    void PutRun(std::uint64_t& i, std::uint64_t last, std::uint64_t end) {
        const unsigned F = all.fields;
        for (; i < last && order[i] >> 32 < end; i++) {
            // Records are read in slot order, which is no order of theirs.
            if (i + kAhead < last) __builtin_prefetch(all.Items(static_cast<std::uint32_t>(order[i + kAhead])));
            const std::uint32_t r = static_cast<std::uint32_t>(order[i]);
            unsigned char* entry = window + ((order[i] >> 32) - start) * size;
            const std::uint32_t* key = all.Items(r);
            entry[0] = 1;
            for (unsigned f = 0; f < F; f++) WriteUnsigned(entry + offsets[f], widths[f], key[f]);
            WriteCount(entry + offsets[F], widths[F], all.Bytes(r));
            WriteCount(entry + offsets[F + 1], widths[F + 1], all.Hits(r));
        }
    }

    const Gathered& all;
    const std::uint64_t* order;
    const std::uint64_t placed, survivors;
    unsigned char widths[kMaxDatabaseFields + 2], offsets[kMaxDatabaseFields + 2];
    const std::uint64_t size, windowSlots;
    unsigned char window[kTableWindowBytes];
    bool made = false;
    std::uint64_t start = 0, nextPlaced = 0;
    std::uint64_t nextWrapped = placed;
};

}  // namespace

// ---- The sums buffers and cache files are steered by

std::uint64_t Segment::OwnBufferBytes(std::uint64_t* larger) const {
    std::uint64_t current = BytesOf(current_buffer), spare = BytesOf(spare_buffer);
    if (larger) *larger = current > spare ? current : spare;
    return current + spare;
}

void Segment::BufferSums(std::uint64_t& total, std::uint64_t& largest) const {
    std::uint64_t ownLarger = 0;
    const std::uint64_t own = OwnBufferBytes(&ownLarger);
    if (info && info->frozenSums.frozen) {
        total = info->frozenSums.bufferBytes - frozen_buffer_bytes + own;
        largest = info->frozenSums.largestBuffer > ownLarger ? info->frozenSums.largestBuffer : ownLarger;
        return;
    }
    total = 0;
    largest = 0;
    bool sawOwn = false;
    ForEachSegment(info, [&](Segment* segment) {
        if (segment == this) sawOwn = true;
        std::uint64_t larger = 0;
        total += segment->OwnBufferBytes(&larger);
        if (larger > largest) largest = larger;
    });
    if (!sawOwn) {
        total += own;
        if (ownLarger > largest) largest = ownLarger;
    }
}

std::uint64_t Segment::CacheSum() const {
    const std::uint64_t own = cache_files.Bytes();
    if (info && info->frozenSums.frozen) return info->frozenSums.cacheBytes - frozen_cache_bytes + own;
    std::uint64_t total = 0;
    bool sawOwn = false;
    ForEachSegment(info, [&](Segment* segment) {
        if (segment == this) sawOwn = true;
        total += segment->Caches().Bytes();
    });
    return sawOwn ? total : total + own;
}

void FreezeSums(DatabaseInfo* info) {
    if (!info) return;
    DatabaseInfo::FrozenSums sums;
    ForEachSegment(info, [&](Segment* segment) {
        std::uint64_t larger = 0;
        segment->frozen_buffer_bytes = segment->OwnBufferBytes(&larger);
        segment->frozen_cache_bytes = segment->cache_files.Bytes();
        sums.bufferBytes += segment->frozen_buffer_bytes;
        if (larger > sums.largestBuffer) sums.largestBuffer = larger;
        sums.cacheBytes += segment->frozen_cache_bytes;
        (segment->Resident() ? sums.residentBytes : sums.storedBytes) += segment->TableBytes();
    });
    sums.frozen = true;
    info->frozenSums = sums;
}

void ThawSums(DatabaseInfo* info) {
    if (info) info->frozenSums.frozen = false;
}

// ---- Life

Segment::Segment(GlobalsStruct& gs, ConfigStruct& cs, long number, unsigned char fields, const char* path)
    : Database(gs, cs, Role::kSegment, number, number, fields, path) {}

Segment::~Segment() { DeleteBuffers(); }

void Segment::DeleteBuffers() {
    delete current_buffer;
    delete spare_buffer;
    current_buffer = nullptr;
    spare_buffer = nullptr;
    pending_buffer = nullptr;
}

// ---- Buffered additions

void Segment::AddBufferedHit_E(GlobalsStruct& gs, ConfigStruct& cs, const DBId& key, double hits, double bytes) {
    if (!Usable()) return;
    if (!current_buffer) {
        WriteBuffer* first = new WriteBuffer(gs, cs, *this);
        WriteBuffer* second = new WriteBuffer(gs, cs, *this);
        if (gs.errorFlag) {
            delete first;
            delete second;
            return;
        }
        current_buffer = first;
        spare_buffer = second;
    }
    unsigned long surplus = SurplusFactor(cs);
    // The second round always has room: a swap brings in an empty buffer of at
    // least 16 slots, and a surplus of at most 9 leaves room in it.
    for (int round = 0; round < 2; round++) {
        WriteBuffer* buffer = current_buffer;
        if (buffer->NumEntries() < buffer->NumSlots() - buffer->NumSlots() * surplus / 10) {
            if (buffer->AddQuickly(gs, cs, key, hits, bytes)) return;
            buffer->AddHit_E(gs, cs, key, hits, bytes);
            return;
        }
        // Full: the pending buffer goes to disk, and this one waits in its place.
        if (pending_buffer) {
            WritePendingBuffer_E(gs, cs);
            if (gs.errorFlag) return;
            ConsolidateIfNecessary_E(gs, cs);
            if (gs.errorFlag) return;
        }
        WriteBuffer* formerSpare = spare_buffer;
        pending_buffer = current_buffer;
        spare_buffer = current_buffer;
        current_buffer = formerSpare;
    }
    QV_INTERNAL_ERROR(gs, cs);
}

void Segment::AddBufferedRecords_E(GlobalsStruct& gs, ConfigStruct& cs, const std::uint32_t* records,
                                   std::size_t count, std::size_t stride) {
    if (!Usable()) return;
    const unsigned long surplus = SurplusFactor(cs);
    DBId key(num_database_fields);
    for (std::size_t a = 0; a < count;) {
        // Runs of records go to the current buffer while it has room; a
        // record it refuses, or the one that finds it full, goes the way of
        // a single addition.
        if (WriteBuffer* buffer = current_buffer) {
            const unsigned long room = buffer->NumSlots() - buffer->NumSlots() * surplus / 10;
            if (buffer->NumEntries() < room) {
                a += buffer->AddRecords(gs, cs, records + a * stride, count - a, stride, room);
                if (a == count) return;
            }
        }
        const std::uint32_t* record = records + a * stride;
        double bytes;
        memcpy(&bytes, record, sizeof bytes);
        for (unsigned f = 0; f < num_database_fields; f++) key.items[f] = record[kRecordHead + f];
        AddBufferedHit_E(gs, cs, key, 1.0, bytes);
        if (gs.errorFlag) return;
        a++;
    }
}

void Segment::WritePendingBuffer_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (!pending_buffer) return;
    cache_files.Write_E(gs, cs, Path(), *pending_buffer);
    if (gs.errorFlag) return;
    pending_buffer = nullptr;
}

void Segment::ConsolidateIfNecessary_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (!info) return;
    if (CacheSum() <= NonNegative(info->database_disk_write_buffer_size)) return;
    // A merge rewrites the whole segment: wait until its cache files are
    // many times its size, so that the rewrites of a run cost a small
    // fixed share of what was added instead of a whole segment per small
    // cache file.
    if (!HeaderLoaded_E(gs, cs)) return;
    if (cache_files.Bytes() < kCacheToSegmentRatio * TableBytes() ||
        cache_files.Bytes() < OwnCacheFloor(NonNegative(info->database_disk_write_buffer_size))) {
        // Workers keep no segment file open between merges: the open-file
        // cap cannot close another worker's.
        if (info->workersRunning && !resident) CloseDBFile();
        return;
    }
    // The run is not over: the segment may be written again, and the final
    // write of the database makes it durable.
    durability = Durability::kNone;
    Consolidate_E(gs, cs, false, false);
    durability = Durability::kNow;
}

// ---- Consolidation

void Segment::Consolidate_E(GlobalsStruct& gs, ConfigStruct& cs, bool include_current, bool rehash) {
    if (!Usable()) return;
    if (!include_current && cache_files.Count() == 0) return;
    bool changes = rehash || cache_files.Count() > 0 || EntriesOf(spare_buffer) > 0 ||
                   (include_current && EntriesOf(current_buffer) > 0);
    if (!changes) {
        // Nothing to merge: the file is written only when the table changed
        // or none exists yet.
        pending_buffer = nullptr;
        if (!resident) {
            if (FileExists()) return;
            CreateEmptyDB_E(gs, cs);
            if (gs.errorFlag) return;
        }
        Purge_E(gs, cs, true);
        return;
    }

    if (!HeaderLoaded_E(gs, cs)) return;
    // Few changes for a big table: each is probed for in place. Otherwise
    // the whole table is laid out anew with them, which needs some three
    // times the memory of the table and its changes: a very big merge takes
    // its changes in place.
    std::uint64_t changeEntries = EntriesOf(spare_buffer) + (include_current ? EntriesOf(current_buffer) : 0) +
                                  cache_files.Bytes() / (entry_size ? entry_size : 1);
    const std::uint64_t kLargestBulkMerge = 256ull << 20;
    bool inPlace = (2 * changeEntries < num_entries || TableBytes() + cache_files.Bytes() > kLargestBulkMerge) &&
                   !(info && info->subtractMode);
    bool inBulk = !inPlace && CanMergeInBulk(gs, cs);
    MergeMemory room(info && info->workersRunning, MergeBytes(cs, include_current, rehash, inBulk));
    // A bulk merge reads a stored table itself, a piece at a time.
    if (!inBulk || !FileExists()) LoadWhole_E(gs, cs);
    if (gs.errorFlag) return;
    if (inBulk) {
        if (!MergeInBulk_E(gs, cs, include_current, rehash)) return;
    } else {
        MergeInPlace_E(gs, cs, include_current, rehash, inPlace);
        if (gs.errorFlag) return;
        blocks_from = cache_files.HandOverBlocks();
    }
    // A merge in place holds only its table while writing it (a bulk merge
    // has written its new table already).
    room.Keep(Resident() ? TableBytes() : 0);
    FinishConsolidation_E(gs, cs);
}

std::uint64_t Segment::MergeBytes(ConfigStruct& cs, bool include_current, bool rehash, bool in_bulk) const {
    // Every change taken for a new entry.
    const std::uint64_t records = MergeEntries(include_current);
    const std::uint64_t grown = GrownSlots(cs, records, records, num_slots);
    const std::uint64_t newTable = grown > num_slots || rehash ? grown * entry_size : 0;
    // In place: the table, and a second copy while its entries move over
    // to a grown (or rehashed) table or to a wider field.
    if (!in_bulk) return OwnBufferBytes() + 2 * std::max(TableBytes(), newTable);
    // Laid out anew, the most of its steps (MergeInBulk_E): the records
    // gathered beside the old table (or a piece of its file); the records
    // with their hashes, marks and lists by part and, for each lane of the
    // sum, the two arrays that sort a part of them; the records with their
    // marks and the two arrays that order those kept (at most all). The new
    // table is written a window at a time from the records and their order
    // alone.
    const std::uint64_t record = 4u * (num_database_fields + 4u);
    const SumPlan plan(records, SumLanes(info, include_current, records));
    const std::uint64_t table = resident ? TableBytes() : kTablePieceBytes;
    return OwnBufferBytes() + std::max({records * record + table,
                                        records * (record + (plan.parts > 1 ? 9u : 5u)) +
                                            16u * plan.lanes * plan.PartRoom(records),
                                        records * (record + 17u)});
}

bool Segment::CanMergeInBulk(GlobalsStruct& gs, ConfigStruct& cs) const {
    return !(info && info->subtractMode) && !TraceStream(gs, cs, 3);
}

void Segment::MergeInPlace_E(GlobalsStruct& gs, ConfigStruct& cs, bool include_current, bool rehash, bool probe) {
    // The index would go stale while keys are placed without it.
    if (probe) DropIndex();
    FlagOn probing(probe_in_place, probe);
    ApplyAllEntryChanges_E(gs, cs, spare_buffer);
    if (gs.errorFlag) return;
    if (pending_buffer == spare_buffer) pending_buffer = nullptr;
    if (include_current) {
        ApplyAllEntryChanges_E(gs, cs, current_buffer);
        if (gs.errorFlag) return;
    }
    if (cache_files.Count() > 0 && !spare_buffer) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    for (unsigned long k = 0; k < cache_files.Count(); k++) {
        cache_files.Load_E(gs, cs, k, *spare_buffer);
        if (gs.errorFlag) return;
        ApplyAllEntryChanges_E(gs, cs, spare_buffer);
        if (gs.errorFlag) return;
    }
    if (rehash) ExpandTable_E(gs, cs, 1);
}

void Segment::FinishConsolidation_E(GlobalsStruct& gs, ConfigStruct& cs) {
    Purge_E(gs, cs, true);
    // Nothing later may take the blocks: a new cache file comes under the
    // same name.
    blocks_from = sstring();
    if (gs.errorFlag) return;
    // Only now that the segment holds their data are the cache files removed.
    cache_files.DeleteAll_E(gs, cs);
    if (gs.errorFlag) return;
    if (info) info->segmentChanges++;
}

std::uint64_t Segment::MergeEntries(bool include_current) const {
    return num_entries + EntriesOf(spare_buffer) + (include_current ? EntriesOf(current_buffer) : 0) +
           cache_files.Entries();
}

bool Segment::MergeInBulk_E(GlobalsStruct& gs, ConfigStruct& cs, bool include_current, bool rehash) {
    // Every block the phases fill is the merge's; each goes as soon as it
    // is done with, so that merges on several workers hold little at once.
    Gathered all(num_database_fields);
    Block<std::uint64_t> order;
    if (!all.words.Reserve_E(gs, cs, MergeEntries(include_current) * all.stride, kMerging)) return false;
    // A table not in memory is read a piece at a time: the records and the
    // whole table are never held together.
    if (resident) {
        if (!all.Take_E(gs, cs, this)) return false;
    } else if (!ReadInPieces_E(gs, cs, kTablePieceBytes, [&](const unsigned char* entries, unsigned long slots) {
                   return all.TakeSlots_E(gs, cs, *this, entries, slots, 0);
               })) {
        return false;
    }
    const std::uint64_t ownEntries = all.count;
    // The records hold the table now (the file still holds it until the new
    // table is written): its memory goes before the changes come in.
    ReleaseTable();
    // A merge too big for one sort shares its steps out over lanes.
    const unsigned lanes = SumLanes(info, include_current, MergeEntries(include_current));
    if (!GatherChanges_E(gs, cs, spare_buffer, include_current ? current_buffer : nullptr, cache_files, lanes, all))
        return false;
    if (pending_buffer == spare_buffer) pending_buffer = nullptr;
    {
        Block<unsigned char> dropped;
        std::uint64_t survivors = 0;
        if (!SumEqualKeys_E(gs, cs, all, SumPlan(all.count, lanes), dropped, survivors)) return false;
        // The header counts the entries ever created in the table: a rehash
        // that drops some does not lower it.
        std::uint64_t created = num_entries + (survivors > ownEntries ? survivors - ownEntries : 0);
        if (created < survivors) created = survivors;
        if (created > kMaxSlots) {
            QV_INTERNAL_ERROR(gs, cs);
            return false;
        }
        if (rehash) survivors = DropZeroRecords(all, dropped, survivors);
        // The records summed away stay where they are: the order takes only
        // the others.
        unsigned char widths[kMaxDatabaseFields + 2];
        memcpy(widths, field_bytes, num_database_fields + 2u);
        if (!WidenForRecords_E(gs, cs, all, dropped.data, DBNum(), lanes, widths)) return false;
        std::uint64_t slots = num_slots;
        if (!CountSlots_E(gs, cs, created, survivors, rehash, slots)) return false;
        if (!OrderBySlot_E(gs, cs, all, dropped.data, survivors, slots, lanes, order)) return false;
        dropped.Release();
        const std::uint64_t placed = AssignSlots(order, survivors, slots);
        // The new table is written as it is made, never held whole; on
        // lanes, each makes its share of a piece in whole windows, the same
        // bytes one maker would make.
        TableMaker maker(all, order, placed, survivors, widths);
        const std::uint64_t window = maker.WindowBytes();
        const MakeBytes make = [&](unsigned char* to, std::uint64_t offset, std::size_t length) {
            if (lanes <= 1 || length < lanes * window) {
                maker.Make(to, offset, length);
                return;
            }
            const std::uint64_t end = offset + length;
            const auto boundary = [&](unsigned lane) {
                if (lane == 0) return offset;
                if (lane == lanes) return end;
                return std::max(offset, (offset + LaneStart(length, lane, lanes)) / window * window);
            };
            OnLanes(lanes, [&](unsigned lane) {
                const std::uint64_t from = boundary(lane), until = boundary(lane + 1);
                if (until <= from) return;
                std::unique_ptr<TableMaker> own(new TableMaker(all, order, placed, survivors, widths));
                own->Make(to + (from - offset), from, static_cast<std::size_t>(until - from));
            });
        };
        // The records hold the cache file's data now.
        blocks_from = cache_files.HandOverBlocks();
        WriteNewTable_E(gs, cs, widths, static_cast<unsigned long>(slots), static_cast<unsigned long>(created), make);
        if (gs.errorFlag) return false;
    }
    if (info) {
        use_stamp = info->accessCounter++;
        info->segmentChanges++;
    }
    return true;
}

// ---- Writing every segment

void Segment::WriteOut_E(GlobalsStruct& gs, ConfigStruct& cs, bool rehash) {
    // An fsync per segment would cost a disk flush each: the caller syncs
    // every segment at once when all are written.
    durability = Durability::kLater;
    Consolidate_E(gs, cs, true, rehash);
    durability = Durability::kNow;
    if (gs.errorFlag) return;
    DeleteBuffers();
    CloseDBFile();
}

std::uint64_t Segment::WorkBytes() const {
    return BytesOf(current_buffer) + BytesOf(spare_buffer) + cache_files.Bytes() + TableBytes();
}

unsigned long GetDBNumFromID(GlobalsStruct& gs, ConfigStruct&, const DBId& key) {
    long segments = gs.dbInfo ? gs.dbInfo->num_database_segments : 0;
    if (segments <= 0) return 0;
    return SegmentOfItems(key.items, key.count, static_cast<std::uint32_t>(segments));
}

namespace {

// Makes the written segments durable: the disk is flushed once for all of
// them, or, where the file system cannot be synced, each is synced on its
// own.
void SyncSegments_E(GlobalsStruct& gs, ConfigStruct& cs,
                    const std::vector<std::pair<std::uint64_t, Segment*>>& segments, SegmentWorkers& workers) {
    const Segment* written = nullptr;
    for (const auto& segment : segments)
        if (!segment.second->Synced()) written = segment.second;
    if (!written) return;
    const std::string path = written->DataPath();
    if (FolderHandle::Open(path.substr(0, path.rfind('/') + 1)).SyncFileSystem()) {
        for (const auto& segment : segments) segment.second->FileSystemSynced();
        return;
    }
    workers.Run_E(gs, cs, segments.size(),
                  [&](GlobalsStruct& record, std::size_t i) { segments[i].second->SyncFile_E(record, cs); });
}

}  // namespace

void WriteDatabases_E(GlobalsStruct& gs, ConfigStruct& cs, bool rehash) {
    FlushMarkedHits_E(gs, cs);
    if (gs.errorFlag) return;
    DatabaseInfo* info = gs.dbInfo;
    if (!info || !info->segments) return;
    // The items' look-up indexes go, and what the read left free in the
    // heap goes back to the system. The merges of the write still take
    // their blocks below 32 MiB from the heap: mapped fresh, each merge
    // would fault all of them in anew.
    ReleaseItemIndexes(*info);
    ReleaseFreeHeapMemory();
    // Each segment with the bytes it will go through.
    std::vector<std::pair<std::uint64_t, Segment*>> segments;
    double total = 0;
    ForEachSegment(info, [&](Segment* segment) {
        segments.emplace_back(segment->WorkBytes(), segment);
        total += static_cast<double>(segments.back().first);
    });
    // The biggest first, so that no big one is left to run alone at the end.
    std::stable_sort(segments.begin(), segments.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    // Between two of them come the smallest, as many as the other workers:
    // the biggest merges wait for one another's memory, and meanwhile the
    // other workers write small segments instead of waiting too.
    const std::size_t between = DatabaseWorkerCount() - 1;
    if (between > 0) {
        std::vector<std::pair<std::uint64_t, Segment*>> order;
        order.reserve(segments.size());
        for (std::size_t front = 0, back = segments.size(); front < back;) {
            order.push_back(segments[front++]);
            for (std::size_t k = 0; k < between && front < back; k++) order.push_back(segments[--back]);
        }
        segments.swap(order);
    }
    StartProgressBar(gs, cs, ProcessDocPage_E(gs, cs, "{PROGRESS_BAR_WRITING_DATABASE}"), total);
    if (gs.errorFlag) return;
    // Each segment is written on its own: they go to the workers. Progress
    // is shown from the frozen sums meanwhile (nothing here reads them
    // otherwise).
    std::atomic<std::uint64_t> done{0};
    SegmentWorkers workers;
    FreezeSums(info);
    workers.Run_E(
        gs, cs, segments.size(),
        [&](GlobalsStruct& record, std::size_t i) {
            segments[i].second->WriteOut_E(record, cs, rehash);
            if (!record.errorFlag) done += segments[i].first;
        },
        [&] { DoAdvanceProgressBar_E(gs, cs, static_cast<double>(done.load())); });
    if (!gs.errorFlag) SyncSegments_E(gs, cs, segments, workers);
    ThawSums(info);
    if (gs.errorFlag) return;
    FinishProgressBar_E(gs, cs);
}
