// The schedule check on an injected clock: once per calendar minute, the due
// items in list order, a failed run that does not stop the later ones, and
// the count of failed and due runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/process_globals.h"
#include "initialised_pair.h"
#include "server/scheduling.h"

namespace {

// 2001-03-05 (a Monday) 13:04:00 UTC.
const time_t kMonday1304 = 983797440;

ScheduledItem Item(const char* configuration, long month, long hour, long minute) {
    ScheduledItem item;
    item.configuration = configuration;
    item.action = "update_database";
    item.month = month;
    item.hour = hour;
    item.minute = minute;
    return item;
}

// Stands in for the runs: records what it was asked, fails for "bad".
std::vector<std::string> runs;
bool FakeRun(GlobalsStruct&, ConfigStruct&, const sstring& configuration, const sstring& action) {
    runs.push_back(std::string(configuration.c_str()) + " " + action.c_str());
    return !(configuration == "bad");
}

struct ScheduleCheck : InitialisedPair {
    ScheduleCheck() : saved(floorServices.runScheduledItem_E), zone("UTC") {
        floorServices.runScheduledItem_E = FakeRun;
        runs.clear();
        gs.consoleStream = &console;
    }
    ~ScheduleCheck() {
        floorServices.runScheduledItem_E = saved;
        gs.consoleStream = &std::cout;
    }
    void Check(time_t now) { RunScheduledTasksAt_E(gs, cs, now); }

    bool (*saved)(GlobalsStruct&, ConfigStruct&, const sstring&, const sstring&);
    ScopedTimeZone zone;
    std::ostringstream console;
};

TEST(ScheduleCheck, StartsTheDueItemsOncePerMinute) {
    ScheduleCheck c;
    ScheduleOf(c.gs) = {Item("every", -1, -1, -1), Item("at1304", -1, 13, 4)};
    c.Check(kMonday1304);
    EXPECT_EQ(runs, (std::vector<std::string>{"every update_database", "at1304 update_database"}));
    c.Check(kMonday1304 + 59);
    EXPECT_EQ(runs.size(), 2u);
    c.Check(kMonday1304 + 60);
    EXPECT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs.back(), "every update_database");
    // The same minute of the next hour is another minute.
    c.Check(kMonday1304 + 3600);
    EXPECT_EQ(runs.size(), 4u);
    ASSERT_FALSE(c.gs.errorFlag) << c.Reported();
    EXPECT_EQ(c.console.str(),
              "Running scheduled action update_database for configuration every\n"
              "Running scheduled action update_database for configuration at1304\n"
              "Running scheduled action update_database for configuration every\n"
              "Running scheduled action update_database for configuration every\n");
}

TEST(ScheduleCheck, AFailedRunDoesNotStopTheLaterOnesAndIsCounted) {
    ScheduleCheck c;
    ScheduleOf(c.gs) = {Item("a", -1, -1, -1), Item("april", 4, -1, -1), Item("bad", 3, 13, 4), Item("b", 3, -1, 4),
                        Item("late", -1, 13, 5)};
    c.Check(kMonday1304);
    EXPECT_EQ(runs, (std::vector<std::string>{"a update_database", "bad update_database", "b update_database"}));
    ASSERT_TRUE(c.gs.errorFlag);
    EXPECT_EQ(c.Reported(), "1 of 3 scheduled runs failed.\n");
}

TEST(ScheduleCheck, QuietBelowVerboseOneAndSilentWithNothingDue) {
    ScheduleCheck c;
    c.Apply("verbose 0");
    ScheduleOf(c.gs) = {Item("a", -1, -1, -1)};
    c.Check(kMonday1304);
    EXPECT_EQ(runs.size(), 1u);
    EXPECT_EQ(c.console.str(), "");

    // No schedule file: an empty list, no run, nothing written.
    ScheduleCheck d;
    d.gs.scheduleItems.reset();
    d.Check(kMonday1304);
    EXPECT_FALSE(d.gs.errorFlag) << d.Reported();
    ASSERT_TRUE(d.gs.scheduleItems);
    EXPECT_TRUE(d.gs.scheduleItems->empty());
    EXPECT_TRUE(runs.empty());
    EXPECT_FALSE(std::filesystem::exists(d.info / "schedule"));
    EXPECT_EQ(d.console.str(), "");
}

}  // namespace
