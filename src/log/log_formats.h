// The named log formats.
#ifndef QUORVEL_LOG_LOG_FORMATS_H
#define QUORVEL_LOG_LOG_FORMATS_H

#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;

// Resolves log_file_format and applies its preset to the configuration record.
void GetLogFileFormat_E(GlobalsStruct& gs, ConfigStruct& cs);
// The format name whose description equals the text; otherwise the text unchanged.
sstring NormalizeLogFileFormat(GlobalsStruct& gs, ConfigStruct& cs, sstring& text);

#endif
