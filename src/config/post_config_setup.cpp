#include "config/post_config_setup.h"

// How the set-up works: each step reads the option values that
// CopyConfigToGlobals_E copied into the record, or the option table's
// instances (option_instances), and rebuilds its part of the record's
// run-time state from scratch, so any step may run again after options change.
// Steps that find a value to normalise write it back into the option table,
// so that a configuration written later carries the canonical form.

#include <cmath>
#include <cstring>
#include <iostream>
#include <vector>

#include "config/config_types.h"
#include "config/field_descriptions.h"
#include "config/option_instances.h"
#include "config/read_config_file.h"
#include "foundation/allocator.h"
#include "foundation/config_struct.h"
#include "foundation/database_info.h"
#include "foundation/errors.h"
#include "foundation/file_util.h"
#include "foundation/globals_struct.h"
#include "foundation/language_module.h"
#include "foundation/process_globals.h"
#include "foundation/text_helpers.h"
#include "options/option_table.h"

namespace {

// The values of a log_field_index line: its number and the twelve attributes.
const size_t kLogFieldIndexValues = 13;

// The long form of a configuration mode; any other text stays as it is.
const char* CanonicalConfigMode(const sstring& mode) {
    static const struct {
        const char* shortForm;
        const char* canonical;
    } kModes[] = {
        {"createdatabase", "create_database"},  {"cd", "create_database"},
        {"updatedatabase", "update_database"},  {"ud", "update_database"},
        {"ed", "expire_database"},              {"expiredatabase", "expire_database"},
        {"vs", "view_statistics"},              {"viewstatistics", "view_statistics"},
        {"browsedatabase", "view_statistics"},  {"browselog", "view_statistics"},
        {"ghf", "generate_html_files"},         {"generatehtmlfiles", "generate_html_files"},
    };
    for (const auto& entry : kModes) {
        if (mode == entry.shortForm) return entry.canonical;
    }
    return mode.c_str();
}

}  // namespace

bool RunMakesImages(const GlobalsStruct& gs, const ConfigStruct& cs) {
    if (gs.webMode || gs.serverRequest) return true;
    return strcmp(CanonicalConfigMode(cs.configuration_mode), "generate_html_files") == 0;
}

void PostConfigSetupDirectories_E(GlobalsStruct& gs, ConfigStruct& cs) {
    cs.info_directory = StandardizePathname(gs, cs, cs.quorvel_info_directory);
    cs.server_directory = StandardizePathname(gs, cs, cs.quorvel_server_directory);
    if (cs.quorvel_server_url.length() > 0) {
        cs.server_url = cs.quorvel_server_url;
        if (!EndsWith(cs.server_url, "/")) cs.server_url += "/";
    }
    sstring info = GetQuorvelInfoDirectory();
    if (gs.serverRequest) {
        cs.server_url = "/";
        cs.server_directory = info + "QuorvelRoot/";
    }
    if (cs.server_directory.length() == 0) cs.server_directory = info + "QuorvelRoot/";
    if (cs.cgi_directory.length() == 0) cs.cgi_directory = "/cgi-bin/";
    if (cs.database_directory.length() == 0 && cs.config_name.length() > 0)
        cs.database_directory = info + "Databases/" + cs.config_name;
    if (gs.dbInfo) {
        // The record keeps its own form; the database's copy ends in "/".
        sstring directory = cs.database_directory;
        if (directory.length() > 0 && !EndsWith(directory, "/")) directory += "/";
        SetStringValue_E(gs, cs, gs.dbInfo->databaseDirectory, directory.c_str());
        if (gs.errorFlag) return;
    }
    if (cs.server_root.length() > 0 && !(cs.server_root == "http:/") && EndsWith(cs.server_root, "/"))
        cs.server_root = cs.server_root.substr(0, cs.server_root.length() - 1);
    gs.imageFoldersMade = false;
    if (RunMakesImages(gs, cs)) {
        MakeTempImagesDirectories_E(gs, cs);
        if (gs.errorFlag) return;
    }
    sstring allIcon = floorServices.imageTag_E(gs, cs, "all.gif", 14, 12, false);
    if (gs.errorFlag) return;
    SetLanguageModuleMarkupLocalVariable_E(gs, cs, "ALL_ICON", allIcon);
    if (gs.errorFlag) return;
    sstring goIcon = floorServices.imageTag_E(gs, cs, "go.gif", 14, 12, false);
    if (gs.errorFlag) return;
    SetLanguageModuleMarkupLocalVariable_E(gs, cs, "GO_ICON", goIcon);
}

void PostConfigSetupSecurity_E(GlobalsStruct& gs, ConfigStruct& cs) {
    const sstring& mode = cs.security_mode;
    if (mode == "browse_and_modify") {
        cs.security_level = 1;
    } else if (mode == "browse_and_modify_limited") {
        cs.security_level = 2;
    } else if (mode == "browse_only") {
        cs.security_level = 0;
    } else {
        FailWith(gs, cs, "{ERROR_SECURITY_MODE}", {mode});
    }
}

void PostConfigSetupNetworking_E(GlobalsStruct& gs, ConfigStruct& cs) {
    // A web run never starts the built-in server.
    if (gs.webMode || gs.serverRequest) cs.web_server_port = 0;
}

void PostConfigSetupMultithreading_E(GlobalsStruct&, ConfigStruct& cs) {
    if (!cs.use_multithreading) multithreadingAvailable = false;
}

void PostConfigSetupInterviews_E(GlobalsStruct& gs, ConfigStruct& cs) {
    const char* interview = GetStringConfigVar_E(gs, cs, "interview", 0);
    if (gs.errorFlag) return;
    cs.interview = interview;
    const char* page = GetStringConfigVar_E(gs, cs, "interview_page", 0);
    if (gs.errorFlag) return;
    cs.interview_page = page;
}

void PostConfigSetupGraph_E(GlobalsStruct& gs, ConfigStruct& cs) {
    Vector3D& light = cs.light_direction_vector;
    double length = std::sqrt(light.x * light.x + light.y * light.y + light.z * light.z);
    if (length == 0) {
        light.x = -1;
        light.y = 0;
        light.z = 0;
    } else {
        light.x /= length;
        light.y /= length;
        light.z /= length;
    }

    quorvel_free(cs.pie_slice_colors);
    cs.pie_slice_colors = nullptr;
    long slices = cs.max_pie_chart_slices > 0 ? cs.max_pie_chart_slices : 0;
    unsigned char* colors = static_cast<unsigned char*>(
        QV_MALLOC(gs, cs, 3UL * static_cast<unsigned long>(slices + 1), "adding new pie chart color"));
    if (!colors) return;
    // Slices that no instance names keep the built-in colour.
    for (long n = 1; n <= slices + 1; n++) memcpy(colors + 3 * (n - 1), BuiltInPieSliceColor(n), 3);
    cs.pie_slice_colors = colors;
    for (ConfigCommand* c : SettableInstances(cs, kCommandTypePieChartSliceColor)) {
        long n = InstanceLong(c, 0);
        if (n < 1 || n > slices) continue;
        for (size_t k = 0; k < 3; k++) colors[3 * (n - 1) + k] = static_cast<unsigned char>(InstanceLong(c, k + 1) & 0xff);
    }
}

void PostConfigSetupConfigMode_E(GlobalsStruct& gs, ConfigStruct& cs) {
    static const char* const kCanonical[] = {"create_database", "update_database", "expire_database",
                                             "view_statistics", "generate_html_files"};
    sstring entry = cs.configuration_mode;
    cs.configuration_mode = CanonicalConfigMode(entry);
    if (cs.configuration_mode == entry) {
        bool known = entry.length() == 0;
        for (const char* canonical : kCanonical) known = known || entry == canonical;
        if (!known) {
            FailWith(gs, cs, "{ERROR_CONFIG_MODE}", {entry});
            return;
        }
        return;
    }
    // Files written later carry the long form.
    sstring text = OptionSetting("configuration_mode", cs.configuration_mode);
    ReadConfigString_E(gs, cs, text, "updating configuration_mode", false, false, false, false);
}

void PostConfigSetupOutput_E(GlobalsStruct& gs, ConfigStruct&) {
    std::ostream* console = gs.consoleStream;
    if (console && console != gs.outputStream && console != &std::cout && console != &std::cerr) delete console;
    gs.consoleStream = gs.outputStream;
}

void SetNumLogFields_E(GlobalsStruct& gs, ConfigStruct& cs, long count) {
    if (count > kMaxLogFields || count < 0) {
        ConfigCommand* option = cs.config_commands ? FindCommand_E(gs, cs, "log_field_index") : nullptr;
        if (gs.errorFlag) return;
        sstring label = option ? option->Label_E(gs, cs) : sstring("log_field_index");
        if (count > kMaxLogFields)
            FailWith(gs, cs, "{ERROR_GREATER_THAN_MAX}",
                     {LongText(1), label, LongText(count), LongText(kMaxLogFields)});
        else
            FailWith(gs, cs, "{ERROR_LESS_THAN_MIN}", {LongText(1), label, LongText(count), LongText(0)});
        return;
    }
    cs.log_field_count = count;
    if (cs.log_fields && cs.log_fields_capacity >= count) return;
    long slots = count + 1;
    LogFieldInfo** table = static_cast<LogFieldInfo**>(QV_REALLOC(
        gs, cs, cs.log_fields, sizeof(LogFieldInfo*) * static_cast<unsigned long>(slots), "allocating log field info"));
    if (!table) return;
    cs.log_fields = table;
    for (long i = cs.log_fields_capacity; i < slots; i++) table[i] = new LogFieldInfo(gs, cs);
    cs.log_fields_capacity = slots;
}

void AddLogFieldInfoBackToConfig_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (gs.errorFlag) return;
    ConfigCommand* model = nullptr;
    if (cs.config_commands) {
        for (ConfigCommand* c : *cs.config_commands) {
            if (!c->IsSettable() && c->Type() == kCommandTypeLogFieldIndex) {
                model = c;
                break;
            }
        }
    }
    if (!model) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    // Stored through the option objects, not as option text, so that derived
    // fields (which option text never brings in) stay in the table and in saved files.
    // Those made before an error are stored still.
    //
    // A field number whose entry (the first from the top, the one a store
    // would replace) has the shape of a copy of the model takes the values in
    // place: the table ends as storing fresh copies would leave it, and a log
    // whose field lines come again and again does not make every entry anew.
    const long count = cs.log_field_count;
    std::vector<ConfigCommand*> entries(static_cast<size_t>(count > 0 ? count : 0) + 1, nullptr);
    if (cs.config_commands && model->values.size() == kLogFieldIndexValues) {
        // Only the first entry of a number may be taken: a later one would be
        // written while the first stayed in front of it.
        std::vector<bool> met(entries.size(), false);
        for (ConfigCommand* c : *cs.config_commands) {
            if (c->Type() != kCommandTypeLogFieldIndex || !c->IsSettable() || c->values.empty()) continue;
            long n = c->values[0]->GetAsLong();
            if (n < 1 || n > count || met[n]) continue;
            met[n] = true;
            if (RewritableCopyOf(*c, *model)) entries[n] = c;
        }
    }
    std::vector<ConfigCommand*> instances;
    for (long n = 1; n <= count; n++) {
        LogFieldInfo* field = cs.log_fields[n - 1];
        field->Normalize_E();
        if (gs.errorFlag) break;
        ConfigCommand* entry = entries[n];
        ConfigCommand* instance = entry ? entry : model->Clone_E(gs, cs);
        bool ok = WriteInstanceLong_E(gs, cs, instance, 0, n) && WriteInstanceText_E(gs, cs, instance, 1, field->name) &&
                  WriteInstanceText_E(gs, cs, instance, 2, field->typeName) &&
                  WriteInstanceText_E(gs, cs, instance, 3, field->positionTypeName) &&
                  WriteInstanceLong_E(gs, cs, instance, 4, field->index) && WriteInstanceLong_E(gs, cs, instance, 5, field->subindex) &&
                  WriteInstanceText_E(gs, cs, instance, 6, field->dividers) &&
                  WriteInstanceBool_E(gs, cs, instance, 7, field->leftToRight) &&
                  WriteInstanceBool_E(gs, cs, instance, 8, field->leadingDivider) &&
                  WriteInstanceText_E(gs, cs, instance, 9, field->leafIcon) &&
                  WriteInstanceText_E(gs, cs, instance, 10, field->interiorIcon) &&
                  WriteInstanceText_E(gs, cs, instance, 11, field->displayState) &&
                  WriteInstanceText_E(gs, cs, instance, 12, field->marker);
        if (entry) {
            TakeUsedMarks(*entry, *model);
            if (!ok) break;
            continue;
        }
        if (!ok) {
            delete instance;
            break;
        }
        instances.push_back(instance);
    }
    // One pass through the table for them all: a log has up to a hundred fields.
    StoreOptionInstances_E(gs, cs, instances);
}
