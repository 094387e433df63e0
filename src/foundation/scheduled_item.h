// One entry of the schedule of automatic database runs: when it is due, what
// it runs, and whether its row of the scheduler page is open.
#ifndef QUORVEL_FOUNDATION_SCHEDULED_ITEM_H
#define QUORVEL_FOUNDATION_SCHEDULED_ITEM_H

#include <ostream>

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

    bool operator==(const ScheduledItem& other) const {
        return month == other.month && weekday == other.weekday && monthday == other.monthday && hour == other.hour &&
               minute == other.minute && displayState == other.displayState && configuration == other.configuration &&
               action == other.action;
    }
};

// One line for traces.
inline std::ostream& operator<<(std::ostream& out, const ScheduledItem& item) {
    return out << "configuration: " << item.configuration.c_str() << "; mode:" << item.action.c_str()
               << "; month:" << item.month << "; weekday:" << item.weekday << "; monthday:" << item.monthday
               << "; hour:" << item.hour << "; minute:" << item.minute << "; " << std::endl;
}

#endif
