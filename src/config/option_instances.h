// The values of one option instance (an entry of the option table) read and
// written by position, whatever their kind, and the settable instances of a
// multi-instance option. The post-configuration steps of every floor build
// their run-time state from these.
#ifndef QUORVEL_CONFIG_OPTION_INSTANCES_H
#define QUORVEL_CONFIG_OPTION_INSTANCES_H

#include <cstddef>
#include <vector>

#include "config/config_types.h"
#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;

// The value at index; null past the end.
ConfigVar* InstanceValue(ConfigCommand* c, size_t index);
// The text of a text or pathname value, marked used; "" for any other kind.
sstring InstanceText(ConfigCommand* c, size_t index);
// The value as a number (a flag as 0 or 1), marked used; 0 past the end.
long InstanceLong(ConfigCommand* c, size_t index);
bool InstanceBool(ConfigCommand* c, size_t index);

// Replace a value as Set_E does (the value counts as set); false after an
// error, an internal one when the value is not of that kind.
bool WriteInstanceText_E(GlobalsStruct& gs, ConfigStruct& cs, ConfigCommand* c, size_t index, const sstring& text);
bool WriteInstanceLong_E(GlobalsStruct& gs, ConfigStruct& cs, ConfigCommand* c, size_t index, long value);
bool WriteInstanceBool_E(GlobalsStruct& gs, ConfigStruct& cs, ConfigCommand* c, size_t index, bool value);

// Whether instance is what model->Clone_E makes in all but the contents of its
// values: a plain option of the same attributes, settable, whose values are of
// the same kinds (texts, flags and numbers of the same bounds only). Writing
// every value into it and giving it the model's used marks (TakeUsedMarks)
// leaves it as a written copy of the model would be.
bool RewritableCopyOf(const ConfigCommand& instance, const ConfigCommand& model);
// Each value's used mark becomes that of the model's value at its place.
void TakeUsedMarks(ConfigCommand& instance, const ConfigCommand& model);

// The settable instances of one multi-instance option, in table order. A copy
// of the list, so that the caller may store instances while walking it.
std::vector<ConfigCommand*> SettableInstances(ConfigStruct& cs, CommandType type);

#endif
