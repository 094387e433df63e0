// The post-configuration steps of log reading: the log source text, date and
// time codes, log fields and derived fields, and the compiled filters.
#include "log/log_setup.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/config_types.h"
#include "config/field_descriptions.h"
#include "config/post_config_setup.h"
#include "config/setup_pair.h"
#include "foundation/globals_struct.h"
#include "log/filter.h"

namespace {

// The derived-field tests look these names up one by one, so the order here doesn't matter, but
// the number of entries does: six source fields plus these twelve give the 18 expected below.
const std::vector<std::string> kDerivedNames = {
    "search terms", "domain description", "browser OS",  "browser version", "browser type", "size range",
    "log filename", "date/time",          "hour of day", "day of week",     "week of year", "day of year"};

// Returns 0 for a missing name and 2 or more for a duplicate, so comparing with 1 catches both.
long CountNamed(SetupPair& s, const std::string& name) {
    long count = 0;
    for (const std::string& n : s.LogFieldNames()) count += n == name;
    return count;
}

// Every log field as "name|type|marker|icon|sources", in table order.
std::vector<std::string> Table(SetupPair& s) {
    std::vector<std::string> rows;
    // Rows cover only the fields below log_field_count. Dividers, position type and display state
    // are left out, so two equal tables may still differ in those.
    for (long i = 0; i < s.cs.log_field_count; i++) {
        LogFieldInfo* f = s.cs.log_fields[i];
        rows.push_back(std::string(f->name.c_str()) + "|" + f->typeName.c_str() + "|" + f->marker.c_str() + "|" +
                       f->leafIcon.c_str() + "|" + std::to_string(f->sourceField1) + "," +
                       std::to_string(f->sourceField2));
    }
    return rows;
}

}  // namespace

// ---- Log set-up

TEST(PostConfigSetupLog, LogSourceTextByType) {
    // Each case sets the path, the directory, the expression and the command together, so the
    // expected text shows that the type alone picks which of them is used. The type is matched
    // without regard to case for File and file, and nolog gives an empty text without an error.
    struct Case {
        const char* type;
        const char* text;
    } cases[] = {{"File", "/var/log/my logs/a.log"},
                 {"file", "/var/log/my logs/a.log"},
                 {"Stdin", "stdin"},
                 {"RegularExpression", "/logs/{{a.*\\.log}}"},
                 {"Command", "`zcat /x.gz`"},
                 {"nolog", ""}};
    for (const Case& c : cases) {
        SetupPair s;
        // The path holds a space and the expression a backslash, hence the single quotes. The
        // expected text shows that both come through unchanged.
        s.Apply(std::string("-lst ") + c.type +
                " -lp '/var/log/my logs/a.log' -lred /logs/ -lfre 'a.*\\.log' -lc 'zcat /x.gz'");
        ASSERT_FALSE(s.gs.errorFlag) << s.p.ErrorText();
        PostConfigSetupLog_E(s.gs, s.cs);
        ASSERT_FALSE(s.gs.errorFlag) << c.type << s.p.ErrorText();
        EXPECT_EQ(std::string(s.cs.log_source_text.c_str()), c.text) << c.type;
    }
    // With an empty directory the text must begin directly with the braces, with no slash put in
    // front.
    SetupPair s;
    s.Apply("-lred '' -lst RegularExpression");
    PostConfigSetupLog_E(s.gs, s.cs);
    EXPECT_EQ(s.cs.log_source_text.find("{{"), 0);

    // The same pair is used again: the later -lst replaces RegularExpression, and the unknown type
    // must be reported by name.
    s.Apply("-lst Pipe");
    PostConfigSetupLog_E(s.gs, s.cs);
    EXPECT_EQ(s.Reported(),
              "Unknown value for log_source_type: expected File, RegularExpression, Command, or Stdin; found Pipe\n");
}

// Formats are matched exactly, since the upper-case MM/DD/YY is refused, yet several spellings can
// share a code: mmddyyyy and mm/dd/yyyy both give 3. The date is settled first, so a refused date
// leaves the time code untouched even when the time format is valid, while a refused time keeps
// the date code already stored.
TEST(PostConfigSetupLog, DateAndTimeFormatCodes) {
    struct Case {
        const char* date;
        const char* time;
        long dateCode;  // -1: refused
        long timeCode;  // -1: refused
    } cases[] = {
        {"mm/dd/yy", "hh:mm:ss", 0, 6},
        {"dd/mm/yy", "hhmm", 1, 7},
        {"m/d/yy", "h:mm:ss AM/PM", 2, 8},
        {"mmddyyyy", "hh:mm:ss", 3, 6},
        {"mm/dd/yyyy", "hh:mm:ss", 3, 6},
        {"dd/mmm/yyyy:hh:mm:ss", "dd/mmm/yyyy:hh:mm:ss", 4, 4},
        {"mm/dd/yyyy:hh:mm:ss", "mm/dd/yyyy hh:mm:ss", 5, 5},
        {"yyyy-mm-dd", "hh:mm:ss", 9, 6},
        {"yyyy/mm/dd", "hh:mm:ss", 10, 6},
        {"yyyymmdd", "hh:mm:ss", 11, 6},
        {"www mmm dd hh:mm:ss yyyy", "www mmm dd hh:mm:ss yyyy", 12, 12},
        {"mm/dd/yy", "www mmm dd hh:mm:ss yyyy", 0, 12},
        {"mmm dd", "seconds_since_jan1_1970", 13, 14},
        {"seconds_since_jan1_1970", "hh:mm:ss", 14, 6},
        {"dd.mm.yy", "hh:mm:ss", -1, -1},
        {"hh:mm:ss", "hh:mm:ss", -1, -1},
        {"MM/DD/YY", "hh:mm:ss", -1, -1},
        {"mm/dd/yy", "mm/dd/yy", 0, -1},
        {"mm/dd/yy", "", 0, -1},
    };
    for (const Case& c : cases) {
        SetupPair s;
        // 99 is none of the expected codes, so finding it afterwards proves that the set-up didn't
        // write the code. For dd.mm.yy with hh:mm:ss both stay 99; for mm/dd/yy with an empty time
        // the date becomes 0 and only the time stays 99.
        s.cs.log_date_format_code = 99;
        s.cs.log_time_format_code = 99;
        s.Apply(std::string("-ldf '") + c.date + "' -ltf '" + c.time + "'");
        ASSERT_FALSE(s.gs.errorFlag) << s.p.ErrorText();
        PostConfigSetupLog_E(s.gs, s.cs);
        EXPECT_EQ(s.cs.log_date_format_code, c.dateCode < 0 ? 99 : c.dateCode) << c.date;
        EXPECT_EQ(s.cs.log_time_format_code, c.timeCode < 0 ? 99 : c.timeCode) << c.date << " " << c.time;
        // The date is checked first because only one message is expected when both codes are
        // marked -1.
        if (c.dateCode < 0)
            EXPECT_EQ(s.Reported(), "Unknown log date format\n") << c.date;
        else if (c.timeCode < 0)
            EXPECT_EQ(s.Reported(), "Unknown log time format\n") << c.time;
        else
            EXPECT_FALSE(s.gs.errorFlag) << c.date << " " << c.time << s.p.ErrorText();
    }
}

// The twelve derived fields, each once however often the set-up runs, and
// written back into the option table marked "derived".
TEST(PostConfigSetupLog, DerivedFieldsAreAddedOnce) {
    // The table from the first set-up is the reference, and each later way of running the set-up
    // again must reproduce it row for row.
    SetupPair s;
    s.Apply(SixFieldsText());
    ASSERT_FALSE(s.gs.errorFlag) << s.p.ErrorText();
    EXPECT_EQ(s.cs.log_field_count, 6);
    PostConfigSetupLog_E(s.gs, s.cs);
    ASSERT_FALSE(s.gs.errorFlag) << s.p.ErrorText();
    std::vector<std::string> first = Table(s);
    ASSERT_EQ(s.cs.log_field_count, 18);
    for (const std::string& name : kDerivedNames) EXPECT_EQ(CountNamed(s, name), 1) << name;
    // Derived fields come after the source fields, at positions 6 to 17, so the source fields keep
    // their positions.
    for (long i = 6; i < 18; i++) EXPECT_EQ(s.cs.log_fields[i]->marker, "derived") << i;

    // A second run has to recognise the fields it added before; adding them blindly would bring
    // the count from 18 to 30.
    PostConfigSetupLog_E(s.gs, s.cs);
    ASSERT_FALSE(s.gs.errorFlag) << s.p.ErrorText();
    EXPECT_EQ(Table(s), first);
    ApplyLogFileFormat_E(s.gs, s.cs);
    ASSERT_FALSE(s.gs.errorFlag) << s.p.ErrorText();
    EXPECT_EQ(Table(s), first);
    SetupDerivedLogFields_E(s.gs, s.cs);
    EXPECT_EQ(Table(s), first);
    // A format preset puts its own fields back at the start and lowers the
    // count; the derived fields come back once each.
    SetNumLogFields_E(s.gs, s.cs, 6);
    // Position 2 is the third field, so the index passed is 3: table positions count from 0 and
    // log field indexes from 1.
    s.cs.log_fields[2]->Set("host", "host", "index_subindex", 3, 0, "/", true, false, "f.gif", "d.gif", "", "");
    SetupDerivedLogFields_E(s.gs, s.cs);
    ASSERT_FALSE(s.gs.errorFlag) << s.p.ErrorText();
    EXPECT_EQ(Table(s), first);
    EXPECT_EQ(s.Instances(kCommandTypeLogFieldIndex).size(), 18u);

    // This array maps each special role to a position in log_fields, with -1 when no field fills
    // it, as for the page here. Check for -1 before using an entry as an index.
    const long* special = s.gs.specialLogFieldNumbers;
    EXPECT_EQ(special[kSpecialLogDate], 0);
    EXPECT_EQ(special[kSpecialLogTime], 1);
    EXPECT_EQ(special[kSpecialLogHost], 2);
    EXPECT_EQ(special[kSpecialLogAgent], 3);
    EXPECT_EQ(special[kSpecialLogURL], 4);
    EXPECT_EQ(special[kSpecialLogSize], 5);
    EXPECT_EQ(special[kSpecialLogPage], -1);
    long dateTime = special[kSpecialLogDateTime];
    // A position of 6 or more means the date/time field is a derived one. The assertion also stops
    // the test before a -1 could be used as an index below.
    ASSERT_GE(dateTime, 6);
    EXPECT_EQ(s.cs.log_fields[dateTime]->name, "date/time");
    EXPECT_EQ(s.cs.log_fields[dateTime]->sourceField1, 0);
    EXPECT_EQ(s.cs.log_fields[dateTime]->sourceField2, 1);
    EXPECT_TRUE(s.gs.dateTimeFieldDerivedOrAbsent);
    // -2 is not a table position, and it differs from the -1 of an absent role: the log filename
    // takes its value from no other log field.
    EXPECT_EQ(s.cs.log_fields[special[kSpecialLogFilename]]->sourceField1, -2);
    // Hour of day is built on the derived date/time field, not on the raw time at position 1, so
    // one derived field can be the source of another.
    EXPECT_EQ(s.cs.log_fields[special[kSpecialLogHourOfDay]]->sourceField1, dateTime);
    LogFieldInfo* version = s.cs.log_fields[special[kSpecialLogBrowserVersion]];
    EXPECT_EQ(version->typeName, "hierarchical");
    EXPECT_EQ(version->dividers, ".");
    EXPECT_TRUE(version->leftToRight);
    EXPECT_EQ(version->sourceField1, 3);
    EXPECT_EQ(s.cs.log_fields[special[kSpecialLogWeekOfYear]]->typeName, "integer");

    // The option table holds one log_field_index instance per field.
    std::vector<ConfigCommand*> lines = s.Instances(kCommandTypeLogFieldIndex);
    ASSERT_EQ(lines.size(), 18u);
    long derived = 0;
    for (ConfigCommand* c : lines) derived += s.Text(c, 12) == "derived";
    EXPECT_EQ(derived, 12);
}

// A saved configuration shows the derived fields as log_field_index lines;
// reading it back and setting up gives the same table and count.
TEST(PostConfigSetupLog, SavedDerivedFieldsReadBackToTheSameTable) {
    SetupPair s;
    s.Apply(SixFieldsText());
    PostConfigSetupLog_E(s.gs, s.cs);
    ASSERT_FALSE(s.gs.errorFlag) << s.p.ErrorText();
    std::string saved;
    long derivedLines = 0;
    for (ConfigCommand* c : s.Instances(kCommandTypeLogFieldIndex)) {
        std::string line = c->AsString_E(s.gs, s.cs, false, false);
        // The spaces on both sides make sure the marker is matched as a value of its own and not
        // as part of another word.
        derivedLines += line.find(" derived ") != std::string::npos;
        saved += line + "\n";
    }
    EXPECT_EQ(derivedLines, 12);
    EXPECT_EQ(saved.find("log_field_index "), 0u);

    SetupPair t;
    t.Apply(saved);
    ASSERT_FALSE(t.gs.errorFlag) << t.p.ErrorText();
    // Eighteen lines were read but only six count, because lines marked derived aren't taken as
    // source fields. The set-up then adds the twelve again, which is what keeps a save and reload
    // from doubling them.
    EXPECT_EQ(t.cs.log_field_count, 6);
    PostConfigSetupLog_E(t.gs, t.cs);
    ASSERT_FALSE(t.gs.errorFlag) << t.p.ErrorText();
    EXPECT_EQ(Table(t), Table(s));
    EXPECT_EQ(t.cs.log_field_count, s.cs.log_field_count);
}

// A derived field appears only when its source is there. With just a date/time and a page field,
// the log filename and the four calendar fields are added, while those for search terms, domain,
// browser and size are not.
TEST(PostConfigSetupLog, DerivedFieldsFollowTheSourceFields) {
    {
        SetupPair s;
        PostConfigSetupLog_E(s.gs, s.cs);
        ASSERT_FALSE(s.gs.errorFlag) << s.p.ErrorText();
        // No log fields: not even the log file name.
        EXPECT_EQ(s.cs.log_field_count, 0);
        // The flag is true both when date/time is derived and when there is none at all; it is
        // false only in the next case, where the log supplies the field itself.
        EXPECT_TRUE(s.gs.dateTimeFieldDerivedOrAbsent);
    }
    {
        SetupPair s;
        s.Apply(Lfi(1, "when", "date/time") + Lfi(2, "page", "page"));
        PostConfigSetupLog_E(s.gs, s.cs);
        ASSERT_FALSE(s.gs.errorFlag) << s.p.ErrorText();
        EXPECT_EQ(s.LogFieldNames(), (std::vector<std::string>{"when", "page", "log filename", "hour of day",
                                                                "day of week", "week of year", "day of year"}));
        EXPECT_FALSE(s.gs.dateTimeFieldDerivedOrAbsent);
        EXPECT_EQ(s.gs.specialLogFieldNumbers[kSpecialLogDateTime], 0);
        EXPECT_EQ(s.gs.specialLogFieldNumbers[kSpecialLogPage], 1);
    }
}

TEST(PostConfigSetupLog, InstancesAreNormalizedAndKeepTheirDisplayState) {
    SetupPair s;
    s.Apply("lfi 1 Path Page 'Index/subindex' 1 0 / t t f.gif d.gif '' ''\n"
            "lfi 2 host host index_subindex 2 0 . f f h.gif n.gif expanded ''\n"
            "lfi 3 x Flat index_subindex 3 0 '' f f x.gif x.gif '' ''\n");
    ASSERT_FALSE(s.gs.errorFlag) << s.p.ErrorText();
    s.gs.expandState.expandLogField = 2;
    s.gs.expandState.collapseLogField = 1;
    PostConfigSetupLog_E(s.gs, s.cs);
    ASSERT_FALSE(s.gs.errorFlag) << s.p.ErrorText();
    EXPECT_EQ(s.cs.log_fields[0]->name, "page");
    EXPECT_EQ(s.cs.log_fields[0]->typeName, "page");
    EXPECT_EQ(s.cs.log_fields[0]->positionTypeName, "index_subindex");
    EXPECT_EQ(s.cs.log_fields[1]->displayState, "");
    EXPECT_EQ(s.cs.log_fields[2]->displayState, "expanded");
    // Normalised names and states must reach the option lines as well as log_fields, or a saved
    // configuration would still hold the old text. In a line, value 0 is the field number, 1 to 3
    // are name, type and position type, and 11 is the display state.
    std::vector<ConfigCommand*> lines = s.Instances(kCommandTypeLogFieldIndex);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(s.Text(lines[0], 1), "page");
    EXPECT_EQ(s.Text(lines[0], 2), "page");
    EXPECT_EQ(s.Text(lines[0], 3), "index_subindex");
    EXPECT_EQ(s.Text(lines[1], 11), "");
    EXPECT_EQ(s.Text(lines[2], 2), "flat");
    EXPECT_EQ(s.Text(lines[2], 11), "expanded");
    // The field names stand for themselves where the language module has no text.
    EXPECT_EQ(s.p.Local("FIELD_NAME_X"), "x");
    EXPECT_EQ(s.p.Local("FIELD_DESCRIPTION_X"), "x");
}

// ---- Filters

TEST(PostConfigSetupFilters, SlotsFollowNumbersAndStateIsWrittenBack) {
    // Filter number n goes to slot n - 1 and the highest number sets the length. Numbers 1, 2 and
    // 5 therefore give five slots, with slots 2 and 3 left empty, and number 0 gets no slot
    // although its instance stays in the option table.
    SetupPair s;
    std::vector<std::string> texts(15, "");
    texts[0] = "do_b";
    texts[6] = "reject";
    texts[14] = "collapsed";
    for (long n : {1, 2, 5}) s.AddFilter(n, texts);
    s.AddFilter(0, texts);
    ASSERT_FALSE(s.gs.errorFlag) << s.p.ErrorText();
    // A position from 0, so this expands filter number 2, found at list[1] and lines[1].
    s.gs.expandState.expandFilter = 1;
    PostConfigSetupFilters_E(s.gs, s.cs);
    ASSERT_FALSE(s.gs.errorFlag) << s.p.ErrorText();
    ASSERT_EQ(s.cs.filter_count, 5);
    ASSERT_EQ(s.cs.filters->size(), 5u);
    std::vector<Filter*>& list = *s.cs.filters;
    EXPECT_EQ(list[0]->texts[kFilterType], "do_b");
    EXPECT_EQ(list[2]->texts[kFilterType], "");
    EXPECT_EQ(list[3]->texts[kFilterType], "");
    EXPECT_EQ(list[4]->texts[kFilterThenStatementType], "reject");
    EXPECT_EQ(list[1]->texts[kFilterDisplayState], "expanded");
    EXPECT_EQ(list[0]->texts[kFilterDisplayState], "collapsed");
    // The lines follow the order in which the filters were added, not the slots: lines[2] is
    // filter number 5, which sits at list[4].
    std::vector<ConfigCommand*> lines = s.Instances(kCommandTypeLogFilter);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(s.Text(lines[0], 16), "collapsed");
    EXPECT_EQ(s.Text(lines[1], 16), "expanded");
    EXPECT_EQ(s.Text(lines[2], 16), "collapsed");

    // -1 selects no single filter, so the results below come from the flags for all filters alone.
    s.gs.expandState.expandFilter = -1;
    s.gs.expandState.expandAllFilters = true;
    PostConfigSetupFilters_E(s.gs, s.cs);
    // The pointers were fetched before this run, so the set-up must update the instances in place
    // and not replace them. The loop stops at 3 because lines[3] is filter number 0.
    for (size_t i = 0; i < 3; i++) EXPECT_EQ(s.Text(lines[i], 16), "expanded") << i;
    // The test doesn't clear expandAllFilters first, and collapsed is still the expected result.
    s.gs.expandState.collapseAllFilters = true;
    PostConfigSetupFilters_E(s.gs, s.cs);
    for (size_t i = 0; i < 3; i++) EXPECT_EQ(s.Text(lines[i], 16), "collapsed") << i;
}

// A filter whose instance is gone is not applied any more.
TEST(PostConfigSetupFilters, ListIsRebuiltFromTheCurrentInstances) {
    SetupPair s;
    std::vector<std::string> texts(15, "");
    texts[0] = "do_b";
    s.AddFilter(1, texts);
    s.AddFilter(3, texts);
    PostConfigSetupFilters_E(s.gs, s.cs);
    // Numbers 1 and 3 need three slots, the middle one empty.
    ASSERT_EQ(s.cs.filter_count, 3);
    std::vector<ConfigCommand*>& table = *s.cs.config_commands;
    for (size_t i = 0; i < table.size(); i++) {
        if (table[i]->IsSettable() && table[i]->Type() == kCommandTypeLogFilter &&
            table[i]->values[0]->GetAsLong() == 3) {
            // The table holds plain pointers, so the instance is deleted and its entry erased
            // together; otherwise the next set-up would read a dangling pointer. The loop ends
            // here because erasing shifts the later entries.
            delete table[i];
            table.erase(table.begin() + static_cast<long>(i));
            break;
        }
    }
    PostConfigSetupFilters_E(s.gs, s.cs);
    // The highest number left is 1, so the list shrinks from three slots to one; a list that was
    // only added to would still hold filter 3.
    EXPECT_EQ(s.cs.filter_count, 1);
    EXPECT_EQ(s.cs.filters->size(), 1u);
}
