#include "reports/overview_view.h"

// Written by a later piece of work; until then the view shows nothing.
void GenerateOverview_E(GlobalsStruct&, ConfigStruct&, const PageDescriptor&) {}
