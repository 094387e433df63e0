/*
 * Checks that option values are copied into the fields of cs and gs.dbInfo. The main test walks
 * kOptionTable, whose entries name the target fields, writes a changed value for each copied
 * option, reads that text as configuration and then runs CopyConfigToGlobals_E. The reading has to
 * come first, since the copy takes its values from the option table. A second walk compares fields
 * with options, and another test removes one option to show where the copying stops.
 */
#include <algorithm>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "app/program.h"
#include "config/option_copies.h"
#include "foundation/allocator.h"
#include "foundation/database_info.h"
#include "options/option_table.h"
#include "options/option_test_support.h"
#include "test_support.h"

TEST(OptionCopiesTokenBuffer, TokenBufferStartsWithTwentyZeros) {
    TestPair p;
    InitializeTokenBuffer_E(p.gs, p.cs);
    ASSERT_FALSE(p.gs.errorFlag);
    ASSERT_NE(p.gs.tokenBuffer, nullptr);
    EXPECT_EQ(std::string(p.gs.tokenBuffer, 20), std::string(20, '0'));
    quorvel_free(p.gs.tokenBuffer);
    p.gs.tokenBuffer = nullptr;
}

namespace {

// A value other than the default for every value of a copied option.
std::string OtherValue(ConfigVar* value, const std::string& name, int index) {
    if (ConfigBool* b = dynamic_cast<ConfigBool*>(value)) return b->value ? "false" : "true";
    if (ConfigLong* l = dynamic_cast<ConfigLong*>(value)) {
        // Adding the index gives equal defaults within one option different values, so swapped
        // colour parts would be noticed. Above the maximum it steps down instead: 255 with a
        // maximum of 255 and index 0 gives 254.
        long other = l->value + 1 + index;
        if (other > l->max) other = l->value - 1 - index;
        return std::to_string(other);
    }
    // The option is written in kilobytes but held in bytes. A default of 10 MB gives 10240 + 3 =
    // 10243, which reads back as 10243 * 1024 bytes.
    if (ConfigBytes* b = dynamic_cast<ConfigBytes*>(value)) return std::to_string(b->value / 1024 + 3);  // kilobytes
    // Permissions are written in octal, so "640" is expected as 0640 in the field.
    if (dynamic_cast<ConfigPermissions*>(value)) return name == "default_permissions" ? "640" : "710";
    if (name == "expire_database_data") return "45";
    return "v_" + name + "_" + std::to_string(index);
}

}  // namespace

TEST(OptionCopies, EveryCopiedOptionReachesItsField) {
    OptionsPair p;
    ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
    std::string text;
    for (long i = 0; i < kOptionCount; i++) {
        const OptionSpec& spec = kOptionTable[i];
        // Block 0 marks an option that has no copy target.
        if (spec.copy.block == 0) continue;
        ConfigCommand* option = FindCommand_E(p.gs, p.cs, spec.name);
        ASSERT_NE(option, nullptr);
        text += spec.name;
        for (size_t v = 0; v < option->Variables().size(); v++) {
            text += " " + OtherValue(option->Variables()[v], spec.name, static_cast<int>(v));
        }
        text += "\n";
    }
    // As defaults, so that the global options are taken too.
    ReadConfigString_E(p.gs, p.cs, sstring(text.c_str()), "[test]", false, false, true, false);
    ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText() << " " << p.Local("PARAM1");
    CopyConfigToGlobals_E(p.gs, p.cs);
    ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();

    long copied = 0;
    for (long i = 0; i < kOptionCount; i++) {
        const OptionSpec& spec = kOptionTable[i];
        const CopyTarget& to = spec.copy;
        if (to.block == 0) continue;
        copied++;
        ConfigCommand* option = FindCommand_E(p.gs, p.cs, spec.name);
        ASSERT_NE(option, nullptr);
        std::vector<ConfigVar*>& v = option->Variables();
        // Copying must mark each value of the option as used, including the second and later ones.
        for (ConfigVar* value : v) {
            EXPECT_TRUE(value->used) << spec.name;
        }
        // These are separate tests, not an else chain, because one option can fill more than one
        // field.
        if (to.boolField) {
            EXPECT_EQ(p.cs.*to.boolField, dynamic_cast<ConfigBool*>(v[0])->value) << spec.name;
        }
        if (to.longField) {
            EXPECT_EQ(p.cs.*to.longField, v[0]->GetAsLong()) << spec.name;
        }
        if (to.doubleField) {
            EXPECT_EQ(p.cs.*to.doubleField, static_cast<double>(v[0]->GetAsLong())) << spec.name;
        }
        if (to.permField) {
            EXPECT_EQ(p.cs.*to.permField, static_cast<unsigned long>(v[0]->GetAsLong())) << spec.name;
        }
        if (to.textField) {
            // When an option has both a flag and a text, the flag is value 0 and the text value 1.
            // For print_subitems the text is therefore "v_print_subitems_1".
            ConfigVar* text = v[to.boolField ? 1 : 0];
            EXPECT_EQ(p.cs.*to.textField, text->AsString_E(p.gs, p.cs, false)) << spec.name;
        }
        if (to.colorField) {
            const CCColor& c = p.cs.*to.colorField;
            // Each colour part is compared by its low eight bits.
            EXPECT_EQ(c.red, v[0]->GetAsLong() & 0xff) << spec.name;
            EXPECT_EQ(c.green, v[1]->GetAsLong() & 0xff) << spec.name;
            EXPECT_EQ(c.blue, v[2]->GetAsLong() & 0xff) << spec.name;
        }
        if (to.dbLongField) {
            EXPECT_EQ(p.gs.dbInfo->*to.dbLongField, v[0]->GetAsLong()) << spec.name;
        }
        if (to.dbTextField) {
            EXPECT_EQ(p.gs.dbInfo->*to.dbTextField, v[0]->AsString_E(p.gs, p.cs, false)) << spec.name;
        }
    }
    // The loop skips options without a target, so an entry that lost its target would go unnoticed
    // without this count. It has to change when a copied option is added or removed.
    EXPECT_EQ(copied, 279);
    // Spot checks by field name, one per conversion.
    EXPECT_EQ(p.cs.max_hits_table_rows, 21);
    EXPECT_EQ(p.cs.hits_cutoff, 2.0);
    EXPECT_EQ(p.cs.light_direction_vector.x, -1.0);
    EXPECT_EQ(p.cs.light_direction_vector.z, 7.0);
    EXPECT_TRUE(p.cs.print_subitems);
    EXPECT_EQ(p.cs.print_subitems_field, "v_print_subitems_1");
    EXPECT_EQ(p.cs.default_permissions, 0640u);
    EXPECT_EQ(p.cs.statistics_page_background_color.red, 254);
    EXPECT_EQ(p.cs.expire_database_data, "45");
    EXPECT_EQ(p.cs.sort_by, "v_sort_by_0");
    EXPECT_EQ(p.gs.dbInfo->database_write_buffer_size, (10L * 1024 + 3) * 1024);
    EXPECT_EQ(p.gs.dbInfo->num_database_segments, 101);
    EXPECT_EQ(p.gs.dbInfo->cross_reference_groups, "v_cross_reference_groups_0");
}

// Options are copied one at a time in a fixed order. The first one missing from the table raises
// an internal error and ends the copying, with no return to the earlier values.
TEST(OptionCopies, MissingOptionStopsBeforeTheNextRead) {
    OptionsPair p;
    ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
    // web_server_port is read 13th in the first block, max_open_files 14th.
    auto& table = p.Table();
    auto it = std::find_if(table.begin(), table.end(),
                           [](ConfigCommand* c) { return std::string(c->Name()) == "web_server_port"; });
    ASSERT_NE(it, table.end());
    // The table holds plain pointers, so the command is deleted while its slot can still be
    // reached, and the slot is then erased so that no later search meets a dead pointer.
    delete *it;
    table.erase(it);
    p.cs.multithread_log_reading = true;  // read 12th: copied again from its option (false)
    p.cs.max_open_files = 77;             // read after the missing option: left alone
    p.cs.generate_bookmark = true;        // second block: never reached
    CopyConfigToGlobals_E(p.gs, p.cs);
    ASSERT_TRUE(p.gs.errorFlag);
    EXPECT_EQ(p.ErrorText(), "{ERROR_INTERNAL_MISC}");
    // The value copied just before the failure stays in place.
    EXPECT_FALSE(p.cs.multithread_log_reading);
    EXPECT_EQ(p.cs.max_open_files, 77);
    EXPECT_TRUE(p.cs.generate_bookmark);
}
