/*
 * Passes an accepted entry to hit accounting when counting is on, then, if a scan is attached,
 * compares the level of each field's item with the deepest seen so far. An error ends the work on
 * the entry at once.
 */
#include "database/entry_counter.h"

#include <memory>

#include "database/hit_accounting.h"
#include "database/superitems.h"
#include "foundation/database_info.h"
#include "foundation/globals_struct.h"
#include "log/parse_log_entry.h"
#include "log/scan_log_info.h"

void EntryCounter::Accept_E(LogEntry& entry) {
    if (countHits) {
        MarkHits_E(gs, cs, entry, true);
        if (gs.errorFlag) return;
    }
    ScanLogInfo* scan = gs.scanLogInfo;
    if (!scan || !gs.dbInfo) return;
    // The deepest level each field reaches; the first item to reach it is kept.
    long fields = gs.dbInfo->numDatabaseFields;
    // Stops at the shorter of the two lengths, so fieldDepths is not indexed past its end.
    for (long i = 0; i < fields && i < static_cast<long>(scan->fieldDepths.size()); i++) {
        const char* item = entry.GetFieldByDBFieldNum_E(i);
        if (gs.errorFlag) return;
        std::unique_ptr<SuperItems> walker(GetSuperItems_E(gs, cs, i, item, true, false));
        if (gs.errorFlag || !walker) return;
        long level = walker->GetCurrentSuperItemLevel();
        if (level > scan->fieldDepths[static_cast<size_t>(i)]) {
            scan->fieldDepths[static_cast<size_t>(i)] = level;
            scan->deepestItems[static_cast<size_t>(i)] = item;
        }
    }
}
