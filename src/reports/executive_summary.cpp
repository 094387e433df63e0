#include "reports/executive_summary.h"

// Written by a later piece of work; until then the view shows nothing.
void GenerateExecutiveSummary_E(GlobalsStruct&, ConfigStruct&, const PageDescriptor&) {}
