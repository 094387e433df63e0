/*
 * Exercises the path from a format name to usable fields: resolving the name, installing the
 * preset with its derived fields, splitting sample lines, writing a default configuration and
 * detecting the format of a log. Most tests build a FormatPair, apply option text, run
 * PostConfigSetupLog_E where the fields come from options, and then install a format. Results are
 * read from the configuration record, from the stored options or from a parsed entry. Errors
 * travel in gs.errorFlag, so the flag is checked after each step whose result the next one needs.
 */
#include "log/log_formats.h"

#include <regex.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/program.h"
#include "config/config_types.h"
#include "config/field_descriptions.h"
#include "config/name_tables.h"
#include "config/option_copies.h"
#include "config/read_config_file.h"
#include "foundation/config_struct.h"
#include "foundation/errors.h"
#include "foundation/globals_struct.h"
#include "foundation/text_helpers.h"
#include "initialised_pair.h"
#include "log/format_headers.h"
#include "log/log_setup.h"
#include "log/parse_log_entry.h"
#include "test_support.h"

namespace {

// An initialised pair (built-in English texts, default options) over an empty
// information directory.
struct FormatPair : InitialisedPair {
    // Installs a format the way every caller does: the preset, then the derived fields.
    void UseFormat(const char* format) {
        cs.log_file_format = format;
        ApplyLogFileFormat_E(gs, cs);
    }
    // The index is not checked, so it must be below cs.log_field_count.
    LogFieldInfo& Field(long i) { return *cs.log_fields[i]; }
    // Gives the first field of that name, or -1. Tests use the -1 to show that an earlier format's
    // field is gone.
    long Named(const char* name) {
        for (long i = 0; i < cs.log_field_count; i++)
            if (cs.log_fields[i]->name == name) return i;
        return -1;
    }
    // The fields a preset installed (everything but the derived ones).
    long OwnFieldCount() {
        // Own and derived fields share one array, and the marker tells them apart.
        long n = 0;
        for (long i = 0; i < cs.log_field_count; i++)
            if (cs.log_fields[i]->marker != "derived") n++;
        return n;
    }
    std::string Option(const char* name) {
        // Reads the stored option, which can differ from the working codes in cs: a preset may set
        // a code and leave the option alone. A null text becomes empty so that it can be compared.
        const char* text = GetStringConfigVar_E(gs, cs, name, 0);
        return text ? text : "";
    }
    std::vector<ConfigCommand*> Instances(CommandType type) {
        // The pointers are borrowed from cs.config_commands and are of use only while the pair
        // lives.
        std::vector<ConfigCommand*> found;
        for (ConfigCommand* c : *cs.config_commands)
            if (c->IsSettable() && c->Type() == type) found.push_back(c);
        return found;
    }
};

std::string Str(const sstring& s) { return s.c_str(); }

// A text as one value of option text.
std::string Quoted(const std::string& text) { return QuoteOptionValue(sstring(text.c_str()), true).c_str(); }

std::vector<std::string> DataLines(const std::string& logName) {
    return SplitLines(ReadFile(TestDataPath("logs/" + logName)));
}

// The sub-matches of the expression's match in line; empty when it does not match.
std::vector<std::string> Groups(const std::string& expression, const std::string& line, size_t* groupCount) {
    // Three outcomes can be told apart. An expression that does not compile sets groupCount to the
    // largest size_t, one that does not match gives an empty list with the true count, and a match
    // gives one text per group.
    regex_t re;
    std::vector<std::string> groups;
    if (regcomp(&re, expression.c_str(), REG_EXTENDED) != 0) {
        *groupCount = static_cast<size_t>(-1);
        return groups;
    }
    *groupCount = re.re_nsub;
    // Element 0 receives the whole match, hence one more than the number of groups, and the loop
    // below starts at 1. A group that took no part has a start of -1 and becomes an empty text,
    // which keeps the later groups in their places.
    std::vector<regmatch_t> m(re.re_nsub + 1);
    if (regexec(&re, line.c_str(), m.size(), m.data(), 0) == 0) {
        for (size_t i = 1; i < m.size(); i++)
            groups.push_back(m[i].rm_so < 0 ? "" : line.substr(static_cast<size_t>(m[i].rm_so),
                                                               static_cast<size_t>(m[i].rm_eo - m[i].rm_so)));
    }
    // Reached only after a successful regcomp, so re has been set up and must be released whether
    // or not the line matched.
    regfree(&re);
    return groups;
}

}  // namespace

// ---- Resolving names

TEST(LogFormatsResolve, NamesAndDescriptionsInAnyCaseSelectTheirCode) {
    // Names and descriptions are compared as whole texts with case ignored. The beginning of a
    // description is not enough: "Common Access" is refused further down.
    FormatPair f;
    const struct {
        const char* text;
        long code;
    } cases[] = {
        {"CommonAccess", 1},
        {"commonaccess", 1},
        {"COMMONaccess", 1},
        {"Common Access Log Format of NCSA, Apache, and others", 1},
        {"COMMON ACCESS LOG FORMAT OF NCSA, APACHE, AND OTHERS", 1},
        {"apache extended log format", 2},
        {"wu-ftp", 22},
        {"WU-FTPd Log Format", 22},
        {"other", 24},
        {"Custom Log Format", 24},
    };
    for (const auto& c : cases) {
        f.cs.log_file_format = c.text;
        GetLogFileFormat_E(f.gs, f.cs);
        EXPECT_FALSE(f.gs.errorFlag) << c.text << f.p.ErrorText();
        EXPECT_EQ(f.cs.log_format_code, c.code) << c.text;
    }
    // Every name of the table is known (13 and 14 are known but refused).
    for (long code = 1; code <= 24; code++) {
        // The name table is indexed by code and starts at 1, so a name must resolve to its own
        // position.
        f.cs.log_file_format = lfft_name[code];
        GetLogFileFormat_E(f.gs, f.cs);
        EXPECT_EQ(f.cs.log_format_code, code) << lfft_name[code];
        EXPECT_EQ(f.gs.errorFlag, code == 13 || code == 14) << lfft_name[code];
        // The message is taken in each round. The codes from 15 on expect the flag to be down
        // again after the refusals at 13 and 14.
        f.Reported();
    }
}

TEST(LogFormatsResolve, NormalizeTurnsDescriptionsIntoNames) {
    // Normalizing raises no error: a text it does not know passes through and is left for
    // GetLogFileFormat_E to refuse. A description yields the table's own spelling, so "Custom Log
    // Format" gives "Other" while a typed "other" stays in lower case.
    FormatPair f;
    const struct {
        const char* text;
        const char* normalized;
    } cases[] = {
        {"Apache Extended Log Format", "ApacheExtended"},
        {"apache extended log format", "ApacheExtended"},
        {"Microsoft Internet Information Server Extended Log Format", "IISExtended"},
        {"wu-ftpd log format", "WU-FTP"},
        {"Custom Log Format", "Other"},
        // A name stays as it was written.
        {"apacheEXTENDED", "apacheEXTENDED"},
        {"other", "other"},
        // Unknown texts come back unchanged, the described but unlisted one too.
        {"QuidProQuo Log Format", "QuidProQuo Log Format"},
        {"QuidProQuo", "QuidProQuo"},
        {"", ""},
    };
    for (const auto& c : cases) {
        sstring text(c.text);
        EXPECT_EQ(Str(NormalizeLogFileFormat_E(f.gs, f.cs, text)), c.normalized) << c.text;
        EXPECT_FALSE(f.gs.errorFlag) << c.text;
    }
}

TEST(LogFormatsResolve, UnknownFormatIsReportedAndChangesNothing) {
    for (const char* text : {"QuidProQuo", "QuidProQuo Log Format", "Common Access"}) {
        FormatPair f;
        // A working format is installed first, so that there are fields which the failed attempt
        // could disturb.
        f.UseFormat("ApacheExtended");
        ASSERT_FALSE(f.gs.errorFlag) << f.p.ErrorText();
        long count = f.cs.log_field_count;
        f.cs.log_file_format = text;
        GetLogFileFormat_E(f.gs, f.cs);
        EXPECT_TRUE(f.gs.errorFlag);
        // The code drops to 0 and does not keep that of ApacheExtended, although the fields of
        // that format stay installed.
        EXPECT_EQ(f.cs.log_format_code, 0);
        std::string reported = f.Reported();
        // A search backwards from position 0 can match only at the start, so this tests for a
        // prefix.
        EXPECT_EQ(reported.rfind(std::string("Unknown log file format: ") + text, 0), 0u) << reported;
        const std::string list = std::string("The known formats are: ") + LogFormatNames(false).c_str() + ".\n";
        // The smaller of the two sizes keeps the start position from going below zero when the
        // message is shorter than the list; the whole message is then compared and shown.
        EXPECT_EQ(reported.substr(reported.size() - std::min(reported.size(), list.size())), list) << reported;
        EXPECT_EQ(f.cs.log_field_count, count);
        // Position 5, 2 is the page in an ApacheExtended line: the second word of the quoted
        // request, which is the fifth item.
        EXPECT_EQ(f.Field(0).index, 5);
        EXPECT_EQ(f.Field(0).subindex, 2);
    }
}

// An unknown name is answered with the known ones, and the nearest when it
// is a slip or two away; disabled formats are never offered.
TEST(LogFormatsResolve, UnknownNamesAreAnsweredWithTheKnownOnes) {
    // Once case is ignored, "apache-extended" is one hyphen too long and "WUFTP" one too short.
    // "squid" lacks five letters of SquidProxy, too many for a suggestion. "RaptorProxi" is one
    // letter from a known name, but that format is disabled.
    const struct {
        const char* typed;
        const char* nearest;
    } cases[] = {
        {"ApacheExtnded", "ApacheExtended"}, {"apache-extended", "ApacheExtended"}, {"WUFTP", "WU-FTP"},
        {"squid", ""}, {"RaptorProxi", ""}, {"Common Access", "CommonAccess"}, {"QuidProQuo", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Str(NearestLogFormatName(c.typed)), c.nearest) << c.typed;

    // The argument true leaves out the formats whose preset installs no fields of its own: the
    // three that take them from a header line, and Other.
    const std::string all = LogFormatNames(false).c_str(), withFields = LogFormatNames(true).c_str();
    EXPECT_EQ(all.rfind("CommonAccess, ApacheExtended, Netscape, ", 0), 0u) << all;
    EXPECT_EQ(all.substr(all.size() - 7), ", Other") << all;
    EXPECT_EQ(withFields.rfind("CommonAccess, ApacheExtended, IIS, ", 0), 0u) << withFields;
    for (const char* absent : {"Raptor", "Sambar"}) EXPECT_EQ(all.find(absent), std::string::npos) << all;
    // The commas matter: without them, "Netscape" would be found in NetscapeError, and "WebSTAR"
    // in WebSTARProxy and WebSTARFTP.
    for (const char* absent : {"Netscape,", "WebSTAR,", "IISExtended", "Other"})
        EXPECT_EQ(withFields.find(absent), std::string::npos) << withFields;

    FormatPair f;
    f.cs.log_file_format = "ApacheExtnded";
    GetLogFileFormat_E(f.gs, f.cs);
    EXPECT_EQ(f.Reported(), "Unknown log file format: ApacheExtnded; did you mean ApacheExtended?  The known formats are: " +
                                all + ".\n");
}

TEST(LogFormatsResolve, EmptyFormatKeepsThePreviousCodeSilently) {
    FormatPair f;
    f.UseFormat("IIS");
    ASSERT_EQ(f.cs.log_format_code, 5);
    // 77 is an arbitrary value to find again. Had the empty format run a preset, IIS would have
    // set the date code back to 2.
    f.cs.log_date_format_code = 77;
    f.cs.log_file_format = "";
    GetLogFileFormat_E(f.gs, f.cs);
    EXPECT_FALSE(f.gs.errorFlag);
    EXPECT_EQ(f.cs.log_format_code, 5);
    EXPECT_EQ(f.cs.log_date_format_code, 77);
}

// ---- Presets

TEST(LogFormatsPresets, OtherChangesNothingNotEvenPositions) {
    FormatPair f;
    f.Apply("lfi 1 a flat index_subindex 3 2 \"\" false false x.gif x.gif \"\" \"\" "
            "lfi 2 b flat index_subindex 7 0 \"\" false false x.gif x.gif \"\" \"\" "
            "lffre \"^(.*) (.*)$\" tbaq true csblf true");
    ASSERT_FALSE(f.gs.errorFlag) << f.p.ErrorText();
    // The options have only been stored so far. This call builds the field records from them, and
    // the loop below must find those records unchanged.
    PostConfigSetupLog_E(f.gs, f.cs);
    ASSERT_FALSE(f.gs.errorFlag) << f.p.ErrorText();
    // Both codes are set after the setup and without a matching option, so a preset that wrote
    // them would show.
    f.cs.log_date_format_code = 11;
    f.cs.log_time_format_code = 7;
    for (const char* other : {"Other", "OTHER", "Custom Log Format"}) {
        f.UseFormat(other);
        ASSERT_FALSE(f.gs.errorFlag) << f.p.ErrorText();
        EXPECT_EQ(f.cs.log_format_code, 24);
        EXPECT_EQ(f.OwnFieldCount(), 2);
        EXPECT_EQ(f.Field(0).index, 3);
        EXPECT_EQ(f.Field(0).subindex, 2);
        EXPECT_EQ(f.Field(1).index, 7);
        EXPECT_EQ(Str(f.cs.log_file_format_regular_expression), "^(.*) (.*)$");
        EXPECT_TRUE(f.cs.treat_brackets_as_quotes);
        EXPECT_TRUE(f.cs.comma_space_between_log_fields);
        EXPECT_EQ(f.cs.log_date_format_code, 11);
        EXPECT_EQ(f.cs.log_time_format_code, 7);
    }
}

// The formats that read their layout from a header line set exactly what
// that line sets, and keep the fields a header line placed.
TEST(LogFormatsPresets, HeaderFormatsMatchTheirHeaderLinesAndKeepPositions) {
    // The date code of WebSTAR also depends on the ed option, which is why the format has two
    // rows: 0 without it and 1 with it.
    const struct {
        const char* format;
        bool european;
        long date, time;
        bool tab, bar, comma, brackets;
    } cases[] = {
        {"Netscape", false, 4, 4, false, false, false, true},
        {"WebSTAR", false, 0, 6, true, false, false, false},
        {"WebSTAR", true, 1, 6, true, false, false, false},
        {"IISExtended", false, 9, 6, false, false, false, false},
    };
    for (const auto& c : cases) {
        FormatPair f;
        // The opposite of every expected switch, so that each one is seen to be set.
        f.Apply(std::string("lfi 1 host host index_subindex 3 0 . false false h.gif n.gif \"\" \"\" ") +
                "stblf " + (c.tab ? "false" : "true") + " vbblf " + (c.bar ? "false" : "true") + " csblf " +
                (c.comma ? "false" : "true") + " tbaq " + (c.brackets ? "false" : "true") + " ed " +
                (c.european ? "true" : "false"));
        ASSERT_FALSE(f.gs.errorFlag) << f.p.ErrorText();
        PostConfigSetupLog_E(f.gs, f.cs);
        ASSERT_FALSE(f.gs.errorFlag) << f.p.ErrorText();
        // The host field already exists at position 3 when the preset runs. A header line may have
        // put it there, so the preset sets the switches and codes and must leave both field and
        // position alone.
        f.UseFormat(c.format);
        ASSERT_FALSE(f.gs.errorFlag) << c.format << f.p.ErrorText();
        EXPECT_EQ(f.cs.log_date_format_code, c.date) << c.format;
        EXPECT_EQ(f.cs.log_time_format_code, c.time) << c.format;
        EXPECT_EQ(f.cs.single_tab_between_log_fields, c.tab) << c.format;
        EXPECT_EQ(f.cs.vertical_bar_between_log_fields, c.bar) << c.format;
        EXPECT_EQ(f.cs.comma_space_between_log_fields, c.comma) << c.format;
        EXPECT_EQ(f.cs.treat_brackets_as_quotes, c.brackets) << c.format;
        EXPECT_EQ(f.OwnFieldCount(), 1) << c.format;
        EXPECT_EQ(Str(f.Field(0).name), "host");
        EXPECT_EQ(f.Field(0).index, 3) << c.format;
    }
}

// Each preset sets its field count and every attribute of every field, and
// what it names of the settings; a preset that follows another leaves no
// trace of it.
TEST(LogFormatsPresets, PresetReplacesTheFieldsOfThePreviousOne) {
    FormatPair f;
    std::string twelve;
    for (int i = 1; i <= 12; i++)
        twelve += "lfi " + std::to_string(i) + " f" + std::to_string(i) +
                  " flat use_field_number 9 9 \"x\" true true old.gif old.gif expanded \"\" ";
    // The twelve fields outnumber those of either preset, and their attributes differ from the
    // preset values. A surplus field or an attribute that was not overwritten would therefore be
    // visible.
    f.Apply(twelve);
    PostConfigSetupLog_E(f.gs, f.cs);
    ASSERT_FALSE(f.gs.errorFlag) << f.p.ErrorText();

    f.UseFormat("CommonAccess");
    ASSERT_FALSE(f.gs.errorFlag) << f.p.ErrorText();
    EXPECT_EQ(f.OwnFieldCount(), 8);
    EXPECT_EQ(f.Named("f9"), -1);
    EXPECT_EQ(f.cs.log_date_format_code, 4);
    EXPECT_EQ(f.cs.log_time_format_code, 4);
    // CommonAccess turns the bracket switch on, and IIS has to turn it off again below.
    EXPECT_TRUE(f.cs.treat_brackets_as_quotes);

    f.UseFormat("IIS");
    ASSERT_FALSE(f.gs.errorFlag) << f.p.ErrorText();
    // The loop below reads eleven fields without a range check, so a shorter list must stop the
    // test here.
    ASSERT_EQ(f.OwnFieldCount(), 11);
    // Each row has the order of an lfi option without its number: name, type, way of positioning,
    // index, subindex, dividers, two direction switches, two icons, display state and marker. The
    // page is item 14 of an IIS line, after the operation in item 13.
    const char* expected[] = {
        "\"page\" page index_subindex 14 1 \"/?\" true true file.gif dir.gif \"\" \"\"",
        "\"date\" date index_subindex 3 1 \"\" false false date.gif date.gif \"\" \"\"",
        "\"time\" time index_subindex 4 1 \"\" false false time.gif time.gif \"\" \"\"",
        "\"host\" host index_subindex 1 1 \".\" false false host3.gif net.gif \"\" \"\"",
        "\"operation\" flat index_subindex 13 1 \"\" false false operation.gif operation.gif \"\" \"\"",
        "\"response\" integer index_subindex 11 1 \"\" false false response.gif response.gif \"\" \"\"",
        "\"size\" size index_subindex 10 1 \"\" false false size.gif size.gif \"\" \"\"",
        "\"user\" flat index_subindex 2 1 \"\" false false user.gif user.gif \"\" \"\"",
        "\"protocol\" flat index_subindex 5 1 \"\" false false protocol.gif protocol.gif \"\" \"\"",
        "\"server ip\" flat index_subindex 7 1 \"\" false false host3.gif host3.gif \"\" \"\"",
        "\"server hostname\" flat index_subindex 6 1 \"\" false false host3.gif host3.gif \"\" \"\"",
    };
    for (long i = 0; i < 11; i++) EXPECT_EQ(std::string(f.Field(i).AsString_E()), expected[i]) << i;
    EXPECT_EQ(f.cs.log_date_format_code, 2);
    EXPECT_EQ(f.cs.log_time_format_code, 6);
    EXPECT_FALSE(f.cs.treat_brackets_as_quotes);
    EXPECT_TRUE(f.cs.comma_space_between_log_fields);
}

// The derived fields follow every preset, once each however often it is applied.
TEST(LogFormatsPresets, DerivedFieldsFollowThePreset) {
    FormatPair f;
    // The second round installs the same format over itself. Derived fields that were added again
    // and not replaced would raise the total of 21.
    for (int round = 0; round < 2; round++) {
        f.UseFormat("ApacheExtended");
        ASSERT_FALSE(f.gs.errorFlag) << f.p.ErrorText();
        EXPECT_EQ(f.OwnFieldCount(), 10);
        for (const char* name : {"search terms", "domain description", "browser OS", "browser version",
                                 "browser type", "size range", "log filename", "hour of day", "day of week"})
            EXPECT_GE(f.Named(name), 10) << name;
        EXPECT_EQ(f.cs.log_field_count, 10 + 11);
        // These numbers are all below 10, so they point at fields of the preset and not at derived
        // ones.
        EXPECT_EQ(f.gs.specialLogFieldNumbers[kSpecialLogPage], 0);
        EXPECT_EQ(f.gs.specialLogFieldNumbers[kSpecialLogURL], 9);
        EXPECT_EQ(f.gs.specialLogFieldNumbers[kSpecialLogAgent], 8);
    }
    // A format with date and time fields gets a derived date/time.
    f.UseFormat("MicrosoftProxy");
    ASSERT_FALSE(f.gs.errorFlag) << f.p.ErrorText();
    // The preset has ten fields of its own, numbered 0 to 9, so a date/time at 10 or above lies
    // among the derived fields, as its marker confirms.
    long dateTime = f.gs.specialLogFieldNumbers[kSpecialLogDateTime];
    ASSERT_GE(dateTime, 10);
    EXPECT_EQ(Str(f.Field(dateTime).marker), "derived");
    // ApacheExtended had a referrer field, and it must be gone after the change to MicrosoftProxy.
    EXPECT_EQ(f.Named("referrer"), -1);
}

TEST(LogFormatsPresets, SettingsOfEachPreset) {
    const struct {
        const char* format;
        long fields;
        long date, time;
        // -1: left as configured (the configuration has every switch on).
        int brackets, tab, bar, comma;
        // True where the preset installs a regular expression of its own; in the other rows the
        // configured one has to survive.
        bool expression;
    } cases[] = {
        {"CommonAccess", 8, 4, 4, 1, -1, -1, -1, false},
        {"ApacheExtended", 10, 4, 4, 1, -1, -1, -1, false},
        {"CommonProxy", 8, 4, 4, 1, -1, -1, -1, false},
        {"CommonReferrer", 2, 99, 99, -1, -1, -1, -1, false},
        {"CommonAgent", 1, 99, 99, 0, 1, 0, -1, false},
        {"IIS", 11, 2, 6, 0, -1, -1, 1, false},
        {"FileMaker", 4, 2, 8, -1, -1, -1, -1, true},
        {"OreillyWindows", 11, 5, 5, -1, 1, -1, -1, false},
        {"SquidProxy", 6, 14, 14, -1, -1, -1, -1, true},
        {"MicrosoftProxy", 10, 2, 6, 0, -1, -1, 1, false},
        {"iGearProxy", 5, 11, 7, -1, -1, -1, -1, true},
        {"WebSTARProxy", 6, 3, 6, 0, 1, -1, -1, false},
        {"CiscoPix", 5, 13, 6, -1, -1, -1, -1, true},
        {"CommonError", 2, 12, 12, -1, -1, -1, -1, true},
        {"NetscapeError", 2, 4, 4, -1, -1, -1, -1, true},
        {"UnixFTP", 8, 12, 12, 0, -1, -1, -1, true},
        {"WU-FTP", 8, 12, 12, 0, -1, -1, -1, true},
        {"WebSTARFTP", 6, 12, 12, -1, -1, -1, -1, true},
    };
    for (const auto& c : cases) {
        FormatPair f;
        // With the four switches on beforehand, a preset that turns one off can be seen. The
        // checks compare with c.x != 0, so -1 and 1 both expect the switch to be on at the end.
        f.Apply("tbaq true stblf true vbblf true csblf true");
        ASSERT_FALSE(f.gs.errorFlag) << f.p.ErrorText();
        // 99 is not expected from a preset; it stays in the two rows without a date,
        // CommonReferrer and CommonAgent.
        f.cs.log_date_format_code = 99;
        f.cs.log_time_format_code = 99;
        f.cs.log_file_format_regular_expression = "configured";
        f.UseFormat(c.format);
        ASSERT_FALSE(f.gs.errorFlag) << c.format << f.p.ErrorText();
        EXPECT_EQ(f.OwnFieldCount(), c.fields) << c.format;
        EXPECT_EQ(f.cs.log_date_format_code, c.date) << c.format;
        EXPECT_EQ(f.cs.log_time_format_code, c.time) << c.format;
        EXPECT_EQ(f.cs.treat_brackets_as_quotes, c.brackets != 0) << c.format;
        EXPECT_EQ(f.cs.single_tab_between_log_fields, c.tab != 0) << c.format;
        EXPECT_EQ(f.cs.vertical_bar_between_log_fields, c.bar != 0) << c.format;
        EXPECT_EQ(f.cs.comma_space_between_log_fields, c.comma != 0) << c.format;
        EXPECT_EQ(Str(f.cs.log_file_format_regular_expression) != "configured", c.expression) << c.format;
        // The preset's own fields come first in the array, so the first c.fields entries are
        // exactly these, and they carry neither a display state nor the marker of a derived field.
        for (long i = 0; i < c.fields; i++) {
            EXPECT_EQ(Str(f.Field(i).displayState), "") << c.format << " " << i;
            EXPECT_EQ(Str(f.Field(i).marker), "") << c.format << " " << i;
        }
    }
}

// Only the two formats that say so change the stored date and time options.
TEST(LogFormatsPresets, SquidAndIGearStoreTheirDateFormatOptions) {
    const struct {
        const char* format;
        const char* date;
        const char* time;
    } cases[] = {
        {"SquidProxy", "seconds_since_jan1_1970", "seconds_since_jan1_1970"},
        {"squidproxy", "seconds_since_jan1_1970", "seconds_since_jan1_1970"},
        {"Squid Proxy Log Format", "seconds_since_jan1_1970", "seconds_since_jan1_1970"},
        {"iGearProxy", "yyyymmdd", "hhmm"},
        {"CommonAccess", "mm/dd/yy", "hh:mm:ss"},
        {"FileMaker", "mm/dd/yy", "hh:mm:ss"},
    };
    for (const auto& c : cases) {
        FormatPair f;
        // The starting options differ from what the two presets store, so an option that was left
        // alone can be told from one that was rewritten. The other formats set just the working
        // codes, and the options read back as given here.
        f.Apply("ldf mm/dd/yy ltf hh:mm:ss");
        ASSERT_FALSE(f.gs.errorFlag) << f.p.ErrorText();
        f.UseFormat(c.format);
        ASSERT_FALSE(f.gs.errorFlag) << c.format << f.p.ErrorText();
        EXPECT_EQ(f.Option("log_date_format"), c.date) << c.format;
        EXPECT_EQ(f.Option("log_time_format"), c.time) << c.format;
    }
}

TEST(LogFormatsPresets, RaptorAndSambarAreRefusedWithAPlainMessage) {
    for (const char* format : {"RaptorProxy", "sambarproxy", "Raptor Proxy Log Format"}) {
        FormatPair f;
        // CommonAccess gives the fields positions other than 0, so that the clearing checked at
        // the end can be seen.
        f.UseFormat("CommonAccess");
        ASSERT_FALSE(f.gs.errorFlag);
        f.cs.log_file_format = format;
        GetLogFileFormat_E(f.gs, f.cs);
        ASSERT_TRUE(f.gs.errorFlag) << format;
        bool raptor = std::string(format) != "sambarproxy";
        // The refused format still leaves its own code behind, unlike an unknown name, which
        // leaves 0.
        EXPECT_EQ(f.cs.log_format_code, raptor ? 13 : 14);
        std::string shown = f.Reported();
        EXPECT_NE(shown.find(raptor ? "Raptor Proxy log format is disabled" : "Sambar Proxy log format is disabled"),
                  std::string::npos)
            << shown;
        EXPECT_NE(shown.find("support@quorvel.invalid"), std::string::npos) << shown;
        for (long i = 0; i < f.cs.log_field_count; i++) {
            // A refusal also clears the position of each field, derived ones included, whereas an
            // unknown name leaves the positions as they were.
            EXPECT_EQ(f.Field(i).index, 0);
            EXPECT_EQ(f.Field(i).subindex, 0);
        }
    }
}

// Every preset expression compiles, has one group per field, and cuts the
// project's sample line of its format into the intended values.
TEST(LogFormatsPresets, ExpressionsSplitTheSampleLines) {
    // In the CommonError row the first group runs on past the date to the client's address. The
    // date is still read correctly from its beginning, as SampleLogsParseIntoTheirFields shows for
    // the same line.
    const struct {
        const char* format;
        std::vector<std::string> first;  // the groups of the first sample line
    } cases[] = {
        {"FileMaker", {"3/4/99", "10:15:32 AM", "192.0.2.70", "/db/contacts.fp3"}},
        {"SquidProxy",
         {"920542532.123", "192.0.2.90", "200", "4521", "GET", "http://www.example.com/index.html"}},
        {"iGearProxy", {"19990304", "1015", "carol", "192.0.2.100", "http://www.example.com/index.html"}},
        {"CiscoPix", {"Mar  4", "10:15:32", "192.0.2.130", "198.51.100.12", "/catalog/index.html"}},
        {"CommonError",
         {"Thu Mar 04 10:15:32 1999] [error] [client 192.0.2.140",
          "File does not exist: /usr/local/www/htdocs/missing.html"}},
        {"NetscapeError",
         {"04/Mar/1999:10:15:32",
          "warning: for host 192.0.2.150 trying to GET /missing.html, send-file reports: can't find /missing.html"}},
        {"UnixFTP",
         {"Thu Mar  4 10:15:32 1999", "192.0.2.160", "10240", "/pub/docs/readme.txt", "b", "o", "erin", "ftp"}},
        {"WU-FTP",
         {"Thu Mar  4 10:15:32 1999", "192.0.2.160", "10240", "/pub/docs/readme.txt", "b", "o", "erin", "ftp"}},
        {"WebSTARFTP", {"192.0.2.170", "frank", "Thu Mar 04 10:15:32 1999", "RETR", "/pub/docs/readme.txt", "10240"}},
    };
    for (const auto& c : cases) {
        FormatPair f;
        f.UseFormat(c.format);
        ASSERT_FALSE(f.gs.errorFlag) << c.format << f.p.ErrorText();
        std::string expression = Str(f.cs.log_file_format_regular_expression);
        std::vector<std::string> lines = DataLines(std::string(c.format) + ".log");
        ASSERT_GE(lines.size(), 2u) << c.format;
        size_t groups = 0;
        EXPECT_EQ(Groups(expression, lines[0], &groups), c.first) << c.format;
        // The number of groups comes from the compiled expression, so it is known even if the line
        // did not match. It has to equal the number of fields, since each group supplies one.
        EXPECT_EQ(static_cast<long>(groups), f.OwnFieldCount()) << c.format;
        // A line that does not match gives an empty list, so comparing sizes is enough to show
        // that each line of the sample log matches.
        for (const std::string& line : lines)
            EXPECT_EQ(Groups(expression, line, &groups).size(), c.first.size()) << c.format << ": " << line;
    }
    // A day of two digits matches as well as a blank-padded one.
    FormatPair f;
    f.UseFormat("CiscoPix");
    size_t groups = 0;
    EXPECT_EQ(Groups(Str(f.cs.log_file_format_regular_expression), DataLines("CiscoPix.log")[1], &groups)[0], "Mar 14");
}

// The first data line of each preset's sample log, read with the preset (and
// the header line, for the formats that carry one): the fields get the
// intended values and the date/time field the line's date and time.
TEST(LogFormatsPresets, SampleLogsParseIntoTheirFields) {
    // The zone matters for times given in seconds. SquidProxy's 920542532 is 10654 days and 36932
    // seconds after the start of 1970, which is 10:15:32 on 4 March 1999 in UTC and another hour
    // elsewhere.
    ScopedTimeZone utc("UTC");
    const char* kFourthMarch = "04/Mar/1999 10:15:32";
    const struct {
        const char* format;
        const char* dateTime;  // null: the format has no date
        std::map<std::string, std::string> values;
    } cases[] = {
        {"CommonAccess",
         kFourthMarch,
         {{"host", "192.0.2.10"},
          {"user", "alice"},
          {"operation", "GET"},
          {"page", "/docs/index.html"},
          {"protocol", "HTTP/1.0"},
          {"response", "200"},
          {"size", "2326"}}},
        {"ApacheExtended",
         "03/Mar/1999 09:34:56",
         {{"page", "/index.html"},
          {"referrer", "http://www.example.com/links.html"},
          {"browser OS", "Windows 98"},
          {"size", "1043"}}},
        {"CommonProxy", "04/Mar/1999 11:00:00", {{"url", "http://www.example.com/news/today.html"}}},
        {"CommonReferrer", nullptr, {{"page", "/index.html"}, {"referrer", "http://www.example.com/links.html"}}},
        {"CommonAgent", nullptr, {{"browser OS", "Windows 98"}, {"browser type", "Internet Explorer"}}},
        {"IIS",
         kFourthMarch,
         {{"host", "192.0.2.30"},
          {"user", "-"},
          {"protocol", "W3SVC1"},
          {"server hostname", "WWW1"},
          {"server ip", "198.51.100.2"},
          {"size", "2326"},
          {"response", "200"},
          {"operation", "GET"},
          {"page", "/docs/index.htm"}}},
        {"Netscape",
         "04/Mar/1999 12:00:00",
         {{"host", "192.0.2.40"}, {"user", "bob"}, {"page", "/products/list.html"}, {"size", "4096"}}},
        {"WebSTAR", kFourthMarch, {{"host", "192.0.2.50"}, {"page", "/index.html"}, {"size", "1024"}}},
        {"IISExtended",
         kFourthMarch,
         {{"host", "192.0.2.60"},
          {"protocol", "GET"},
          {"page", "/default.htm"},
          {"response", "200"},
          {"size", "3400"}}},
        {"FileMaker", kFourthMarch, {{"host", "192.0.2.70"}, {"page", "/db/contacts.fp3"}}},
        {"OreillyWindows",
         kFourthMarch,
         {{"host", "192.0.2.80"},
          {"server", "www.example.com"},
          {"operation", "GET"},
          {"page", "/index.html"},
          {"referrer", "http://www.example.org/"},
          {"browser OS", "Windows 95"},
          {"response", "200"},
          {"size", "2048"}}},
        {"SquidProxy",
         kFourthMarch,
         {{"host", "192.0.2.90"},
          {"response", "200"},
          {"size", "4521"},
          {"operation", "GET"},
          {"url", "http://www.example.com/index.html"}}},
        {"iGearProxy",
         "04/Mar/1999 10:15:00",
         {{"user", "carol"}, {"host", "192.0.2.100"}, {"url", "http://www.example.com/index.html"}}},
        {"WebSTARProxy",
         kFourthMarch,
         {{"host", "192.0.2.110"},
          {"url", "http://www.example.com/index.html"},
          {"response", "200"},
          {"size", "8192"}}},
        {"MicrosoftProxy",
         kFourthMarch,
         {{"host", "192.0.2.120"},
          {"user", "dave"},
          {"browser OS", "Windows NT"},
          {"size", "4521"},
          {"protocol", "http"},
          {"operation", "GET"},
          {"url", "http://www.example.com/index.html"},
          {"response", "200"}}},
        // The year of a CiscoPix date is not in the line (checked below).
        {"CiscoPix",
         "",
         {{"user", "192.0.2.130"}, {"browsed host", "198.51.100.12"}, {"browsed page", "/catalog/index.html"}}},
        {"CommonError", kFourthMarch, {{"error", "File does not exist: /usr/local/www/htdocs/missing.html"}}},
        {"NetscapeError",
         kFourthMarch,
         {{"error",
           "warning: for host 192.0.2.150 trying to GET /missing.html, send-file reports: can't find /missing.html"}}},
        {"UnixFTP",
         kFourthMarch,
         {{"host", "192.0.2.160"},
          {"size", "10240"},
          {"page", "/pub/docs/readme.txt"},
          {"mode", "b"},
          {"direction", "o"},
          {"user", "erin"},
          {"protocol", "ftp"}}},
        {"WU-FTP", kFourthMarch, {{"host", "192.0.2.160"}, {"page", "/pub/docs/readme.txt"}, {"protocol", "ftp"}}},
        {"WebSTARFTP",
         kFourthMarch,
         {{"host", "192.0.2.170"},
          {"user", "frank"},
          {"direction", "RETR"},
          {"page", "/pub/docs/readme.txt"},
          {"size", "10240"}}},
    };
    for (const auto& c : cases) {
        // Each format gets a new pair, because header lines change fields and switches that would
        // otherwise carry over to the next row.
        FormatPair f;
        f.UseFormat(c.format);
        ASSERT_FALSE(f.gs.errorFlag) << c.format << f.p.ErrorText();
        std::vector<std::string> lines = DataLines(std::string(c.format) + ".log");
        // Header and comment lines come first; the header sets the fields.
        size_t first = 0;
        // Stops at the first line that is neither header nor comment. "#Fields:" has to be tested
        // before the plain '#', or the header would be skipped as a comment and the fields would
        // keep no positions.
        for (; first < lines.size(); first++) {
            const std::string& line = lines[first];
            if (StartsWith(line, "#Fields:"))
                HandleFormatLine_E(f.gs, f.cs, line.c_str(), kLogFormatTypeIISExtended);
            else if (StartsWith(line, "!!LOG_FORMAT"))
                HandleFormatLine_E(f.gs, f.cs, line.c_str(), kLogFormatTypeWebSTAR);
            else if (StartsWith(line, "format="))
                HandleFormatLine_E(f.gs, f.cs, line.c_str(), kLogFormatTypeNetscape);
            else if (line[0] != '#')
                break;
            ASSERT_FALSE(f.gs.errorFlag) << c.format << f.p.ErrorText();
        }
        // Without a data line, first would equal the size and the access below would go past the
        // end.
        ASSERT_LT(first, lines.size()) << c.format;
        LogEntry entry(f.gs, f.cs, lines[first].c_str());
        EXPECT_FALSE(entry.Filter_E()) << c.format;
        ASSERT_FALSE(f.gs.errorFlag) << c.format << f.p.ErrorText();
        for (const auto& value : c.values) {
            // A missing name gives -1, which must not be used as a field number; the assertion
            // stops the test before that.
            long field = f.Named(value.first.c_str());
            ASSERT_GE(field, 0) << c.format << ": " << value.first;
            EXPECT_EQ(std::string(entry.GetFieldByLogFieldNum_E(field)), value.second)
                << c.format << ": " << value.first;
        }
        long dateTime = f.gs.specialLogFieldNumbers[kSpecialLogDateTime];
        // A null dateTime means that the format has no date at all, so no date/time field may have
        // been registered. An empty one, used for CiscoPix, means that the year has to be left
        // open.
        if (!c.dateTime) {
            EXPECT_EQ(dateTime, -1) << c.format;
            continue;
        }
        ASSERT_GE(dateTime, 0) << c.format;
        // With an expression, a derived date/time is computed only on request.
        if (entry.values[dateTime] == nullptr) entry.ComputeField_E(dateTime);
        // A copy is taken because the separator may be rewritten below.
        std::string item = entry.GetFieldByLogFieldNum_E(dateTime);
        ASSERT_FALSE(f.gs.errorFlag) << c.format << f.p.ErrorText();
        // A dd/mmm/yyyy:hh:mm:ss value keeps the log's own colon before the hour.
        if (item.size() > 11 && item[11] == ':') item[11] = ' ';
        if (*c.dateTime) {
            EXPECT_EQ(item, c.dateTime) << c.format;
        } else {
            // The line gives month, day and time but no year, so any four digits are accepted in
            // its place.
            EXPECT_TRUE(MatchesRegex(item, "^04/Mar/[0-9]{4} 10:15:32$")) << c.format << ": " << item;
        }
    }
}

// ---- Default configuration

TEST(LogFormatsDefaultConfig, ApacheExtendedGivesTheCombinedDefaultFile) {
    FormatPair f;
    f.UseFormat("ApacheExtended");
    ASSERT_FALSE(f.gs.errorFlag) << f.p.ErrorText();
    // The fields must already be installed, because the text is built from them.
    std::string text = Str(GetDefaultConfigForFormat_E(f.gs, f.cs, sstring("ApacheExtended")));
    EXPECT_FALSE(f.gs.errorFlag);
    EXPECT_EQ(text, CombinedDefaultConfig());
    EXPECT_NE(text.find("entry_name \"page view\"\n"), std::string::npos);
    // The numbers after crg are those of the dfi lines. Semicolons separate the groups, and most
    // groups repeat 2, the number of the date/time field.
    const std::string end = " crg 1,2,3,4;7,5,6,2;8,2;9,2;10,2;11,2;12,2 cb t";
    // If the text were shorter than the ending, the subtraction below would wrap round to a huge
    // position and substr would throw.
    ASSERT_GE(text.size(), end.size());
    EXPECT_EQ(text.substr(text.size() - end.size()), end);
}

TEST(LogFormatsDefaultConfig, CommonAccessText) {
    FormatPair f;
    f.UseFormat("CommonAccess");
    ASSERT_FALSE(f.gs.errorFlag) << f.p.ErrorText();
    // An empty format name is enough here, as the text follows the installed fields. The dfi and
    // log_filter lines are numbered separately: the host is dfi 3, and its filter is number 7. In
    // the crg list, "4,2" therefore joins the domain description with the date/time.
    EXPECT_EQ(Str(GetDefaultConfigForFormat_E(f.gs, f.cs, sstring())),
              "dfi 1 \"page\" extended2 0 9 f f\n"
              "log_filter 1 convert_to_lowercase \"page\"\n"
              "log_filter 2 reject_if_ends_with \"page\" .gif\n"
              "log_filter 3 reject_if_ends_with \"page\" .jpeg\n"
              "log_filter 4 reject_if_ends_with \"page\" .jpg\n"
              "log_filter 5 replace_all_with \"page\" : /\n"
              "entry_name \"page view\"\n"
              "log_filter 6 reject_if_greater_than response 200\n"
              "dfi 2 \"date/time\" extended2 0 3 f t\n"
              "dfi 3 \"host\" extended2 0 3 f t\n"
              "log_filter 7 convert_to_lowercase \"host\"\n"
              "dfi 4 \"domain description\" extended2 0 2 t f\n"
              "dfi 5 \"user\" extended2 0 2 t f\n"
              "dfi 6 \"day of week\" extended2 0 2 t f\n"
              "dfi 7 \"hour of day\" extended2 0 2 t f\n"
              " crg 1,2,3;4,2;5,2;6,2;7,2 cb t");
}

// Hand-made field sets: which fields count as page, url and date/time.
TEST(LogFormatsDefaultConfig, FollowsTheFieldsNotTheFormat) {
    const struct {
        const char* fields;
        const char* expected;
    } cases[] = {
        // Only an agent: the OS number leads the browser group.
        {"lfi 1 browser agent index_subindex 1 0 \"\" false false b.gif b.gif \"\" \"\"",
         "dfi 1 \"browser type\" extended2 0 2 f f\n"
         "dfi 2 \"browser version\" extended2 0 2 f f\n"
         "dfi 3 \"browser OS\" extended2 0 2 f f\n"
         " crg 3,1,2 cb f"},
        // A flat field named page is no page field; a page field named document is.
        {"lfi 1 page flat index_subindex 1 0 \"\" false false f.gif f.gif \"\" \"\" "
         "lfi 2 document page index_subindex 2 0 \"/\" true true f.gif d.gif \"\" \"\"",
         "dfi 1 \"document\" extended2 0 9 f f\n"
         "log_filter 1 convert_to_lowercase \"document\"\n"
         "log_filter 2 reject_if_ends_with \"document\" .gif\n"
         "log_filter 3 reject_if_ends_with \"document\" .jpeg\n"
         "log_filter 4 reject_if_ends_with \"document\" .jpg\n"
         "log_filter 5 replace_all_with \"document\" : /\n"
         "entry_name \"document view\"\n"
         " crg 1 cb f"},
        // A page and a field named url: two entry names, the later wins.
        {"lfi 1 page page index_subindex 1 0 \"/\" true true f.gif d.gif \"\" \"\" "
         "lfi 2 url url index_subindex 2 0 \"/\" true true f.gif d.gif \"\" \"\" "
         "lfi 3 bytes size index_subindex 3 0 \"\" false false s.gif s.gif \"\" \"\"",
         "dfi 1 \"page\" extended2 0 9 f f\n"
         "log_filter 1 convert_to_lowercase \"page\"\n"
         "log_filter 2 reject_if_ends_with \"page\" .gif\n"
         "log_filter 3 reject_if_ends_with \"page\" .jpeg\n"
         "log_filter 4 reject_if_ends_with \"page\" .jpg\n"
         "log_filter 5 replace_all_with \"page\" : /\n"
         "entry_name \"page view\"\n"
         "dfi 2 url extended2 0 9 f f\n"
         "log_filter 6 convert_to_lowercase url\n"
         "log_filter 7 reject_if_ends_with url .gif\n"
         "log_filter 8 reject_if_ends_with url .jpeg\n"
         "log_filter 9 reject_if_ends_with url .jpg\n"
         "entry_name \"page view\"\n"
         " crg 1,2 cb t"},
        // The named auxiliary fields, without a date/time field.
        {"lfi 1 \"server port\" flat index_subindex 1 0 \"\" false false f.gif f.gif \"\" \"\" "
         "lfi 2 \"server ip\" flat index_subindex 2 0 \"\" false false f.gif f.gif \"\" \"\" "
         "lfi 3 \"server hostname\" flat index_subindex 3 0 \"\" false false f.gif f.gif \"\" \"\"",
         "dfi 1 \"server port\" extended2 0 2 t f\n"
         "dfi 2 \"server hostname\" extended2 0 2 t f\n"
         "dfi 3 \"server ip\" extended2 0 2 t f\n"
         " crg 1;2;3 cb f"},
        {"", " cb f"},
    };
    for (const auto& c : cases) {
        FormatPair f;
        f.Apply(c.fields);
        ASSERT_FALSE(f.gs.errorFlag) << f.p.ErrorText();
        // The field records, and with them the derived browser fields, have to exist before the
        // text is asked for.
        PostConfigSetupLog_E(f.gs, f.cs);
        ASSERT_FALSE(f.gs.errorFlag) << f.p.ErrorText();
        // The name "Other" is passed for each row although the texts differ, so the differences
        // come from the fields alone.
        EXPECT_EQ(Str(GetDefaultConfigForFormat_E(f.gs, f.cs, sstring("Other"))), c.expected) << c.fields;
        EXPECT_FALSE(f.gs.errorFlag);
    }
}

// The text is option text: applied, every preset's text is accepted, and
// field names that need quoting read back unchanged.
TEST(LogFormatsDefaultConfig, TextReadsBackAsOptions) {
    for (long code = 1; code <= 24; code++) {
        // Codes 13 and 14 are refused on installation, so there is no text to read back for them.
        if (code == 13 || code == 14) continue;
        FormatPair f;
        f.UseFormat(lfft_name[code]);
        ASSERT_FALSE(f.gs.errorFlag) << lfft_name[code] << f.p.ErrorText();
        sstring text = GetDefaultConfigForFormat_E(f.gs, f.cs, sstring(lfft_name[code]));
        // Reads the text over the same pair it was made from, so its field names refer to fields
        // that are installed.
        ReadConfigString_E(f.gs, f.cs, text, "interview", false, false, false, false);
        EXPECT_FALSE(f.gs.errorFlag) << lfft_name[code] << "\n" << text.c_str() << "\n" << f.p.ErrorText();
    }

    FormatPair f;
    // The name holds characters with a meaning of their own in option text. The backslash at the
    // end is the hardest: unescaped, it would take the closing quote with it.
    const std::string name = "say \"hi\" #1 & 100% \\";
    f.Apply("lfi 1 " + Quoted(name) +
            " page index_subindex 1 0 \"/\" true true f.gif d.gif \"\" \"\"");
    ASSERT_FALSE(f.gs.errorFlag) << f.p.ErrorText();
    PostConfigSetupLog_E(f.gs, f.cs);
    ASSERT_FALSE(f.gs.errorFlag) << f.p.ErrorText();
    // The name is first checked in the field record. If it were already damaged there, the
    // comparisons below would say nothing about the generated text.
    ASSERT_EQ(Str(f.Field(0).name), name);
    sstring text = GetDefaultConfigForFormat_E(f.gs, f.cs, sstring());
    ReadConfigString_E(f.gs, f.cs, text, "interview", false, false, false, false);
    ASSERT_FALSE(f.gs.errorFlag) << text.c_str() << f.p.ErrorText();
    std::vector<ConfigCommand*> dfi = f.Instances(kCommandTypeDatabaseFieldInfo);
    ASSERT_EQ(dfi.size(), 1u) << text.c_str();
    // The values of a dfi line follow its text: value 0 is the number and value 1 the field name.
    // The cast is unchecked and relies on value 1 being a text.
    EXPECT_EQ(std::string(static_cast<ConfigString*>(dfi[0]->values[1])->text), name);
    // The name occurs here inside a longer quoted text, with " view" added, so it must have been
    // escaped in that place too.
    EXPECT_EQ(f.Option("entry_name"), name + " view");
}

// ---- Detection

TEST(LogFormatsDetect, NamesTheFormatOfEachSampleLog) {
    const struct {
        const char* log;
        const char* format;
    } cases[] = {
        {"ApacheExtended.log", "ApacheExtended"}, {"CommonAccess.log", "CommonAccess"},
        {"CommonProxy.log", "CommonProxy"},       {"CommonReferrer.log", "CommonReferrer"},
        {"IIS.log", "IIS"},                       {"IISExtended.log", "IISExtended"},
        {"Netscape.log", "Netscape"},             {"WebSTAR.log", "WebSTAR"},
    };
    for (const auto& c : cases) {
        FormatPair f;
        f.Apply("lp " + Quoted(TestDataPath(std::string("logs/") + c.log)));
        ASSERT_FALSE(f.gs.errorFlag) << f.p.ErrorText();
        // CommonAgent is not the expected answer in any row. Detection may change the setting
        // while it reads, but has to restore it before it returns.
        f.cs.log_file_format = "CommonAgent";
        EXPECT_EQ(Str(DetectLogFileFormat_E(f.gs, f.cs)), c.format) << c.log << f.p.ErrorText();
        EXPECT_FALSE(f.gs.errorFlag) << c.log;
        EXPECT_EQ(Str(f.cs.log_file_format), "CommonAgent") << c.log;
    }
}

TEST(LogFormatsDetect, UnknownLinesGiveOtherAndPutEverythingBack) {
    FormatPair f;
    std::string log = f.info / "unknown.log";
    // Besides unrecognisable text, the log has an empty line and a comment, and neither may be
    // taken as a sign of a format.
    ASSERT_TRUE(WriteFile(log, "this is not a log line\nnor is this\n\n# a comment\nstill nothing\nno\nno\nno\n"));
    f.Apply("lp " + Quoted(log));
    f.UseFormat("CommonAccess");
    ASSERT_FALSE(f.gs.errorFlag) << f.p.ErrorText();
    // Positions changed in the record only: the read rebuilds the fields from
    // the options, and detection must put these back.
    f.Field(0).index = 42;
    // Field 0 is changed in both index and subindex and field 2 in its index alone, while field 1
    // stays as the preset placed it. The checks at the end can thus tell restoring these values
    // from installing the preset again.
    f.Field(0).subindex = 7;
    f.Field(2).index = 9;
    // No line was recognised, which is an answer and not an error.
    EXPECT_EQ(Str(DetectLogFileFormat_E(f.gs, f.cs)), "other");
    EXPECT_FALSE(f.gs.errorFlag) << f.p.ErrorText();
    EXPECT_EQ(Str(f.cs.log_file_format), "CommonAccess");
    EXPECT_EQ(f.Field(0).index, 42);
    EXPECT_EQ(f.Field(0).subindex, 7);
    EXPECT_EQ(f.Field(2).index, 9);
    // Field 1 was not touched, so it still has the index 4 that CommonAccess gave it.
    EXPECT_EQ(f.Field(1).index, 4);
}

TEST(LogFormatsDetect, WithoutAutodetectionTheAnswerIsOther) {
    FormatPair f;
    // The log is one that detection recognises when it is switched on, so the answer "other" comes
    // from the switch. For a single line, DetectLogLineFormat gives an empty text in the same
    // situation.
    f.Apply("alf false lp " + Quoted(TestDataPath("logs/ApacheExtended.log")));
    ASSERT_FALSE(f.gs.errorFlag) << f.p.ErrorText();
    EXPECT_EQ(Str(DetectLogFileFormat_E(f.gs, f.cs)), "other");
    EXPECT_FALSE(f.gs.errorFlag) << f.p.ErrorText();
}

TEST(LogFormatsDetect, AnUnreadableLogGivesTheEmptyTextAndTheError) {
    FormatPair f;
    // The file is not created, so the path points to nothing; applying the option alone raises no
    // error.
    f.Apply("lp " + Quoted(f.info / "missing.log"));
    ASSERT_FALSE(f.gs.errorFlag) << f.p.ErrorText();
    // The empty text keeps a log that could not be read apart from one that was read and not
    // recognised, which gives "other". The caller finds the reason in the reported error.
    EXPECT_EQ(Str(DetectLogFileFormat_E(f.gs, f.cs)), "");
    EXPECT_TRUE(f.gs.errorFlag);
    EXPECT_NE(f.Reported().find("does not exist"), std::string::npos);
}
