#include "graphs/date_graph.h"

// Drawn by a later piece of work; until then nothing is drawn.
void GenerateDateGraph_E(GlobalsStruct&, ConfigStruct&, const PageDescriptor&, long, const SortedRows&,
                         const sstring&) {}
