#include "app/program.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <ostream>
#include <vector>

#include "admin/first_run_checks.h"
#include "admin/startup.h"
#include "app/dispatcher.h"
#include "app/floor_services.h"
#include "app/periodic_task.h"
#include "app/scheduled_run.h"
#include "config/config_types.h"
#include "config/field_descriptions.h"
#include "config/option_copies.h"
#include "config/read_config_file.h"
#include "database/compute_subs.h"
#include "database/database_folder.h"
#include "database/itemnums.h"
#include "database/superitems.h"
#include "foundation/allocator.h"
#include "foundation/cgi_util.h"
#include "foundation/config_struct.h"
#include "foundation/database_info.h"
#include "foundation/date_time.h"
#include "foundation/errors.h"
#include "foundation/file_util.h"
#include "foundation/globals_struct.h"
#include "foundation/output_file.h"
#include "foundation/pi_thread.h"
#include "foundation/platform.h"
#include "foundation/process_globals.h"
#include "foundation/temp_string.h"
#include "graphs/gd_layer.h"
#include "log/domain_names.h"
#include "log/filter.h"
#include "log/ip_number_cache.h"
#include "options/config_init.h"
#include "reports/page_descriptor.h"

static const unsigned long kMemoryReserveSize = 50000;

// Web mode: the program answers a web request as a CGI program.
static bool InWebMode() {
    return getenv("HTTP_USER_AGENT") || getenv("GATEWAY_INTERFACE") || getenv("REQUEST_METHOD");
}

static sstring EnvOr(const char* name, const char* fallback) {
    const char* value = getenv(name);
    return sstring(value ? value : fallback);
}

// What the access checks and the hit log read of a CGI request: its method,
// user agent, referrer and client address, whether a proxy forwarded it, and
// whether its Origin (or lacking one its Referer) names another origin than
// its Host.
static void TakeCGIRequestState(GlobalsStruct& gs) {
    gs.httpMethod = EnvOr("REQUEST_METHOD", "");
    gs.userAgent = EnvOr("HTTP_USER_AGENT", "");
    gs.referrer = EnvOr("HTTP_REFERER", "");
    gs.clientAddress = EnvOr("REMOTE_ADDR", "");
    gs.requestForwarded = getenv("HTTP_FORWARDED") || getenv("HTTP_X_FORWARDED_FOR") || getenv("HTTP_X_REAL_IP");
    const char* origin = getenv("HTTP_ORIGIN");
    if (!origin) origin = getenv("HTTP_REFERER");
    gs.requestCrossOrigin = origin && NamesOtherOrigin(sstring(origin), EnvOr("HTTP_HOST", ""));
}

void InitializeTrueGlobals() {
    InitDomainNames();
    rightimage = "right.gif";
    downimage = "down.gif";
    checkimage = "check.gif";
    uncheckimage = "uncheck.gif";
    // The name tables (config/name_tables.h) are constant data, ready before this runs.
}

int QuorvelMain(int argc, char** argv) {
    // Relative paths of the program are relative to its own folder.
    if (argc > 0 && argv[0]) {
        const char* slash = strrchr(argv[0], '/');
        if (slash) {
            sstring folder(argv[0], static_cast<unsigned long>(slash - argv[0]));
            if (chdir(folder.c_str()) != 0) {
                // Not reported: the run goes on in the current folder.
            }
        }
    }
    // A write past the process's file-size limit fails with EFBIG and is
    // reported like any failed write, instead of ending the run by a signal
    // that leaves no message.
    signal(SIGXFSZ, SIG_IGN);
    InstallFloorServices();
    // gd would print its complaints to stderr, which a CGI run hands to the web server.
    RouteGdMessagesToDebugStream();
    InitializeTrueGlobals();

    GlobalsStruct* gs = new GlobalsStruct;
    ConfigStruct* cs = new ConfigStruct(*gs);
    topGS = gs;
    gs->memoryReserve = malloc(kMemoryReserveSize);
    topCS = cs;
    gs->config = cs;

    if (argc > 0 && argv[0] && strstr(argv[0], "lmd")) gs->traceLanguageVariables = true;

    gs->webMode = InWebMode();
    gs->remoteHost = EnvOr("REMOTE_HOST", "unknown");
    if (gs->webMode) TakeCGIRequestState(*gs);
    // Bars, legend squares and help icons are drawn to suit these browsers.
    const char* agent = getenv("HTTP_USER_AGENT");
    gs->browserIsMSIE = agent && strstr(agent, "MSIE");
    gs->browserIsMac = agent && strstr(agent, "Mac");

    // Failure to make the debug file is not reported.
    gs->debugStream = CreateFreshOutputFile("/tmp/QuorvelDebug.txt", 0644);
    if (gs->debugStream) {
        *gs->debugStream << "Quorvel debugging output:\n";
        gs->debugStream->flush();
    }

    mainCore_E(*gs, *cs, argc, argv);
    return FinishRun(gs, cs);
}

int FinishRun(GlobalsStruct* gs, ConfigStruct* cs) {
    if (gs->errorFlag) ReportError_E(*gs, *cs);
    DoPeriodicTasks_E(*gs, *cs);
    Cleanup_E(*gs, *cs);
    if (gs->errorFlag) ReportError_E(*gs, *cs);
    bool pending = gs->errorFlag;
    bool reportedOnConsole = gs->consoleErrorReported;
    if (topGS == gs) topGS = nullptr;
    if (topCS == cs) topCS = nullptr;
    delete gs;
    delete cs;
    if (pending) return -1;
    return reportedOnConsole ? 1 : 0;
}

void CleanupConfig(GlobalsStruct& gs, ConfigStruct&) {
    DatabaseInfo* db = gs.dbInfo;
    if (db && db->owner == &gs) {
        if (db->databaseFields) {
            for (long i = 0; i < db->numDatabaseFields; i++) delete db->databaseFields[i];
            quorvel_free(db->databaseFields);
            db->databaseFields = nullptr;
        }
        quorvel_free(db->databaseDirectory);
        db->databaseDirectory = nullptr;
        quorvel_free(db->rootItems);
        db->rootItems = nullptr;
    }
    gs.splitArgs.clear();
}

void mainCore_E(GlobalsStruct& gs, ConfigStruct& cs, int argc, char** argv) {
    Init_E(gs, cs);
    if (gs.errorFlag) return;
    // Only a console run checks the schedule: a web server hands a query
    // without "=" over as arguments, and no request may start database runs.
    if (argc == 2 && strcmp(argv[1], "-scheduler") == 0 && !gs.webMode) {
        CheckSchedule_E(gs, cs);
        return;
    }
    CopyConfigToGlobals_E(gs, cs);
    if (gs.errorFlag) return;
    // Named through the option, so that the name survives the copies of the
    // options that the run makes next (a command line may still rename it).
    ReadConfigString_E(gs, cs, OptionSetting("config_name", kConsoleConfigName), "[internal config name]", false, false,
                       false, false);
    if (gs.errorFlag) return;
    cs.config_name = kConsoleConfigName;
    VerifyInfoDirectory_E(gs, cs, false);
    std::ostream* out = nullptr;
    if (!gs.errorFlag) out = GetOutputStream_E(gs, cs);
    if (gs.errorFlag) return;
    // A CGI run is still unnamed here, so it gets no stream: the dispatcher
    // opens its output file once the request has named its configuration,
    // and until then its console text goes nowhere, never into the answer.
    if (out || gs.webMode) gs.outputStream = out;
    gs.argc = argc;
    gs.argv = argv;
    gs.consoleStream = gs.outputStream;
    gs.cgiVariableCount = 0;
    StartRunning_E(&gs, &cs);
}

void Init_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (gs.initialized) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    InitTempString_E(gs, cs);
    if (gs.errorFlag) return;
    InitializeTokenBuffer_E(gs, cs);
    if (gs.errorFlag) return;
    ConfigInit_E(gs, cs);
    ConfigDefaults_E(gs, cs);
    if (gs.errorFlag) return;
    gs.initialized = true;
}

void Cleanup_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (&gs == GlobalsStruct::Master()) KillPeriodicThread(gs, cs);
    // An image answer is exactly the bytes its length announced.
    bool imageAnswer = gs.webMode && cs.generate_image;
    if (!gs.serverRequest && !imageAnswer) {
        std::ostream* out = OutputStreamWithVerbose(gs, cs, -1);
        if (out) {
            *out << "\n";
            out->flush();
        }
    }
    bool ownsDatabase = gs.dbInfo && gs.dbInfo->owner == &gs;
    if (ownsDatabase && gs.dbInfo->initialized) {
        CleanupDatabase_E(gs, cs);
        if (gs.errorFlag) return;
    }
    if (cs.filters) {
        for (Filter* filter : *cs.filters) delete filter;
        cs.filters->clear();
    }
    quorvel_free(cs.pie_slice_colors);
    cs.pie_slice_colors = nullptr;
    if (ownsDatabase) {
        CleanupItemNums(gs);
        CleanupSubitems(gs);
    }
    if (gs.ipCacheLoaded) CleanupIPNumberCache(gs);
    CleanupStartup(gs);
    CleanupConfig(gs, cs);
    CleanupTempString(gs);
    if (gs.acceptedEntriesLog) {
        fclose(gs.acceptedEntriesLog);
        gs.acceptedEntriesLog = nullptr;
    }
    quorvel_free(gs.tokenBuffer);
    gs.tokenBuffer = nullptr;
    quorvel_free(gs.subindexTable);
    gs.subindexTable = nullptr;
    gs.subindexTableSize = 0;
    for (SuperItems* walker : gs.superItemWalkers) delete walker;
    gs.superItemWalkers.clear();
    gs.itemLists.clear();
    if (cs.log_fields) {
        for (long i = 0; i < cs.log_fields_capacity; i++) delete cs.log_fields[i];
        quorvel_free(cs.log_fields);
        cs.log_fields = nullptr;
        cs.log_fields_capacity = 0;
    }
    if (gs.formXrefFields) {
        delete gs.formXrefFields;
        gs.formXrefFields = nullptr;
        delete gs.formXrefFields2;
        gs.formXrefFields2 = nullptr;
    }
    gs.xrefMatrix.clear();
    CleanupGS(gs);
    delete gs.debugStream;
    gs.debugStream = nullptr;
    // The heap keeps what a run frees for the run's next tables (main);
    // once the run is over, what is free goes back to the system.
    ReleaseFreeHeapMemory();
}

void quorvel_exit(GlobalsStruct&, ConfigStruct&, int status) { exit(status); }
