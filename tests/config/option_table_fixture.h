// A small option table of every value kind, for the option and reader tests:
// protected as the real table marks them (password, security mode,
// permissions, paths, site name, database fields).
#ifndef QUORVEL_TESTS_CONFIG_OPTION_TABLE_FIXTURE_H
#define QUORVEL_TESTS_CONFIG_OPTION_TABLE_FIXTURE_H

#include <string>
#include <vector>

#include "foundation/config_struct.h"
#include "config/config_types.h"
#include "foundation/errors.h"
#include "foundation/globals_struct.h"
#include "test_support.h"

// Fills a pair's option table with one entry per option, so the option and reader code can run
// against small, known defaults. Most entries are settable options holding a default value and,
// for numbers, a range; the last four are not settable and stand as templates for numbered
// instances. A TablePair builds the table on construction, and its helpers then look entries up by
// name or write them out as text. Lookups prefer a settable entry over a template of the same
// name, so adding an instance changes what they return.
inline void BuildTestOptionTable(GlobalsStruct& gs, ConfigStruct& cs) {
    cs.config_commands = NewOptionTable();
    // Borrowed from the record, which keeps the table; it must not be used after config_commands
    // is assigned again.
    OptionTable* t = cs.config_commands.get();
    auto s = [&](const char* text) { return new ConfigString(gs, cs, text); };
    auto path = [&](const char* text) { return new ConfigPathname(gs, cs, text); };
    // Arguments run value, smallest, largest, so lng(1, 0, 7) starts at 1 and has the range 0 to
    // 7.
    auto lng = [](long v, long mn, long mx) { return new ConfigLong(v, mn, mx); };
    // settable, protected, type, category
    t->push_back(new ConfigCommand(true, true, 0, 1, nullptr, "quorvel_info_directory", "sid", {path("")}));
    t->push_back(new ConfigCommand(true, true, 0, 2, nullptr, "security_mode", "sm", {s("browse_and_modify")}));
    t->push_back(new ConfigCommand(true, false, 0, 17, nullptr, "print_version", "pv", {new ConfigBool(false)}));
    t->push_back(new ConfigCommand(true, false, 0, 17, nullptr, "verbose", "v", {lng(1, 0, 7)}));
    // The smallest value here is 1, while the next option starts at 0, so the two cover a range
    // without zero and one with it.
    t->push_back(new ConfigCommand(true, false, 0, 15, nullptr, "calendar_month_columns", "cmc",
                                   {lng(3, 1, kLargestLong)}));
    t->push_back(new ConfigCommand(true, false, 0, 15, nullptr, "max_table_item_length", "mtil",
                                   {lng(0, 0, kLargestLong)}));
    // Spans the whole range of a long, so what a test sees at the extremes comes from number
    // reading and not from a narrower option bound.
    t->push_back(new ConfigCommand(true, false, 0, 15, nullptr, "any_integer", "anyi",
                                   {lng(0, kSmallestLong, kLargestLong)}));
    // The default is 10 * 1024 * 1024 bytes.
    t->push_back(new ConfigCommand(true, false, 0, 21, nullptr, "database_write_buffer_size", "dwbs",
                                   {new ConfigBytes(10485760, 0, kLargestLong)}));
    // Octal 0600 gives the owner read and write permission and nobody else any.
    t->push_back(new ConfigCommand(true, true, 0, 22, nullptr, "configuration_file_permissions", "cfp",
                                   {new ConfigPermissions(0600)}));
    t->push_back(new ConfigCommand(true, true, 0, 18, nullptr, "config_password", "cp", {s("")}));
    t->push_back(new ConfigCommand(true, true, 0, 16, nullptr, "site_name", "sn", {s("")}));
    t->push_back(new ConfigCommand(true, true, 0, 5, nullptr, "log_command", "lc", {s("")}));
    t->push_back(new ConfigCommand(true, true, 0, 5, nullptr, "log_pathname", "lp", {path("")}));
    t->push_back(new ConfigCommand(true, false, 0, 19, nullptr, "browse_for_pathname", "bfp", {path("")}));
    t->push_back(new ConfigCommand(true, false, 0, 15, nullptr, "sort_by", "sb", {s("hits")}));
    t->push_back(new ConfigCommand(true, false, 0, 20, nullptr, "configuration_mode", "cm", {s("")}));
    t->push_back(new ConfigCommand(true, false, 0, 20, nullptr, "read_from_config_file", "rfcf", {s("")}));
    t->push_back(new ConfigCommand(true, true, 0, 23, nullptr, "config_name", "cn", {s("")}));
    // Two values of different kinds in one option, a text followed by a number from 0 up.
    t->push_back(new ConfigCommand(true, false, 0, 15, nullptr, "stats_page_by_number", "spbn",
                                   {s(""), lng(0, 0, kLargestLong)}));
    t->push_back(new ConfigCommand(false, false, kCommandTypeLogFilter, 9, nullptr, "log_filter", "lf",
                                   {lng(1, 1, 1000)}));
    // Thirteen values in fixed order: the number, three texts, two numbers, a text, two booleans
    // and four texts. Option text for an instance has to follow this order.
    t->push_back(new ConfigCommand(false, false, kCommandTypeLogFieldIndex, 7, nullptr, "log_field_index", "lfi",
                                   {lng(1, 1, 100), s(""), s(""), s(""), lng(0, 0, kLargestLong),
                                    lng(0, 0, kLargestLong), s(""), new ConfigBool(false), new ConfigBool(false), s(""),
                                    s(""), s(""), s("")}));
    // The one template here that is marked protected.
    t->push_back(new ConfigCommand(false, true, kCommandTypeDatabaseFieldInfo, 10, nullptr, "database_field_info",
                                   "dfi",
                                   {lng(1, 1, 100), s(""), s(""), lng(0, 0, 100), lng(0, 0, 100),
                                    new ConfigBool(false), new ConfigBool(false)}));
    // The slice number from 1 to 100 comes first, then three numbers that each fit in a byte.
    t->push_back(new ConfigCommand(false, false, kCommandTypePieChartSliceColor, 14, nullptr,
                                   "pie_chart_slice_color", "pcsc",
                                   {lng(1, 1, 100), lng(0, 0, 255), lng(0, 0, 255), lng(0, 0, 255)}));
}

// A record pair with the test table.
struct TablePair : TestPair {
    TablePair() { BuildTestOptionTable(gs, cs); }
    // Searches twice: first for a settable entry, then for an entry of that name in whatever
    // state. With a log_filter instance in the table, the instance is found even though the
    // template stands before it. An unknown name gives null, which Text and Line do not expect, so
    // they need a name the table has.
    ConfigCommand* Option(const char* name) {
        for (ConfigCommand* c : *cs.config_commands)
            if (std::string(c->Name()) == name && c->IsSettable()) return c;
        for (ConfigCommand* c : *cs.config_commands)
            if (std::string(c->Name()) == name) return c;
        return nullptr;
    }
    // The text of the option's first value, read whatever the error flag.
    std::string Text(const char* name) {
        ConfigVar* v = Option(name)->values[0];
        if (auto* s = dynamic_cast<ConfigString*>(v)) return s->text ? s->text : "";
        if (auto* q = dynamic_cast<ConfigPathname*>(v)) return q->text ? q->text : "";
        // Numbers, booleans and other kinds end up here, so an empty result can mean an empty text
        // or a value that is not text.
        return "";
    }
    // The short option line of the first entry with this name.
    std::string Line(const char* name) {
        const char* line = Option(name)->AsString_E(gs, cs, true, false);
        return line ? line : "";
    }
    // Every entry's long line, in table order: a picture of the whole table.
    std::string Snapshot() {
        std::string all;
        bool had = gs.errorFlag;
        // Lowered while the lines are written and put back afterwards, so a picture taken after a
        // failed step neither depends on that error nor hides it from the test.
        gs.errorFlag = false;
        for (ConfigCommand* c : *cs.config_commands) {
            all += c->AsString_E(gs, cs, false, false);
            // The mark keeps a template and an instance with equal values apart in the picture.
            all += c->IsSettable() ? "|\n" : "(template)\n";
        }
        gs.errorFlag = had;
        return all;
    }
    // Also drops the named values stored for messages, so those of one error cannot show up in the
    // next.
    void ClearError() {
        ResetErrorStream(gs, cs);
        gs.languageLocals.clear();
    }
};

#endif
