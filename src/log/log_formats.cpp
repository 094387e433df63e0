#include "log/log_formats.h"

void GetLogFileFormat_E(GlobalsStruct&, ConfigStruct&) {}

sstring NormalizeLogFileFormat(GlobalsStruct&, ConfigStruct&, sstring& text) { return text; }
