// Walks of the date/time hierarchy below a page: down to its hour or day
// items, and the first and last day of the data found that way.
#ifndef QUORVEL_REPORTS_DATE_WALK_H
#define QUORVEL_REPORTS_DATE_WALK_H

#include <functional>

#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;
class PageDescriptor;

const long kSecondsPerHour = 3600;

// Calls visit for every item of the database's date/time field below the
// page's date/time limit whose span is at most granularity seconds (an hour
// or a day item), with a copy of the page limited to that item and the item's
// text. Items for which skip (when given) is true are left out with
// everything below them. Nothing happens without a date/time field. Stops at
// once on error.
void WalkDateTimeUnits_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page, long granularity,
                         const std::function<bool(const char* text)>& skip,
                         const std::function<void(const PageDescriptor& unitPage, const char* text)>& visit);

// The first and the last day of the data: start times (UTC arithmetic, the
// log's own clock) of day items. Days before 1 December 1970 are ignored.
struct DayRange {
    bool found = false;
    long first = 0;
    long last = 0;
};

// The day items below the page's date/time limit; the walk follows the items
// of the hierarchy and queries no hits, so other fields' limits do not narrow
// it.
DayRange FindDayRange_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page);

#endif
