// The schedule file: its exact lines, reading them back, a cut file, and the
// match of an item against a minute of the clock.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "initialised_pair.h"
#include "server/scheduling.h"

namespace {

// Puts schedules through WriteSchedule_E and a fresh load on real files in the info directory, and
// tries ScheduledItemDue against fixed clock values. The file tests set a list in memory or a text
// on disk, then compare whole items, so that a field lost either way shows. The due test touches
// no file. In month, weekday, day, hour and minute, -1 means any value and is stored as an
// asterisk.
ScheduledItem Item(const char* configuration, const char* action, long month, long weekday, long monthday, long hour,
                   long minute, const char* display) {
    ScheduledItem item;
    item.configuration = configuration;
    item.action = action;
    item.month = month;
    item.weekday = weekday;
    item.monthday = monthday;
    item.hour = hour;
    item.minute = minute;
    item.displayState = display;
    return item;
}

struct ScheduleFile : InitialisedPair {
    std::string Path() const { return info / "schedule"; }
    // A fresh process's first load.
    void Reload() {
        // Without dropping the list first, the comparison after a reload could be met by the items
        // still in memory rather than by the file.
        gs.scheduleItems.reset();
        EnsureScheduleLoaded_E(gs, cs);
    }
};

TEST(ScheduleFile, WritesExactLinesAndReadsThemBack) {
    ScheduleFile f;
    const std::vector<ScheduledItem> items = {
        Item("web", "update_database", -1, 1, -1, 3, 15, ""),
        Item("a\"b\\c", "create_database", 3, -1, 15, 0, 0, "expanded"),
        Item("x #y &1", "expire_database", 12, 7, 30, 23, 59, ""),
    };
    ScheduleOf(f.gs) = items;
    WriteSchedule_E(f.gs, f.cs);
    ASSERT_FALSE(f.gs.errorFlag) << f.Reported();
    std::string text = ReadFile(f.Path());
    // Only the first two lines are compared to the letter, up to where the third item begins. How
    // "#" and "&" are stored is left open; the reload below checks that they survive.
    EXPECT_EQ(text.substr(0, text.find("scheduled \"x")),
              "scheduled \"web\" \"update_database\" * 1 * 3 15 \"\"\n"
              "scheduled \"a\\\"b\\\\c\" \"create_database\" 3 * 15 0 0 \"expanded\"\n");
    struct stat st;
    ASSERT_EQ(stat(f.Path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);

    f.Reload();
    ASSERT_FALSE(f.gs.errorFlag) << f.Reported();
    EXPECT_EQ(ScheduleOf(f.gs), items);
}

TEST(ScheduleFile, ACutFileKeepsTheCompleteItems) {
    ScheduleFile f;
    // The second line stops after its five time fields, before the display text, as a file cut
    // inside an item would.
    ASSERT_TRUE(WriteFile(f.Path(),
                          "scheduled \"web\" \"update_database\" * 1 * 3 15 \"\"\n"
                          "scheduled \"site\" \"create_database\" 3 * 15 0 0\n"));
    f.Reload();
    ASSERT_TRUE(f.gs.errorFlag);
    EXPECT_NE(f.Reported().find("schedule"), std::string::npos);
    // An ASSERT, because the next line indexes the first element.
    ASSERT_EQ(ScheduleOf(f.gs).size(), 1u);
    EXPECT_EQ(ScheduleOf(f.gs)[0], Item("web", "update_database", -1, 1, -1, 3, 15, ""));
}

TEST(ScheduleFile, NoFileIsAnEmptyScheduleAndNothingIsWritten) {
    ScheduleFile f;
    f.Reload();
    EXPECT_FALSE(f.gs.errorFlag);
    EXPECT_TRUE(ScheduleOf(f.gs).empty());
    EXPECT_FALSE(std::filesystem::exists(f.Path()));
}

TEST(ScheduleFile, ItemsAreDueInTheirMinutesOnly) {
    // struct tm counts years from 1900 and months from 0, so March 2026 becomes 126 and 2. The way
    // through timegm and gmtime_r fills in tm_wday, which the weekday item needs, and stays in UTC
    // whatever zone the machine has.
    auto at = [](int year, int month, int day, int hour, int minute) {
        struct tm t {};
        t.tm_year = year - 1900;
        t.tm_mon = month - 1;
        t.tm_mday = day;
        t.tm_hour = hour;
        t.tm_min = minute;
        t.tm_isdst = -1;
        time_t seconds = timegm(&t);
        struct tm out;
        gmtime_r(&seconds, &out);
        return out;
    };
    const ScheduledItem march15 = Item("c", "update_database", 3, -1, 15, 0, 0, "");
    const ScheduledItem every15th = Item("c", "update_database", -1, -1, 15, 0, 0, "");
    // Weekdays count from 1 for Sunday, while tm_wday starts at 0. 13 December 2026 is a Sunday
    // and so due; the 14th is not.
    const ScheduledItem sundays = Item("c", "update_database", -1, 1, -1, -1, -1, "");
    const ScheduledItem the31st = Item("c", "update_database", -1, -1, 31, -1, -1, "");
    struct Case {
        const ScheduledItem& item;
        struct tm when;
        bool due;
    } cases[] = {
        {march15, at(2026, 3, 15, 0, 0), true},    {march15, at(2026, 3, 15, 0, 1), false},
        {march15, at(2026, 4, 15, 0, 0), false},   {march15, at(2026, 3, 16, 0, 0), false},
        {every15th, at(2026, 4, 15, 0, 0), true},  {every15th, at(2026, 4, 15, 1, 0), false},
        {sundays, at(2026, 12, 13, 9, 41), true},  {sundays, at(2026, 12, 14, 9, 41), false},
        {the31st, at(2026, 12, 31, 23, 59), true}, {the31st, at(2026, 12, 30, 23, 59), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScheduledItemDue(c.item, c.when), c.due)
            << c.item << "at " << c.when.tm_mday << "/" << c.when.tm_mon + 1 << " " << c.when.tm_hour << ":"
            << c.when.tm_min;
}

}  // namespace
