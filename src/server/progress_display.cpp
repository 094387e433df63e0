#include "server/progress_display.h"

void GenerateProgressDisplay_E(GlobalsStruct&, ConfigStruct&, GlobalsStruct*, double, bool, bool, bool) {}

void ShowConfigurationStatus_E(GlobalsStruct&, ConfigStruct&) {}
