#include "server/resident_configurations.h"

#include "foundation/config_struct.h"
#include "foundation/globals_struct.h"
#include "foundation/process_globals.h"

void UsingConfiguration_E(GlobalsStruct*) {}

// Until residency keeps records, a request's record (one with a master) that
// is not resident ends with its request; the top record lives on.
void DoneUsingConfiguration(GlobalsStruct* gs) {
    if (!gs) return;
    gs->SetActivelyInUse(false);
    GlobalsStruct* master = gs->master;
    if (!master || master == gs) return;
    for (GlobalsStruct* resident : master->residentConfigurations) {
        if (resident == gs) return;
    }
    PurgeConfiguration(gs);
}

void PurgeConfiguration(GlobalsStruct* gs) {
    if (!gs) return;
    if (gs->master && gs->master != gs) gs->master->residentConfigurations.remove(gs);
    ConfigStruct* cs = gs->config;
    if (cs) floorServices.cleanupRecord_E(*gs, *cs);
    delete gs;
    delete cs;
}
