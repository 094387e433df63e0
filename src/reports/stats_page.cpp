#include "reports/stats_page.h"

void GenerateStatsPage_E(GlobalsStruct&, ConfigStruct&, PageDescriptor&) {}
