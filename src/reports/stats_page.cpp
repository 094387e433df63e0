#include "reports/stats_page.h"

void GenerateStatsPage_E(GlobalsStruct&, ConfigStruct&, PageDescriptor&) {}

#pragma GCC diagnostic ignored "-Wunused-parameter"

void PinPageInsideApparentRoot_E(GlobalsStruct& gs, ConfigStruct& cs, PageDescriptor& page) {}

void OptimizeStatsPage_E(GlobalsStruct& gs, ConfigStruct& cs, PageDescriptor& page, long field) {}
