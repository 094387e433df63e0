/*
 * These definitions of the progress and status calls are empty: they ignore their arguments, write
 * nothing and change no state.
 */
#include "server/progress_bar.h"

void StartProgressBar(GlobalsStruct&, ConfigStruct&, const sstring&, double) {}

void DoAdvanceProgressBar_E(GlobalsStruct&, ConfigStruct&, double) {}

void FinishProgressBar_E(GlobalsStruct&, ConfigStruct&) {}

void GenerateProgressDisplay_E(GlobalsStruct&, ConfigStruct&, GlobalsStruct*, double, bool, bool, bool) {}

void ShowConfigurationStatus_E(GlobalsStruct&, ConfigStruct&) {}
