#include "log/log_setup.h"
#include "config/post_config_setup.h"
#include "database/database_setup.h"
#include "reports/page_setup.h"
#include "foundation/date_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/config_struct.h"
#include "config/config_types.h"
#include "config/field_names.h"
#include "config/option_copies.h"
#include "config/read_config_file.h"
#include "foundation/database_info.h"
#include "foundation/errors.h"
#include "foundation/globals_struct.h"
#include "app/program.h"
#include "foundation/process_globals.h"
#include "log/filter.h"
#include "config/field_descriptions.h"
#include "options/option_table.h"
#include "reports/field_limit.h"
#include "reports/page_descriptor.h"
#include "initialised_pair.h"
#include "test_support.h"

namespace {

// An initialised pair (built-in defaults applied and copied) over an empty
// information directory.
struct SetupPair : InitialisedPair {
    std::vector<ConfigCommand*> Instances(CommandType type) {
        std::vector<ConfigCommand*> found;
        for (ConfigCommand* c : *cs.config_commands)
            if (c->IsSettable() && c->Type() == type) found.push_back(c);
        return found;
    }
    std::string Text(ConfigCommand* c, size_t index) {
        const char* t = static_cast<ConfigString*>(c->values[index])->text;
        return t ? t : "";
    }
    std::vector<std::string> LogFieldNames() {
        std::vector<std::string> names;
        for (long i = 0; i < cs.log_field_count; i++) names.push_back(cs.log_fields[i]->name.c_str());
        return names;
    }
    // Stores a log_filter instance with the given number and fifteen texts.
    void AddFilter(long number, const std::vector<std::string>& texts) {
        ConfigCommand* model = nullptr;
        for (ConfigCommand* c : *cs.config_commands)
            if (!c->IsSettable() && c->Type() == kCommandTypeLogFilter) model = c;
        ConfigCommand* instance = model->Clone_E(gs, cs);
        static_cast<ConfigLong*>(instance->values[0])->Set_E(gs, cs, number);
        static_cast<ConfigString*>(instance->values[1])->Set_E(gs, cs, "extended");
        for (size_t k = 0; k < texts.size(); k++)
            static_cast<ConfigString*>(instance->values[2 + k])->Set_E(gs, cs, texts[k].c_str());
        StoreOptionInstance_E(gs, cs, instance);
    }
};

std::string Lfi(int n, const char* name, const char* type) {
    return "lfi " + std::to_string(n) + " \"" + name + "\" " + type + " index_subindex " + std::to_string(n) +
           " 0 \"/\" true false f.gif d.gif \"\" \"\"\n";
}

// The six source fields whose derived fields a log brings.
std::string SixFieldsText() {
    return Lfi(1, "date", "date") + Lfi(2, "time", "time") + Lfi(3, "host", "host") + Lfi(4, "agent", "agent") +
           Lfi(5, "referrer", "url") + Lfi(6, "bytes", "size");
}

const std::vector<std::string> kDerivedNames = {
    "search terms", "domain description", "browser OS",  "browser version", "browser type", "size range",
    "log filename", "date/time",          "hour of day", "day of week",     "week of year", "day of year"};

long CountNamed(SetupPair& s, const std::string& name) {
    long count = 0;
    for (const std::string& n : s.LogFieldNames()) count += n == name;
    return count;
}

// Every log field as "name|type|marker|icon|sources", in table order.
std::vector<std::string> Table(SetupPair& s) {
    std::vector<std::string> rows;
    for (long i = 0; i < s.cs.log_field_count; i++) {
        LogFieldInfo* f = s.cs.log_fields[i];
        rows.push_back(std::string(f->name.c_str()) + "|" + f->typeName.c_str() + "|" + f->marker.c_str() + "|" +
                       f->leafIcon.c_str() + "|" + std::to_string(f->sourceField1) + "," +
                       std::to_string(f->sourceField2));
    }
    return rows;
}

}  // namespace

// ---- Security, mode, networking, directories, graph

TEST(PostConfigSetupSecurity, ModesGiveLevelsAndOthersAreRefused) {
    struct Case {
        const char* mode;
        long level;
    } cases[] = {{"browse_and_modify", 1}, {"browse_and_modify_limited", 2}, {"browse_only", 0}};
    for (const Case& c : cases) {
        SetupPair s;
        s.cs.security_level = 7;
        s.cs.security_mode = c.mode;
        PostConfigSetupSecurity_E(s.gs, s.cs);
        EXPECT_FALSE(s.gs.errorFlag) << c.mode;
        EXPECT_EQ(s.cs.security_level, c.level) << c.mode;
    }
    for (const char* bad : {"Browse_Only", "Bogus", ""}) {
        SetupPair s;
        s.cs.security_level = 2;
        s.cs.security_mode = bad;
        PostConfigSetupSecurity_E(s.gs, s.cs);
        EXPECT_EQ(s.Reported(), std::string("Invalid security mode specified: ") + bad + "\n");
        EXPECT_EQ(s.cs.security_level, 2) << bad;
    }
}

TEST(PostConfigSetupConfigMode, ShortFormsBecomeCanonicalInRecordAndTable) {
    struct Case {
        const char* given;
        const char* canonical;
    } cases[] = {{"cd", "create_database"},       {"createdatabase", "create_database"},
                 {"ud", "update_database"},       {"updatedatabase", "update_database"},
                 {"ed", "expire_database"},       {"expiredatabase", "expire_database"},
                 {"vs", "view_statistics"},       {"browselog", "view_statistics"},
                 {"browsedatabase", "view_statistics"}, {"ghf", "generate_html_files"},
                 {"generate_html_files", "generate_html_files"}, {"", ""}};
    for (const Case& c : cases) {
        SetupPair s;
        s.Apply(std::string("-cm \"") + c.given + "\"");
        PostConfigSetupConfigMode_E(s.gs, s.cs);
        ASSERT_FALSE(s.gs.errorFlag) << c.given << s.p.ErrorText();
        EXPECT_EQ(s.cs.configuration_mode, c.canonical) << c.given;
        EXPECT_STREQ(GetStringConfigVar_E(s.gs, s.cs, "configuration_mode", 0), c.canonical) << c.given;
    }
    for (const char* bad : {"bogus", "UD", "View_Statistics"}) {
        SetupPair s;
        s.Apply(std::string("-cm ") + bad);
        PostConfigSetupConfigMode_E(s.gs, s.cs);
        EXPECT_EQ(s.Reported(), std::string("Unknown configuration mode: ") + bad + "\n");
        EXPECT_STREQ(GetStringConfigVar_E(s.gs, s.cs, "configuration_mode", 0), bad);
    }
}

TEST(PostConfigSetupNetworking, WebPort) {
    {
        SetupPair s;
        s.Apply("-sh example.org -wsp 8987");
        PostConfigSetupNetworking_E(s.gs, s.cs);
        EXPECT_FALSE(s.gs.errorFlag) << s.p.ErrorText();
        EXPECT_EQ(s.cs.web_server_port, 8987);
    }
    {
        SetupPair s;
        s.Apply("-wsp 8987");
        s.gs.webMode = true;
        PostConfigSetupNetworking_E(s.gs, s.cs);
        EXPECT_FALSE(s.gs.errorFlag) << s.p.ErrorText();
        EXPECT_EQ(s.cs.web_server_port, 0);
    }
}

TEST(PostConfigSetupDirectories, UrlsRootsAndDatabaseDirectory) {
    SetupPair s;
    std::string info = GetQuorvelInfoDirectory().c_str();
    struct Case {
        const char* url;
        const char* root;
        const char* wantUrl;
        const char* wantRoot;
    } cases[] = {{"http://x/q", "/var/www/", "http://x/q/", "/var/www"},
                 {"http://x/q/", "/", "http://x/q/", ""},
                 {"", "http:/", "http://x/q/", "http:/"},
                 {"/s/", "a", "/s/", "a"}};
    for (const Case& c : cases) {
        s.cs.quorvel_server_url = c.url;
        s.cs.server_root = c.root;
        PostConfigSetupDirectories_E(s.gs, s.cs);
        ASSERT_FALSE(s.gs.errorFlag) << s.p.ErrorText();
        EXPECT_EQ(s.cs.server_url, c.wantUrl) << c.url;
        EXPECT_EQ(s.cs.server_root, c.wantRoot) << c.root;
    }
    EXPECT_EQ(std::string(s.cs.server_directory.c_str()), info + "QuorvelRoot/");
    EXPECT_EQ(s.cs.cgi_directory, "/cgi-bin/");

    s.cs.database_directory = "";
    s.cs.config_name = "";
    PostConfigSetupDirectories_E(s.gs, s.cs);
    EXPECT_EQ(s.cs.database_directory, "");
    s.cs.config_name = "site1";
    PostConfigSetupDirectories_E(s.gs, s.cs);
    EXPECT_EQ(std::string(s.cs.database_directory.c_str()), info + "Databases/site1");
    EXPECT_EQ(std::string(s.gs.dbInfo->databaseDirectory), info + "Databases/site1/");

    // A request of the built-in server always uses its own folder and URL.
    s.gs.serverRequest = true;
    s.cs.quorvel_server_directory = s.info.path().c_str();
    PostConfigSetupDirectories_E(s.gs, s.cs);
    EXPECT_EQ(s.cs.server_url, "/");
    EXPECT_EQ(std::string(s.cs.server_directory.c_str()), info + "QuorvelRoot/");
}

TEST(PostConfigSetupGraph, LightVectorAndPieColours) {
    SetupPair s;
    PostConfigSetupGraph_E(s.gs, s.cs);
    ASSERT_FALSE(s.gs.errorFlag) << s.p.ErrorText();
    EXPECT_NEAR(s.cs.light_direction_vector.x, -0.371, 0.001);
    EXPECT_NEAR(s.cs.light_direction_vector.y, -0.557, 0.001);
    EXPECT_NEAR(s.cs.light_direction_vector.z, 0.743, 0.001);

    s.Apply("-ldv 0 0 0 -mpcs 25 pcsc 0 1 2 3 pcsc 26 4 5 6 pcsc 2 7 8 9 pcsc 24 10 11 12");
    ASSERT_FALSE(s.gs.errorFlag) << s.p.ErrorText();
    PostConfigSetupGraph_E(s.gs, s.cs);
    ASSERT_FALSE(s.gs.errorFlag) << s.p.ErrorText();
    EXPECT_EQ(s.cs.light_direction_vector.x, -1);
    EXPECT_EQ(s.cs.light_direction_vector.y, 0);
    EXPECT_EQ(s.cs.light_direction_vector.z, 0);
    auto slice = [&](long n) {
        const unsigned char* c = s.cs.pie_slice_colors + 3 * (n - 1);
        return std::vector<int>{c[0], c[1], c[2]};
    };
    auto builtIn = [](long n) {
        const unsigned char* c = BuiltInPieSliceColor(n);
        return std::vector<int>{c[0], c[1], c[2]};
    };
    EXPECT_EQ(slice(2), (std::vector<int>{7, 8, 9}));
    EXPECT_EQ(slice(24), (std::vector<int>{10, 11, 12}));
    EXPECT_EQ(slice(1), builtIn(1));
    // Slices no instance names take the built-in colour ((n - 1) mod 20) + 1.
    EXPECT_EQ(slice(23), builtIn(3));
    EXPECT_EQ(slice(25), builtIn(5));
    EXPECT_EQ(slice(26), builtIn(6));
}

// A console stream of the run's own is closed once the output stream takes over.
TEST(PostConfigSetupOutput, ConsoleFollowsTheOutputStream) {
    SetupPair s;
    std::ostringstream output;
    s.gs.outputStream = &output;
    s.gs.consoleStream = new std::ostringstream;
    PostConfigSetupOutput_E(s.gs, s.cs);
    EXPECT_EQ(s.gs.consoleStream, &output);
    PostConfigSetupOutput_E(s.gs, s.cs);
    EXPECT_EQ(s.gs.consoleStream, &output);
    s.gs.consoleStream = &std::cout;
    PostConfigSetupOutput_E(s.gs, s.cs);
    EXPECT_EQ(s.gs.consoleStream, &output);
    s.gs.outputStream = &std::cout;
    s.gs.consoleStream = &std::cout;
}

// ---- Log set-up

TEST(PostConfigSetupLog, LogSourceTextByType) {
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
        s.Apply(std::string("-lst ") + c.type +
                " -lp '/var/log/my logs/a.log' -lred /logs/ -lfre 'a.*\\.log' -lc 'zcat /x.gz'");
        ASSERT_FALSE(s.gs.errorFlag) << s.p.ErrorText();
        PostConfigSetupLog_E(s.gs, s.cs);
        ASSERT_FALSE(s.gs.errorFlag) << c.type << s.p.ErrorText();
        EXPECT_EQ(std::string(s.cs.log_source_text.c_str()), c.text) << c.type;
    }
    SetupPair s;
    s.Apply("-lred '' -lst RegularExpression");
    PostConfigSetupLog_E(s.gs, s.cs);
    EXPECT_EQ(s.cs.log_source_text.find("{{"), 0);

    s.Apply("-lst Pipe");
    PostConfigSetupLog_E(s.gs, s.cs);
    EXPECT_EQ(s.Reported(),
              "Unknown value for log_source_type: expected File, RegularExpression, Command, or Stdin; found Pipe\n");
}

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
        s.cs.log_date_format_code = 99;
        s.cs.log_time_format_code = 99;
        s.Apply(std::string("-ldf '") + c.date + "' -ltf '" + c.time + "'");
        ASSERT_FALSE(s.gs.errorFlag) << s.p.ErrorText();
        PostConfigSetupLog_E(s.gs, s.cs);
        EXPECT_EQ(s.cs.log_date_format_code, c.dateCode < 0 ? 99 : c.dateCode) << c.date;
        EXPECT_EQ(s.cs.log_time_format_code, c.timeCode < 0 ? 99 : c.timeCode) << c.date << " " << c.time;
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
    SetupPair s;
    s.Apply(SixFieldsText());
    ASSERT_FALSE(s.gs.errorFlag) << s.p.ErrorText();
    EXPECT_EQ(s.cs.log_field_count, 6);
    PostConfigSetupLog_E(s.gs, s.cs);
    ASSERT_FALSE(s.gs.errorFlag) << s.p.ErrorText();
    std::vector<std::string> first = Table(s);
    ASSERT_EQ(s.cs.log_field_count, 18);
    for (const std::string& name : kDerivedNames) EXPECT_EQ(CountNamed(s, name), 1) << name;
    for (long i = 6; i < 18; i++) EXPECT_EQ(s.cs.log_fields[i]->marker, "derived") << i;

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
    s.cs.log_fields[2]->Set("host", "host", "index_subindex", 3, 0, "/", true, false, "f.gif", "d.gif", "", "");
    SetupDerivedLogFields_E(s.gs, s.cs);
    ASSERT_FALSE(s.gs.errorFlag) << s.p.ErrorText();
    EXPECT_EQ(Table(s), first);
    EXPECT_EQ(s.Instances(kCommandTypeLogFieldIndex).size(), 18u);

    const long* special = s.gs.specialLogFieldNumbers;
    EXPECT_EQ(special[kSpecialLogDate], 0);
    EXPECT_EQ(special[kSpecialLogTime], 1);
    EXPECT_EQ(special[kSpecialLogHost], 2);
    EXPECT_EQ(special[kSpecialLogAgent], 3);
    EXPECT_EQ(special[kSpecialLogURL], 4);
    EXPECT_EQ(special[kSpecialLogSize], 5);
    EXPECT_EQ(special[kSpecialLogPage], -1);
    long dateTime = special[kSpecialLogDateTime];
    ASSERT_GE(dateTime, 6);
    EXPECT_EQ(s.cs.log_fields[dateTime]->name, "date/time");
    EXPECT_EQ(s.cs.log_fields[dateTime]->sourceField1, 0);
    EXPECT_EQ(s.cs.log_fields[dateTime]->sourceField2, 1);
    EXPECT_TRUE(s.gs.dateTimeFieldDerivedOrAbsent);
    EXPECT_EQ(s.cs.log_fields[special[kSpecialLogFilename]]->sourceField1, -2);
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
        derivedLines += line.find(" derived ") != std::string::npos;
        saved += line + "\n";
    }
    EXPECT_EQ(derivedLines, 12);
    EXPECT_EQ(saved.find("log_field_index "), 0u);

    SetupPair t;
    t.Apply(saved);
    ASSERT_FALSE(t.gs.errorFlag) << t.p.ErrorText();
    EXPECT_EQ(t.cs.log_field_count, 6);
    PostConfigSetupLog_E(t.gs, t.cs);
    ASSERT_FALSE(t.gs.errorFlag) << t.p.ErrorText();
    EXPECT_EQ(Table(t), Table(s));
    EXPECT_EQ(t.cs.log_field_count, s.cs.log_field_count);
}

TEST(PostConfigSetupLog, DerivedFieldsFollowTheSourceFields) {
    {
        SetupPair s;
        PostConfigSetupLog_E(s.gs, s.cs);
        ASSERT_FALSE(s.gs.errorFlag) << s.p.ErrorText();
        // No log fields: not even the log file name.
        EXPECT_EQ(s.cs.log_field_count, 0);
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

TEST(PostConfigSetupLog, LogFieldCountIsBounded) {
    SetupPair s;
    SetNumLogFields_E(s.gs, s.cs, 100);
    ASSERT_FALSE(s.gs.errorFlag) << s.p.ErrorText();
    EXPECT_EQ(s.cs.log_fields_capacity, 101);
    SetNumLogFields_E(s.gs, s.cs, 101);
    std::string message = s.Reported();
    EXPECT_NE(message.find("(101) is greater than maximum legal value (100)"), std::string::npos) << message;
    EXPECT_EQ(s.cs.log_field_count, 100);
    // Lowering the count keeps the descriptions.
    s.cs.log_fields[50]->name = "kept";
    SetNumLogFields_E(s.gs, s.cs, 3);
    EXPECT_EQ(s.cs.log_field_count, 3);
    EXPECT_EQ(s.cs.log_fields_capacity, 101);
    EXPECT_EQ(s.cs.log_fields[50]->name, "kept");
}

// ---- Database fields

TEST(PostConfigSetupDatabase, FieldsFromInstancesAndRoles) {
    SetupPair s;
    s.Apply(SixFieldsText() + "lfi 7 page page index_subindex 7 0 / t t f.gif d.gif '' ''\n"
            "dfi 1 date/time extended2 1 3 t f\n"
            "dfi 2 Path extended2 0 2 f t\n"
            "dfi 3 host extended2 0 2 f f\n"
            "dfi 4 'day of week' extended2 0 2 f f\n"
            "dfi 5 'size range' extended2 0 2 f f\n"
            "dfi 6 agent extended2 0 2 f f\n");
    ASSERT_FALSE(s.gs.errorFlag) << s.p.ErrorText();
    PostConfigSetupDatabase_E(s.gs, s.cs);
    PostConfigSetupLog_E(s.gs, s.cs);
    ASSERT_FALSE(s.gs.errorFlag) << s.p.ErrorText();
    DatabaseInfo* db = s.gs.dbInfo;
    ASSERT_EQ(db->numDatabaseFields, 6);
    EXPECT_EQ(db->databaseFields[1]->logFieldName, "page");
    EXPECT_TRUE(db->databaseFields[1]->alwaysIncludeLeaves);
    EXPECT_EQ(db->databaseFields[0]->collapsedLevels, 1);
    EXPECT_EQ(db->databaseFields[0]->lowestUnsuppressedLevel, 3);
    EXPECT_TRUE(db->databaseFields[0]->leavesOnly);
    EXPECT_EQ(db->databaseFields[4]->databaseFieldNumber, 4);

    const long* roles = s.gs.specialDatabaseFieldNumbers;
    EXPECT_EQ(roles[kSpecialDbDateTime], 0);
    EXPECT_EQ(roles[kSpecialDbPage], 1);
    EXPECT_EQ(roles[kSpecialDbHost], 2);
    EXPECT_EQ(roles[kSpecialDbDayOfWeek], 3);
    EXPECT_EQ(roles[kSpecialDbSizeRange], 4);
    EXPECT_EQ(roles[kSpecialDbAgent], 5);
    EXPECT_EQ(roles[kSpecialDbURL], -1);
    EXPECT_EQ(roles[kSpecialDbSearchTerms], -1);

    // With fewer database fields the roles of the fields gone name none.
    s.cs.database_field_count = 2;
    PostConfigSetupDatabase_E(s.gs, s.cs);
    PostConfigSetupLog_E(s.gs, s.cs);
    ASSERT_FALSE(s.gs.errorFlag) << s.p.ErrorText();
    EXPECT_EQ(roles[kSpecialDbHost], -1);
    EXPECT_EQ(roles[kSpecialDbAgent], -1);
    EXPECT_EQ(roles[kSpecialDbPage], 1);
}

TEST(PostConfigSetupDatabase, SlotsWithoutInstanceKeepTheDefaults) {
    SetupPair s;
    s.Apply("dfi 2 page extended2 3 4 t t dfi 3 host extended2 0 2 f f");
    s.cs.database_field_count = 2;
    PostConfigSetupDatabase_E(s.gs, s.cs);
    DatabaseInfo* db = s.gs.dbInfo;
    ASSERT_EQ(db->numDatabaseFields, 2);
    EXPECT_EQ(db->databaseFields[0]->logFieldName, "untitled");
    EXPECT_EQ(db->databaseFields[0]->collapsedLevels, 0);
    EXPECT_EQ(db->databaseFields[0]->lowestUnsuppressedLevel, 2);
    EXPECT_FALSE(db->databaseFields[0]->leavesOnly);
    EXPECT_EQ(db->databaseFields[1]->databaseFieldNumber, 1);
    EXPECT_EQ(db->databaseFields[1]->lowestUnsuppressedLevel, 4);
    EXPECT_EQ(db->databaseFields[1]->logFieldNumber, -1);
}

TEST(PostConfigSetupDatabase, BorrowedDatabaseIsLeftAlone) {
    SetupPair s;
    s.Apply("dfi 1 page extended2 0 2 f f");
    GlobalsStruct other;
    DatabaseInfo* own = s.gs.dbInfo;
    s.gs.dbInfo = other.dbInfo;
    PostConfigSetupDatabase_E(s.gs, s.cs);
    EXPECT_EQ(other.dbInfo->numDatabaseFields, 0);
    s.gs.dbInfo = own;
}

// ---- Filters

TEST(PostConfigSetupFilters, SlotsFollowNumbersAndStateIsWrittenBack) {
    SetupPair s;
    std::vector<std::string> texts(15, "");
    texts[0] = "do_b";
    texts[6] = "reject";
    texts[14] = "collapsed";
    for (long n : {1, 2, 5}) s.AddFilter(n, texts);
    s.AddFilter(0, texts);
    ASSERT_FALSE(s.gs.errorFlag) << s.p.ErrorText();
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
    std::vector<ConfigCommand*> lines = s.Instances(kCommandTypeLogFilter);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(s.Text(lines[0], 16), "collapsed");
    EXPECT_EQ(s.Text(lines[1], 16), "expanded");
    EXPECT_EQ(s.Text(lines[2], 16), "collapsed");

    s.gs.expandState.expandFilter = -1;
    s.gs.expandState.expandAllFilters = true;
    PostConfigSetupFilters_E(s.gs, s.cs);
    for (size_t i = 0; i < 3; i++) EXPECT_EQ(s.Text(lines[i], 16), "expanded") << i;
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
    ASSERT_EQ(s.cs.filter_count, 3);
    std::vector<ConfigCommand*>& table = *s.cs.config_commands;
    for (size_t i = 0; i < table.size(); i++) {
        if (table[i]->IsSettable() && table[i]->Type() == kCommandTypeLogFilter &&
            table[i]->values[0]->GetAsLong() == 3) {
            delete table[i];
            table.erase(table.begin() + static_cast<long>(i));
            break;
        }
    }
    PostConfigSetupFilters_E(s.gs, s.cs);
    EXPECT_EQ(s.cs.filter_count, 1);
    EXPECT_EQ(s.cs.filters->size(), 1u);
}

// ---- Page descriptors

namespace {

// Four database fields: date/time, page, host, referrer.
struct PagePair : SetupPair {
    PagePair() {
        Apply(Lfi(1, "date/time", "date/time") + Lfi(2, "page", "page") + Lfi(3, "host", "host") +
              Lfi(4, "referrer", "url") +
              "dfi 1 date/time extended2 0 2 f f\ndfi 2 page extended2 0 2 f f\n"
              "dfi 3 host extended2 0 2 f f\ndfi 4 referrer extended2 0 2 f f\n");
        PostConfigSetupDatabase_E(gs, cs);
        PostConfigSetupLog_E(gs, cs);
    }
    // Each field's limit as its numbers text ("1" is the root), "|" between fields.
    std::string Limits(const std::shared_ptr<PageDescriptor>& pd) {
        std::string out;
        for (long i = 0; i < pd->numFields; i++) {
            if (i) out += "|";
            out += pd->GetFieldLimit(i)->AsString().c_str();
        }
        return out;
    }
};

}  // namespace

TEST(PostConfigSetupPages, DefaultsGiveUnlimitedPagesAndNoHitsQuery) {
    PagePair s;
    ASSERT_FALSE(s.gs.errorFlag) << s.p.ErrorText();
    s.cs.stats_page_field = 9;
    PostConfigSetupPages_E(s.gs, s.cs);
    ASSERT_FALSE(s.gs.errorFlag) << s.p.ErrorText();
    EXPECT_EQ(s.Limits(s.cs.stats_page_descriptor), "1|1|1|1");
    EXPECT_EQ(s.Limits(s.cs.apparent_root_descriptor), "1|1|1|1");
    EXPECT_EQ(s.cs.stats_page_field, 0);
    EXPECT_FALSE(s.cs.get_hits_given);
    for (long i = 0; i < 4; i++) EXPECT_FALSE(s.cs.stats_page_descriptor->GetFieldLimit(i)->IsLimited_E());
}

TEST(PostConfigSetupPages, ByNumberAndByNameTexts) {
    struct Case {
        const char* options;
        const char* limits;  // "error: ..." for a refused text
        long field;
    } cases[] = {
        {"spbn '3,1' 2", "3|1|1|1", 1},
        {"spbn '5;1,1;5,5;5,0' 1", "5|5|5|", 0},
        {"spbn '7,8,9,10,11,12' 4", "7|8|9|10", 3},
        {"spbn '2,,4' 1", "2||4|1", 0},
        {"spbn '2;abc;3' 1", "2;3|1|1|1", 0},
        {"spbn 'allroots' 3", "1|1|1|1", 2},
        {"spbn none 1 sp allroots host", "1|1|1|1", 2},
        {"spbn '' 1 sp allroots path", "1|1|1|1", 1},
        {"spbn none 1 sp 'singlelimit:page' page", "error: Incorrect formatting in page descriptor: singlelimit:page",
         1},
        {"spbn none 1 sp 'singlelimit:nosuch:x' page",
         "error: Unknown database field name in page descriptor: nosuch", 1},
        {"spbn none 1 sp 'singlelimit:page:/index.html' page",
         "error: Unknown page field item /index.html in page descriptor", 1},
        {"spbn none 1 sp 'root,/a:b,x' page", "error: Unknown page field item /a:b in page descriptor", 1},
        {"spbn none 1 sp 'root,{config_password}' page",
         "error: Unknown page field item {config_password} in page descriptor", 1},
        {"spbn 'recentdays:0' 1", "error: Invalid number of days in recentdays: in page descriptor", 0},
        {"spbn '1,recentdays:1001' 1", "error: Invalid number of days in recentdays: in page descriptor", 0},
        {"spbn '2,recentdays:x' 1", "error: Invalid number of days in recentdays: in page descriptor", 0},
    };
    for (const Case& c : cases) {
        PagePair s;
        s.Apply(std::string("cp s3cret ") + c.options);
        ASSERT_FALSE(s.gs.errorFlag) << c.options << s.p.ErrorText();
        PostConfigSetupPages_E(s.gs, s.cs);
        std::string want = c.limits;
        if (want.rfind("error: ", 0) == 0) {
            // Descriptor texts may come from a request: they are shown, never expanded.
            EXPECT_EQ(s.Reported(), want.substr(7) + "\n") << c.options;
        } else {
            ASSERT_FALSE(s.gs.errorFlag) << c.options << s.p.ErrorText();
            EXPECT_EQ(s.Limits(s.cs.stats_page_descriptor), want) << c.options;
            EXPECT_EQ(s.cs.stats_page_field, c.field) << c.options;
        }
    }
}

TEST(PostConfigSetupPages, GetHitsAndRecentDays) {
    PagePair s;
    s.Apply("ghbn '1,4;5' gh x");
    ASSERT_FALSE(s.gs.errorFlag) << s.p.ErrorText();
    PostConfigSetupPages_E(s.gs, s.cs);
    ASSERT_FALSE(s.gs.errorFlag) << s.p.ErrorText();
    EXPECT_TRUE(s.cs.get_hits_given);
    EXPECT_EQ(s.Limits(s.cs.get_hits_descriptor), "1|4;5|1|1");

    // Days the database does not hold count as no item; the date/time field
    // is limited wherever the element stands, and its own position stays at the root.
    s.Apply("ghbn '' gh '' spbn '1,recentdays:7,3' 1");
    PostConfigSetupPages_E(s.gs, s.cs);
    ASSERT_FALSE(s.gs.errorFlag) << s.p.ErrorText();
    EXPECT_FALSE(s.cs.get_hits_given);
    EXPECT_EQ(s.Limits(s.cs.stats_page_descriptor), "|1|3|1");
    EXPECT_EQ(s.cs.stats_page_descriptor->GetFieldLimit(0)->GetNumLimitItems(), 0u);
}

TEST(PostConfigSetupPages, RecentDaysAreConsecutiveCalendarDaysTodayFirst) {
    const char* oldTz = getenv("TZ");
    std::string saved = oldTz ? oldTz : "";
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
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
    EXPECT_EQ(RecentDayItems(1616970600, kMaxRecentDays).size(), 1000u);
    if (oldTz)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

// On a web page the descriptor's own text is shown escaped and never expanded.
TEST(PostConfigSetupPages, ErrorTextsAreInertOnPages) {
    PagePair s;
    s.Apply("cp s3cret spbn none 1 sp 'root,<b>{config_password}' page");
    ASSERT_FALSE(s.gs.errorFlag) << s.p.ErrorText();
    s.gs.webMode = true;
    PostConfigSetupPages_E(s.gs, s.cs);
    ASSERT_TRUE(s.gs.errorFlag);
    RegisterError_E(s.gs, s.cs);
    EXPECT_EQ(std::string(s.gs.errorMessage.c_str()),
              "Unknown page field item &lt;b&gt;{config_password} in page descriptor");
    ResetErrorStream(s.gs, s.cs);
}
