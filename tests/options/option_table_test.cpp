/*
 * Pins down the option table as declared, along with the text of built-in defaults and the pie
 * colours that belong to it. Most tests build a table without reading defaults, so they see names,
 * types, flags and value kinds before anything is set. The totals support each other: the group
 * sizes, the category counts and the text statistics all lead back to 289 options. Adding or
 * removing an option therefore means changing several of these numbers together.
 */
#include "options/option_table.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "config/name_tables.h"
#include "foundation/text_helpers.h"
#include "option_test_support.h"
#include "options/expiry_days_value.h"

TEST(OptionTableDecl, TableHoldsEveryOptionOnceInDeclarationOrder) {
    OptionsPair p(OptionsPair::kTableOnly);
    ASSERT_FALSE(p.gs.errorFlag);
    // The count is asserted first because the loop uses the same index for the table and for
    // kOptionTable.
    ASSERT_EQ(p.Table().size(), 289u);
    EXPECT_STREQ(p.Table().front()->Name(), "quorvel_info_directory");
    EXPECT_STREQ(p.Table().back()->Name(), "share_bar_box_images");
    for (size_t i = 0; i < p.Table().size(); i++) {
        EXPECT_STREQ(p.Table()[i]->Name(), kOptionTable[i].name);
        for (ConfigVar* value : p.Table()[i]->Variables()) {
            // Declaring an option creates its values without filling them, so both marks start out
            // false. The defaults and the later copy are what turn them on.
            EXPECT_FALSE(value->set) << kOptionTable[i].name;
            EXPECT_FALSE(value->used) << kOptionTable[i].name;
        }
    }
}

TEST(OptionTableDecl, EachDeclarationFunctionAppendsItsGroup) {
    // One declaration function with the number of options it appends and the name of the first.
    // The steps run in table order, and the counts add up to 289; a group without options has a
    // null name.
    struct Step {
        void (*declare)(GlobalsStruct&, ConfigStruct&);
        size_t count;
        const char* first;
    };
    const Step steps[] = {
        {ConfigInitGlobal_E, 31, "quorvel_info_directory"},
        {ConfigInitFormat_E, 1, "generate_related_pages_links"},
        {ConfigInitFilter_E, 6, "date_offset"},
        {ConfigInitLocation_E, 2, "server_root"},
        {ConfigInitLog_E, 19, "log_source_type"},
        {ConfigInitMisc_E, 36, "configuration_mode"},
        {ConfigInitOutput_E, 18, "print_configuration"},
        {ConfigInitStructure_E, 0, nullptr},
        {ConfigInitGraph_E, 14, "date_line_graph_height"},
        {ConfigInitGraph2_E, 16, "ignore_last_points_for_equation"},
        {ConfigInitTable_E, 45, "table_bar_height"},
        {ConfigInitHeader_E, 6, "page_footer"},
        {ConfigInitDatabase_E, 29, "config_interview_type"},
        {ConfigInitAnnotations_E, 44, "show_options"},
        {ConfigInitNetwork_E, 3, "look_up_ip_numbers"},
        {ConfigInitSecurity_E, 11, "config_password"},
        {ConfigInitServerSideInclude_E, 4, "server_side_include_mode"},
        {ConfigInitOptimization_E, 4, "optimize"},
    };
    TestPair p;
    // Starts from a bare table so that each function can be called by itself. They append to this
    // table, so it must exist before the first call.
    p.cs.config_commands = NewOptionTable();
    for (const Step& step : steps) {
        size_t before = p.cs.config_commands->size();
        step.declare(p.gs, p.cs);
        // The growth is checked before the first name is read, since index "before" exists only if
        // something was appended. Stopping here also keeps one wrong group from making the later
        // ones look wrong.
        ASSERT_EQ(p.cs.config_commands->size() - before, step.count);
        if (step.first) {
            EXPECT_STREQ((*p.cs.config_commands)[before]->Name(), step.first);
        }
    }
    EXPECT_EQ(p.cs.config_commands->size(), 289u);
}

TEST(OptionTableDecl, ValueKindsAndCategoriesAddUp) {
    OptionsPair p(OptionsPair::kTableOnly);
    std::map<std::string, int> kinds;
    std::map<int, int> categories;
    size_t values = 0;
    for (ConfigCommand* option : p.Table()) {
        categories[option->Category()]++;
        for (ConfigVar* value : option->Variables()) {
            values++;
            // The first matching class decides, so a value of a derived class is counted under its
            // base. This is how the expiry value can take part in the totals without a kind of its
            // own.
            if (dynamic_cast<ConfigBool*>(value)) kinds["bool"]++;
            else if (dynamic_cast<ConfigLong*>(value)) kinds["int"]++;
            else if (dynamic_cast<ConfigString*>(value)) kinds["string"]++;
            else if (dynamic_cast<ConfigPathname*>(value)) kinds["path"]++;
            else if (dynamic_cast<ConfigPermissions*>(value)) kinds["perm"]++;
            else if (dynamic_cast<ConfigBytes*>(value)) kinds["bytes"]++;
            else kinds["other"]++;
        }
    }
    EXPECT_EQ(values, 375u);
    // The whole map is compared: one value of an unlisted class would create the key "other" and
    // fail, even if the numbers of the named kinds were right. The six counts add up to 375.
    EXPECT_EQ(kinds, (std::map<std::string, int>{
                         {"bool", 145}, {"int", 118}, {"string", 81}, {"path", 16}, {"perm", 12}, {"bytes", 3}}));
    // Indexed by category number, with a filler at 0 because categories start at 1. The entries
    // add up to 289, so moving an option to another category changes two of them.
    const int perCategory[25] = {0, 5, 14, 5, 6, 5, 10, 1, 5, 5, 5, 15, 41, 15, 9, 6, 5, 8, 3, 11, 3, 2, 13, 17, 80};
    for (int category = 1; category <= 24; category++) {
        EXPECT_EQ(categories[category], perCategory[category]) << categoryshortnames[category];
    }
    // The loop above has touched keys 1 to 24, so a 25th key can only come from an option whose
    // category lies outside that range.
    EXPECT_EQ(categories.size(), 24u);
}

TEST(OptionTableDecl, NamesAndShortcutsNeverCollide) {
    OptionsPair p(OptionsPair::kTableOnly);
    std::set<std::string> names, shortcuts;
    for (ConfigCommand* option : p.Table()) {
        std::string name = option->Name(), shortcut = option->Shortcut();
        EXPECT_TRUE(names.insert(name).second) << name;
        EXPECT_TRUE(shortcuts.insert(shortcut).second) << shortcut;
        // Names use lower-case letters, the underscore and the digit 3. Shortcuts follow the same
        // rule without the underscore.
        EXPECT_TRUE(std::all_of(name.begin(), name.end(), [](char c) { return islower(c) || c == '_' || c == '3'; }))
            << name;
        EXPECT_GE(shortcut.size(), 1u);
        EXPECT_LE(shortcut.size(), 6u);
        EXPECT_TRUE(std::all_of(shortcut.begin(), shortcut.end(), [](char c) { return islower(c) || c == '3'; }))
            << shortcut;
    }
    for (const std::string& shortcut : shortcuts) {
        // A line may begin with either form, so a shortcut equal to some long name would make that
        // line ambiguous. The check needs the complete sets, hence the separate loop after they
        // are filled.
        EXPECT_EQ(names.count(shortcut), 0u) << shortcut;
    }
}

TEST(OptionTableDecl, TemplatesCarryTheirCommandTypes) {
    OptionsPair p(OptionsPair::kTableOnly);
    // Expected command type and number of values for the entries that start out unsettable. For
    // example, a filter has 19 values and a pie slice four: its number and three colour parts.
    const std::map<std::string, std::pair<CommandType, size_t>> templates = {
        {"log_filter", {kCommandTypeLogFilter, 19}},
        {"log_field_index", {kCommandTypeLogFieldIndex, 13}},
        {"database_field_info", {kCommandTypeDatabaseFieldInfo, 7}},
        {"pie_chart_slice_color", {kCommandTypePieChartSliceColor, 4}},
        {"get_hits", {0, 1}},
        {"get_hits_by_number", {0, 1}},
    };
    for (ConfigCommand* option : p.Table()) {
        auto found = templates.find(option->Name());
        if (found == templates.end()) {
            EXPECT_TRUE(option->IsSettable()) << option->Name();
            // An ordinary option must not carry one of these four types, as code that picks
            // entries by type would then take it for something else.
            EXPECT_TRUE(option->Type() != 7 && option->Type() != 10 && option->Type() != 12 && option->Type() != 13)
                << option->Name();
            continue;
        }
        EXPECT_FALSE(option->IsSettable()) << option->Name();
        EXPECT_EQ(option->Type(), found->second.first) << option->Name();
        EXPECT_EQ(option->Variables().size(), found->second.second) << option->Name();
    }
    // The expiry value is a text that knows its integer rules.
    ConfigCommand* expiry = FindCommand_E(p.gs, p.cs, "expire_database_data");
    ASSERT_NE(expiry, nullptr);
    // The class is checked because the total of value kinds cannot show it: an ordinary text value
    // in this place would have been counted the same way.
    EXPECT_NE(dynamic_cast<ConfigExpiryDays*>(expiry->Variables()[0]), nullptr);
}

TEST(OptionTableDecl, SixtyThreeOptionsAreProtected) {
    const std::set<std::string> expected = {
        // protected from the start
        "web_server_port", "max_open_files", "trusted_hosts", "cgi_directory", "log_source_type", "log_pathname",
        "log_regular_expression_directory", "log_filename_regular_expression", "log_command",
        "write_accepted_entries_to_log", "browse_for_command", "browse_for_interview_page", "write_to_config_file",
        "config_name", "page_footer_file", "page_header_file", "page_frame_command", "database_directory",
        "fully_load_database_segments", "fine_tune_database", "erase_database_on_connect", "num_database_segments",
        "num_database_fields", "count_hits", "count_bandwidth", "omit_ip_numbers_from_host_hierarchy",
        "apparent_statistics_root", "database_field_info", "cross_reference_groups",
        // passwords and who sees what
        "config_password", "config_view_statistics_password", "command_line_password", "require_password",
        "administrative_remote_user", "show_only_remote_user_configurations",
        // security mode and permissions
        "security_mode", "default_permissions", "database_file_permissions", "database_directory_permissions",
        "configuration_file_permissions", "configuration_directory_permissions",
        "temporary_config_file_permissions", "default_configuration_file_permissions", "password_file_permissions",
        "image_file_permissions", "image_directory_permissions", "server_directory_permissions",
        "quorvel_info_directory_permissions",
        // files, folders and commands
        "quorvel_info_directory", "quorvel_server_directory", "language_module_pathname",
        "generate_html_to_directory", "bar_unit_image", "right_bar_cap_image", "left_bar_cap_image",
        "ip_numbers_cache_file", "log_to_write_pathname",
        // page markup
        "page_header", "page_footer", "site_name",
        // where links, pages and images lead
        "quorvel_server_url", "server_hostname", "server_root"};
    // Guards the list itself: a name entered twice would collapse in the set and leave fewer than
    // 63.
    ASSERT_EQ(expected.size(), 63u);
    OptionsPair p(OptionsPair::kTableOnly);
    std::set<std::string> actual;
    for (ConfigCommand* option : p.Table()) {
        if (option->IsProtected()) actual.insert(option->Name());
    }
    // Equality works in both directions, so an option that loses its protection fails just like
    // one that gains it without being listed.
    EXPECT_EQ(actual, expected);
}

TEST(OptionTableText, DefaultTextHasItsShape) {
    std::string text = DefaultConfigText().c_str();
    EXPECT_EQ(text.size(), 9435u);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 342);
    // A newline at the start and an empty line at the end let the searches below use "\n" on both
    // sides of a line, wherever it stands in the text.
    EXPECT_EQ(text.substr(0, 1), "\n");
    EXPECT_EQ(text.substr(text.size() - 2), "\n\n");
    int optionLines = 0, emptyLines = 0, withoutBlank = 0, singleQuoted = 0, pieLines = 0;
    std::set<std::string> named;
    size_t start = 0;
    while (start < text.size()) {
        // The final newline guarantees that this search finds an end for each line. The loop
        // depends on it, since start moves to one past that position.
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty()) {
            emptyLines++;
            continue;
        }
        optionLines++;
        EXPECT_EQ(line.find('#'), std::string::npos) << line;
        EXPECT_TRUE(std::all_of(line.begin(), line.end(), [](char c) { return c >= 32 && c < 127; })) << line;
        // Takes the option name up to the first blank. Names go into a set, so the 20 pie lines
        // add one name.
        named.insert(line.substr(0, line.find(' ')));
        if (line.back() != ' ') withoutBlank++;
        if (line.find(" '' ") != std::string::npos) singleQuoted++;
        if (StartsWith(line, "pie_chart_slice_color ")) pieLines++;
    }
    EXPECT_EQ(optionLines, 305);
    EXPECT_EQ(emptyLines, 37);
    // Most lines end in a blank before the newline; the line for apparent_statistics_root is one
    // of the seven that do not. Counting them fixes the exact spacing of the text.
    EXPECT_EQ(withoutBlank, 7);
    EXPECT_EQ(singleQuoted, 8);
    EXPECT_EQ(pieLines, 20);
    // Every declared option but the three field and filter templates has a line.
    EXPECT_EQ(named.size(), 286u);
    for (const char* none : {"log_filter", "log_field_index", "database_field_info"}) {
        EXPECT_EQ(named.count(none), 0u);
    }
    EXPECT_NE(text.find("\npie_chart_slice_color  2   153   0 153 \n"), std::string::npos);
    EXPECT_NE(text.find("\npie_chart_slice_color  20   51 204 204 \n"), std::string::npos);
    EXPECT_NE(text.find("\nquorvel_info_directory_permissions 755 \n"), std::string::npos);
    EXPECT_NE(text.find("\nconfig_password \"\" \n"), std::string::npos);
    EXPECT_NE(text.find("\napparent_statistics_root allroots\n"), std::string::npos);
    EXPECT_NE(text.find("\nconfig_interview_type 'browsedatabase' \n"), std::string::npos);
}

TEST(OptionTablePieColors, SlicesBeyondTwentyRepeatTheBuiltInColours) {
    auto rgb = [](long slice) {
        const unsigned char* c = BuiltInPieSliceColor(slice);
        // The colour parts are unsigned chars; to_string turns them into decimal numbers and not
        // into characters.
        return std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]);
    };
    EXPECT_EQ(rgb(1), "102 102 255");
    EXPECT_EQ(rgb(20), "51 204 204");
    // Slices count from 1 and repeat after 20, so 21 takes the colour of slice 1, 25 that of slice
    // 5 and 40 that of slice 20. The values at 20 and 40 check the edge where a count from 0 would
    // go wrong.
    EXPECT_EQ(rgb(21), "102 102 255");
    EXPECT_EQ(rgb(25), "255 0 153");
    EXPECT_EQ(rgb(40), "51 204 204");
}
