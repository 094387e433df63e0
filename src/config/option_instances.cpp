#include "config/option_instances.h"

#include "foundation/config_struct.h"
#include "foundation/errors.h"
#include "foundation/globals_struct.h"

ConfigVar* InstanceValue(ConfigCommand* c, size_t index) { return index < c->values.size() ? c->values[index] : nullptr; }

sstring InstanceText(ConfigCommand* c, size_t index) {
    ConfigVar* v = InstanceValue(c, index);
    if (!v) return sstring();
    v->used = true;
    if (ConfigString* s = dynamic_cast<ConfigString*>(v)) return sstring(s->text ? s->text : "");
    if (ConfigPathname* p = dynamic_cast<ConfigPathname*>(v)) return sstring(p->text ? p->text : "");
    return sstring();
}

long InstanceLong(ConfigCommand* c, size_t index) {
    ConfigVar* v = InstanceValue(c, index);
    if (!v) return 0;
    v->used = true;
    return v->GetAsLong();
}

bool InstanceBool(ConfigCommand* c, size_t index) { return InstanceLong(c, index) != 0; }

bool WriteInstanceText_E(GlobalsStruct& gs, ConfigStruct& cs, ConfigCommand* c, size_t index, const sstring& text) {
    ConfigVar* v = InstanceValue(c, index);
    if (ConfigString* s = dynamic_cast<ConfigString*>(v)) {
        s->Set_E(gs, cs, text.c_str());
    } else if (ConfigPathname* p = dynamic_cast<ConfigPathname*>(v)) {
        p->Set_E(gs, cs, text.c_str());
    } else {
        QV_INTERNAL_ERROR(gs, cs);
    }
    return !gs.errorFlag;
}

bool WriteInstanceLong_E(GlobalsStruct& gs, ConfigStruct& cs, ConfigCommand* c, size_t index, long value) {
    ConfigLong* v = dynamic_cast<ConfigLong*>(InstanceValue(c, index));
    if (!v) {
        QV_INTERNAL_ERROR(gs, cs);
        return false;
    }
    v->Set_E(gs, cs, value);
    return true;
}

bool WriteInstanceBool_E(GlobalsStruct& gs, ConfigStruct& cs, ConfigCommand* c, size_t index, bool value) {
    ConfigBool* v = dynamic_cast<ConfigBool*>(InstanceValue(c, index));
    if (!v) {
        QV_INTERNAL_ERROR(gs, cs);
        return false;
    }
    v->Set_E(gs, cs, value);
    return true;
}

std::vector<ConfigCommand*> SettableInstances(ConfigStruct& cs, CommandType type) {
    std::vector<ConfigCommand*> found;
    if (!cs.config_commands) return found;
    for (ConfigCommand* c : *cs.config_commands) {
        if (c->IsSettable() && c->Type() == type) found.push_back(c);
    }
    return found;
}
