#include "server/resident_configurations.h"

#include "foundation/config_struct.h"
#include "foundation/globals_struct.h"
#include "foundation/process_globals.h"

void UsingConfiguration_E(GlobalsStruct*) {}

void DoneUsingConfiguration(GlobalsStruct* gs) {
    if (gs) gs->SetActivelyInUse(false);
}

void PurgeConfiguration(GlobalsStruct* gs) {
    if (!gs) return;
    if (gs->master && gs->master != gs) gs->master->residentConfigurations.remove(gs);
    ConfigStruct* cs = gs->config;
    if (cs) floorServices.cleanupRecord_E(*gs, *cs);
    delete gs;
    delete cs;
}
