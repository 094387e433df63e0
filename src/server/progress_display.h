// The display of a run's progress on its status pages, and the status request.
#ifndef QUORVEL_SERVER_PROGRESS_DISPLAY_H
#define QUORVEL_SERVER_PROGRESS_DISPLAY_H

struct GlobalsStruct;
struct ConfigStruct;

// Writes the display of target's progress to gs's page output or console.
void GenerateProgressDisplay_E(GlobalsStruct& gs, ConfigStruct& cs, GlobalsStruct* target, double value,
                               bool embedded, bool refresh, bool admin);
// Answers the status request of this run.
void ShowConfigurationStatus_E(GlobalsStruct& gs, ConfigStruct& cs);

#endif
