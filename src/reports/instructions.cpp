#include "reports/instructions.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

void GenerateHTMLInstructions_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page) {}
