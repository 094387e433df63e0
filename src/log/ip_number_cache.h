// The IP-number cache: every IP number looked up, with the name the resolver
// gave, kept for the run and across runs in the file named by
// ip_numbers_cache_file.
//
// The file, all numbers unsigned 32-bit little-endian:
//   version byte 1 | P | P bytes of NUL-terminated names | S | S slots of
//   (IP number, offset of its name in the names)
// An IP number of 0 marks an empty slot.
#ifndef QUORVEL_LOG_IP_NUMBER_CACHE_H
#define QUORVEL_LOG_IP_NUMBER_CACHE_H

#include <cstdint>

#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;

// The version byte of the cache file this program reads and writes.
const unsigned kIPCacheFileVersion = 1;

// Sets up an empty cache in the record (1,000 slots), marked as changed.
void InitIPNumberCache_E(GlobalsStruct& gs, ConfigStruct& cs);
// Releases the cache loaded into the record.
void CleanupIPNumberCache(GlobalsStruct& gs);

// The host name of a dotted-quad IP text, in the temporary pool: the cached
// name, or NSLookup_E's answer, which is then cached. Texts that are not a
// dotted quad of 0-255, and 0.0.0.0, come back as they are, neither looked up
// nor cached. The empty text with the error flag set on failure.
const char* GetHostnameFromIPNumber_E(GlobalsStruct& gs, ConfigStruct& cs, const char* ipText);

// The cache file's path: ip_numbers_cache_file itself when it holds a "/",
// otherwise inside the information directory.
sstring GetIPCacheFilePath(GlobalsStruct& gs, ConfigStruct& cs);
// Loads the cache file. A missing file, and one that is damaged or does not
// add up, leaves the cache as it was; another version byte is
// "{ERROR_IP_CACHE_VERSION}".
void ReadIPCacheFile_E(GlobalsStruct& gs, ConfigStruct& cs);
// Replaces the cache file when the cache holds something the file does not;
// "{ERROR_WRITE_FILE}" when it cannot be written (the old file stays).
void WriteIPCacheFile_E(GlobalsStruct& gs, ConfigStruct& cs);

// The number of an IP text: the decimal parts shifted into place, missing
// parts 0, nothing range-checked, wrapping modulo 2^32; 0 for null.
uint32_t GetIPNumberFromString(const char* text);
// The slot index where n is or would go (sets the cache up when needed);
// 0 with the error flag set when the table had to grow and could not.
unsigned long LookupIPNumberSlot_E(GlobalsStruct& gs, ConfigStruct& cs, unsigned long n);
// Grows the hash table by hash_table_expansion_factor (at least 2).
void ExpandIPCacheHashTable_E(GlobalsStruct& gs, ConfigStruct& cs);

#endif
