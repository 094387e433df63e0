#include "foundation/date_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "foundation/temp_string.h"
#include "test_support.h"

namespace {

class DateTimeTest : public ::testing::Test {
protected:
    void SetUp() override { InitMonthNums(); }
    TestPair p;
};

struct ParseCase {
    const char* item;
    long year, month, day, hour, minute, second;
};

TEST_F(DateTimeTest, ParsesItemsByFixedPositions) {
    const ParseCase cases[] = {
        {"07/Mar/2001 14:05:09", 2001, 3, 7, 14, 5, 9},
        {"__/___/2001 __:__:__", 2001, 0, 0, 0, 0, 0},
        {"__/Dec/1999 __:__:__", 1999, 12, 0, 0, 0, 0},
        {"31/Jan/2010 23:59:__", 2010, 1, 31, 23, 59, 0},
        // Unknown month texts and missing positions read as 0.
        {"07/mar/2001 14:05:09", 2001, 0, 7, 14, 5, 9},
        {"07/Mar", 0, 3, 7, 0, 0, 0},
        {"", 0, 0, 0, 0, 0, 0},
    };
    for (const ParseCase& c : cases) {
        long y = -1, mo = -1, d = -1, h = -1, mi = -1, s = -1;
        GetYearMonthDayHourMinSec_E(p.gs, p.cs, c.item, y, mo, d, h, mi, s);
        EXPECT_FALSE(p.gs.errorFlag) << c.item;
        EXPECT_EQ(c.year, y) << c.item;
        EXPECT_EQ(c.month, mo) << c.item;
        EXPECT_EQ(c.day, d) << c.item;
        EXPECT_EQ(c.hour, h) << c.item;
        EXPECT_EQ(c.minute, mi) << c.item;
        EXPECT_EQ(c.second, s) << c.item;
    }
}

TEST_F(DateTimeTest, MonthNumIsExact) {
    EXPECT_EQ(1, MonthNum("Jan"));
    EXPECT_EQ(12, MonthNum("Dec"));
    EXPECT_EQ(0, MonthNum("DEC"));
    EXPECT_EQ(0, MonthNum("jan"));
    EXPECT_EQ(0, MonthNum(""));
    EXPECT_EQ(0, MonthNum("___"));
    for (long m = 1; m <= 12; m++) EXPECT_EQ(m, MonthNum(monthnames[m]));
}

TEST_F(DateTimeTest, ComparisonsOrderByYearThenFinerParts) {
    struct Case {
        const char* earlier;
        const char* later;
    } cases[] = {
        {"07/Mar/2001 14:05:09", "07/Mar/2001 14:05:10"},
        {"31/Dec/2000 23:59:59", "01/Jan/2001 00:00:00"},
        {"30/Nov/2001 00:00:00", "01/Dec/2001 00:00:00"},
        // A coarser item sorts before every finer item of its span.
        {"__/Mar/2001 __:__:__", "01/Mar/2001 00:00:00"},
        {"__/___/2001 __:__:__", "__/Jan/2001 __:__:__"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(DateTimeLT_E(p.gs, p.cs, c.earlier, c.later)) << c.earlier << " < " << c.later;
        EXPECT_FALSE(DateTimeGT_E(p.gs, p.cs, c.earlier, c.later)) << c.earlier << " > " << c.later;
        EXPECT_TRUE(DateTimeGT_E(p.gs, p.cs, c.later, c.earlier)) << c.later << " > " << c.earlier;
        EXPECT_FALSE(DateTimeLT_E(p.gs, p.cs, c.later, c.earlier)) << c.later << " < " << c.earlier;
    }
    const char* same = "07/Mar/2001 14:05:09";
    EXPECT_FALSE(DateTimeLT_E(p.gs, p.cs, same, same));
    EXPECT_FALSE(DateTimeGT_E(p.gs, p.cs, same, same));
    EXPECT_FALSE(p.gs.errorFlag);
}

TEST_F(DateTimeTest, ConversionsAreUtcWhateverTheLocalZone) {
    for (const char* zone : {"UTC", "Europe/Berlin", "America/New_York"}) {
        ScopedTimeZone tz(zone);
        SCOPED_TRACE(zone);
        EXPECT_STREQ("01/Jan/1970 00:00:00", TimeTToDateTime_E(p.gs, p.cs, 0));
        EXPECT_EQ(0, DateTimeToTimeT_E(p.gs, p.cs, "01/Jan/1970 00:00:00"));
        EXPECT_EQ(984060309, DateTimeToTimeT_E(p.gs, p.cs, "08/Mar/2001 14:05:09"));
        EXPECT_STREQ("08/Mar/2001 14:05:09", TimeTToDateTime_E(p.gs, p.cs, 984060309));
        // Summer and winter dates survive the round trip unchanged.
        for (const char* item : {"15/Jan/2001 12:00:00", "15/Jul/2001 12:00:00",
                                 "31/Mar/2002 02:30:00", "29/Feb/2004 23:59:59"}) {
            EXPECT_STREQ(item, TimeTToDateTime_E(p.gs, p.cs, DateTimeToTimeT_E(p.gs, p.cs, item)));
        }
        // Times past 2038 need 64 bits.
        EXPECT_STREQ("01/Jan/2100 00:00:00", TimeTToDateTime_E(p.gs, p.cs, 4102444800L));
    }
    EXPECT_FALSE(p.gs.errorFlag);
}

TEST_F(DateTimeTest, UnderscorePartsCountAsZeroAndNormalise) {
    ScopedTimeZone tz("Europe/Berlin");
    struct Case {
        const char* item;
        const char* expected;
    } cases[] = {
        // Day 0 is the last day of the month before.
        {"__/Mar/2001 __:__:__", "28/Feb/2001 00:00:00"},
        {"__/Mar/2004 __:__:__", "29/Feb/2004 00:00:00"},
        {"07/Mar/2001 __:__:__", "07/Mar/2001 00:00:00"},
        // Month 0 is December of the year before.
        {"__/___/2001 __:__:__", "30/Nov/2000 00:00:00"},
        {"32/Jan/2001 00:00:00", "01/Feb/2001 00:00:00"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.expected, TimeTToDateTime_E(p.gs, p.cs, DateTimeToTimeT_E(p.gs, p.cs, c.item)))
            << c.item;
    }
}

TEST_F(DateTimeTest, FormattedTimeMayBeChangedInPlace) {
    // Calendars turn a second-level item into a coarser one by writing underscores.
    char* first = TimeTToDateTime_E(p.gs, p.cs, 984060309);
    char* second = TimeTToDateTime_E(p.gs, p.cs, 0);
    memcpy(first + 12, "__:__:__", 8);
    EXPECT_STREQ("08/Mar/2001 __:__:__", first);
    EXPECT_STREQ("01/Jan/1970 00:00:00", second);
}

TEST_F(DateTimeTest, PoolFailureGivesNeutralResults) {
    p.gs.errorFlag = true;
    EXPECT_FALSE(DateTimeLT_E(p.gs, p.cs, "01/Jan/2000 00:00:00", "01/Jan/2001 00:00:00"));
    EXPECT_FALSE(DateTimeGT_E(p.gs, p.cs, "01/Jan/2001 00:00:00", "01/Jan/2000 00:00:00"));
    EXPECT_EQ(0, DateTimeToTimeT_E(p.gs, p.cs, "01/Jan/2001 00:00:00"));
    char* text = TimeTToDateTime_E(p.gs, p.cs, 984060309);
    ASSERT_NE(nullptr, text);
    EXPECT_STREQ("", text);
    // Even an error result takes the in-place writes of a calendar.
    memcpy(text, "__/___/2001 __:__:__", 21);
    EXPECT_STREQ("", TimeTToDateTime_E(p.gs, p.cs, 0));
    EXPECT_EQ(sstring(""), DurationFromSeconds_E(p.gs, p.cs, 90061));
    p.gs.errorFlag = false;
}

TEST_F(DateTimeTest, IntervalsFollowTheItemLevel) {
    struct Case {
        const char* item;
        const char* name;
        long length;
        const char* smallerName;
        long smallerLength;
        long count;
    } cases[] = {
        {"__/___/2001 __:__:__", "year", 31536000, "month", 2592000, 12},
        {"__/Mar/2001 __:__:__", "month", 2592000, "day", 86400, 30},
        {"07/Mar/2001 __:__:__", "day", 86400, "hour", 3600, 24},
        {"07/Mar/2001 14:__:__", "hour", 3600, "minute", 60, 60},
        {"07/Mar/2001 14:05:__", "minute", 60, "second", 1, 60},
        {"07/Mar/2001 14:05:09", "second", 1, "", 0, 1},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.name, GetDateTimeIntervalName(c.item)) << c.item;
        EXPECT_EQ(c.length, GetDateTimeIntervalLength(c.item)) << c.item;
        EXPECT_STREQ(c.smallerName, GetSmallerDateTimeIntervalName(c.item)) << c.item;
        EXPECT_EQ(c.smallerLength, GetSmallerDateTimeIntervalLength(c.item)) << c.item;
        EXPECT_EQ(c.count, NumSmallerDateTimeIntervals(c.item)) << c.item;
    }
    EXPECT_EQ(31536000, GetDateTimeIntervalLength(""));
}

TEST_F(DateTimeTest, WeekdaysOfKnownDates) {
    EXPECT_EQ(6, DayOfWeekInt(1, 1, 2000));
    EXPECT_STREQ("Tuesday", DayOfWeek(29, 2, 2000));
    EXPECT_EQ(4, DayOfWeekInt(1, 1, 1970));
    EXPECT_STREQ("Wednesday", DayOfWeek(7, 3, 2001));
    EXPECT_STREQ("Sunday", DayOfWeek(31, 12, 2023));
    EXPECT_STREQ("Monday", DayOfWeek(1, 3, 2100));
    // Whatever the number, the name is one of the table's.
    for (long year : {-400L, -1L, 0L, 1L}) {
        const char* name = DayOfWeek(1, 1, year);
        bool known = false;
        for (const char* w : weekdays) known = known || strcmp(w, name) == 0;
        EXPECT_TRUE(known) << year;
    }
}

TEST_F(DateTimeTest, HourNames) {
    struct Case {
        int hour;
        const char* name;
    } cases[] = {{0, "midnight"}, {1, "1:00 AM"},   {5, "5:00 AM"},   {11, "11:00 AM"},
                 {12, "noon"},    {13, "1:00 PM"},  {17, "5:00 PM"},  {23, "11:00 PM"},
                 {24, "midnight"}, {30, "midnight"}, {-3, "midnight"}};
    for (const Case& c : cases) EXPECT_STREQ(c.name, GetHourString_E(p.gs, p.cs, c.hour)) << c.hour;
}

TEST_F(DateTimeTest, DisplayNamesByLevel) {
    struct Case {
        const char* item;
        const char* name;
    } cases[] = {
        {"", "entire log period"},
        {"__/___/2001 __:__:__", "2001"},
        {"__/Mar/2001 __:__:__", "Mar/2001"},
        {"07/Mar/2001 __:__:__", "07/Mar/2001"},
        {"07/Mar/2001 14:__:__", "07/Mar/2001 14:"},
        {"07/Mar/2001 14:05:__", "07/Mar/2001 14:05"},
        {"07/Mar/2001 14:05:09", "07/Mar/2001 14:05:09"},
        {"__/Mar/2001", "__/Mar/2001"},
    };
    for (const Case& c : cases) EXPECT_EQ(sstring(c.name), DateTimeName(c.item)) << c.item;
}

TEST_F(DateTimeTest, DurationSetsItsParts) {
    DurationFromSeconds_E(p.gs, p.cs, 86400 + 3600 + 60 + 1);
    EXPECT_EQ("0", p.Local("DURATION_YEARS"));
    EXPECT_EQ("1", p.Local("DURATION_DAYS"));
    EXPECT_EQ("01:01:01", p.Local("DURATION_TIME"));

    DurationFromSeconds_E(p.gs, p.cs, 2UL * 31536000 + 364 * 86400 + 23 * 3600 + 59 * 60 + 59);
    EXPECT_EQ("2", p.Local("DURATION_YEARS"));
    EXPECT_EQ("364", p.Local("DURATION_DAYS"));
    EXPECT_EQ("23:59:59", p.Local("DURATION_TIME"));
    EXPECT_FALSE(p.gs.errorFlag);
}

TEST_F(DateTimeTest, HHMMSSDoesNotWrapHours) {
    EXPECT_EQ(sstring("00:00:00"), GetHHMMSSTime(p.gs, p.cs, 0));
    EXPECT_EQ(sstring("00:01:40"), GetHHMMSSTime(p.gs, p.cs, 100));
    EXPECT_EQ(sstring("25:00:01"), GetHHMMSSTime(p.gs, p.cs, 90001));
    EXPECT_EQ(sstring("100:00:00"), GetHHMMSSTime(p.gs, p.cs, 360000));
}

}  // namespace
