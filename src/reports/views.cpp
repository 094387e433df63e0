#include "reports/views.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

void ComputeViewMenuLabels_E(GlobalsStruct& gs, ConfigStruct& cs, std::vector<sstring>* labels) {}

sstring TableViewLabel_E(GlobalsStruct& gs, ConfigStruct& cs, long field) { return sstring(); }

void AddViewMenuItem_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& label) {}

bool IsChronDisplay_E(GlobalsStruct& gs, ConfigStruct& cs) { return false; }

bool IsChronOnlyDisplay_E(GlobalsStruct& gs, ConfigStruct& cs) { return false; }
