// OptionSetting builds the option text a run applies to itself. These tests
// prove that every internal text now built with it reads back to exactly the
// option values that the shortcut text it replaced gave: both are applied to
// identical record pairs and the whole option tables, written out value by
// value, must be byte-identical.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/config_types.h"
#include "config/read_config_file.h"
#include "options/option_table.h"
#include "options/option_test_support.h"

namespace {

// A value that needs every kind of quoting the option reader knows.
const char* const kAwkward = "it's \"a b\" #1 %20 \\% &035; x\\\\y";

// The shortcut text of before: the shortcut and its value as one quoted token.
std::string OldSetting(const char* shortcut, const sstring& value) {
    return std::string(shortcut) + " " + QuoteOptionValue(value, true).c_str() + " ";
}

// Every option of the table with each value in long form and whether it was set.
std::string Dump(OptionsPair& p) {
    std::string text;
    for (ConfigCommand* c : p.Table()) {
        text += c->AsString_E(p.gs, p.cs, false, true);
        for (ConfigVar* v : c->values) text += v->set ? "|set" : "|unset";
        text += "\n";
    }
    return text + "error: " + p.ErrorText() + "\n";
}

// How a site applies its text: as internal text, or as the text of a request.
enum class Road { kInternal, kRequest, kDefaults };

void Apply(OptionsPair& p, const std::string& text, Road road) {
    sstring t(text.c_str());
    switch (road) {
    case Road::kInternal: ReadConfigString_E(p.gs, p.cs, t, "[internal]", false, false, false, false); break;
    case Road::kRequest: ReadConfigString2_E(p.gs, p.cs, t, "viewing stats", true, false, false, false, true); break;
    case Road::kDefaults: ReadConfigString_E(p.gs, p.cs, t, "[internal global config]", false, false, true, false); break;
    }
}

// Applies the old and the new text to two identical pairs and compares the tables.
void ExpectSameValues(const std::string& oldText, const sstring& newText, Road road = Road::kInternal) {
    OptionsPair before;
    OptionsPair after;
    ASSERT_EQ(Dump(before), Dump(after));
    Apply(before, oldText, road);
    Apply(after, newText.c_str(), road);
    EXPECT_FALSE(after.gs.errorFlag) << newText.c_str() << ": " << after.ErrorText();
    EXPECT_EQ(Dump(before), Dump(after)) << "old: " << oldText << "\nnew: " << newText.c_str();
}

}  // namespace

TEST(OptionSetting, LongNameAndEachValueAsOneToken) {
    EXPECT_EQ(OptionSetting("configuration_mode", "view_statistics"), "configuration_mode view_statistics ");
    EXPECT_EQ(OptionSetting("interview", ""), "interview \"\" ");
    EXPECT_EQ(OptionSetting("config_name", "a b"), "config_name \"a b\" ");
    EXPECT_EQ(OptionSetting("log_filter", {"3", "accept"}), "log_filter 3 accept ");
    EXPECT_EQ(OptionSetting("config_name", "50%"), "config_name 50%25 ");
}

TEST(OptionSetting, ValuesReadBackWhole) {
    OptionsPair p;
    p.Apply(OptionSetting("config_name", kAwkward).c_str());
    ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
    EXPECT_STREQ(GetStringConfigVar_E(p.gs, p.cs, "config_name", 0), kAwkward);
}

TEST(OptionSetting, DispatcherTextsReadBackAsTheShortcutTextsDid) {
    const sstring awkward(kAwkward);
    ExpectSameValues("cn cmdlineconfig", OptionSetting("config_name", "cmdlineconfig"));
    ExpectSameValues("show_options false ", OptionSetting("show_options", "false"));
    ExpectSameValues(OldSetting("i", "") + OldSetting("ip", "") + OldSetting("fpfw", "") + "so f " +
                         OldSetting("cn", awkward) + OldSetting("rfcf", awkward) + OldSetting("wtcf", ""),
                     OptionSetting("interview", "") + OptionSetting("interview_page", "") +
                         OptionSetting("fill_pathname_fields_with", "") + OptionSetting("show_options", "false") +
                         OptionSetting("config_name", awkward) + OptionSetting("read_from_config_file", awkward) +
                         OptionSetting("write_to_config_file", ""));
    ExpectSameValues(OldSetting("i", awkward) + OldSetting("ip", "configpage"),
                     OptionSetting("interview", awkward) + OptionSetting("interview_page", "configpage"));
    ExpectSameValues(OldSetting("bfc", "") + OldSetting("bfp", "") + OldSetting("bfip", "") + OldSetting("ip", awkward),
                     OptionSetting("browse_for_command", "") + OptionSetting("browse_for_pathname", "") +
                         OptionSetting("browse_for_interview_page", "") + OptionSetting("interview_page", awkward));
    ExpectSameValues(OldSetting("bfip", "") + OldSetting("ip", "") + OldSetting("i", ""),
                     OptionSetting("browse_for_interview_page", "") + OptionSetting("interview_page", "") +
                         OptionSetting("interview", ""));
    ExpectSameValues(std::string("cm vs fdr f rp f ") + OldSetting("fpfw", "") + OldSetting("cp", "") +
                         OldSetting("scs", "") + OldSetting("cvsp", "") + OldSetting("clp", "") +
                         OldSetting("rfcf", awkward) + OldSetting("wtcf", ""),
                     OptionSetting("configuration_mode", "vs") + OptionSetting("force_database_reload", "false") +
                         OptionSetting("require_password", "false") + OptionSetting("fill_pathname_fields_with", "") +
                         OptionSetting("config_password", "") + OptionSetting("show_configuration_status", "") +
                         OptionSetting("config_view_statistics_password", "") +
                         OptionSetting("command_line_password", "") + OptionSetting("read_from_config_file", awkward) +
                         OptionSetting("write_to_config_file", ""));
    ExpectSameValues(OldSetting("cm", "update_database"), OptionSetting("configuration_mode", "update_database"));
    ExpectSameValues(std::string("cm vs ") + OldSetting("scs", ""),
                     OptionSetting("configuration_mode", "vs") + OptionSetting("show_configuration_status", ""));
    ExpectSameValues(OldSetting("bfc", ""), OptionSetting("browse_for_command", ""));
}

TEST(OptionSetting, RequestLogAndModeTextsReadBackAsTheShortcutTextsDid) {
    // The configuration a view request names is read from the Configs folder.
    TempDir info;
    ScopedInfoDirectory scopedInfo(info.path());
    ASSERT_EQ(mkdir((info / "Configs").c_str(), 0700), 0);
    const sstring view("it's \"a b\" #1");
    {
        std::ofstream file(info / ("Configs/" + std::string(view.c_str())));
        file << "sort_by \"bytes\"\n";
    }
    ExpectSameValues(std::string("rfcf ") + QuoteOptionValue(view, true).c_str() + " cm vs ",
                     OptionSetting("read_from_config_file", view) + OptionSetting("configuration_mode", "vs"),
                     Road::kRequest);
    ExpectSameValues(std::string("ldsb ") + QuoteOptionValue("12:0:abc:", true).c_str(),
                     OptionSetting("log_data_seen_before", "12:0:abc:"));
    ExpectSameValues(std::string("lmt ") + QuoteOptionValue("05/Mar/2001 13:04:59", true).c_str() + " ",
                     OptionSetting("log_modification_time", "05/Mar/2001 13:04:59"));
    ExpectSameValues(std::string("cm ") + QuoteOptionValue("view_statistics", true).c_str(),
                     OptionSetting("configuration_mode", "view_statistics"));
    ExpectSameValues("ldf seconds_since_jan1_1970 ltf seconds_since_jan1_1970",
                     OptionSetting("log_date_format", "seconds_since_jan1_1970") +
                         OptionSetting("log_time_format", "seconds_since_jan1_1970"));
    ExpectSameValues("ldf yyyymmdd ltf hhmm",
                     OptionSetting("log_date_format", "yyyymmdd") + OptionSetting("log_time_format", "hhmm"));
}

TEST(OptionSetting, FieldAndFilterInsertionsReadBackAsTheShortcutTextsDid) {
    ExpectSameValues(std::string("dfi 1 ") + QuoteOptionValue("a \"page\" %", true).c_str() + " 0 2",
                     OptionSetting("database_field_info", {"1", "a \"page\" %", "0", "2"}));
    ExpectSameValues("lf 7 accept", OptionSetting("log_filter", {"7", "accept"}));
}

// The lines of option objects (copied fields and filters, the information
// directory lines): every option of a whole configuration, with awkward texts
// in some text and path options, written with shortcuts as before and under
// its long name now.
TEST(OptionSetting, OptionObjectLinesReadBackAsTheShortcutLinesDid) {
    OptionsPair source;
    // A whole configuration, with log fields, database fields and filters.
    std::ifstream file(std::string(QUORVEL_SOURCE_DIR) + "/tests/data/combined-default.cfg");
    std::stringstream configuration;
    configuration << file.rdbuf();
    ASSERT_FALSE(configuration.str().empty());
    ReadConfigString_E(source.gs, source.cs, sstring(configuration.str().c_str()), "configuration", false, false, false,
                       false);
    source.Apply((OptionSetting("quorvel_info_directory", "/tmp/a b/%25 x\"y/") + OptionSetting("site_name", kAwkward) +
                  OptionSetting("page_header", "<b>#1 &amp; \\\\ %</b>"))
                     .c_str());
    ASSERT_FALSE(source.gs.errorFlag) << source.ErrorText();
    std::string oldText;
    sstring newText;
    long lines = 0;
    for (ConfigCommand* c : source.Table()) {
        if (!c->IsSettable() || c->values.empty()) continue;
        oldText += c->AsString_E(source.gs, source.cs, true, false);
        oldText += "\n";
        newText += OptionSetting_E(source.gs, source.cs, *c) + "\n";
        ASSERT_FALSE(source.gs.errorFlag) << c->name << ": " << source.ErrorText();
        lines++;
    }
    EXPECT_GT(lines, 100);
    ExpectSameValues(oldText, newText, Road::kDefaults);
}

// Every OptionSetting in the source names an option by its long name.
TEST(OptionSetting, SourceUsesLongNamesOnly) {
    std::set<std::string> names;
    for (long i = 0; i < kOptionCount; i++) names.insert(kOptionTable[i].name);
    const std::regex call("OptionSetting\\(\\s*\"([^\"]*)\"");
    long calls = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(std::string(QUORVEL_SOURCE_DIR) + "/src")) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        std::string source = text.str();
        for (auto it = std::sregex_iterator(source.begin(), source.end(), call); it != std::sregex_iterator(); ++it) {
            std::string name = (*it)[1];
            EXPECT_TRUE(names.count(name)) << entry.path() << ": " << name << " is not a long option name";
            calls++;
        }
    }
    EXPECT_GT(calls, 30);
}
