/*
 * Keeps the list of timed database runs and starts those matching the current minute. The list
 * belongs to the master record, or to the caller's when there is no master. A check loads it,
 * compares each item with local time and hands matches to a service in floorServices. Load before
 * changing or writing: ScheduleOf creates an empty list, which EnsureScheduleLoaded_E takes as
 * loaded and WriteSchedule_E would put in place of the file.
 */
#include "server/scheduling.h"

#include <memory>

#include "config/config_types.h"
#include "config/read_config_file.h"
#include "foundation/config_struct.h"
#include "foundation/errors.h"
#include "foundation/file_util.h"
#include "foundation/globals_struct.h"
#include "foundation/language_module.h"
#include "foundation/markup.h"
#include "foundation/process_globals.h"
#include "foundation/text_helpers.h"

std::vector<ScheduledItem>& ScheduleOf(GlobalsStruct& gs) {
    GlobalsStruct* master = GlobalsStruct::Master() ? GlobalsStruct::Master() : &gs;
    if (!master->scheduleItems) master->scheduleItems = std::make_unique<std::vector<ScheduledItem>>();
    return *master->scheduleItems;
}

sstring ScheduleFilePath() { return GetQuorvelInfoDirectory() + "schedule"; }

sstring ScheduleFileText(const std::vector<ScheduledItem>& items) {
    sstring text;
    for (const ScheduledItem& item : items) {
        text += "scheduled " + QuotedRawToken(item.configuration) + " " + QuotedRawToken(item.action) + " ";
        // The fields -1, 2, -1, 3, 30 come out as "* 2 * 3 30".
        for (long field : {item.month, item.weekday, item.monthday, item.hour, item.minute})
            text += (field == -1 ? sstring("*") : LongText(field)) + " ";
        text += QuotedRawToken(item.displayState) + "\n";
    }
    return text;
}

// All five fields must match, and -1 matches anything. Months and weekdays count from 0 in struct
// tm but from 1 in items, so weekday 2, hour 3, minute 30 and -1 elsewhere is due on Mondays at
// 03:30.
bool ScheduledItemDue(const ScheduledItem& item, const struct tm& now) {
    auto fits = [](long field, long value) { return field == -1 || field == value; };
    return fits(item.month, now.tm_mon + 1) && fits(item.weekday, now.tm_wday + 1) &&
           fits(item.monthday, now.tm_mday) && fits(item.hour, now.tm_hour) && fits(item.minute, now.tm_min);
}

void EnsureScheduleLoaded_E(GlobalsStruct& gs, ConfigStruct& cs) {
    GlobalsStruct* master = GlobalsStruct::Master() ? GlobalsStruct::Master() : &gs;
    if (master->scheduleItems) return;
    // Creating the list first means a missing file leaves an empty schedule, and later calls
    // return at once.
    ScheduleOf(gs);
    sstring path = ScheduleFilePath();
    if (!FileExists(gs, cs, path.c_str())) return;
    ReadConfigFile_E(gs, cs, path, false, false, false, true);
}

void WriteSchedule_E(GlobalsStruct& gs, ConfigStruct& cs) {
    sstring path = ScheduleFilePath();
    sstring text = ScheduleFileText(ScheduleOf(gs));
    if (ReplaceFile(path.c_str(), text.c_str(), text.length(), static_cast<long>(cs.default_permissions)) != kReplaceOk)
        FailWith(gs, cs, "{ERROR_WRITE_FILE}", {path});
}

void RunScheduledTasks_E(GlobalsStruct& gs, ConfigStruct& cs) { RunScheduledTasksAt_E(gs, cs, time(nullptr)); }

long RunScheduledTasksAt_E(GlobalsStruct& gs, ConfigStruct& cs, time_t now) {
    EnsureScheduleLoaded_E(gs, cs);
    if (gs.errorFlag) return 0;
    struct tm local {};
    localtime_r(&now, &local);
    const struct tm& last = gs.lastScheduleCheck;
    if (gs.scheduleChecked && last.tm_min == local.tm_min && last.tm_hour == local.tm_hour &&
        last.tm_mday == local.tm_mday && last.tm_mon == local.tm_mon && last.tm_year == local.tm_year)
        return 0;
    // Marked before the runs, so another check in the same minute returns 0 even after a failed
    // run. Missed minutes are not made up: checks at 10:04 and 10:06 skip an item for 10:05.
    gs.scheduleChecked = true;
    gs.lastScheduleCheck = local;

    // The runs work on a copy: the list stays as it was read whatever a run does.
    const std::vector<ScheduledItem> items = ScheduleOf(gs);
    long due = 0, failed = 0;
    for (const ScheduledItem& item : items) {
        if (!ScheduledItemDue(item, local)) continue;
        due++;
        std::ostream* out = OutputStreamWithVerbose(gs, cs, 0);
        if (out) {
            SetLanguageModuleLocalVariable_E(gs, cs, "PARAM1", item.action);
            if (!gs.errorFlag) SetLanguageModuleLocalVariable_E(gs, cs, "PARAM2", item.configuration);
            if (gs.errorFlag) return due;
            *out << ProcessDocPage_E(gs, cs, "{RUNNING_SCHEDULED_EVENT}\n");
            out->flush();
        }
        // With no service registered, the item counts as failed.
        bool ran = floorServices.runScheduledItem_E &&
                   floorServices.runScheduledItem_E(gs, cs, item.configuration, item.action);
        if (!ran) failed++;
    }
    // One failure among three due items reports 1 and 3, and still returns 3.
    if (failed > 0) FailWith(gs, cs, "{ERROR_SCHEDULED_RUNS_FAILED}", {LongText(failed), LongText(due)});
    return due;
}
