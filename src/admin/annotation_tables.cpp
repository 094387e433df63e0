#include "admin/annotation_tables.h"

#include "foundation/globals_struct.h"

void GenerateCategoryAnnotationTable_E(GlobalsStruct&, ConfigStruct&, const PageDescriptor&, ConfigCategory, bool) {}
void GenerateAnnotation_E(GlobalsStruct&, ConfigStruct&, const PageDescriptor&, ConfigCommand&) {}
void SetCurrentSubtableType_E(GlobalsStruct& gs, ConfigStruct&, SubtableType type) { gs.currentSubtableType = type; }
void CloseCurrentSubtable_E(GlobalsStruct&, ConfigStruct&) {}
void BeginFourColumnAnnotationSection_E(GlobalsStruct&, ConfigStruct&, bool, bool, bool) {}
void EndFourColumnAnnotationSection_E(GlobalsStruct&, ConfigStruct&) {}
void BeginAnnotationTable(GlobalsStruct&, ConfigStruct&, const sstring&) {}
void EndAnnotationTable(GlobalsStruct&, ConfigStruct&) {}
