#include "admin/filter_editor.h"

void BeginFilterAnnotationSection_E(GlobalsStruct&, ConfigStruct&) {}
void AddFilterAnnotation_E(GlobalsStruct&, ConfigStruct&, const PageDescriptor&, const sstring&, int, Filter&) {}
void AddFilterValue_E(GlobalsStruct&, ConfigStruct&, const sstring&, const sstring&, const sstring&, const char*, int) {}
void AddFilterStatement_E(GlobalsStruct&, ConfigStruct&, sstring&, sstring&, sstring&, sstring&, const sstring&,
                          const char*, int) {}
void EndFilterAnnotationSection_E(GlobalsStruct&, ConfigStruct&) {}
