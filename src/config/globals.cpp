#include "config/globals.h"

#include <cstring>

#include "config/config_struct.h"
#include "foundation/allocator.h"
#include "foundation/date_time.h"
#include "foundation/globals_struct.h"
#include "foundation/process_globals.h"
#include "log/reverse_dns.h"

void InitializeTrueGlobals() {
    InitDomainNames();
    InitMonthNums();
    InitMutex();
}

void InitializeGlobals_E(GlobalsStruct& gs, ConfigStruct& cs) {
    // A record keeps one buffer for its whole life; a repeated call only prepares it again.
    if (!gs.tokenBuffer) {
        gs.tokenBuffer = static_cast<char*>(QV_MALLOC(gs, cs, kTokenBufferSize, "initializing token buffer"));
    }
    if (gs.tokenBuffer) memset(gs.tokenBuffer, '0', kTokenBufferPrefix);
}

void CopyConfigToGlobals_E(GlobalsStruct&, ConfigStruct&) {}
