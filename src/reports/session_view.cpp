#include "reports/session_view.h"

// Written by a later piece of work; until then the view shows nothing.
void GenerateSessionStatistics_E(GlobalsStruct&, ConfigStruct&, const PageDescriptor&) {}
