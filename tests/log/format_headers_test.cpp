/*
 * Passes log header lines to HandleFormatLine_E and checks the log fields, format name, date and
 * time codes and option entries that result. A line is given together with its format type, and
 * the outcome is read from the gs and cs of a ReadPair. The field table is compared through
 * ExpectFields, while FieldOptionLines and FieldEntries read the stored log_field_index commands,
 * which must agree with it. Field contents mean little after an error, so errorFlag is asserted
 * before fields are compared.
 */
#include "log/format_headers.h"

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "config/config_types.h"
#include "config/option_instances.h"
#include "config/post_config_setup.h"
#include "log/read_log_support.h"

namespace {

// One expected row. The index is the column counted from 1; the subindex is 0 for a whole column,
// or the part within it counted from 1. In a request column 5, the operation is 5,1 and the page
// 5,2.
struct Placed {
    const char* name;
    const char* type;
    long index;
    long subindex;
};

// Expects each named field at its place with its type.
void ExpectFields(ReadPair& t, const std::vector<Placed>& fields) {
    for (const Placed& f : fields) {
        long n = t.FieldNumber(f.name);
        // A missing field gives a negative number, which must not reach Field below.
        ASSERT_GE(n, 0) << f.name;
        EXPECT_STREQ(t.Field(n).typeName.c_str(), f.type) << f.name;
        EXPECT_STREQ(t.Field(n).positionTypeName.c_str(), "index_subindex") << f.name;
        EXPECT_EQ(t.Field(n).index, f.index) << f.name;
        EXPECT_EQ(t.Field(n).subindex, f.subindex) << f.name;
    }
}

// The option text of every log_field_index instance.
std::string FieldOptionLines(ReadPair& t) {
    std::string text;
    for (ConfigCommand* c : *t.cs.config_commands) {
        if (!c->IsSettable() || c->Type() != kCommandTypeLogFieldIndex) continue;
        const char* line = c->AsString_E(t.gs, t.cs, true, false);
        // A command without text adds an empty line, because a null pointer can't be appended to a
        // string.
        text += line ? line : "";
        text += "\n";
    }
    return text;
}

// The first settable log_field_index entry of each field number: its option
// text and each value's set and used marks.
std::map<long, std::string> FieldEntries(ReadPair& t) {
    std::map<long, std::string> entries;
    for (ConfigCommand* c : *t.cs.config_commands) {
        // Commands without values are skipped here because the next line reads values[0], the
        // field number.
        if (!c->IsSettable() || c->Type() != kCommandTypeLogFieldIndex || c->values.empty()) continue;
        long n = c->values[0]->GetAsLong();
        if (entries.count(n)) continue;
        std::string marks;
        // Each value adds two marks and a blank: "su " for set and used, "s- " for set only, "-- "
        // for neither.
        for (ConfigVar* v : c->values) marks += std::string(v->set ? "s" : "-") + (v->used ? "u " : "- ");
        entries[n] = c->AsString_E(t.gs, t.cs, true, false) + std::string("| ") + marks;
    }
    return entries;
}

}  // namespace

// A field line written over the entries an earlier one left must leave each
// field the entry a fresh copy would, marks included; entries past its fields stay.
TEST(FormatHeaders, FieldLineOverEarlierEntriesGivesFreshEntries) {
    const char* wide =
        "#Fields: date time c-ip cs-username cs-method cs-uri-stem sc-status sc-bytes cs(User-Agent) cs(Referer)";
    const char* narrow = "#Fields: date time c-ip cs-uri-stem sc-status";
    // The pairs cover the same line again, a growing line, a shrinking line, and one with other
    // names in another order.
    const struct {
        const char* first;
        const char* second;
    } kCases[] = {{narrow, narrow}, {narrow, wide}, {wide, narrow}, {wide, "#Fields: x-a cs-uri-stem time s-ip"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.first) + " then " + c.second);
        ReadPair over, fresh;
        // Both pairs read the first line, so that before the second line they differ only in their
        // stored entries and marks.
        for (ReadPair* t : {&over, &fresh}) HandleFormatLine_E(t->gs, t->cs, c.first, kLogFormatTypeIISExtended);
        // Entries read since are marked used; a fresh copy takes the template's marks.
        for (ConfigCommand* e : SettableInstances(over.cs, kCommandTypeLogFieldIndex)) InstanceText(e, 1);
        // Taken after the used marks are changed and before the second line, so a later difference
        // can only come from that line.
        const std::map<long, std::string> before = FieldEntries(over);
        // Without entries, the second line stores a fresh copy for every field.
        OptionTable& table = *fresh.cs.config_commands;
        // Walks backwards because erasing moves the later elements down; going forwards would skip
        // the one after each erased entry.
        for (size_t i = table.size(); i-- > 0;) {
            if (table[i]->IsSettable() && table[i]->Type() == kCommandTypeLogFieldIndex) {
                // The table holds plain pointers, so the command is freed before its slot is
                // erased.
                delete table[i];
                table.erase(table.begin() + static_cast<long>(i));
            }
        }
        for (ReadPair* t : {&over, &fresh}) HandleFormatLine_E(t->gs, t->cs, c.second, kLogFormatTypeIISExtended);
        ASSERT_FALSE(over.gs.errorFlag) << over.Reported();
        ASSERT_FALSE(fresh.gs.errorFlag) << fresh.Reported();
        ASSERT_EQ(over.cs.log_field_count, fresh.cs.log_field_count);
        std::map<long, std::string> overEntries = FieldEntries(over), freshEntries = FieldEntries(fresh);
        // Field numbers start at 1 in the option entries. A number without an entry reads as an
        // empty text, so an entry present on one side only shows up as a difference.
        for (long n = 1; n <= over.cs.log_field_count; n++) EXPECT_EQ(overEntries[n], freshEntries[n]) << n;
        for (const auto& entry : before) {
            // Numbers within the new count were compared with the fresh pair above; those beyond
            // it must still equal the snapshot.
            if (entry.first > over.cs.log_field_count) {
                EXPECT_EQ(overEntries[entry.first], entry.second) << entry.first;
            }
        }
    }
}

TEST(FormatHeaders, W3CFieldsLine) {
    ReadPair t;
    // Both flags start as true so that finding them false afterwards proves the header line
    // cleared them.
    t.cs.comma_space_between_log_fields = true;
    t.cs.treat_brackets_as_quotes = true;
    HandleFormatLine_E(t.gs, t.cs, "#Fields: date time c-ip cs-method cs-uri-stem sc-status", kLogFormatTypeIISExtended);
    ASSERT_FALSE(t.gs.errorFlag) << t.Reported();
    // Columns are renamed on the way in: c-ip becomes host, cs-uri-stem becomes page and sc-status
    // becomes the integer field response.
    ExpectFields(t, {{"date", "date", 1, 0},
                     {"time", "time", 2, 0},
                     {"host", "host", 3, 0},
                     {"protocol", "flat", 4, 0},
                     {"page", "page", 5, 0},
                     {"response", "integer", 6, 0}});
    EXPECT_STREQ(t.cs.log_file_format.c_str(), "IISExtended");
    EXPECT_EQ(t.cs.log_date_format_code, 9);
    EXPECT_EQ(t.cs.log_time_format_code, 6);
    EXPECT_FALSE(t.cs.comma_space_between_log_fields);
    EXPECT_FALSE(t.cs.treat_brackets_as_quotes);
    // Written back as option text, and the derived date/time built from date and time.
    std::string lines = FieldOptionLines(t);
    // The option text gives the number, name, type, position type, index and subindex. "lfi 3 host
    // host index_subindex 3 0" is field 3, named host, of type host, taken whole from column 3.
    for (const char* line : {"lfi 1 date date index_subindex 1 0 ", "lfi 2 time time index_subindex 2 0 ",
                             "lfi 3 host host index_subindex 3 0 ", "lfi 4 protocol flat index_subindex 4 0 ",
                             "lfi 5 page page index_subindex 5 0 ", "lfi 6 response integer index_subindex 6 0 "})
        EXPECT_NE(lines.find(line), std::string::npos) << line << "\n" << lines;
    EXPECT_GE(t.FieldNumber("date/time"), 0);
}

TEST(FormatHeaders, NetscapeTemplate) {
    ReadPair t;
    HandleFormatLine_E(t.gs, t.cs,
                       "format=%Ses->client.ip% - %Req->vars.auth-user% [%SYSDATE%] \"%Req->reqpb.clf-request%\" "
                       "%Req->srvhdrs.clf-status% %Req->srvhdrs.content-length%",
                       kLogFormatTypeNetscape);
    ASSERT_FALSE(t.gs.errorFlag) << t.Reported();
    // The bare "-" counts as column 2 and gets a field. The quoted request is column 5 and splits
    // into three fields with subindexes 1 to 3.
    ExpectFields(t, {{"host", "host", 1, 0},
                     {"-", "flat", 2, 0},
                     {"user", "flat", 3, 0},
                     {"date/time", "date/time", 4, 1},
                     {"operation", "flat", 5, 1},
                     {"page", "page", 5, 2},
                     {"protocol", "flat", 5, 3},
                     {"response", "integer", 6, 0},
                     {"size", "size", 7, 0}});
    EXPECT_STREQ(t.cs.log_file_format.c_str(), "Netscape");
    EXPECT_EQ(t.cs.log_date_format_code, 4);
    EXPECT_TRUE(t.cs.treat_brackets_as_quotes);
}

TEST(FormatHeaders, WebSTARLineAndEuropeanDates) {
    for (bool european : {false, true}) {
        ReadPair t;
        // Set before the header is handled, since the date format code is chosen at that point: 1
        // for European dates, otherwise 0.
        t.cs.european_dates = european;
        HandleFormatLine_E(t.gs, t.cs, "!!LOG_FORMAT DATE TIME RESULT HOSTNAME URL BYTES_SENT", kLogFormatTypeWebSTAR);
        ASSERT_FALSE(t.gs.errorFlag) << t.Reported();
        ExpectFields(t, {{"date", "date", 1, 0}, {"host", "host", 4, 0}, {"size", "size", 6, 0}});
        EXPECT_STREQ(t.cs.log_file_format.c_str(), "WebSTAR");
        EXPECT_EQ(t.cs.log_date_format_code, european ? 1 : 0);
        EXPECT_TRUE(t.cs.single_tab_between_log_fields);
    }
}

TEST(FormatHeaders, CommonLogFormatTemplateSwitchesToThePreset) {
    ReadPair t;
    // The template names a ready-made format instead of listing columns, so the fields are those
    // of the preset: host is at 1,1 here, but at 1,0 in the Netscape template above.
    HandleFormatLine_E(t.gs, t.cs, "format=COMMON_LOG_FORMAT", kLogFormatTypeNetscape);
    ASSERT_FALSE(t.gs.errorFlag) << t.Reported();
    EXPECT_STREQ(t.cs.log_file_format.c_str(), "CommonAccess");
    EXPECT_EQ(t.cs.log_date_format_code, 4);
    EXPECT_EQ(t.cs.log_time_format_code, 4);
    ExpectFields(t, {{"page", "page", 5, 2}, {"host", "host", 1, 1}});
}

TEST(FormatHeaders, UnknownAndQuotedColumns) {
    ReadPair t;
    // Column 3 must come out as "x-odd": the quotes, percent signs and apostrophe are dropped from
    // the name.
    HandleFormatLine_E(t.gs, t.cs, "#Fields: s-ip  \"%x-odd'%\" cs-uri-stem", kLogFormatTypeIISExtended);
    ASSERT_FALSE(t.gs.errorFlag) << t.Reported();
    // The empty column between two blanks still takes number 2.
    ExpectFields(t, {{"s-ip", "flat", 1, 0}, {"x-odd", "flat", 3, 0}, {"page", "page", 4, 0}});
    EXPECT_STREQ(t.Field(t.FieldNumber("s-ip")).dividers.c_str(), ":");
}

TEST(FormatHeaders, RepeatedHeaderAddsNoFields) {
    ReadPair t;
    const char* header = "#Fields: date time c-ip cs(User-Agent) cs-uri-stem";
    HandleFormatLine_E(t.gs, t.cs, header, kLogFormatTypeIISExtended);
    // Counted after the first pass, so the second must find the fields again by name and not
    // append copies.
    long count = t.cs.log_field_count;
    HandleFormatLine_E(t.gs, t.cs, header, kLogFormatTypeIISExtended);
    ASSERT_FALSE(t.gs.errorFlag) << t.Reported();
    EXPECT_EQ(t.cs.log_field_count, count);
    ExpectFields(t, {{"browser", "agent", 4, 0}});
}

TEST(FormatHeaders, NothingChangesWithoutAutodetection) {
    ReadPair t;
    // With detection off, even a valid header is ignored, without an error.
    t.cs.autodetect_log_format = false;
    // Copied into a string of its own, so the comparison below sees the old text even if the
    // setting is changed.
    std::string format = t.cs.log_file_format.c_str();
    long count = t.cs.log_field_count;
    HandleFormatLine_E(t.gs, t.cs, "#Fields: date time", kLogFormatTypeIISExtended);
    EXPECT_FALSE(t.gs.errorFlag);
    EXPECT_EQ(t.cs.log_file_format.c_str(), format);
    EXPECT_EQ(t.cs.log_field_count, count);
}

TEST(FormatHeaders, HeaderEndingAtItsPrefixHasNoColumns) {
    // Both lines stop right after the prefix, so reading on for a first column must cope with the
    // end of the text.
    for (const char* line : {"#Fields:", "!!LOG_FORMAT"}) {
        ReadPair t;
        HandleFormatLine_E(t.gs, t.cs, line, line[0] == '#' ? kLogFormatTypeIISExtended : kLogFormatTypeWebSTAR);
        EXPECT_FALSE(t.gs.errorFlag) << t.Reported();
        // Fields may exist without a header column; index 0 shows that none was given a place in
        // the line.
        for (long i = 0; i < t.cs.log_field_count; i++) EXPECT_EQ(t.Field(i).index, 0) << line;
    }
}

TEST(FormatHeaders, TooWideHeaderIsAnError) {
    ReadPair t;
    std::string header = "#Fields:";
    // The names run from x-col0 to x-col119. They are all different, so no column can reuse the
    // field of an earlier one.
    for (int i = 0; i < 120; i++) header += " x-col" + std::to_string(i);
    HandleFormatLine_E(t.gs, t.cs, header.c_str(), kLogFormatTypeIISExtended);
    EXPECT_TRUE(t.gs.errorFlag);
    // The error must come before the table passes its limit, not after.
    EXPECT_LE(t.cs.log_field_count, kMaxLogFields);
}
