// An initialised record pair for the tests of the post-configuration steps
// (config, log, database and reports): option text in, the instances of the
// multi-instance options and the log fields out.
#ifndef QUORVEL_TESTS_CONFIG_SETUP_PAIR_H
#define QUORVEL_TESTS_CONFIG_SETUP_PAIR_H

#include <string>
#include <vector>

#include "config/config_types.h"
#include "config/field_descriptions.h"
#include "config/read_config_file.h"
#include "foundation/config_struct.h"
#include "initialised_pair.h"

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

// A log_field_index line: field n, of the given name and type, at token n.
inline std::string Lfi(int n, const char* name, const char* type) {
    return "lfi " + std::to_string(n) + " \"" + name + "\" " + type + " index_subindex " + std::to_string(n) +
           " 0 \"/\" true false f.gif d.gif \"\" \"\"\n";
}

// The six source fields whose derived fields a log brings.
inline std::string SixFieldsText() {
    return Lfi(1, "date", "date") + Lfi(2, "time", "time") + Lfi(3, "host", "host") + Lfi(4, "agent", "agent") +
           Lfi(5, "referrer", "url") + Lfi(6, "bytes", "size");
}

#endif
