// Progress of long runs, and the status pages that show it.
#ifndef QUORVEL_SERVER_PROGRESS_BAR_H
#define QUORVEL_SERVER_PROGRESS_BAR_H

#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;

void StartProgressBar(GlobalsStruct& gs, ConfigStruct& cs, const sstring& title, double maximum);
void DoAdvanceProgressBar_E(GlobalsStruct& gs, ConfigStruct& cs, double value);
void FinishProgressBar_E(GlobalsStruct& gs, ConfigStruct& cs);
// Writes the display of target's progress to gs's page output or console.
void GenerateProgressDisplay_E(GlobalsStruct& gs, ConfigStruct& cs, GlobalsStruct* target, double value,
                               bool embedded, bool refresh, bool admin);
// Answers the status request of this run.
void ShowConfigurationStatus_E(GlobalsStruct& gs, ConfigStruct& cs);

#endif
