#include "admin/field_editors.h"

void BeginLogFieldAnnotationSection_E(GlobalsStruct&, ConfigStruct&) {}
void AddLogFieldAnnotation_E(GlobalsStruct&, ConfigStruct&, const PageDescriptor&, const sstring&, long,
                             LogFieldInfo*) {}
void EndLogFieldAnnotationSection_E(GlobalsStruct&, ConfigStruct&) {}
void BeginDatabaseFieldInfoAnnotationSection_E(GlobalsStruct&, ConfigStruct&) {}
void AddDatabaseFieldInfoAnnotation_E(GlobalsStruct&, ConfigStruct&, const PageDescriptor&, const sstring&, int,
                                      DatabaseFieldInfo*) {}
void EndDatabaseFieldInfoAnnotationSection_E(GlobalsStruct&, ConfigStruct&) {}
