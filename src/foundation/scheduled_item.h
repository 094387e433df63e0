// One entry of the schedule of automatic database runs, as a record of nine
// tokens of the schedule file gives it. The scheduler that reads and keeps
// them is not built yet (the configuration reader only checks the records).
#ifndef QUORVEL_FOUNDATION_SCHEDULED_ITEM_H
#define QUORVEL_FOUNDATION_SCHEDULED_ITEM_H

#include "foundation/sstring.h"

// A time field of -1 means any.
class ScheduledItem {
public:
    // 1 to 12.
    long month = -1;
    // 1 to 7, 1 = Sunday.
    long weekday = -1;
    long monthday = -1;
    long hour = 0;
    long minute = 0;
    // "expanded" while the item's row of the scheduler page is open.
    sstring displayState = "";
    sstring configuration = "none";
    // The configuration mode of the run.
    sstring action = "updatedatabase";
};

#endif
