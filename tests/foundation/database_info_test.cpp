// The database record: its info text and parameters, and its latest entry time text.
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "foundation/database_info.h"
#include "foundation/globals_struct.h"
#include "test_support.h"

TEST(DatabaseInfoRecord, FreshRecordAndItsInfoText) {
    TestPair p;
    DatabaseInfo& info = *p.gs.dbInfo;
    EXPECT_EQ(info.owner, &p.gs);
    EXPECT_EQ(info.segments, nullptr);
    EXPECT_EQ(info.lockFile, -1);
    EXPECT_EQ(std::string(info.GetInfoString_E(p.gs, p.cs).c_str()),
              "all_hosts_are_fully_qualified true\nlatest_entry_time \"\"\n");
}

TEST(DatabaseInfoRecord, InfoParameters) {
    TestPair p;
    DatabaseInfo& info = *p.gs.dbInfo;
    struct Case {
        const char* value;
        bool flag;
    } cases[] = {{"true", true}, {"True", false}, {"false", false}, {"", false}, {"true ", false}};
    for (const Case& c : cases) {
        info.allHostsAreFullyQualified = !c.flag;
        info.SetInfoParam_E(p.gs, p.cs, "all_hosts_are_fully_qualified", c.value);
        EXPECT_EQ(info.allHostsAreFullyQualified, c.flag) << c.value;
    }
    info.SetInfoParam_E(p.gs, p.cs, "latest_entry_time", "05/Mar/2001 13:04:59");
    EXPECT_EQ(std::string(info.GetInfoString_E(p.gs, p.cs).c_str()),
              "all_hosts_are_fully_qualified false\nlatest_entry_time \"05/Mar/2001 13:04:59\"\n");
    ASSERT_FALSE(p.gs.errorFlag);
    info.SetInfoParam_E(p.gs, p.cs, "log_command", "touch x");
    EXPECT_TRUE(p.gs.errorFlag);
    EXPECT_EQ(std::string(info.latestEntryTime.c_str()), "05/Mar/2001 13:04:59");
}

// The info file's latest entry time follows the latest counted entry, in the
// file's blank form, whatever the local zone.
TEST(DatabaseInfoLatestEntryTime, TextIsRaisedNeverLowered) {
    for (const char* tz : {"UTC", "Europe/Berlin"}) {
        ScopedTimeZone zone(tz);
        const time_t t = 983797500;  // 05/Mar/2001 13:05:00 UTC
        TestPair p;
        DatabaseInfo& info = *p.gs.dbInfo;
        struct Case {
            const char* text;
            time_t value;
            const char* expected;
        } cases[] = {
            {"", 0, ""},                                           // nothing known: stays empty
            {"", t, "05/Mar/2001 13:05:00"},                       // first counted entry
            {"05/Mar/2001:13:05:00", 0, "05/Mar/2001 13:05:00"},   // entry form becomes the file form
            {"04/Mar/2001 10:00:00", t, "05/Mar/2001 13:05:00"},   // a later entry raises it
            {"06/Mar/2001 00:00:00", t, "06/Mar/2001 00:00:00"},   // an earlier one does not lower it
            {"not a time", 0, "not a time"},                       // kept as read when nothing is known
        };
        for (const Case& c : cases) {
            info.latestEntryTime = c.text;
            info.latestEntryTimeValue = c.value;
            UpdateLatestEntryTimeText(info);
            EXPECT_EQ(std::string(info.latestEntryTime.c_str()), c.expected) << c.text << " " << tz;
        }
    }
}
