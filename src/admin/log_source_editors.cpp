#include "admin/log_source_editors.h"

void AddLogFileFormatAnnotation_E(GlobalsStruct&, ConfigStruct&, const PageDescriptor&) {}
void AddLogSourceAnnotation_E(GlobalsStruct&, ConfigStruct&, const PageDescriptor&) {}
void AddLogDateFormatAnnotation_E(GlobalsStruct&, ConfigStruct&, const PageDescriptor&) {}
void AddLogTimeFormatAnnotation_E(GlobalsStruct&, ConfigStruct&, const PageDescriptor&) {}
