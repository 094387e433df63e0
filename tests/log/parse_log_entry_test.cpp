#include "log/parse_log_entry.h"

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/date_time.h"
#include "foundation/temp_string.h"
#include "log/read_log_support.h"

namespace {

enum Separators { kBlanks, kTabs, kBars, kCommas };

void UseSeparators(ConfigStruct& cs, Separators s, bool brackets) {
    cs.single_tab_between_log_fields = s == kTabs;
    cs.vertical_bar_between_log_fields = s == kBars;
    cs.comma_space_between_log_fields = s == kCommas;
    cs.treat_brackets_as_quotes = brackets;
}

struct TokenCase {
    const char* what;
    Separators separators;
    bool brackets;
    std::vector<ReadPair::FieldSpec> fields;
    std::string line;
    // The expected value of each listed field, in order; null: not checked.
    std::vector<const char*> values;
};

}  // namespace

TEST(ParseLogEntryTokens, FieldsCutFromTheLine) {
    const TokenCase cases[] = {
        {"runs of blanks are one separator", kBlanks, false, {{"a", "flat", 1, 0}, {"b", "flat", 2, 0}},
         "one  two", {"one", "two"}},
        {"two adjacent tabs hold an empty field", kTabs, false,
         {{"a", "flat", 1, 0}, {"b", "flat", 2, 0}, {"c", "flat", 3, 0}}, "x\t\ty", {"x", nullptr, "y"}},
        {"an empty quoted value", kBlanks, false, {{"a", "flat", 1, 0}, {"b", "flat", 2, 0}}, "\"\" x",
         {"{empty}", "x"}},
        {"a closing quote before a comma leaves an empty field", kCommas, false,
         {{"a", "flat", 1, 0}, {"b", "flat", 2, 0}, {"c", "flat", 3, 0}}, "\"q\", r", {"q", nullptr, "r"}},
        {"text before an opening quote is dropped", kBlanks, false, {{"a", "flat", 1, 0}, {"b", "flat", 2, 0}},
         "ab\"cd\" e", {"cd", "e"}},
        {"an apostrophe inside a word is part of it", kBlanks, false,
         {{"a", "flat", 1, 0}, {"b", "flat", 2, 0}, {"c", "flat", 3, 0}}, "x&y'z.example.com /it's 'q r'",
         {"x&y'z.example.com", "/it's", "q r"}},
        {"a field beyond the line", kBlanks, false, {{"a", "flat", 1, 0}, {"b", "flat", 5, 0}}, "one two",
         {"one", "{empty}"}},
        {"the lower-numbered of two fields at one place", kBlanks, false,
         {{"a", "flat", 1, 0}, {"b", "flat", 1, 0}}, "one", {"one", "{empty}"}},
        {"a quoted request split into words", kBlanks, false,
         {{"op", "flat", 1, 1}, {"pg", "flat", 1, 2}, {"pr", "flat", 1, 3}, {"code", "flat", 2, 0}},
         "\"GET /x HTTP/1.0\" 200", {"GET", "/x", "HTTP/1.0", "200"}},
        {"brackets as quotes", kBlanks, true, {{"when", "flat", 1, 1}, {"zone", "flat", 1, 2}, {"next", "flat", 2, 0}},
         "[03/Mar/1999:09:34:56 -0800] z", {"03/Mar/1999:09:34:56", "-0800", "z"}},
        {"brackets as text", kBlanks, false, {{"a", "flat", 1, 0}, {"b", "flat", 2, 0}}, "[a] b", {"[a]", "b"}},
        {"bars", kBars, false, {{"a", "flat", 1, 0}, {"b", "flat", 2, 0}, {"c", "flat", 3, 0}}, "a b|c|d",
         {"a b", "c", "d"}},
        {"a tab inside quotes in tab mode", kTabs, false, {{"a", "flat", 1, 0}, {"b", "flat", 2, 0}},
         "\"x\ty\"\tz", {"x\ty", "z"}},
        {"a long quoted value with markup and high bytes", kBlanks, false, {{"a", "flat", 1, 0}, {"b", "flat", 2, 0}},
         "\"Mozilla/5.0 (X11; Linux x86_64) <b>caf\xc3\xa9</b> end\" z",
         {"Mozilla/5.0 (X11; Linux x86_64) _b_caf___/b_ end", "z"}},
        {"markup far into a quoted value", kBlanks, false, {{"a", "flat", 1, 0}, {"b", "flat", 2, 0}},
         "\"abcdefghijklmnopqrstuvwxyz<\" q", {"abcdefghijklmnopqrstuvwxyz_", "q"}},
        {"the other quote inside a quoted value", kBlanks, false, {{"a", "flat", 1, 0}, {"b", "flat", 2, 0}},
         "\"it's long enough text here\" z", {"it's long enough text here", "z"}},
        {"a long request split into words", kBlanks, false,
         {{"op", "flat", 1, 1}, {"pg", "flat", 1, 2}, {"pr", "flat", 1, 3}, {"code", "flat", 2, 0}},
         "\"GET /a/very/long/page/name/index.html?q=1 HTTP/1.1\" 304",
         {"GET", "/a/very/long/page/name/index.html?q=1", "HTTP/1.1", "304"}},
        {"a tab splits bracketed words", kBlanks, true,
         {{"when", "flat", 1, 1}, {"zone", "flat", 1, 2}, {"next", "flat", 2, 0}},
         "[03/Mar/1999:09:34:56\t-0800] z", {"03/Mar/1999:09:34:56", "-0800", "z"}},
        {"many empty quoted values", kBlanks, false,
         {{"a", "flat", 1, 0}, {"b", "flat", 2, 0}, {"c", "flat", 3, 0}, {"d", "flat", 4, 0}, {"e", "flat", 5, 0},
          {"f", "flat", 6, 0}},
         "\"\" \"\" \"\" \"\" \"\" x", {"{empty}", "{empty}", "{empty}", "{empty}", "{empty}", "x"}},
    };
    // Tokens built in the pool, in a caller's buffer just long enough (then
    // copied to the pool), and left in a caller's roomy buffer.
    enum BufferUse { kPool, kTightBuffer, kRoomyBuffer, kRoomyBufferWithLength };
    for (BufferUse use : {kPool, kTightBuffer, kRoomyBuffer, kRoomyBufferWithLength}) {
        for (const TokenCase& c : cases) {
            ReadPair t;
            UseSeparators(t.cs, c.separators, c.brackets);
            t.Fields(c.fields);
            ASSERT_FALSE(t.gs.errorFlag) << c.what;
            std::vector<char> room(use == kTightBuffer ? c.line.size() + 8 : 4 * c.line.size() + 64, '#');
            LogEntry entry(t.gs, t.cs, c.line.c_str());
            if (use != kPool) entry.UseTokenBuffer(room.data(), room.size());
            if (use == kRoomyBufferWithLength) entry.SetLineLength(c.line.size());
            for (size_t i = 0; i < c.values.size(); i++) {
                const char* value = entry.GetFieldByLogFieldNum_E(static_cast<long>(i));
                ASSERT_FALSE(t.gs.errorFlag) << c.what << ": " << t.Reported();
                if (c.values[i]) {
                    EXPECT_STREQ(value, c.values[i]) << c.what << ", field " << i << ", buffer use " << use;
                }
            }
            // Every value is still whole once all are read.
            for (size_t i = 0; i < c.values.size(); i++) {
                if (c.values[i]) {
                    EXPECT_STREQ(entry.GetFieldByLogFieldNum_E(static_cast<long>(i)), c.values[i])
                        << c.what << ", field " << i << ", buffer use " << use;
                }
            }
        }
    }
}

// Token values share pool blocks: many short ones and some longer than a
// block holds keep their own text, and changing one in place leaves the
// others alone.
TEST(ParseLogEntryTokens, ManyAndLongTokensKeepTheirValues) {
    const size_t lengths[] = {1, 5, 126, 127, 128, 129, 300, 2, 511, 512, 513, 40, 40, 40, 40, 40, 40, 40, 40, 40};
    const long count = static_cast<long>(sizeof lengths / sizeof lengths[0]);
    ReadPair t;
    std::vector<std::string> names;
    for (long i = 0; i < count; i++) names.push_back("f" + std::to_string(i));
    std::vector<ReadPair::FieldSpec> fields;
    std::vector<std::string> tokens;
    std::string line;
    for (long i = 0; i < count; i++) {
        fields.push_back({names[static_cast<size_t>(i)].c_str(), "flat", i + 1, 0});
        tokens.push_back(std::string(lengths[i], static_cast<char>('a' + i)));
        line += (i ? " " : "") + tokens.back();
    }
    t.Fields(fields);
    ASSERT_FALSE(t.gs.errorFlag);
    LogEntry entry(t.gs, t.cs, line.c_str());
    std::vector<char*> values;
    for (long i = 0; i < count; i++) {
        values.push_back(const_cast<char*>(entry.GetFieldByLogFieldNum_E(i)));
        ASSERT_FALSE(t.gs.errorFlag) << t.Reported();
        EXPECT_EQ(values.back(), tokens[static_cast<size_t>(i)]) << "field " << i;
    }
    for (char* value : values) value[0] = '!';
    for (long i = 0; i < count; i++) {
        std::string expected = "!" + tokens[static_cast<size_t>(i)].substr(1);
        EXPECT_EQ(std::string(entry.GetFieldByLogFieldNum_E(i)), expected) << "field " << i;
    }
}

TEST(ParseLogEntryTokens, FieldNumberPositionTakesTokenByNumber) {
    ReadPair t;
    t.Fields({{"a", "flat", 0, 0}, {"b", "flat", 0, 0}});
    t.cs.log_fields[0]->positionTypeName = "use_field_number";
    t.cs.log_fields[0]->positionTypeCode = 0;
    t.cs.log_fields[1]->positionTypeName = "use_field_number";
    t.cs.log_fields[1]->positionTypeCode = 0;
    LogEntry entry(t.gs, t.cs, "one two");
    EXPECT_STREQ(entry.GetFieldByLogFieldNum_E(1), "two");
    EXPECT_STREQ(entry.GetFieldByLogFieldNum_E(0), "one");
}

TEST(ParseLogEntryTokens, TokeniserStopsAtTheWantedField) {
    ReadPair t;
    t.Fields({{"a", "flat", 1, 0}, {"b", "flat", 3, 0}});
    LogEntry entry(t.gs, t.cs, "one two three four");
    EXPECT_STREQ(entry.GetFieldByLogFieldNum_E(0), "one");
    EXPECT_FALSE(entry.endOfLine);
    EXPECT_STREQ(entry.cursor, "two three four");
    EXPECT_STREQ(entry.GetFieldByLogFieldNum_E(1), "three");
    // No field lies beyond index 3: the rest of the line is never read.
    EXPECT_STREQ(entry.cursor, "four");
}

TEST(ParseLogEntryTokens, HostIsLowerCasedAndMarkupCharactersReplaced) {
    ReadPair t;
    t.Fields({{"host", "host", 1, 0}, {"page", "flat", 2, 0}});
    LogEntry entry(t.gs, t.cs, "WWW.Example.COM /a<b>\xc3\xa9");
    EXPECT_STREQ(entry.GetFieldByLogFieldNum_E(0), "www.example.com");
    EXPECT_STREQ(entry.GetFieldByLogFieldNum_E(1), "/a_b___");
}

TEST(ParseLogEntryTokens, TokenNeverOverrunsItsBuffer) {
    ReadPair t;
    t.Fields({{"a", "flat", 1, 0}, {"b", "flat", 2, 0}});
    std::vector<char> room(8);
    std::string line = std::string(50, 'x') + " y";
    LogEntry entry(t.gs, t.cs, line.c_str());
    entry.UseTokenBuffer(room.data(), room.size());
    EXPECT_STREQ(entry.GetFieldByLogFieldNum_E(0), "xxxxxxx");
    EXPECT_STREQ(entry.GetFieldByLogFieldNum_E(1), "y");
}

TEST(ParseLogEntryTokens, SlotsCoverFieldsAndOddNumbersAreRefused) {
    ReadPair t;
    t.Fields({{"a", "flat", 1, 0}});
    LogEntry entry(t.gs, t.cs, "one");
    EXPECT_EQ(entry.valueCount, t.cs.log_field_count);
    EXPECT_STREQ(entry.GetFieldByLogFieldNum_E(-1), "unknown");
    EXPECT_FALSE(t.gs.errorFlag);
    EXPECT_STREQ(entry.GetFieldByLogFieldNum_E(t.cs.log_field_count), "");
    EXPECT_TRUE(t.gs.errorFlag);
}

TEST(ParseLogEntryTokens, SetFieldKeepsItsValueAgainstTheLine) {
    ReadPair t;
    t.Fields({{"a", "flat", 1, 0}, {"b", "flat", 2, 0}});
    LogEntry entry(t.gs, t.cs, "one two");
    entry.SetFieldByLogFieldNum_E(1, "set");
    EXPECT_STREQ(entry.GetFieldByLogFieldNum_E(0), "one");
    EXPECT_STREQ(entry.GetFieldByLogFieldNum_E(1), "set");
}

namespace {

struct DateCase {
    long code;
    const char* value;
    const char* expected;
};

// The year of "mmm dd" dates: this year, or the last for a later month.
std::string YearForMonth(long month) {
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    return std::to_string(local.tm_year + 1900 - (month > local.tm_mon + 1 ? 1 : 0));
}

std::string LocalText(time_t t, const char* format) {
    struct tm local;
    localtime_r(&t, &local);
    char text[64];
    if (format[1] == 'd')
        snprintf(text, sizeof text, "%02d/%s/%04d", local.tm_mday, monthnames[local.tm_mon + 1], local.tm_year + 1900);
    else
        snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

}  // namespace

TEST(ParseLogEntryDates, DateFormats) {
    ReadPair t;
    t.Fields({{"date", "date", 1, 0}, {"time", "time", 2, 0}});
    long date = t.FieldNumber("date");
    const std::string april = "05/Apr/" + YearForMonth(4);
    const std::string seconds = LocalText(920000000, "%d");
    const DateCase cases[] = {
        {0, "12/31/79", "31/Dec/2079"},  {0, "01/01/80", "01/Jan/1980"},   {0, "13/01/80", "{corrupt}"},
        {0, "1/1/80", "{corrupt}"},      {1, "31/12/99", "31/Dec/1999"},   {1, "31/13/99", "{corrupt}"},
        {2, "4/21/97", "21/Apr/1997"},   {2, "12/4/98", "04/Dec/1998"},    {2, "10/05/01", "05/Oct/2001"},
        {2, "13/4/98", "{corrupt}"},     {2, "4/21/", "{corrupt}"},        {2, "4/21", "{corrupt}"},
        {3, "03/04/1999", "04/Mar/1999"}, {3, "3/4/1999", "{corrupt}"},    {4, "03/Mar/1999:09:34:56", "03/Mar/1999"},
        {4, "03/Mar", "{corrupt}"},      {5, "03/04/1999:09:34:56", "04/Mar/1999"},
        {9, "1999-03-04", "04/Mar/1999"}, {9, "1999-3-4", "{corrupt}"},    {10, "1999/03/04", "04/Mar/1999"},
        {11, "19990304", "04/Mar/1999"}, {11, "1999034", "{corrupt}"},
        {12, "Thu Mar  4 09:34:56 1999", "04/Mar/1999"},                   {12, "Thu Mar  4", "{corrupt}"},
        {13, "Apr  5", april.c_str()},   {13, "Apr 5", "{corrupt}"},       {13, "Xyz 12", "{corrupt}"},
        {14, "920000000", seconds.c_str()}, {14, "soon", "{corrupt}"},
    };
    for (const DateCase& c : cases) {
        t.cs.log_date_format_code = c.code;
        LogEntry entry(t.gs, t.cs, "");
        entry.SetFieldByLogFieldNum_E(date, c.value);
        EXPECT_STREQ(entry.GetDate_E(), c.expected) << "code " << c.code << ": " << c.value;
        ASSERT_FALSE(t.gs.errorFlag);
    }
    t.cs.log_date_format_code = 6;
    LogEntry entry(t.gs, t.cs, "");
    entry.SetFieldByLogFieldNum_E(date, "12:00:00");
    EXPECT_STREQ(entry.GetDate_E(), "");
    EXPECT_NE(t.Reported().find("Unknown log date format"), std::string::npos);
}

TEST(ParseLogEntryDates, TimeFormats) {
    ReadPair t;
    t.Fields({{"date", "date", 1, 0}, {"time", "time", 2, 0}});
    long time = t.FieldNumber("time");
    const std::string seconds = LocalText(3600, "%H");
    const DateCase cases[] = {
        {4, "03/Mar/1999:09:34:56", "09:34:56"}, {4, "03/Mar/1999:", "{corrupt}"},
        {5, "03/04/1999 09:34:56", "09:34:56"},  {5, "03/04/1999 9:34:56", "{corrupt}"},
        {6, "9:05:00", "09:05:00"},              {6, "19:05:00", "19:05:00"},
        {7, "0934", "09:34:00"},                 {7, "934", "{corrupt}"},
        {8, "9:32:45 AM", "09:32:45"},           {8, "1:05:00 PM", "13:05:00"},
        {8, "12:00:00 AM", "00:00:00"},          {8, "12:30:00 PM", "12:30:00"},
        {8, "11:59:59 PM", "23:59:59"},          {8, "9:32:45 XM", "{corrupt}"},
        {8, "9:32 AM", "{corrupt}"},             {12, "Thu Mar  4 09:34:56 1999", "09:34:56"},
        {12, "Thu Mar  4 09", "{corrupt}"},      {14, "3600", seconds.c_str()},
    };
    for (const DateCase& c : cases) {
        t.cs.log_time_format_code = c.code;
        LogEntry entry(t.gs, t.cs, "");
        entry.SetFieldByLogFieldNum_E(time, c.value);
        EXPECT_STREQ(entry.GetTime_E(), c.expected) << "code " << c.code << ": " << c.value;
        ASSERT_FALSE(t.gs.errorFlag);
    }
    t.cs.log_time_format_code = 1;
    LogEntry entry(t.gs, t.cs, "");
    entry.SetFieldByLogFieldNum_E(time, "12:00:00");
    EXPECT_STREQ(entry.GetTime_E(), "");
    EXPECT_NE(t.Reported().find("Unknown log time format"), std::string::npos);
}

TEST(ParseLogEntryDates, DateTimeFormats) {
    ReadPair t;
    t.Fields({{"date/time", "date/time", 1, 0}});
    long dateTime = t.FieldNumber("date/time");
    struct Case {
        long date, time;
        const char* value;
        const char* expected;
    } cases[] = {
        {4, 4, "03/Mar/1999:09:34:56", "03/Mar/1999:09:34:56"},
        {3, 5, "03/04/1999 09:34:56", "04/Mar/1999 09:34:56"},
        {3, 5, "13/04/1999 09:34:56", "{corrupt}"},
        {12, 12, "Thu Mar  4 09:34:56 1999", "04/Mar/1999 09:34:56"},
        {12, 12, "Thu Mar  4 09:34:56", "{corrupt}"},
        {9, 6, "04/Mar/1999 09:34:56", "04/Mar/1999 09:34:56"},
    };
    for (const Case& c : cases) {
        t.cs.log_date_format_code = c.date;
        t.cs.log_time_format_code = c.time;
        LogEntry entry(t.gs, t.cs, "");
        entry.SetFieldByLogFieldNum_E(dateTime, c.value);
        EXPECT_STREQ(entry.GetDateTime_E(), c.expected) << c.value;
    }
}

TEST(ParseLogEntryFilter, FormatExpressionFillsFieldsOrRejects) {
    ReadPair t;
    t.Fields({{"a", "flat", 0, 0}, {"b", "flat", 0, 0}});
    t.cs.log_file_format_regular_expression = "^([^ ]*) ([^ ]*)$";
    LogEntry entry(t.gs, t.cs, "left right");
    EXPECT_FALSE(entry.Filter_E());
    EXPECT_STREQ(entry.GetFieldByLogFieldNum_E(0), "left");
    EXPECT_STREQ(entry.GetFieldByLogFieldNum_E(1), "right");

    ResetTempString(t.gs);
    LogEntry other(t.gs, t.cs, "one two three");
    EXPECT_TRUE(other.Filter_E());
    EXPECT_FALSE(t.gs.errorFlag);

    ReadPair bad;
    bad.cs.log_file_format_regular_expression = "([a-";
    LogEntry broken(bad.gs, bad.cs, "x");
    EXPECT_FALSE(broken.Filter_E());
    EXPECT_NE(bad.Reported().find("([a-"), std::string::npos);
}

TEST(ParseLogEntryFilter, CommonErrorLinesMustBeginWithABracket) {
    ReadPair t;
    t.cs.log_format_code = 19;
    LogEntry kept(t.gs, t.cs, "[Wed Mar 03 09:34:56 1999] [error] x");
    EXPECT_FALSE(kept.Filter_E());
    LogEntry dropped(t.gs, t.cs, "error x");
    EXPECT_TRUE(dropped.Filter_E());
}

TEST(ParseLogEntryFilter, FilterRunsPerEntryAreBounded) {
    ReadPair t;
    t.Apply("lf 1 reject lf 2 reject");
    ASSERT_FALSE(t.gs.errorFlag) << t.Reported();
    PostConfigSetupFilters_E(t.gs, t.cs);
    ASSERT_EQ(t.cs.filters->size(), 2u);
    LogEntry entry(t.gs, t.cs, "x");
    for (long i = 0; i < 2 * kFilterRunsPerFilter; i++) ASSERT_TRUE(entry.CountFilterRun_E(1));
    EXPECT_FALSE(entry.CountFilterRun_E(1));
    std::string shown = t.Reported();
    EXPECT_NE(shown.find("more than 200 times"), std::string::npos) << shown;
    EXPECT_NE(shown.find("at filter 2"), std::string::npos) << shown;
    // A new entry starts counting afresh.
    entry.Reset_E(t.gs, t.cs, "y");
    EXPECT_TRUE(entry.CountFilterRun_E(0));
}
