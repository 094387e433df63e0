#include "graphs/pie_chart.h"

// Drawn by a later piece of work; until then no pie and no slices.
void GeneratePieGraph_E(GlobalsStruct&, ConfigStruct&, const PageDescriptor&, long, const SortedRows&, const sstring&,
                        long& slices) {
    slices = 0;
}
