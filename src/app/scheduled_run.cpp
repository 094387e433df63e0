#include "app/scheduled_run.h"

#include <ctime>
#include <ostream>

#include "admin/first_run_checks.h"
#include "app/dispatcher.h"
#include "app/program.h"
#include "config/config_types.h"
#include "config/option_copies.h"
#include "foundation/config_struct.h"
#include "foundation/errors.h"
#include "foundation/globals_struct.h"
#include "foundation/pi_thread.h"
#include "foundation/process_globals.h"
#include "server/scheduling.h"

void CheckSchedule_E(GlobalsStruct& gs, ConfigStruct& cs) {
    CopyConfigToGlobals_E(gs, cs);
    if (gs.errorFlag) return;
    VerifyInfoDirectory_E(gs, cs, false);
    std::ostream* out = nullptr;
    if (!gs.errorFlag) out = GetOutputStream_E(gs, cs);
    if (gs.errorFlag) return;
    if (out) gs.outputStream = out;
    gs.consoleStream = gs.outputStream;
    long due = RunScheduledTasksAt_E(gs, cs, time(nullptr));
    // Nothing announced, nothing to close: a check that prints not even the
    // closing line feed gives cron nothing to mail every minute.
    if (!gs.errorFlag && (due == 0 || !OutputStreamWithVerbose(gs, cs, 0))) gs.consoleStream = nullptr;
}

bool RunScheduledItem_E(GlobalsStruct& checker, ConfigStruct&, const sstring& configuration, const sstring& action) {
    GlobalsStruct* master = GlobalsStruct::Master() ? GlobalsStruct::Master() : &checker;
    GlobalsStruct* gs = new GlobalsStruct;
    ConfigStruct* cs = new ConfigStruct(*gs);
    gs->config = cs;
    gs->master = master;
    gs->scheduledRun = true;
    // The item reaches the run as option values, so that any configuration
    // name (blanks, "+", quotes) names its own file.
    gs->runOptionText =
        OptionSetting("read_from_config_file", configuration) + OptionSetting("configuration_mode", action);
    char program[] = "quorvel";
    char* arguments[] = {program, nullptr};
    gs->argv = arguments;
    gs->argc = 1;
    IncrementNumActiveThreads();

    Init_E(*gs, *cs);
    if (!gs->errorFlag) CopyConfigToGlobals_E(*gs, *cs);
    std::ostream* out = nullptr;
    if (!gs->errorFlag) out = GetOutputStream_E(*gs, *cs);
    if (!gs->errorFlag) {
        gs->outputStream = out;
        gs->consoleStream = out;
        StartRunning_E(gs, cs);
    }
    if (gs->errorFlag) ReportError_E(*gs, *cs);
    CloseProgressWindow(*gs, *cs);
    FinalThreadCleanup(*gs, *cs);

    // The pair never stays resident: the next item, here or in a later
    // check, meets the database as this run left it on disk.
    master->residentConfigurations.remove(gs);
    gs->SetActivelyInUse(false);
    Cleanup_E(*gs, *cs);
    if (gs->errorFlag) ReportError_E(*gs, *cs);
    bool failed = gs->consoleErrorReported || gs->errorFlag;
    gs->argv = nullptr;
    gs->argc = 0;
    delete gs;
    delete cs;

    DecrementNumActiveThreads();
    IncrementNumRequestsProcessed();
    if (master->config) {
        UpdateStatusThreadsDisplay(*master, *master->config);
        UpdateStatusRequestsDisplay(*master, *master->config);
    }
    return !failed;
}
