#include "app/dispatcher.h"

#include <cstdio>
#include <ctime>
#include <ostream>
#include <string>

#include "admin/config_page.h"
#include "admin/edit_limits.h"
#include "admin/first_run_checks.h"
#include "admin/form_submission.h"
#include "admin/help_pages.h"
#include "admin/interview.h"
#include "admin/path_browser.h"
#include "admin/startup.h"
#include "app/program.h"
#include "app/request_road.h"
#include "config/config_types.h"
#include "config/field_names.h"
#include "config/name_tables.h"
#include "config/option_copies.h"
#include "config/post_config.h"
#include "config/post_config_setup.h"
#include "config/preferences.h"
#include "config/read_config_file.h"
#include "database/compute_subs.h"
#include "database/database_folder.h"
#include "database/database_key.h"
#include "database/database_setup.h"
#include "database/entry_counter.h"
#include "database/expiry.h"
#include "database/hit_accounting.h"
#include "database/hit_queries.h"
#include "foundation/cgi_util.h"
#include "foundation/config_struct.h"
#include "foundation/database_info.h"
#include "foundation/date_time.h"
#include "foundation/errors.h"
#include "foundation/file_util.h"
#include "foundation/globals_struct.h"
#include "foundation/language_module.h"
#include "foundation/markup.h"
#include "foundation/number_format.h"
#include "foundation/page_buffer.h"
#include "foundation/page_output.h"
#include "foundation/process_globals.h"
#include "foundation/status_pages.h"
#include "foundation/text_helpers.h"
#include "log/log_formats.h"
#include "log/log_setup.h"
#include "log/read_log.h"
#include "reports/generate_html_files.h"
#include "reports/page_descriptor.h"
#include "reports/page_setup.h"
#include "reports/stats_page.h"
#include "reports/temp_config_file.h"
#include "server/password.h"
#include "server/progress_display.h"
#include "server/resident_configurations.h"
#include "server/scheduler_page.h"
#include "server/server.h"
#include "server/server_util.h"

namespace {

const char* const kCreateDatabase = "create_database";
const char* const kUpdateDatabase = "update_database";
const char* const kExpireDatabase = "expire_database";
const char* const kViewStatistics = "view_statistics";
const char* const kGenerateHTMLFiles = "generate_html_files";

// In web mode, work that changes stored data needs the administrative password.
bool RequirePasswordForChange_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (!gs.webMode || gs.passwordGiven) return true;
    FailWith(gs, cs, "{ERROR_INCORRECT_PASSWORD}");
    return false;
}

void OrderlyStop_E(GlobalsStruct& gs, ConfigStruct& cs) {
    StopInOrder(gs, cs);
}

// A console run is named "cmdlineconfig" before its options are read; the
// default configuration file holds an empty config_name line that would undo
// it, and with no name a run without database_directory has no database
// folder. A name given on the command line or in a configuration file, or
// taken from the name of a stored configuration's file, stays.
void KeepConsoleConfigName_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (gs.webMode || gs.serverRequest) return;
    const char* name = GetStringConfigVar_E(gs, cs, "config_name", 0);
    if (gs.errorFlag || (name && *name)) return;
    ApplyInternalOptions_E(gs, cs, OptionSetting("config_name", kConsoleConfigName), "[internal config name]");
    if (gs.errorFlag) return;
    CopyConfigToGlobals_E(gs, cs);
}

// The set-up that begins every run: the banner, the configuration chain
// (copying the options, security, networking, the command line or request,
// the information directory) and the state the options derive.
void ConfigureRun_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (!gs.webMode && !gs.serverRequest) {
        std::ostream* out = OutputStreamWithVerbose(gs, cs, 0);
        if (out) {
            *out << ProcessDocPage_E(gs, cs, "{BANNER_MESSAGE}\n");
            out->flush();
        }
    }
    void (*const chain[])(GlobalsStruct&, ConfigStruct&) = {
        CopyConfigToGlobals_E,       PostConfigSetupSecurity_E, PostConfigSetupNetworking_E,
        ReadCommandLineConfig_E,     PostConfigSetupMultithreading_E,
    };
    for (auto step : chain) {
        step(gs, cs);
        if (gs.errorFlag) return;
        if (step == ReadCommandLineConfig_E) KeepConsoleConfigName_E(gs, cs);
        if (gs.errorFlag) return;
    }
    VerifyInfoDirectory_E(gs, cs, false);
    if (gs.errorFlag) return;
    void (*const derived[])(GlobalsStruct&, ConfigStruct&) = {
        PostConfigSetupInterviews_E, PostConfigSetupGraph_E,   PostConfigSetupDatabase_E,
        PostConfigSetupLog_E,        PostConfigSetupFilters_E, PostConfigSetupOutput_E,
    };
    for (auto step : derived) {
        step(gs, cs);
        if (gs.errorFlag) return;
    }
}

// A console run that names a log format whose fields are fixed, and no
// database fields, counts that format's default fields, as a configuration
// created in the browser for that format does; a configuration written by
// the run keeps them.
void TakeFormatDefaultsOnConsole_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (gs.webMode || gs.serverRequest || gs.scheduledRun || cs.database_field_count > 0) return;
    const long code = cs.log_format_code;
    if (code < 1 || NoCaseEqual(sstring(lfft_name[code]), "Other") || cs.log_field_count == 0) return;
    ApplyFormatDefaults_E(gs, cs);
    if (gs.errorFlag) return;
    for (auto step : {PostConfigSetupDatabase_E, PostConfigSetupLog_E, PostConfigSetupFilters_E}) {
        step(gs, cs);
        if (gs.errorFlag) return;
    }
}

// The administration part of a run, after its set-up: saving a configuration,
// help pages, writing a configuration file, the file browser, the field-limit
// editor, the administration pages and interviews.
void AdministrationSteps_E(GlobalsStruct& gs, ConfigStruct& cs, bool& returnNow) {
    returnNow = false;
    if (gs.cgiVariables[sstring("writeover")].length() > 0) {
        if (!gs.passwordGiven) {
            FailWith(gs, cs, "{ERROR_ENTER_PASSWORD_TO_SAVE}");
            return;
        }
        sstring name = GetFilenameFromPathname(gs, cs, cs.read_from_config_file);
        if (!CheckConfigurationName_E(gs, cs, name)) return;
        ApplyInternalOptions_E(gs, cs, OptionSetting("show_options", "false"),
                               "[internal config turning off show_options]");
        if (gs.errorFlag) return;
        WriteConfigFile_E(gs, cs, name);
        if (gs.errorFlag) return;
    }

    if (cs.help_on.length() > 0) {
        ShowHelpOn_E(gs, cs, cs.help_on);
        if (gs.errorFlag) return;
    }

    bool noPendingChange = true;
    for (long slot : gs.pendingChanges) noPendingChange = noPendingChange && slot == -1;
    sstring target = cs.write_to_config_file;
    if (target.length() > 0 &&
        (cs.interview.length() == 0 ||
         (cs.interview_page == "configname" && GetCGIVar(gs, cs, "next").length() > 0)) &&
        GetCGIVar(gs, cs, "recompute").length() == 0 && noPendingChange) {
        if (!RequirePasswordForChange_E(gs, cs)) return;
        if (gs.webMode && !CheckConfigurationName_E(gs, cs, target)) return;
        ApplyInternalOptions_E(gs, cs, SettingsForSavingAs(target), "[internal config before writing config file]");
        if (gs.errorFlag) return;
        WriteConfigFile_E(gs, cs, target);
        if (gs.errorFlag) return;
        // The record still holds the interview state from before the change.
        sstring after = OptionSetting("interview", cs.interview) + OptionSetting("interview_page", cs.interview_page);
        ApplyInternalOptions_E(gs, cs, after, "[internal config after writing config file]");
        if (gs.errorFlag) return;
        CopyConfigToGlobals_E(gs, cs);
        if (gs.errorFlag) return;
    }

    if (cs.browse_for_command.length() > 0) {
        if (cs.fill_pathname_fields_with.length() > 0) {
            if (cs.interview == "configpage") cs.browse_for_interview_page = "configpage";
            sstring text = OptionSetting("browse_for_command", "") + OptionSetting("browse_for_pathname", "") +
                           OptionSetting("browse_for_interview_page", "") +
                           OptionSetting("interview_page", cs.browse_for_interview_page);
            ApplyInternalOptions_E(gs, cs, text, "[internal config turning off all browsing]");
            if (gs.errorFlag) return;
            CopyConfigToGlobals_E(gs, cs);
            if (gs.errorFlag) return;
        } else {
            BrowseForPathname_E(gs, cs);
            returnNow = true;
            return;
        }
    }

    if (cs.edit_limits.length() > 0) {
        GenerateEditLimitsPage_E(gs, cs);
        if (gs.errorFlag) return;
    }

    const sstring page = cs.interview_page;
    if (page.length() > 0) {
        if (page == "configpage") {
            GenerateMainConfigPage_E(gs, cs, gs.scanLogInfo, false, false);
        } else if (page == "scheduling") {
            GenerateSchedulingPage_E(gs, cs);
        } else if (page == "preferences") {
            GenerateMainConfigPage_E(gs, cs, nullptr, true, false);
        } else if (page == "defaultconfig") {
            GenerateMainConfigPage_E(gs, cs, nullptr, false, true);
        }
        if (gs.errorFlag) return;
        PostConfigSetupInterviews_E(gs, cs);
        if (gs.errorFlag) return;
        GenerateInterviewPage_E(gs, cs);
        if (gs.errorFlag) return;
    }

    if (cs.interview == "startup" || cs.interview == "preferences") {
        MainMenu_E(gs, cs, false);
        if (gs.errorFlag) return;
    }
    // Leaving the interview: the database work later in this run knows which
    // one it has just completed (an interview page drawn ends the run earlier).
    gs.previousInterview = cs.interview;
    ApplyInternalOptions_E(gs, cs,
                           OptionSetting("browse_for_interview_page", "") + OptionSetting("interview_page", "") +
                               OptionSetting("interview", ""),
                           "[internal config to get out of interview]");
    if (gs.errorFlag) return;
    cs.browse_for_interview_page = "";
}

// After the checks of a web run: the temporary configuration file through
// which the links of its page re-enter (it never holds a password).
void WriteTemporaryConfiguration_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (gs.tempConfigFilename.length() == 0) {
        sstring name = ConfigurationName(gs, cs);
        // A request on no configuration has nothing for its links to carry on.
        if (name.length() == 0) return;
        GetTempConfigFilename_E(gs, cs, name);
        if (gs.errorFlag) return;
    }
    WriteTemporaryConfigFile_E(gs, cs, gs.tempConfigFilename);
}

bool ModeIs(const ConfigStruct& cs, const char* mode) { return cs.configuration_mode == mode; }

bool HitCountsRequested(GlobalsStruct& gs, ConfigStruct& cs) {
    return gs.dbInfo && gs.dbInfo->numDatabaseFields >= 1 && cs.get_hits_given;
}

// The database work of the run's mode: connecting, expiring, reading the log
// and writing the database.
void DatabaseWork_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (!gs.dbInfo || gs.dbInfo->owner != &gs) return;
    PostConfigSetupConfigMode_E(gs, cs);
    if (gs.errorFlag) return;
    PostConfigSetupPages_E(gs, cs);
    if (gs.errorFlag) return;
    if (gs.saveClicked) cs.configuration_mode = kCreateDatabase;
    bool build = gs.saveClicked || ModeIs(cs, kCreateDatabase) || ModeIs(cs, kUpdateDatabase);
    if ((build || ModeIs(cs, kExpireDatabase)) && !RequirePasswordForChange_E(gs, cs)) return;
    if (build || ModeIs(cs, kExpireDatabase) || ModeIs(cs, kViewStatistics) || ModeIs(cs, kGenerateHTMLFiles) ||
        (gs.dbInfo->numDatabaseFields >= 1 && (cs.get_hits_given || cs.print_subitems))) {
        // On the console, say what gives a configuration its fields.
        if (!gs.webMode && gs.dbInfo->numDatabaseFields < 1) {
            FailWith(gs, cs, "{ERROR_NO_DATABASE_FIELDS_NAME_FORMAT}", {LogFormatNames(true)});
            return;
        }
        ConnectToDatabase_E(gs, cs);
        if (gs.errorFlag) return;
    }
    if (ModeIs(cs, kExpireDatabase) && cs.expire_database_data.length() > 0) {
        ExpireDatabaseData_E(gs, cs);
        if (gs.errorFlag) return;
    }
    if (build) {
        ReadLogIntoDatabase_E(gs, cs, true, ModeIs(cs, kUpdateDatabase));
        if (gs.errorFlag) return;
        WriteDatabase_E(gs, cs, false);
    }
}

// The console queries after the database work: a field's subitems, and the
// hit counts of a page.
void ConsoleQueries_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (cs.print_subitems) {
        long field = GetDBFieldNumFromFieldName_E(gs, cs, cs.print_subitems_field);
        if (gs.errorFlag) return;
        if (field < 0) {
            FailWith(gs, cs, "{ERROR_UNKNOWN_PRINT_SUBITEMS_FIELD}", {cs.print_subitems_field});
            return;
        }
        PrintSubitems_E(gs, cs, field);
        if (gs.errorFlag) return;
    }
    PostConfigSetupPages_E(gs, cs);
    if (gs.errorFlag) return;
    if (!HitCountsRequested(gs, cs) || !cs.get_hits_descriptor) return;
    cs.get_hits_descriptor->OutputPage_E(2);
    if (gs.errorFlag) return;
    cs.get_hits_descriptor->OutputPage_E(-1);
    if (gs.errorFlag) return;
    HitQuery query = PageQuery_E(*cs.get_hits_descriptor);
    if (gs.errorFlag) return;
    HitsInfo counts = Hits_E(gs, cs, query);
    if (gs.errorFlag) return;
    std::ostream* out = OutputStreamWithVerbose(gs, cs, -1);
    if (!out) return;
    // Counts print whole, never in exponent form.
    char count[64];
    snprintf(count, sizeof count, "%.0f", counts.hits);
    *out << ": " << count << " " << HitsOrBytes(cs, false, counts.bytes, true, false, true) << "\n";
    out->flush();
}

// The set-up a statistics page, or a report of them, reads.
void PagesSetup_E(GlobalsStruct& gs, ConfigStruct& cs) {
    void (*const steps[])(GlobalsStruct&, ConfigStruct&) = {PostConfigSetupGraph_E, PostConfigSetupDatabase_E,
                                                           PostConfigSetupLog_E, PostConfigSetupPages_E};
    for (auto step : steps) {
        step(gs, cs);
        if (gs.errorFlag) return;
    }
}

// The configuration page that follows a database job (creating, updating or
// expiring) in web mode.
void ShowConfigPageAfterJob_E(GlobalsStruct& gs, ConfigStruct& cs) {
    // A request that may not see the page gets the password page itself,
    // not into the buffer below.
    if (!MayShowConfigurationPages_E(gs, cs)) return;
    ApplyInternalOptions_E(gs, cs,
                           OptionSetting("configuration_mode", "vs") + OptionSetting("show_configuration_status", ""),
                           "[internal config showing configpage]");
    if (gs.errorFlag) return;
    CopyConfigToGlobals_E(gs, cs);
    if (gs.errorFlag) return;
    PageBuffer* page = new PageBuffer(gs, cs, 10000);
    if (gs.errorFlag) {
        delete page;
        return;
    }
    gs.currentPageBuffer = page;
    GenerateMainConfigPage_E(gs, cs, gs.scanLogInfo, false, false);
    gs.currentPageBuffer = nullptr;
    if (gs.errorFlag) {
        delete page;
        return;
    }
    StartCGIPage_E(gs, cs);
    if (!gs.errorFlag) AddToCGIPage_E(gs, cs, page->GetString());
    if (!gs.errorFlag) KeepStatusPage_E(gs, cs, page->GetString());
    delete page;
    if (gs.errorFlag) return;
    SendCGIPage_E(gs, cs, false);
}

void RunDispatch_E(GlobalsStruct& gs, ConfigStruct& cs) {
    ConfigureRun_E(gs, cs);
    if (gs.errorFlag) return;
    TakeFormatDefaultsOnConsole_E(gs, cs);
    if (gs.errorFlag) return;

    if (gs.webMode && !cs.server_side_include_mode) {
        HandleCGIFormSubmission_E(gs, cs);
        if (gs.errorFlag) return;
    }
    HandleAdditionsAndDeletions_E(gs, cs);
    if (gs.errorFlag) return;
    if (gs.webMode && !gs.browsePathOnRequest && !gs.browseInForm) {
        ApplyInternalOptions_E(gs, cs, OptionSetting("browse_for_command", ""), "[internal config setting bfc]");
        if (gs.errorFlag) return;
    }

    if (!gs.outputStream) {
        gs.outputStream = GetOutputStream_E(gs, cs);
        if (gs.errorFlag) return;
        gs.consoleStream = gs.outputStream;
    }

    if (cs.show_configuration_status.length() > 0) {
        ShowConfigurationStatus_E(gs, cs);
        if (gs.errorFlag) return;
        if (gs.progressPageClosed) return;
    }

    if (cs.server_side_include_mode) {
        WriteLogEntry_E(gs, cs);
        if (gs.errorFlag) return;
        OrderlyStop_E(gs, cs);
        return;
    }

    if (!gs.webMode && gs.argc == 1 && cs.web_server_port == 0) cs.web_server_port = 8987;
    GlobalsStruct* master = GlobalsStruct::Master();
    bool masterServing = master ? master->serving : gs.serving;
    if (!gs.webMode && cs.web_server_port != 0 && !masterServing && !gs.scheduledRun) {
        Serve_E(gs, cs);
        if (gs.errorFlag) return;
    }

    bool returnNow = false;
    AdministrationSteps_E(gs, cs, returnNow);
    if (returnNow || gs.errorFlag) return;

    if (cs.print_version && !gs.webMode) PrintVersion_E(gs, cs);
    CheckConfigErrors_E(gs, cs);
    if (gs.errorFlag) return;
    CheckForRequiredPassword_E(gs, cs);
    if (gs.errorFlag) return;
    UsingConfiguration_E(&gs);
    if (gs.errorFlag) return;

    if (gs.webMode && !(cs.interview == "defaultconfig")) {
        WriteTemporaryConfiguration_E(gs, cs);
        if (gs.errorFlag) return;
    }

    DatabaseWork_E(gs, cs);
    if (gs.errorFlag) return;

    if (ModeIs(cs, kCreateDatabase) || ModeIs(cs, kUpdateDatabase)) {
        SetLanguageModuleLocalVariable_E(gs, cs, "LOG_SOURCE_DESCRIPTION", gs.logSourceDescription);
        SetLanguageModuleLocalVariable_E(gs, cs, "NUM_LOG_ENTRIES", LongToString_E(gs, cs, gs.acceptedEntries));
        if (gs.errorFlag) return;
        const char* description = ProcessDocPage_E(gs, cs, "{CREATE_UPDATE_DATABASE_LOG_DESCRIPTION}");
        if (gs.errorFlag) return;
        LogLastOperation_E(gs, cs, description);
        if (gs.errorFlag) return;
    }

    // A web run answers with pages: what a stored configuration asks of the
    // console would land in the response.
    if (!gs.webMode) {
        ConsoleQueries_E(gs, cs);
        if (gs.errorFlag) return;
    }

    PostConfigSetupConfigMode_E(gs, cs);
    if (gs.errorFlag) return;

    if (gs.webMode && (ModeIs(cs, kViewStatistics) || gs.saveClicked) &&
        (gs.saveClicked || !gs.progressRedirected)) {
        PagesSetup_E(gs, cs);
        if (gs.errorFlag) return;
        GenerateStatsPage_E(gs, cs, *cs.stats_page_descriptor);
        if (gs.errorFlag) return;
    }

    if (gs.webMode && !gs.saveClicked &&
        (ModeIs(cs, kCreateDatabase) || ModeIs(cs, kUpdateDatabase) || ModeIs(cs, kExpireDatabase))) {
        ShowConfigPageAfterJob_E(gs, cs);
        if (gs.errorFlag) return;
    }

    if (ModeIs(cs, kGenerateHTMLFiles)) {
        if (!RequirePasswordForChange_E(gs, cs)) return;
        // A configuration the built-in server keeps resident passed over the
        // database work above, and the pages' set-up with it.
        if (!cs.stats_page_descriptor) PagesSetup_E(gs, cs);
        if (gs.errorFlag) return;
        GenerateHTMLFiles_E(gs, cs);
        if (gs.errorFlag) return;
    }

    if (gs.webMode && !gs.pageSent) MainMenu_E(gs, cs, false);
}

}  // namespace

void ReadLogIntoDatabase_E(GlobalsStruct& gs, ConfigStruct& cs, bool countHits, bool skipSeenData) {
    // Each step builds on the ones before it: the database fields before the
    // log fields that map roles onto them, the pages and segments last.
    void (*const setup[])(GlobalsStruct&, ConfigStruct&) = {
        PostConfigSetupDirectories_E, PostConfigSetupMultithreading_E, PostConfigSetupDatabase_E,
        PostConfigSetupLog_E,         PostConfigSetupFilters_E,        PostConfigSetupPages_E,
    };
    for (auto step : setup) {
        step(gs, cs);
        if (gs.errorFlag) return;
    }
    DatabaseInfo* db = gs.dbInfo;
    if (db && !db->initialized) {
        InitializeDatabase_E(gs, cs);
        if (gs.errorFlag) return;
    }
    CreateAllDatabases_E(gs, cs);
    if (gs.errorFlag) return;
    EntryCounter counter(gs, cs, countHits);
    ReadLog_E(gs, cs, &counter, false, skipSeenData);
    SettleMarkedHits_E(gs, cs);
}

void StartRunning_E(GlobalsStruct* gs, ConfigStruct* cs) {
    RunDispatch_E(*gs, *cs);
    // A database written by this run is free for the next writer once the run
    // is over, also when its record stays resident.
    if (gs->dbInfo && gs->dbInfo->owner == gs) {
        DiscardFailedWrite(*gs, *cs);
        UnlockDatabase(*gs);
    }
}

void LogLastOperation_E(GlobalsStruct& gs, ConfigStruct& cs, const char* text) {
    PostConfigSetupDirectories_E(gs, cs);
    if (gs.errorFlag) return;
    const char* directory = gs.dbInfo && gs.dbInfo->databaseDirectory ? gs.dbInfo->databaseDirectory : "";
    // A configuration without a database directory has nowhere to keep the record.
    if (!*directory) return;
    sstring folder = StandardizePathname(gs, cs, sstring(directory));
    if (folder.length() > 0 && !EndsWith(folder, "/")) folder += "/";
    sstring databases = GetQuorvelInfoDirectory() + "Databases";
    MakeDirectory_E(gs, cs, databases.c_str(), true, static_cast<int>(cs.quorvel_info_directory_permissions));
    if (gs.errorFlag) return;
    MakeDirectory_E(gs, cs, folder.c_str(), true, static_cast<int>(cs.database_directory_permissions));
    if (gs.errorFlag) return;
    sstring path = folder + "lastoperation";
    std::string line = std::string("<b>") + LocalDateTimeText(time(nullptr)).c_str() + ":</b> " + (text ? text : "");
    // The record is one line: a line break inside the text (a log's name may
    // hold one) becomes a blank.
    for (char& c : line) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    // Whole and with the database's file mode, whatever the process's mask.
    ReplaceFileResult result =
        ReplaceFile(path.c_str(), line.c_str(), line.size(), static_cast<long>(cs.database_file_permissions & 07777));
    if (result == kReplaceCannotCreate) FailWith(gs, cs, "{ERROR_CREATE_FILE}", {path});
    if (result == kReplaceWriteFailed) FailWith(gs, cs, "{ERROR_WRITE_FILE}", {path});
}
