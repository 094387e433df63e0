#include "log/ip_number_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "foundation/allocator.h"
#include "foundation/config_struct.h"
#include "foundation/errors.h"
#include "foundation/globals_struct.h"
#include "foundation/le_coding.h"
#include "foundation/process_globals.h"
#include "foundation/resolver.h"
#include "foundation/temp_string.h"
#include "foundation/text_helpers.h"
#include "log/reverse_dns.h"

struct IPCacheSlot {
    uint32_t ip;  // 0: empty
    uint32_t offset;
};

// The record's cache (GlobalsStruct::ipCache): a pool of names and an
// open-addressing table of slots into it.
struct IPNumberCache {
    char* pool = nullptr;  // names, each ended by a NUL, back to back
    uint32_t poolCapacity = 0;
    uint32_t poolUsed = 0;
    IPCacheSlot* slots = nullptr;
    uint32_t slotCount = 0;
    uint32_t slotsUsed = 0;
    bool changed = false;  // holds something the file does not
};

namespace {

const uint32_t kInitialPoolCapacity = 10000;
const uint32_t kInitialSlotCount = 1000;
const uint32_t kMaxCount = 0xFFFFFFFFu;  // the file keeps counts in 32 bits
const unsigned long kSlotBytes = 8;      // a slot in the file: IP number, name offset

IPNumberCache* CacheOf(GlobalsStruct& gs) { return gs.ipCache; }

void FreeParts(IPNumberCache& c) {
    quorvel_free(c.pool);
    quorvel_free(c.slots);
    c.pool = nullptr;
    c.slots = nullptr;
}

uint32_t HomeSlot(uint32_t n, uint32_t count) {
    uint32_t twice = 2u * n;
    uint32_t h = twice * twice + n;
    return h % count;
}

// The slot holding n, or the empty slot where n would go; count when every
// slot holds another number.
uint32_t Probe(const IPCacheSlot* slots, uint32_t count, uint32_t n) {
    uint32_t start = HomeSlot(n, count);
    uint32_t i = start;
    do {
        if (slots[i].ip == 0 || slots[i].ip == n) return i;
        i = (i + 1 == count) ? 0 : i + 1;
    } while (i != start);
    return count;
}

IPCacheSlot* NewTable_E(GlobalsStruct& gs, ConfigStruct& cs, uint32_t count, const char* purpose) {
    IPCacheSlot* slots = static_cast<IPCacheSlot*>(QV_MALLOC(gs, cs, count * sizeof(IPCacheSlot), purpose));
    if (slots) memset(slots, 0, count * sizeof(IPCacheSlot));
    return slots;
}

// Multiplies the slot count by the expansion factor (at least 2) and puts
// every number back by the same probe.
void GrowTable_E(GlobalsStruct& gs, ConfigStruct& cs, IPNumberCache& c) {
    uint64_t factor = cs.hash_table_expansion_factor < 2 ? 2 : static_cast<uint64_t>(cs.hash_table_expansion_factor);
    if (factor > kMaxCount) factor = kMaxCount;
    uint64_t wanted = static_cast<uint64_t>(c.slotCount) * factor;
    if (wanted > kMaxCount) wanted = kMaxCount;
    if (wanted <= c.slotCount) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    uint32_t count = static_cast<uint32_t>(wanted);
    IPCacheSlot* slots = NewTable_E(gs, cs, count, "expanding IP cache hash table");
    if (!slots) return;
    for (uint32_t i = 0; i < c.slotCount; i++) {
        if (c.slots[i].ip == 0) continue;
        slots[Probe(slots, count, c.slots[i].ip)] = c.slots[i];  // more slots than numbers: never full
    }
    quorvel_free(c.slots);
    c.slots = slots;
    c.slotCount = count;
}

// The table grows before it is more than half full, so a probe always ends
// soon and always finds a place.
bool MakeRoomForOneMore_E(GlobalsStruct& gs, ConfigStruct& cs, IPNumberCache& c) {
    if ((static_cast<uint64_t>(c.slotsUsed) + 1) * 2 <= c.slotCount) return true;
    GrowTable_E(gs, cs, c);
    return !gs.errorFlag;
}

// Appends name and its NUL to the pool, doubling the pool as needed; false
// when the pool cannot hold it (error flag set only when memory ran out).
bool AppendName_E(GlobalsStruct& gs, ConfigStruct& cs, IPNumberCache& c, const char* name, uint32_t& offset,
                const char* purpose) {
    uint64_t length = strlen(name);
    uint64_t need = static_cast<uint64_t>(c.poolUsed) + length + 1;
    if (need >= kMaxCount) return false;
    if (need >= c.poolCapacity) {
        uint64_t capacity = c.poolCapacity < 1 ? 1 : c.poolCapacity;
        while (need >= capacity) capacity *= 2;
        if (capacity > kMaxCount) capacity = kMaxCount;
        char* pool = static_cast<char*>(QV_REALLOC(gs, cs, c.pool, capacity, purpose));
        if (!pool) return false;
        c.pool = pool;
        c.poolCapacity = static_cast<uint32_t>(capacity);
    }
    offset = c.poolUsed;
    memcpy(c.pool + offset, name, length + 1);
    c.poolUsed = static_cast<uint32_t>(need);
    return true;
}

void EnsureCache_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (!gs.ipCacheLoaded || !gs.ipCache) InitIPNumberCache_E(gs, cs);
}

// Builds a cache from an open cache file whose version byte has been read.
// False when the file is short, does not add up, or points outside its names.
bool LoadCacheBody_E(GlobalsStruct& gs, ConfigStruct& cs, int fd, uint64_t fileSize, IPNumberCache& c) {
    unsigned char number[4];
    if (fileSize < 9 || !ReadAll(fd, number, 4)) return false;
    uint32_t poolSize = ReadU32(number);
    if (fileSize < 9 + static_cast<uint64_t>(poolSize)) return false;

    c.poolCapacity = poolSize < 1 ? 1 : poolSize;
    c.poolUsed = poolSize;
    c.pool = static_cast<char*>(QV_MALLOC(gs, cs, c.poolCapacity, "reading IP number cache pool"));
    if (!c.pool) return false;
    c.pool[0] = '\0';
    if (!ReadAll(fd, c.pool, poolSize)) return false;
    // Every name read through an offset below the pool size ends inside the pool.
    if (poolSize > 0 && c.pool[poolSize - 1] != '\0') return false;

    if (!ReadAll(fd, number, 4)) return false;
    uint32_t slotCount = ReadU32(number);
    if (slotCount < 1 || fileSize != 9 + static_cast<uint64_t>(poolSize) + kSlotBytes * slotCount) return false;

    // The slots are placed again by this program's probe, not trusted where they lie.
    c.slotCount = slotCount;
    c.slots = NewTable_E(gs, cs, slotCount, "reading IP number cache hash table");
    if (!c.slots) return false;
    unsigned char chunk[kSlotBytes * 1024];
    uint32_t left = slotCount;
    while (left > 0) {
        uint32_t batch = left < 1024 ? left : 1024;
        if (!ReadAll(fd, chunk, kSlotBytes * batch)) return false;
        for (uint32_t k = 0; k < batch; k++) {
            uint32_t ip = ReadU32(chunk + kSlotBytes * k);
            uint32_t offset = ReadU32(chunk + kSlotBytes * k + 4);
            if (ip == 0) continue;
            if (offset >= poolSize) return false;
            if (!MakeRoomForOneMore_E(gs, cs, c)) return false;
            uint32_t slot = Probe(c.slots, c.slotCount, ip);
            if (c.slots[slot].ip == ip) continue;  // a repeated number keeps its first name
            c.slots[slot].ip = ip;
            c.slots[slot].offset = offset;
            c.slotsUsed++;
        }
        left -= batch;
    }
    return true;
}

std::atomic<unsigned long> temporaryCounter{0};

}  // namespace

void InitIPNumberCache_E(GlobalsStruct& gs, ConfigStruct& cs) {
    CleanupIPNumberCache(gs);
    void* block = QV_MALLOC(gs, cs, sizeof(IPNumberCache), "initializing IP cache");
    if (!block) return;
    IPNumberCache* c = new (block) IPNumberCache();
    c->changed = true;
    c->poolCapacity = kInitialPoolCapacity;
    c->pool = static_cast<char*>(QV_MALLOC(gs, cs, kInitialPoolCapacity, "initializing IP cache hostnames pool"));
    if (c->pool) {
        memset(c->pool, 0, kInitialPoolCapacity);
        c->slotCount = kInitialSlotCount;
        c->slots = NewTable_E(gs, cs, kInitialSlotCount, "initializing IP cache hash table");
    }
    if (!c->pool || !c->slots) {
        FreeParts(*c);
        quorvel_free(block);
        return;
    }
    gs.ipCache = c;
    gs.ipCacheLoaded = true;
}

void CleanupIPNumberCache(GlobalsStruct& gs) {
    IPNumberCache* c = CacheOf(gs);
    if (c) {
        FreeParts(*c);
        c->~IPNumberCache();
        quorvel_free(c);
    }
    gs.ipCache = nullptr;
    gs.ipCacheLoaded = false;
}

uint32_t GetIPNumberFromString(const char* text) {
    if (text == nullptr) return 0;
    uint32_t result = 0;
    const char* p = text;
    for (int part = 0; part < 4; part++) {
        if (part > 0) {
            p = strchr(p, '.');
            if (p == nullptr) break;
            p++;
        }
        uint32_t value = 0;
        for (const char* d = p; IsDigit(*d); d++) value = value * 10u + static_cast<uint32_t>(*d - '0');
        result += value << (8 * (3 - part));
    }
    return result;
}

unsigned long LookupIPNumberSlot_E(GlobalsStruct& gs, ConfigStruct& cs, unsigned long n) {
    EnsureCache_E(gs, cs);
    if (gs.errorFlag) return 0;
    IPNumberCache& c = *CacheOf(gs);
    uint32_t number = static_cast<uint32_t>(n);
    uint32_t slot = Probe(c.slots, c.slotCount, number);
    while (slot == c.slotCount) {
        GrowTable_E(gs, cs, c);
        if (gs.errorFlag) return 0;
        slot = Probe(c.slots, c.slotCount, number);
    }
    return slot;
}

void ExpandIPCacheHashTable_E(GlobalsStruct& gs, ConfigStruct& cs) {
    EnsureCache_E(gs, cs);
    if (gs.errorFlag) return;
    GrowTable_E(gs, cs, *CacheOf(gs));
}

const char* GetHostnameFromIPNumber_E(GlobalsStruct& gs, ConfigStruct& cs, const char* ipText) {
    if (ipText == nullptr) ipText = "";
    unsigned char address[4];
    if (!ParseIPv4(ipText, address)) return AddTempString_E(gs, cs, ipText);
    uint32_t n = (static_cast<uint32_t>(address[0]) << 24) | (static_cast<uint32_t>(address[1]) << 16) |
                 (static_cast<uint32_t>(address[2]) << 8) | static_cast<uint32_t>(address[3]);
    // 0 marks an empty slot, so 0.0.0.0 could never be found again.
    if (n == 0) return AddTempString_E(gs, cs, ipText);

    EnsureCache_E(gs, cs);
    if (gs.errorFlag) return kSharedEmptyText;
    unsigned long slot = LookupIPNumberSlot_E(gs, cs, n);
    if (gs.errorFlag) return kSharedEmptyText;
    IPNumberCache& c = *CacheOf(gs);
    if (c.slots[slot].ip == n) return AddTempString_E(gs, cs, c.pool + c.slots[slot].offset);

    const char* name = NSLookup_E(gs, cs, ipText);
    if (gs.errorFlag) return kSharedEmptyText;
    if ((static_cast<uint64_t>(c.slotsUsed) + 1) * 2 > c.slotCount) {
        if (!MakeRoomForOneMore_E(gs, cs, c)) return kSharedEmptyText;
        slot = Probe(c.slots, c.slotCount, n);
    }
    uint32_t offset = 0;
    if (!AppendName_E(gs, cs, c, name, offset, "expanding IP cache hostnames pool")) {
        if (gs.errorFlag) return kSharedEmptyText;
        return AddTempString_E(gs, cs, name);  // beyond what the file can count: answered, not kept
    }
    c.slots[slot].ip = n;
    c.slots[slot].offset = offset;
    c.slotsUsed++;
    c.changed = true;
    return AddTempString_E(gs, cs, c.pool + offset);
}

sstring GetIPCacheFilePath(GlobalsStruct&, ConfigStruct& cs) {
    if (cs.ip_numbers_cache_file.find('/') >= 0) return cs.ip_numbers_cache_file;
    return GetQuorvelInfoDirectory() + cs.ip_numbers_cache_file;
}

void ReadIPCacheFile_E(GlobalsStruct& gs, ConfigStruct& cs) {
    EnsureCache_E(gs, cs);
    if (gs.errorFlag) return;
    sstring path = GetIPCacheFilePath(gs, cs);
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat info;
    unsigned char version = 0;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 1 || !ReadAll(fd, &version, 1)) {
        close(fd);
        return;
    }
    if (version != kIPCacheFileVersion) {
        close(fd);
        FailWith(gs, cs, "{ERROR_IP_CACHE_VERSION}",
                 {path, sstring(std::to_string(kIPCacheFileVersion).c_str()),
                  sstring(std::to_string(static_cast<unsigned>(version)).c_str())});
        return;
    }
    IPNumberCache loaded;
    bool ok = LoadCacheBody_E(gs, cs, fd, static_cast<uint64_t>(info.st_size), loaded);
    close(fd);
    if (!ok || gs.errorFlag) {
        // A damaged file counts as missing: the cache stays as it was.
        FreeParts(loaded);
        return;
    }
    IPNumberCache& c = *CacheOf(gs);
    FreeParts(c);
    c = loaded;
    c.changed = false;
}

void WriteIPCacheFile_E(GlobalsStruct& gs, ConfigStruct& cs) {
    EnsureCache_E(gs, cs);
    if (gs.errorFlag) return;
    IPNumberCache& c = *CacheOf(gs);
    if (!c.changed) return;

    sstring path = GetIPCacheFilePath(gs, cs);
    std::string target(path.c_str());
    size_t slash = target.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);

    // Written beside the old file and renamed over it, so a reader never sees
    // half a cache and a failure leaves the old one.
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; attempt++) {
        temporary = folder + ".qvtmp-" + std::to_string(static_cast<long>(getpid())) + "-ipcache-" +
                    std::to_string(++temporaryCounter);
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        FailWith(gs, cs, "{ERROR_WRITE_FILE}", {path});
        return;
    }

    bool ok = fchmod(fd, 0644) == 0;
    unsigned char header[5];
    header[0] = static_cast<unsigned char>(kIPCacheFileVersion);
    WriteU32(header + 1, c.poolUsed);
    ok = ok && WriteAll(fd, header, 5) && WriteAll(fd, c.pool, c.poolUsed);
    WriteU32(header, c.slotCount);
    ok = ok && WriteAll(fd, header, 4);
    unsigned char chunk[kSlotBytes * 1024];
    for (uint32_t first = 0; ok && first < c.slotCount; first += 1024) {
        uint32_t batch = c.slotCount - first < 1024 ? c.slotCount - first : 1024;
        for (uint32_t k = 0; k < batch; k++) {
            WriteU32(chunk + kSlotBytes * k, c.slots[first + k].ip);
            WriteU32(chunk + kSlotBytes * k + 4, c.slots[first + k].offset);
        }
        ok = WriteAll(fd, chunk, kSlotBytes * batch);
    }
    if (ok && fsync(fd) != 0) ok = false;
    if (close(fd) != 0) ok = false;
    if (ok && rename(temporary.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) {
        unlink(temporary.c_str());
        FailWith(gs, cs, "{ERROR_WRITE_FILE}", {path});
    }
}
