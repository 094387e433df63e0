// Derived fields (date parts, browser, domain, search terms, size range, log
// file name) and the fixed treatment of dates, pages, hosts and urls.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/field_descriptions.h"
#include "config/option_copies.h"
#include "config/post_config_setup.h"
#include "foundation/config_struct.h"
#include "foundation/database_info.h"
#include "foundation/date_time.h"
#include "foundation/errors.h"
#include "foundation/globals_struct.h"
#include "foundation/resolver.h"
#include "foundation/temp_string.h"
#include "initialised_pair.h"
#include "log/derived_fields.h"
#include "log/domain_names.h"
#include "log/log_setup.h"
#include "log/log_source.h"
#include "log/parse_log_entry.h"
#include "test_support.h"

namespace {

// An initialised pair (built-in English texts, default options) over an empty
// information directory.
struct DerivedPair : InitialisedPair {
    // Passing no format leaves the configuration without log fields from this constructor, so that
    // UseFields can lay out its own; a format name gets its fields from ApplyLogFileFormat_E.
    explicit DerivedPair(const char* format = nullptr) {
        // The domain table is shared by the whole process, so it is filled just once, by whichever
        // test comes first.
        if (domainDescriptions.empty()) InitDomainNames();
        if (format) {
            cs.log_file_format = format;
            ApplyLogFileFormat_E(gs, cs);
        }
    }
    // A configuration of its own: tab-separated fields of the given types
    // (each named after its type), then the derived fields.
    void UseFields(std::initializer_list<const char*> types) {
        // The slots have to exist before Set is called on them. The index handed to Set counts
        // from one, while log_fields counts from zero.
        SetNumLogFields_E(gs, cs, static_cast<long>(types.size()));
        long i = 0;
        for (const char* type : types) {
            cs.log_fields[i]->Set(type, type, "index_subindex", i + 1, 0, "", false, false, "", "", "", "");
            i++;
        }
        cs.single_tab_between_log_fields = true;
        // Derived fields are set up last because they depend on which source fields are present:
        // date and time together give a date/time, date alone does not.
        SetupDerivedLogFields_E(gs, cs);
    }
    // Gives the number of the first field with this name, or -1 when there is none.
    long Named(const char* name) const {
        for (long i = 0; i < cs.log_field_count; i++)
            if (cs.log_fields[i]->name == name) return i;
        return -1;
    }
    // Fetches a field by name, which also makes a derived field work itself out. A null result
    // comes back as "(null)", because a std::string cannot be built from null and an empty value
    // must stay distinguishable from a missing one.
    std::string Value(LogEntry& e, const char* name) {
        long field = Named(name);
        EXPECT_GE(field, 0) << name;
        const char* v = e.GetFieldByLogFieldNum_E(field);
        EXPECT_FALSE(gs.errorFlag) << p.ErrorText();
        return v ? v : "(null)";
    }
};

// One line that feeds all the derived fields: an upper-case top-level domain, an escaped space in
// the page, a plus sign in the search query, and a size of 1023, one byte short of 1k.
const char* const kApacheLine =
    "a.example.FR - - [03/Mar/1999:09:34:56 +0000] \"GET /docs/a%20b.html HTTP/1.0\" 200 1023 "
    "\"https://search.yahoo.com/search?p=cheap+flights\" \"Mozilla/4.0 (compatible; MSIE 4.01; Windows 98)\"";

}  // namespace

TEST(DerivedFieldsTest, ApacheLineGivesEveryDerivedField) {
    DerivedPair d("ApacheExtended");
    ASSERT_FALSE(d.gs.errorFlag) << d.p.ErrorText();
    LogEntry e(d.gs, d.cs, kApacheLine);
    // Asked for before the fields they come from: each pulls its source in.
    EXPECT_EQ(d.Value(e, "hour of day"), "9:00 AM - 10:00 AM");
    EXPECT_EQ(d.Value(e, "day of week"), "Wednesday");
    // Days count from zero: 31 for January, 28 for February and 2 for March give 61. The week is
    // that number divided by seven, 61 / 7 = 8.
    EXPECT_EQ(d.Value(e, "day of year"), "61");
    EXPECT_EQ(d.Value(e, "week of year"), "8");
    EXPECT_EQ(d.Value(e, "browser type"), "Internet Explorer");
    EXPECT_EQ(d.Value(e, "browser version"), "4.01");
    EXPECT_EQ(d.Value(e, "browser OS"), "Windows 98");
    EXPECT_EQ(d.Value(e, "browser"), "Internet Explorer 4.01 (Windows 98)");
    EXPECT_EQ(d.Value(e, "size range"), "100 bytes - 1k");
    EXPECT_EQ(d.Value(e, "domain description"), "France");
    EXPECT_EQ(d.Value(e, "search terms"), "cheap flights");
    EXPECT_EQ(d.Value(e, "page"), "/docs/a b.html");
    // Without a log source being read the file name is empty.
    EXPECT_EQ(d.Value(e, "log filename"), "");

    // The file name comes from the source currently set in the globals. A second entry is used
    // because the first has already been asked for its name without a source.
    StdinLogSource source(d.gs, d.cs, false);
    SetCurrentLogSource(d.gs, &source);
    LogEntry again(d.gs, d.cs, kApacheLine);
    EXPECT_EQ(d.Value(again, "log filename"), "stdin");
    // The source is a local that is destroyed before the pair, so the globals must let go of the
    // pointer first.
    SetCurrentLogSource(d.gs, nullptr);
    EXPECT_EQ(GetCurrentLogSource(d.gs), nullptr);
}

TEST(DerivedFieldsTest, DatePartsOfItems) {
    DerivedPair d("ApacheExtended");
    // 2000 is a leap year, so its last day is number 365 and falls in week 365 / 7 = 52. A full
    // item has 20 characters; the last row has 19 and is already refused.
    const struct {
        const char* item;
        const char* hour;
        const char* weekday;
        const char* day;
        const char* week;
    } cases[] = {
        {"03/Mar/1999 09:34:56", "9:00 AM - 10:00 AM", "Wednesday", "61", "8"},
        {"01/Jan/2000 00:00:00", "midnight - 1:00 AM", "Saturday", "0", "0"},
        {"08/Jan/2000 12:00:00", "noon - 1:00 PM", "Saturday", "7", "1"},
        {"31/Dec/2000 23:59:59", "11:00 PM - midnight", "Sunday", "365", "52"},
        // Too short to be an item: nothing is read past its end.
        {"{corrupt}", "{corrupt}", "{corrupt}", "{corrupt}", "{corrupt}"},
        {"03/Mar/1999 09:34:5", "{corrupt}", "{corrupt}", "{corrupt}", "{corrupt}"},
    };
    for (const auto& c : cases) {
        // An empty line is parsed and the item is then stored directly, so the date parts are
        // tested apart from the reading of log dates.
        LogEntry e(d.gs, d.cs, "");
        e.SetFieldByLogFieldNum_E(d.Named("date/time"), c.item);
        EXPECT_EQ(d.Value(e, "hour of day"), c.hour) << c.item;
        EXPECT_EQ(d.Value(e, "day of week"), c.weekday) << c.item;
        EXPECT_EQ(d.Value(e, "day of year"), c.day) << c.item;
        EXPECT_EQ(d.Value(e, "week of year"), c.week) << c.item;
    }
}

// The hour of day is the hour's name and the next one's, whichever way the
// hour is written in the item.
TEST(DerivedFieldsTest, HourOfDayOfEveryHour) {
    DerivedPair d("ApacheExtended");
    for (int hour = 0; hour < 24; hour++) {
        char item[32];
        snprintf(item, sizeof item, "03/Mar/1999 %02d:34:56", hour);
        LogEntry e(d.gs, d.cs, "");
        e.SetFieldByLogFieldNum_E(d.Named("date/time"), item);
        // For hour 23 the second name asked for is that of hour 24, which has to be midnight
        // again. The first name is held in a string of its own before the second is requested.
        std::string expected = GetHourString_E(d.gs, d.cs, hour);
        expected += " - ";
        expected += GetHourString_E(d.gs, d.cs, hour + 1);
        EXPECT_EQ(d.Value(e, "hour of day"), expected) << item;
    }
    // A space or a plus sign in place of the first digit still reads as 9. With 99, neither that
    // hour nor the next is on the clock, and both are named midnight. Text that is no number
    // counts as hour 0, hence midnight to 1:00 AM.
    const struct {
        const char* item;
        const char* hour;
    } cases[] = {
        {"03/Mar/1999  9:34:56", "9:00 AM - 10:00 AM"},
        {"03/Mar/1999 +9:34:56", "9:00 AM - 10:00 AM"},
        {"03/Mar/1999 99:34:56", "midnight - midnight"},
        {"03/Mar/1999 x9:34:56", "midnight - 1:00 AM"},
    };
    for (const auto& c : cases) {
        LogEntry e(d.gs, d.cs, "");
        e.SetFieldByLogFieldNum_E(d.Named("date/time"), c.item);
        EXPECT_EQ(d.Value(e, "hour of day"), c.hour) << c.item;
    }
}

TEST(DerivedFieldsTest, DateTimeBuiltFromDateAndTimeFields) {
    // Two-digit years turn over between 79 and 80: 79 becomes 2079 and 80 becomes 1980. A time
    // without seconds gets 00. When one half cannot be read it falls back to 01/Jan/0000 or
    // 00:00:00 and the other half is kept, as with month 21 in "21/4/97".
    const struct {
        long dateCode, timeCode;
        const char* date;
        const char* time;
        const char* dateTime;
    } cases[] = {
        {2, 6, "4/21/97", "9:05:03", "21/Apr/1997 09:05:03"},
        {2, 6, "12/4/98", "23:59:59", "04/Dec/1998 23:59:59"},
        {0, 8, "12/31/79", "1:05:00 PM", "31/Dec/2079 13:05:00"},
        {9, 7, "1999-03-04", "0930", "04/Mar/1999 09:30:00"},
        // A date or time that cannot be read is never the previous line's.
        {2, 6, "21/4/97", "10:00:00", "01/Jan/0000 10:00:00"},
        {0, 8, "01/01/80", "9:32", "01/Jan/1980 00:00:00"},
        // Already an item when built: the codes of a combined value do not apply again.
        {12, 12, "Wed Mar 03 09:34:56 1999", "Wed Mar 03 09:34:56 1999", "03/Mar/1999 09:34:56"},
    };
    for (const auto& c : cases) {
        // A new pair for each case keeps format codes and field values from carrying over into the
        // next one.
        DerivedPair d;
        d.UseFields({"date", "time"});
        ASSERT_FALSE(d.gs.errorFlag) << d.p.ErrorText();
        // The codes tell how the date and time texts are to be read, so they are set before the
        // entry is made from the line.
        d.cs.log_date_format_code = c.dateCode;
        d.cs.log_time_format_code = c.timeCode;
        std::string line = std::string(c.date) + "\t" + c.time;
        LogEntry e(d.gs, d.cs, line.c_str());
        EXPECT_EQ(d.Value(e, "date/time"), c.dateTime) << c.date << " " << c.time;
    }

    // Without a time field there is no date/time to build.
    DerivedPair d;
    d.UseFields({"date"});
    // A special field number of -1 means the configuration has no such field.
    long dateTime = d.gs.specialLogFieldNumbers[kSpecialLogDateTime];
    EXPECT_EQ(dateTime, -1);
}

TEST(DerivedFieldsTest, DateOffsetShiftsWholeHours) {
    DerivedPair d("ApacheExtended");
    // Five hours back from 03:00 on 1 January 2000 crosses midnight, month and year. The weekday
    // is that of the shifted date, Friday, and not the Saturday written in the line.
    d.cs.date_offset = -5;
    LogEntry e(d.gs, d.cs, "h - - [01/Jan/2000:03:00:00 +0000] \"GET / HTTP/1.0\" 200 1");
    EXPECT_EQ(d.Value(e, "date/time"), "31/Dec/1999 22:00:00");
    EXPECT_EQ(d.Value(e, "day of week"), "Friday");
    // A value that is no item is not shifted, and has no date parts.
    LogEntry bad(d.gs, d.cs, "h - - [junk] \"GET / HTTP/1.0\" 200 1");
    EXPECT_EQ(d.Value(bad, "date/time"), "junk");
    EXPECT_EQ(d.Value(bad, "hour of day"), "{corrupt}");
}

TEST(DerivedFieldsTest, SizeRanges) {
    // A range includes its lower bound and stops short of its upper one. The k and M steps are
    // powers of 1024, so 1000 is still below 1k. Text that is not a plain number, such as "-" or
    // "12a", lands in the lowest range.
    const struct {
        const char* size;
        const char* range;
    } cases[] = {
        {"-", "0 - 10 bytes"},          {"", "0 - 10 bytes"},           {"9", "0 - 10 bytes"},
        {"10", "10 bytes - 100 bytes"}, {"1000", "100 bytes - 1k"},     {"1023", "100 bytes - 1k"},
        {"1024", "1k - 10k"},           {"10240", "10k - 100k"},        {"1048575", "100k - 1M"},
        {"1048576", "1M - 10M"},        {"104857600", "100M - 1G"},     {"1073741824", "more than 1G"},
        {"12a", "0 - 10 bytes"},
        // Sizes are 64-bit: 2^32 bytes and more do not wrap.
        {"4294967296", "more than 1G"},  {"5000000000", "more than 1G"},
    };
    for (const auto& c : cases) EXPECT_STREQ(SizeRangeText(c.size), c.range) << c.size;
}

TEST(DerivedFieldsTest, ConvertURL) {
    // Lowering comes before decoding: "A%41B" first turns into "a%41b" and then into "aAb", so the
    // decoded letter keeps its capital. The scheme is lowered whatever it is, and the path after a
    // lowered host keeps its case.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        // No "%" before the first colon: escapes stay.
        {"HTTP://WWW.Example.COM/Path%41/X", "http://www.example.com/Path%41/X"},
        {"FTP://Host.ORG", "ftp://host.org"},
        {"Gopher://A.B/C", "gopher://a.b/C"},
        // Only http, gopher and ftp have their host lowered.
        {"News://Host.ORG/X", "news://Host.ORG/X"},
        // Without a colon the whole text is lowered, and decoded when it holds a "%".
        {"WWW.EXAMPLE.COM/A%41B", "www.example.com/aAb"},
        {"", ""},
    };
    for (const auto& c : cases) {
        // ConvertURL changes the text in place, so each literal is copied into a writable buffer,
        // with one more byte for the terminator.
        std::vector<char> text(c.in, c.in + strlen(c.in) + 1);
        ConvertURL(text.data());
        EXPECT_STREQ(text.data(), c.out) << c.in;
    }
    // Null must be accepted; the check is simply that the call returns.
    ConvertURL(nullptr);
}

TEST(DerivedFieldsTest, AfterFilteringTidiesPageHostAndDirectories) {
    DerivedPair d("ApacheExtended");
    // ProcessAfterFiltering_E is given a database with two fields, each tied to its log field by
    // number, so that page and host both count as in use.
    DatabaseFieldInfo pageField(d.gs, d.cs), hostField(d.gs, d.cs);
    pageField.logFieldNumber = d.Named("page");
    hostField.logFieldNumber = d.Named("host");
    DatabaseFieldInfo* fields[] = {&pageField, &hostField};
    DatabaseInfo local(&d.gs);
    DatabaseInfo* saved = d.gs.dbInfo;
    // An existing database is borrowed and its field list swapped for the test; otherwise the
    // local one stands in.
    DatabaseInfo& db = saved ? *saved : local;
    long savedCount = db.numDatabaseFields;
    DatabaseFieldInfo** savedFields = db.databaseFields;
    db.numDatabaseFields = 2;
    db.databaseFields = fields;
    d.gs.dbInfo = &db;

    // A page gains a missing leading slash, and one ending in "/" or "?" gets "{default}"
    // appended. A host loses its trailing dot, which leaves "." empty.
    const struct {
        const char* page;
        const char* host;
        const char* pageAfter;
        const char* hostAfter;
    } cases[] = {
        {"docs/a.html", "example.com.", "/docs/a.html", "example.com"},
        {"/docs/", "example.com", "/docs/{default}", "example.com"},
        {"/search?", ".", "/search?{default}", ""},
    };
    for (const auto& c : cases) {
        LogEntry e(d.gs, d.cs, "");
        e.SetFieldByLogFieldNum_E(d.Named("page"), c.page);
        e.SetFieldByLogFieldNum_E(d.Named("host"), c.host);
        e.ProcessAfterFiltering_E();
        EXPECT_FALSE(d.gs.errorFlag) << d.p.ErrorText();
        // The stored values are read directly, so the check sees what ProcessAfterFiltering_E left
        // behind without any further derivation.
        EXPECT_STREQ(e.values[d.Named("page")], c.pageAfter);
        EXPECT_STREQ(e.values[d.Named("host")], c.hostAfter);
    }
    // The field list and the local database live on this stack frame, so the old pointers go back
    // before the test ends. The checks above are EXPECTs, which do not leave the test early.
    db.numDatabaseFields = savedCount;
    db.databaseFields = savedFields;
    d.gs.dbInfo = saved;
}

TEST(DerivedFieldsTest, HostsLookedUpBeforeOrAfterFiltering) {
    // Names come from a table in memory, put in place for the length of this test, so no real name
    // lookup takes place.
    TableResolver resolver;
    resolver.names["10.0.0.1"] = "one.example.org";
    ScopedResolver scoped(resolver);
    const char* line = "10.0.0.1 - - [03/Mar/1999:09:34:56 +0000] \"GET / HTTP/1.0\" 200 1";

    DerivedPair before("ApacheExtended");
    before.cs.look_up_ip_numbers = true;
    // With the early lookup the host already has its name when the domain description is derived
    // from it, so "org" gives Non-profit; a bare address has no description.
    before.cs.look_up_ip_numbers_before_filtering = true;
    LogEntry early(before.gs, before.cs, line);
    EXPECT_EQ(before.Value(early, "host"), "one.example.org");
    EXPECT_EQ(before.Value(early, "domain description"), "Non-profit");

    DerivedPair after("ApacheExtended");
    after.cs.look_up_ip_numbers = true;
    LogEntry late(after.gs, after.cs, line);
    // The host is checked before ProcessAfterFiltering_E runs, because that call replaces the
    // address with the name.
    EXPECT_EQ(after.Value(late, "host"), "10.0.0.1");
    late.ProcessAfterFiltering_E();
    EXPECT_STREQ(late.values[after.Named("host")], "one.example.org");

    // Lookups off: the text itself, and the resolver is never asked.
    DerivedPair off("ApacheExtended");
    // The two lookups above have already raised the count, so it is compared with its value just
    // before the call and not with zero.
    long asked = resolver.nameQuestions;
    EXPECT_STREQ(ReverseDNS_E(off.gs, off.cs, "10.0.0.1"), "10.0.0.1");
    EXPECT_EQ(resolver.nameQuestions, asked);
}

TEST(DerivedFieldsTest, AgentWithoutAnAgentFieldStoresNothing) {
    DerivedPair d;
    d.UseFields({"page"});
    LogEntry e(d.gs, d.cs, "/index.html");
    // The agent is still taken apart into the entry's own members although the configuration has
    // no field to hold the results. The page, which is the sole source field, must come through
    // unchanged.
    e.ParseBrowser_E("Mozilla/4.04 [en] (Win95; I)");
    EXPECT_FALSE(d.gs.errorFlag) << d.p.ErrorText();
    EXPECT_STREQ(e.browserType, "Netscape Navigator");
    EXPECT_STREQ(e.browserVersion, "4.04");
    EXPECT_STREQ(e.operatingSystem, "Windows 95");
    EXPECT_EQ(d.Value(e, "page"), "/index.html");
}

