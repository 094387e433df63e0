#include "foundation/date_time.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/temp_string.h"
#include "test_support.h"

namespace {

class DateTimeTest : public ::testing::Test {
protected:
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
    EXPECT_EQ(0, MonthNum("Janx"));
    EXPECT_EQ(0, MonthNum("Ja"));
    for (long m = 1; m <= 12; m++) EXPECT_EQ(m, MonthNum(monthnames[m]));
}

TEST(DateTimeMonths, MonthOfNameReadsTheFirstThreeCharacters) {
    struct Case {
        const char* text;
        long month;
    } cases[] = {
        {"Jan", 1}, {"Dec", 12}, {"Mar/2001", 3},  // the rest is not looked at
        {"jan", 0}, {"JAN", 0},  {"Ja", 0},        // fewer than three characters
        {"", 0},    {"___", 0},  {"Jam", 0},       {nullptr, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.month, MonthOfName(c.text)) << (c.text ? c.text : "(null)");
    for (long m = 1; m <= 12; m++) EXPECT_EQ(m, MonthOfName(monthnames[m]));
}

TEST(DateTimeItems, PartsWithoutAllocating) {
    struct Case {
        const char* item;
        bool whole;  // at least 20 characters: SplitDateTimeItem takes it
        long year, month, day, hour, minute, second;
    } cases[] = {
        {"07/Mar/2001 14:05:09", true, 2001, 3, 7, 14, 5, 9},
        {"07/Mar/2001 14:05:09 and more", true, 2001, 3, 7, 14, 5, 9},  // only 20 characters count
        {"07/Mar/2001:14:05:09", true, 2001, 3, 7, 14, 5, 9},
        {"__/___/2001 __:__:__", true, 2001, 0, 0, 0, 0, 0},
        {" 7/Mar/-999 -1:+5:09", true, -999, 3, 7, -1, 5, 9},          // read like strtol
        {"07/Mar/2001 14:05:0", false, 2001, 3, 7, 14, 5, 0},           // one short
        {"07/Mar", false, 0, 3, 7, 0, 0, 0},
        {"07/Ma", false, 0, 0, 7, 0, 0, 0},
        {"", false, 0, 0, 0, 0, 0, 0},
        {nullptr, false, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item ? c.item : "(null)");
        long y = -1, mo = -1, d = -1, h = -1, mi = -1, s = -1;
        DateTimeItemParts(c.item, y, mo, d, h, mi, s);
        EXPECT_EQ((std::vector<long>{c.year, c.month, c.day, c.hour, c.minute, c.second}),
                  (std::vector<long>{y, mo, d, h, mi, s}));
        EXPECT_EQ(c.whole, SplitDateTimeItem(c.item, y, mo, d, h, mi, s));
        const std::vector<long> split = c.whole ? std::vector<long>{c.year, c.month, c.day, c.hour, c.minute, c.second}
                                                : std::vector<long>{0, 0, 0, 0, 0, 0};
        EXPECT_EQ(split, (std::vector<long>{y, mo, d, h, mi, s}));
    }
}

TEST(DateTimeItems, ItemTimesAreWallClockArithmetic) {
    // The zone does not matter: items are naive wall-clock times.
    ScopedTimeZone tz("America/New_York");
    EXPECT_EQ(DateTimeItemToTime("01/Jan/1970 00:00:00"), 0);
    EXPECT_EQ(DateTimeItemToTime("14/Mar/1999 02:30:00"), 921378600);  // a missing local hour still counts
    EXPECT_EQ(DateTimeItemToTime("14/Mar/1999"), 921369600);           // the missing parts are 0
    EXPECT_EQ(DateTimeItemToTime(""), DateTimeItemToTime("00/___/0000 00:00:00"));
    // The start of a span counts an open month or day as the first.
    EXPECT_EQ(DateTimeItemStart("__/Mar/2001 __:__:__"), DateTimeItemToTime("01/Mar/2001 00:00:00"));
    EXPECT_EQ(DateTimeItemStart("__/___/2001 __:__:__"), DateTimeItemToTime("01/Jan/2001 00:00:00"));
    EXPECT_EQ(DateTimeItemStart("14/Mar/1999 02:__:__"), DateTimeItemToTime("14/Mar/1999 02:00:00"));
    char item[kDateTimeItemSize];
    TimeToDateTimeItem(921378600, item);
    EXPECT_STREQ(item, "14/Mar/1999 02:30:00");
    EXPECT_EQ(DayOfYearOfItem("29/Feb/2000 00:00:00"), 59);
    EXPECT_EQ(DayOfYearOfItem("31/Dec/2000 23:59:59"), 365);
    EXPECT_EQ(DayOfYearOfItem("01/Jan/2001 00:00:00"), 0);
    EXPECT_EQ(DayOfYearOfItem("29/Feb/200"), -1);
    EXPECT_EQ(DayOfYearOfItem(""), -1);
}

TEST(DateTimeItems, DaysFromCivilCountsTheGregorianCalendar) {
    struct Case {
        long year, month, day, days;
    } cases[] = {
        {1970, 1, 1, 0},      {1969, 12, 31, -1},   {2000, 3, 1, 11017},  {2000, 2, 29, 11016},
        {2001, 3, 0, 11381},  // day 0: the last day of February
        {1900, 3, 1, -25508}, {0, 1, 1, -719528},   {9999, 12, 31, 2932896},
    };
    for (const Case& c : cases) EXPECT_EQ(c.days, DaysFromCivil(c.year, c.month, c.day)) << c.year << "-" << c.month;
    // The same count as the C library's, over every month from year -1000 to 3000.
    for (long year = -1000; year <= 3000; year += 7) {
        for (long month = 1; month <= 12; month++) {
            struct tm parts = {};
            parts.tm_year = static_cast<int>(year - 1900);
            parts.tm_mon = static_cast<int>(month - 1);
            parts.tm_mday = 15;
            EXPECT_EQ(timegm(&parts) / 86400, DaysFromCivil(year, month, 15)) << year << "-" << month;
        }
    }
}

TEST(DateTimeItems, MinuteTimeOfItemTakesTheFirstSeventeenCharacters) {
    const long minute = 984060300;  // 08/Mar/2001 14:05:00 UTC
    struct Case {
        const char* item;
        bool ok;
        long time;
    } cases[] = {
        {"08/Mar/2001 14:05:09", true, minute},
        {"08/Mar/2001:14:05:09", true, minute},  // the character between date and time is not looked at
        {"08/Mar/2001 14:05", true, minute},     // exactly seventeen characters
        {"08/Mar/2001 14:0", false, 0},          // one short
        {"08/mar/2001 14:05:09", false, 0},
        {"08-Mar/2001 14:05:09", false, 0},
        {"08/Mar-2001 14:05:09", false, 0},
        {"08/Mar/2001 14-05:09", false, 0},
        {"08/Mar/2001 __:__:__", false, 0},      // no digits
        {"8/Mar/2001 14:05:09", false, 0},
        {"", false, 0},
        {nullptr, false, 0},
        {"01/Jan/1970 00:00:59", true, 0},
        {"31/Dec/1969 23:59:00", true, -60},
    };
    for (const Case& c : cases) {
        long time = 0;
        EXPECT_EQ(c.ok, MinuteTimeOfItem(c.item, time)) << (c.item ? c.item : "(null)");
        EXPECT_EQ(c.time, time) << (c.item ? c.item : "(null)");  // untouched when false
    }
}

TEST(DateTimeTexts, DayClockAndDateTimeTextsOfParts) {
    struct Case {
        int year, month, day, hour, minute, second;  // month 0 to 11, as struct tm counts
        const char* day_;
        const char* clock;
    } cases[] = {
        {2001, 2, 7, 14, 5, 9, "07/Mar/2001", "14:05:09"},
        {1970, 0, 1, 0, 0, 0, "01/Jan/1970", "00:00:00"},
        {5, 11, 31, 23, 59, 60, "31/Dec/0005", "23:59:60"},          // four year digits at least
        {12345, 5, 10, 1, 2, 3, "10/Jun/12345", "01:02:03"},         // and more when needed
        {-1, 5, 10, 1, 2, 3, "10/Jun/-001", "01:02:03"},
    };
    for (const Case& c : cases) {
        struct tm parts = {};
        parts.tm_year = c.year - 1900;
        parts.tm_mon = c.month;
        parts.tm_mday = c.day;
        parts.tm_hour = c.hour;
        parts.tm_min = c.minute;
        parts.tm_sec = c.second;
        char day[kDateTimeTextSize], clock[kDateTimeTextSize], both[kDateTimeTextSize];
        EXPECT_TRUE(DayText(parts, day));
        ClockText(parts, clock);
        EXPECT_TRUE(DateTimeText(parts, both));
        EXPECT_STREQ(c.day_, day);
        EXPECT_STREQ(c.clock, clock);
        EXPECT_EQ(std::string(c.day_) + " " + c.clock, both);
    }
    // A month outside the table gives no text.
    for (int month : {-1, 12}) {
        struct tm parts = {};
        parts.tm_mon = month;
        char text[kDateTimeTextSize] = "x";
        EXPECT_FALSE(DayText(parts, text));
        EXPECT_STREQ("", text);
        strcpy(text, "x");
        EXPECT_FALSE(DateTimeText(parts, text));
        EXPECT_STREQ("", text);
    }
    // The widest parts still fit.
    struct tm wide = {};
    wide.tm_year = wide.tm_mday = wide.tm_hour = wide.tm_min = wide.tm_sec = INT_MIN;
    char text[kDateTimeTextSize];
    EXPECT_TRUE(DateTimeText(wide, text));
    EXPECT_EQ(strlen(text), kDateTimeTextSize - 1);
}

TEST(DateTimeTexts, TextsOfPiecesAsWritten) {
    char text[kDateTimeItemSize];
    DateTimeTextOfPieces("07", "Mar", "2001", nullptr, text);
    EXPECT_STREQ("07/Mar/2001", text);
    DateTimeTextOfPieces("07", "Mar", "2001", "14:05:09", text);
    EXPECT_STREQ("07/Mar/2001 14:05:09", text);
    // Only the pieces' own lengths are taken, and nothing is checked.
    DateTimeTextOfPieces("7 and more", "xyz and more", "20011", "14:05:09 and more", text);
    EXPECT_STREQ("7 /xyz/2001 14:05:09", text);
}

TEST(DateTimeTexts, ItemsOfTimesAreCutAtTheirRoom) {
    TestPair p;
    struct Case {
        long t;
        const char* item;   // TimeToDateTimeItem: 20 characters at most
        const char* block;  // TimeTToDateTime_E: 21 at most
    } cases[] = {
        {0, "01/Jan/1970 00:00:00", "01/Jan/1970 00:00:00"},
        {-1, "31/Dec/1969 23:59:59", "31/Dec/1969 23:59:59"},
        {253402300799L, "31/Dec/9999 23:59:59", "31/Dec/9999 23:59:59"},
        {253402300800L, "01/Jan/10000 00:00:0", "01/Jan/10000 00:00:00"},
        {-62167219200L, "01/Jan/0000 00:00:00", "01/Jan/0000 00:00:00"},
        {-62167219201L, "31/Dec/-001 23:59:59", "31/Dec/-001 23:59:59"},
    };
    for (const Case& c : cases) {
        char item[kDateTimeItemSize];
        TimeToDateTimeItem(static_cast<time_t>(c.t), item);
        EXPECT_STREQ(c.item, item) << c.t;
        EXPECT_STREQ(c.block, TimeTToDateTime_E(p.gs, p.cs, c.t)) << c.t;
    }
    // A time with no calendar date gives the empty text.
    char item[kDateTimeItemSize] = "x";
    TimeToDateTimeItem(static_cast<time_t>(1) << 62, item);
    EXPECT_STREQ("", item);
    EXPECT_FALSE(p.gs.errorFlag);
}

TEST(DateTimeTexts, LocalStampAndWallClock) {
    const time_t t = 984060309;  // 08/Mar/2001 14:05:09 UTC
    struct Case {
        const char* zone;
        const char* stamp;
        long offset;
    } cases[] = {
        {"UTC", "08/Mar/2001 14:05:09", 0},
        {"Europe/Berlin", "08/Mar/2001 15:05:09", 3600},
        {"America/New_York", "08/Mar/2001 09:05:09", -18000},
    };
    for (const Case& c : cases) {
        ScopedTimeZone tz(c.zone);
        EXPECT_EQ(sstring(c.stamp), LocalDateTimeText(t)) << c.zone;
        time_t wall = 0;
        EXPECT_TRUE(LocalWallClock(t, wall)) << c.zone;
        EXPECT_EQ(static_cast<long>(t) + c.offset, static_cast<long>(wall)) << c.zone;
    }
    time_t wall = 7;
    EXPECT_FALSE(LocalWallClock(static_cast<time_t>(1) << 62, wall));
    EXPECT_EQ(sstring(""), LocalDateTimeText(static_cast<time_t>(1) << 62));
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

// The days a "recentdays:" page element names: whole calendar days of the
// local zone, however long the nights around a clock change.
TEST(DateTimeRecentDays, ConsecutiveCalendarDaysTodayFirst) {
    ScopedTimeZone zone("Europe/Berlin");
    struct Case {
        time_t now;
        std::vector<std::string> days;
    } cases[] = {
        // 29 Mar 2021 00:30 summer time: the night before had one hour less.
        {1616970600,
         {"29/Mar/2021 __:__:__", "28/Mar/2021 __:__:__", "27/Mar/2021 __:__:__", "26/Mar/2021 __:__:__",
          "25/Mar/2021 __:__:__", "24/Mar/2021 __:__:__", "23/Mar/2021 __:__:__"}},
        // 1 Nov 2021 23:30 winter time: the night before had one hour more.
        {1635805800,
         {"01/Nov/2021 __:__:__", "31/Oct/2021 __:__:__", "30/Oct/2021 __:__:__", "29/Oct/2021 __:__:__",
          "28/Oct/2021 __:__:__", "27/Oct/2021 __:__:__", "26/Oct/2021 __:__:__"}},
        // 1 Jan 2022 00:15, still the last day of 2021 in UTC.
        {1640992500, {"01/Jan/2022 __:__:__", "31/Dec/2021 __:__:__"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        for (const sstring& day : RecentDayItems(c.now, static_cast<long>(c.days.size()))) got.push_back(day.c_str());
        EXPECT_EQ(got, c.days) << c.now;
    }
    // As many days as the page element's limit allows.
    EXPECT_EQ(RecentDayItems(1616970600, 1000).size(), 1000u);
}

// The latest entry time is written and read on the log's own clock (UTC
// arithmetic), in the info file's blank form, whatever the local zone.
TEST(DateTimeLatestEntryTime, FormatAndParseOnTheLogsClock) {
    for (const char* tz : {"UTC", "Europe/Berlin"}) {
        ScopedTimeZone zone(tz);
        const time_t t = 983797500;  // 05/Mar/2001 13:05:00 UTC
        EXPECT_EQ(std::string(FormatLatestEntryTime(t).c_str()), "05/Mar/2001 13:05:00") << tz;
        for (const char* text : {"05/Mar/2001 13:05:00", "05/Mar/2001:13:05:00"}) {
            time_t back = 0;
            EXPECT_TRUE(ParseLatestEntryTime(text, back)) << text;
            EXPECT_EQ(back, t) << text << " " << tz;
        }
        for (const char* bad : {"", "5/Mar/2001 13:05:00", "05/mar/2001 13:05:00", "05/Mar/2001 24:05:00",
                                "05/Mar/2001-13:05:00", "05/Mar/2001 13:05:00x", "__/Mar/2001 __:__:__"}) {
            time_t back = 0;
            EXPECT_FALSE(ParseLatestEntryTime(bad, back)) << bad;
        }
    }
}

// Calendar sheets count their days and name their items from the date alone.
TEST(DateTimeCalendar, DaysInMonthAndCalendarItems) {
    const struct {
        long year, month, days;
    } months[] = {{2000, 2, 29}, {1900, 2, 28}, {2024, 2, 29}, {2023, 2, 28}, {2024, 4, 30}, {2024, 12, 31}};
    for (const auto& m : months) EXPECT_EQ(DaysInMonth(m.year, m.month), m.days) << m.year << "-" << m.month;

    const struct {
        long year, month, day;
        const char* item;
    } items[] = {{2024, 0, 0, "__/___/2024 __:__:__"}, {2024, 3, 0, "__/Mar/2024 __:__:__"},
                 {2024, 3, 5, "05/Mar/2024 __:__:__"}, {2031, 12, 31, "31/Dec/2031 __:__:__"},
                 {2024, 13, 1, ""},                     {10000, 1, 1, ""}};
    for (const auto& c : items)
        EXPECT_STREQ(CalendarItem(c.year, c.month, c.day).c_str(), c.item) << c.year << "-" << c.month << "-" << c.day;
}

}  // namespace
