#include "reports/line_graph_view.h"

// Written by a later piece of work; until then the view shows nothing.
void GenerateLineGraphView_E(GlobalsStruct&, ConfigStruct&, const PageDescriptor&) {}
