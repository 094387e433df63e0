// The option table of a record and its built-in defaults.
#include "options/config_init.h"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "option_test_support.h"
#include "options/option_table.h"

TEST(ConfigInit, BuildsOneTable) {
    OptionsPair p(OptionsPair::kTableOnly);
    OptionTable* table = p.cs.config_commands.get();
    ASSERT_NE(table, nullptr);
    // A second call keeps the table rather than declaring every option again.
    ConfigInit_E(p.gs, p.cs);
    // The same pointer shows that the table was not rebuilt, and the size shows that the second
    // call did not append to it; either check alone would let one of these through.
    EXPECT_EQ(p.cs.config_commands.get(), table);
    EXPECT_EQ(table->size(), 289u);
}

// The built-in defaults turn the 289 declared entries into 309: values go into the declared
// entries, except for pie slices, which are appended as instances of their own. The test walks
// both parts of the table and then confirms that no other kind of instance was added.
TEST(ConfigDefaults, DefaultsSetEveryValueAndAppendTwentySlices) {
    OptionsPair p(OptionsPair::kDefaults);
    ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
    ASSERT_EQ(p.Table().size(), 309u);
    // These four entries serve as patterns for instances. They stay unsettable after the defaults
    // are read, so the loop leaves them out of the check on set values.
    const std::set<std::string> templates = {"log_filter", "log_field_index", "database_field_info",
                                             "pie_chart_slice_color"};
    for (size_t i = 0; i < 289; i++) {
        ConfigCommand* option = p.Table()[i];
        EXPECT_STREQ(option->Name(), kOptionTable[i].name);
        if (templates.count(option->Name())) {
            EXPECT_FALSE(option->IsSettable()) << option->Name();
            continue;
        }
        EXPECT_TRUE(option->IsSettable()) << option->Name();
        for (ConfigVar* value : option->Variables()) {
            // Reading the defaults marks a value as set but not as used. The used mark comes
            // later, when the value is read, and the last test of this file relies on that
            // difference.
            EXPECT_TRUE(value->set) << option->Name();
            EXPECT_FALSE(value->used) << option->Name();
        }
    }
    for (long slice = 1; slice <= 20; slice++) {
        // Slices count from 1 and follow the 289 declared entries at indexes 0 to 288, so slice 1
        // sits at 289 and slice 20 at 308, the last entry.
        ConfigCommand* instance = p.Table()[288 + slice];
        ASSERT_STREQ(instance->Name(), "pie_chart_slice_color");
        EXPECT_TRUE(instance->IsSettable());
        std::vector<ConfigVar*>& v = instance->Variables();
        // Value 0 is the slice number and values 1 to 3 are its colour parts. That is why the
        // colour index is shifted by one on the value side and the slice by one on the array side.
        EXPECT_EQ(v[0]->GetAsLong(), slice);
        for (int c = 0; c < 3; c++) {
            EXPECT_EQ(v[c + 1]->GetAsLong(), kBuiltInPieSliceColors[slice - 1][c]) << slice;
        }
    }
    ConfigCommand* pie = FindCommand_E(p.gs, p.cs, "pie_chart_slice_color");
    ASSERT_NE(pie, nullptr);
    // The name is shared by the pattern and its 20 instances. Since the instances are settable, an
    // unsettable result proves that the lookup returns the pattern.
    EXPECT_FALSE(pie->IsSettable());
    // This loop covers the whole table, including the appended part, so a settable filter or field
    // instance created by the defaults would be caught wherever it stands.
    for (ConfigCommand* option : p.Table()) {
        if (option->Type() == kCommandTypeLogFilter || option->Type() == kCommandTypeLogFieldIndex ||
            option->Type() == kCommandTypeDatabaseFieldInfo) {
            EXPECT_FALSE(option->IsSettable()) << option->Name();
        }
    }
    EXPECT_EQ(p.cs.log_field_count, 0);
    EXPECT_EQ(p.cs.database_field_count, 0);
    ConfigCommand* getHits = FindCommand_E(p.gs, p.cs, "get_hits");
    ASSERT_NE(getHits, nullptr);
    // This option is declared unsettable, as the table tests show, and reading its default line
    // makes it settable with an empty text.
    EXPECT_TRUE(getHits->IsSettable());
    EXPECT_STREQ(GetStringConfigVar_E(p.gs, p.cs, "get_hits", 0), "");
}

TEST(ConfigDefaults, ReadingTheDefaultsAgainChangesNothing) {
    OptionsPair p(OptionsPair::kDefaults);
    // A copy of the pointers, not a reference to the live table. Comparing it afterwards reveals
    // an entry that was exchanged for a new one as well as one that was added.
    std::vector<ConfigCommand*> before = p.Table();
    std::vector<std::string> lines;
    // The text of each entry is kept as its own string before the second read, so that a value
    // changed inside an unchanged entry is noticed too.
    for (ConfigCommand* option : before) lines.push_back(option->AsString_E(p.gs, p.cs, true, false));
    ConfigDefaults_E(p.gs, p.cs);
    ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
    // Every line equals what is stored, so no entry is replaced or added.
    ASSERT_EQ(p.Table(), before);
    for (size_t i = 0; i < before.size(); i++) {
        EXPECT_EQ(before[i]->AsString_E(p.gs, p.cs, true, false), lines[i]);
    }
}

TEST(ConfigDefaults, ValuesOfTellingRows) {
    // Without an argument the pair goes beyond reading the defaults: the values have also reached
    // the fields of the record, which is where they are compared below.
    OptionsPair p;
    ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
    const ConfigStruct& cs = p.cs;
    // Permissions: folders 755, files 644, configurations and passwords 600.
    EXPECT_EQ(cs.default_permissions, 0644u);
    EXPECT_EQ(cs.database_file_permissions, 0644u);
    EXPECT_EQ(cs.database_directory_permissions, 0755u);
    EXPECT_EQ(cs.configuration_file_permissions, 0600u);
    EXPECT_EQ(cs.configuration_directory_permissions, 0755u);
    EXPECT_EQ(cs.temporary_config_file_permissions, 0600u);
    EXPECT_EQ(cs.default_configuration_file_permissions, 0600u);
    EXPECT_EQ(cs.password_file_permissions, 0600u);
    EXPECT_EQ(cs.image_file_permissions, 0644u);
    EXPECT_EQ(cs.image_directory_permissions, 0755u);
    EXPECT_EQ(cs.server_directory_permissions, 0755u);
    EXPECT_EQ(cs.quorvel_info_directory_permissions, 0755u);
    EXPECT_EQ(cs.security_mode, "browse_and_modify");
    EXPECT_EQ(cs.web_server_port, 0);
    EXPECT_EQ(cs.cgi_directory, "/cgi-bin/");
    EXPECT_EQ(cs.config_password, "");
    EXPECT_EQ(cs.administrative_remote_user, "administrator");
    EXPECT_EQ(cs.log_source_type, "File");
    EXPECT_EQ(cs.log_filename_regular_expression, ".*");
    EXPECT_EQ(cs.log_block_size, 10000);
    EXPECT_EQ(cs.verbose, 1);
    EXPECT_EQ(cs.expire_database_data, "");
    EXPECT_EQ(cs.browse_for_pathname, "__top__");
    EXPECT_EQ(cs.config_interview_type, "browsedatabase");
    EXPECT_EQ(cs.bar_unit_image, "defbbaru.gif");
    EXPECT_FALSE(cs.print_subitems);
    EXPECT_EQ(cs.print_subitems_field, "path");
    EXPECT_EQ(cs.light_direction_vector.x, -2.0);
    EXPECT_EQ(cs.light_direction_vector.y, -3.0);
    EXPECT_EQ(cs.light_direction_vector.z, 4.0);
    EXPECT_EQ(cs.hits_cutoff, 1.0);
    EXPECT_EQ(cs.menu_button_color.red, 255);
    EXPECT_EQ(cs.menu_button_color.green, 230);
    EXPECT_EQ(cs.menu_button_color.blue, 230);
    // Database settings are stored in a separate structure reached through the globals, so the
    // pointer is asserted before it is followed. Sizes arrive in bytes, with a megabyte taken as
    // 1024 * 1024.
    ASSERT_NE(p.gs.dbInfo, nullptr);
    EXPECT_EQ(p.gs.dbInfo->database_write_buffer_size, 10L * 1024 * 1024);
    EXPECT_EQ(p.gs.dbInfo->database_disk_write_buffer_size, 50L * 1024 * 1024);
    EXPECT_EQ(p.gs.dbInfo->num_database_segments, 100);
    EXPECT_EQ(p.gs.dbInfo->max_resident_database_bytes, 1000000000L);
    EXPECT_EQ(p.gs.dbInfo->cross_reference_groups, "default");
    EXPECT_STREQ(GetStringConfigVar_E(p.gs, p.cs, "stats_page_by_number", 0), "allroots");
    // An option may hold several values, addressed from 0: here index 0 is the text "allroots" and
    // index 1 the number 1.
    EXPECT_EQ(GetLongConfigVar_E(p.gs, p.cs, "stats_page_by_number", 1), 1);
    EXPECT_STREQ(GetStringConfigVar_E(p.gs, p.cs, "log_date_format", 0), "mm/dd/yy");
}

// What the set-and-used check of a run needs from the defaults and the copy:
// every value set, and every value read except the options other steps read.
TEST(ConfigDefaults, CopyUsesEveryValueThatNoLaterStepReads) {
    OptionsPair p;
    ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
    // These are shortcuts, matched with Shortcut(), whereas the set of unused options collects
    // long names. A new entry here has to be given in its short form.
    const std::set<std::string> skipped = {"lfi", "lf", "dfi", "pcsc", "gh", "ghbn", "sp", "spbn"};
    std::set<std::string> unused;
    for (ConfigCommand* option : p.Table()) {
        if (!option->IsSettable() || skipped.count(option->Shortcut())) continue;
        for (ConfigVar* value : option->Variables()) {
            EXPECT_TRUE(value->set) << option->Name();
            // The names are gathered instead of failing at once, and an option with several unread
            // values appears once. The exact comparison at the end then fails both when a further
            // option goes unread and when one of the two expected ones starts being read.
            if (!value->used) unused.insert(option->Name());
        }
    }
    // The log set-up reads the date and time formats by name.
    EXPECT_EQ(unused, (std::set<std::string>{"log_date_format", "log_time_format"}));
}
