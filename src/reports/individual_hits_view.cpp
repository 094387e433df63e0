#include "reports/individual_hits_view.h"

// Written by a later piece of work; until then the view shows nothing.
void GenerateAllHitsIndividuallyTable_E(GlobalsStruct&, ConfigStruct&, const PageDescriptor&) {}
