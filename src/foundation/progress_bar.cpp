#include "foundation/progress_bar.h"

void StartProgressBar(GlobalsStruct&, ConfigStruct&, const sstring&, double) {}

void DoAdvanceProgressBar_E(GlobalsStruct&, ConfigStruct&, double) {}

void FinishProgressBar_E(GlobalsStruct&, ConfigStruct&) {}
