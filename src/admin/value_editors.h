// The rows that edit one option value on the configuration pages.
#ifndef QUORVEL_ADMIN_VALUE_EDITORS_H
#define QUORVEL_ADMIN_VALUE_EDITORS_H

#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;
class PageDescriptor;

// Whether the option editors draw their rows: the option show_options is on,
// an interview is running, or the request asks for the configuration,
// preferences or default configuration page.
bool OptionEditorsShown(GlobalsStruct& gs, ConfigStruct& cs);

void AddCheckboxAnnotation_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page, bool formMode,
                             const sstring& shortcut, bool value);
void AddIntegerAnnotation_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page, const sstring& shortcut,
                            long value, long min, long max);
void AddBytesAnnotation_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page, const sstring& shortcut,
                          long value, long min, long max);
void AddPermissionsAnnotation_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page,
                                const sstring& shortcut, long value);
void AddStringAnnotation_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page, const sstring& shortcut,
                           const sstring& value, long maxLength, bool pathname);
// Instance 0, or the pie slice number; the three values are red, green, blue or x, y, z.
void AddColorOrPointAnnotation_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page,
                                 const sstring& shortcut, int instance, long first, long second, long third);

#endif
