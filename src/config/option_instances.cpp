/*
 * Gives typed access by position to the values of one option instance, and helps decide whether a
 * stored instance can be rewritten from a model. Reads are lenient: a missing value comes back as
 * empty, zero or false, and a value that is found is marked used. Writes are strict: a missing
 * value or one of the wrong type raises an internal error. RewritableCopyOf compares the structure
 * of two instances and not their contents, and TakeUsedMarks carries the used marks across.
 */
#include "config/option_instances.h"

#include <cstring>
#include <typeinfo>

#include "foundation/config_struct.h"
#include "foundation/errors.h"
#include "foundation/globals_struct.h"

// The pointer still refers to the instance's own value, so callers must not delete it.
ConfigVar* InstanceValue(ConfigCommand* c, size_t index) { return index < c->values.size() ? c->values[index] : nullptr; }

// A value that is not text is still marked used, although the result is empty.
sstring InstanceText(ConfigCommand* c, size_t index) {
    ConfigVar* v = InstanceValue(c, index);
    if (!v) return sstring();
    v->used = true;
    if (ConfigString* s = dynamic_cast<ConfigString*>(v)) return sstring(s->text ? s->text : "");
    if (ConfigPathname* p = dynamic_cast<ConfigPathname*>(v)) return sstring(p->text ? p->text : "");
    return sstring();
}

// A result of 0 can mean a stored zero or an index past the end.
long InstanceLong(ConfigCommand* c, size_t index) {
    ConfigVar* v = InstanceValue(c, index);
    if (!v) return 0;
    v->used = true;
    return v->GetAsLong();
}

bool InstanceBool(ConfigCommand* c, size_t index) { return InstanceLong(c, index) != 0; }

bool WriteInstanceText_E(GlobalsStruct& gs, ConfigStruct& cs, ConfigCommand* c, size_t index, const sstring& text) {
    ConfigVar* v = InstanceValue(c, index);
    // A dynamic_cast of null gives null, so an index past the end falls through to the internal
    // error as well.
    if (ConfigString* s = dynamic_cast<ConfigString*>(v)) {
        s->Set_E(gs, cs, text.c_str());
    } else if (ConfigPathname* p = dynamic_cast<ConfigPathname*>(v)) {
        p->Set_E(gs, cs, text.c_str());
    } else {
        QV_INTERNAL_ERROR(gs, cs);
    }
    // Set_E can fail too, so the result comes from the error flag and not from the branch taken.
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

// The exact typeid test turns away classes derived from ConfigCommand, which a dynamic_cast would
// let through. Names and shortcuts must not be null, as strcmp reads them.
bool RewritableCopyOf(const ConfigCommand& instance, const ConfigCommand& model) {
    if (typeid(instance) != typeid(ConfigCommand) || !instance.IsSettable() ||
        instance.isProtected != model.isProtected || instance.type != model.type ||
        instance.category != model.category || instance.immediate != model.immediate ||
        strcmp(instance.name, model.name) != 0 || strcmp(instance.shortcut, model.shortcut) != 0 ||
        instance.values.size() != model.values.size())
        return false;
    // The sizes are known to be equal by now, so one index serves both lists.
    for (size_t i = 0; i < model.values.size(); i++) {
        const ConfigVar* mine = instance.values[i];
        const ConfigVar* theirs = model.values[i];
        // Equal types are also what makes the static_cast below valid.
        if (typeid(*mine) != typeid(*theirs)) return false;
        if (auto* number = dynamic_cast<const ConfigLong*>(mine)) {
            auto* other = static_cast<const ConfigLong*>(theirs);
            // The limits count as structure: a number limited to 0-10 does not match a model
            // limited to 0-1000, even if both hold 5.
            if (number->min != other->min || number->max != other->max) return false;
        } else if (!dynamic_cast<const ConfigString*>(mine) && !dynamic_cast<const ConfigPathname*>(mine) &&
                   !dynamic_cast<const ConfigBool*>(mine)) {
            // A value of another kind rules out the whole instance, even when both sides agree.
            return false;
        }
    }
    return true;
}

// Pairs values by position and stops at the shorter list. Marks are overwritten, not merged, so an
// unused model value clears the mark.
void TakeUsedMarks(ConfigCommand& instance, const ConfigCommand& model) {
    for (size_t i = 0; i < instance.values.size() && i < model.values.size(); i++)
        instance.values[i]->used = model.values[i]->used;
}

// Keeps the stored order and returns the same pointers the list holds, not copies, so changes made
// through them reach the configuration.
std::vector<ConfigCommand*> SettableInstances(ConfigStruct& cs, CommandType type) {
    std::vector<ConfigCommand*> found;
    if (!cs.config_commands) return found;
    for (ConfigCommand* c : *cs.config_commands) {
        if (c->IsSettable() && c->Type() == type) found.push_back(c);
    }
    return found;
}
