#include "reports/page_layout.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

void GenerateStatisticsPage_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page) {}

void GenerateStatisticsSection_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page) {}

void GenerateStatisticsView_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page, bool noToolbar) {}
