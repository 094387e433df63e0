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
