/*
 * Descends recursively from a page's date/time limit to items no longer than the wanted span, and
 * derives the earliest and latest day from such a walk. The entry point checks that the field and
 * its limit exist, because the recursion dereferences the limit unchecked. Errors travel in
 * gs.errorFlag, so callers test it before using a result.
 */
#include "reports/date_walk.h"

#include <vector>

#include "database/itemnums.h"
#include "foundation/date_time.h"
#include "foundation/globals_struct.h"
#include "reports/field_limit.h"
#include "reports/page_descriptor.h"

namespace {

void Walk_E(GlobalsStruct& gs, ConfigStruct& cs, long field, const PageDescriptor& page, long granularity,
            const std::function<bool(const char*)>& skip,
            const std::function<void(const PageDescriptor&, const char*)>& visit) {
    FieldLimit& limit = *page.GetFieldLimit(field);
    // Several items are judged by the nearest item enclosing them: three hours of one day, walked
    // at day granularity, give one visit with the page unchanged.
    unsigned long enclosing = limit.GetSingleEnclosingItemNum_E();
    if (gs.errorFlag) return;
    const char* text = enclosing ? GetItemFromNum_E(gs, cs, field, enclosing) : "";
    if (gs.errorFlag) return;
    if (skip && skip(text)) return;

    if (*text && GetDateTimeIntervalLength(text) <= granularity) {
        visit(page, text);
        return;
    }
    // Taken first: the cursor of the limit is shared, and the walk below
    // reads other limits of the same field.
    std::vector<unsigned long> subitems;
    for (unsigned long item = limit.GetFirstSubitem_E(); item && !gs.errorFlag; item = limit.GetNextSubitem_E())
        subitems.push_back(item);
    if (gs.errorFlag) return;
    for (unsigned long item : subitems) {
        PageDescriptor copy(page);
        // With a one-item limit the next level lists that item's true subitems, not the limit's
        // own items again.
        copy.SetFieldLimit(field, new FieldLimit(gs, cs, static_cast<unsigned long>(field), item));
        Walk_E(gs, cs, field, copy, granularity, skip, visit);
        if (gs.errorFlag) return;
    }
}

}  // namespace

void WalkDateTimeUnits_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page, long granularity,
                         const std::function<bool(const char* text)>& skip,
                         const std::function<void(const PageDescriptor& unitPage, const char* text)>& visit) {
    long field = gs.specialDatabaseFieldNumbers[kSpecialDbDateTime];
    if (gs.errorFlag || field < 0 || !page.GetFieldLimit(field)) return;
    Walk_E(gs, cs, field, page, granularity, skip, visit);
}

DayRange FindDayRange_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page) {
    // Day items from before the clock's early years are stray values of
    // broken logs, not data.
    const long lowerBound = DaysFromCivil(1970, 11, 30) * kSecondsPerDay;
    DayRange range;
    WalkDateTimeUnits_E(gs, cs, page, kSecondsPerDay, nullptr, [&](const PageDescriptor&, const char* text) {
        long start = DateTimeToTimeT_E(gs, cs, text);
        // The bound is 333 * 86400 = 28771200; <= drops 30 November itself, and the walk goes on
        // with the next day.
        if (gs.errorFlag || start <= lowerBound) return;
        if (!range.found || start < range.first) range.first = start;
        if (!range.found || start > range.last) range.last = start;
        // Set after both comparisons, so the first accepted day fills both ends whatever its
        // value.
        range.found = true;
    });
    return range;
}
