#include "log/ip_number_cache.h"

#include "foundation/globals_struct.h"

void CleanupIPNumberCache(GlobalsStruct& gs) { gs.ipCacheLoaded = false; }

const char* GetLocalIPNumber_E(GlobalsStruct&, ConfigStruct&) { return "127.0.0.1"; }
