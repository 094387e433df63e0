// Form controls of option values on the configuration pages.
#include "config/config_types.h"

void ConfigBool::GenerateAnnotation_E(GlobalsStruct&, ConfigStruct&, const PageDescriptor&, ConfigCommand&) const {}
void ConfigLong::GenerateAnnotation_E(GlobalsStruct&, ConfigStruct&, const PageDescriptor&, ConfigCommand&) const {}
void ConfigBytes::GenerateAnnotation_E(GlobalsStruct&, ConfigStruct&, const PageDescriptor&, ConfigCommand&) const {}
void ConfigString::GenerateAnnotation_E(GlobalsStruct&, ConfigStruct&, const PageDescriptor&, ConfigCommand&) const {}
void ConfigPathname::GenerateAnnotation_E(GlobalsStruct&, ConfigStruct&, const PageDescriptor&,
                                          ConfigCommand&) const {}
void ConfigPermissions::GenerateAnnotation_E(GlobalsStruct&, ConfigStruct&, const PageDescriptor&,
                                             ConfigCommand&) const {}

#include "admin/value_editors.h"

void AddCheckboxAnnotation_E(GlobalsStruct&, ConfigStruct&, const PageDescriptor&, bool, const sstring&, bool) {}
void AddIntegerAnnotation_E(GlobalsStruct&, ConfigStruct&, const PageDescriptor&, const sstring&, long, long, long) {}
void AddBytesAnnotation_E(GlobalsStruct&, ConfigStruct&, const PageDescriptor&, const sstring&, long, long, long) {}
void AddPermissionsAnnotation_E(GlobalsStruct&, ConfigStruct&, const PageDescriptor&, const sstring&, long) {}
void AddStringAnnotation_E(GlobalsStruct&, ConfigStruct&, const PageDescriptor&, const sstring&, const sstring&, long,
                           bool) {}
void AddColorOrPointAnnotation_E(GlobalsStruct&, ConfigStruct&, const PageDescriptor&, const sstring&, int, long, long,
                                 long) {}
