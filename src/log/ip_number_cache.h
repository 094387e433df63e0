// The IP-number cache of reverse lookups, and this machine's own address.
#ifndef QUORVEL_LOG_IP_NUMBER_CACHE_H
#define QUORVEL_LOG_IP_NUMBER_CACHE_H

struct GlobalsStruct;
struct ConfigStruct;

// Releases the cache loaded into the record.
void CleanupIPNumberCache(GlobalsStruct& gs);

// Dotted-decimal address of this machine's host name, in the temporary pool.
const char* GetLocalIPNumber_E(GlobalsStruct& gs, ConfigStruct& cs);

#endif
