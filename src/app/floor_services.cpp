/*
 * Fills the process-wide floorServices table with functions from the admin, app, config, database,
 * reports and server units, so that lower units can reach them without including their headers.
 * QuorvelMain runs this before it makes the first GlobalsStruct, so the entries are in place for
 * the whole life of every record.
 */
#include "app/floor_services.h"

#include "admin/field_editors.h"
#include "admin/interview.h"
#include "admin/links_labels.h"
#include "admin/startup.h"
#include "app/dispatcher.h"
#include "app/periodic_task.h"
#include "app/program.h"
#include "app/scheduled_run.h"
#include "config/config_types.h"
#include "config/field_names.h"
#include "config/read_config_file.h"
#include "database/database_folder.h"
#include "database/xref_group.h"
#include "foundation/process_globals.h"
#include "reports/html_images.h"
#include "reports/page_descriptor.h"
#include "server/password.h"
#include "server/progress_display.h"
#include "server/scheduler_page.h"

// Only stores functions and calls none, so the order of the assignments carries no meaning and a
// second call would store the same values.
void InstallFloorServices() {
    floorServices.releaseDatabaseStorage = ReleaseDatabaseStorage;
    floorServices.apparentRootItem = ApparentRootItem;
    floorServices.imageTag_E = GenerateHTMLImageString_E;
    floorServices.optionValueText_E = OptionValueForMarkup_E;
    floorServices.optionLabel_E = OptionLabelForMarkup_E;
    floorServices.databaseFieldName_E = GetFieldNameFromDBFieldNum_E;
    floorServices.pageLimitsField_E = PageLimitsField_E;
    floorServices.readLanguageModuleText_E = ReadLanguageModuleText_E;
    floorServices.forgetCrossReferenceGroups_E = CleanupXrefs_E;
    floorServices.cleanupRecord_E = Cleanup_E;
    floorServices.turnDownAnnotation_E = AddTurnDownAnnotation_E;
    floorServices.imagesAvailable = ImagesAvailable;
    floorServices.administrativeProof_E = AdministrativeProofFor_E;
    floorServices.generateInterviewPage_E = GenerateInterviewPage_E;
    floorServices.authenticateRequest_E = AuthenticateRequest_E;
    floorServices.requirePasswords_E = CheckForRequiredPassword_E;
    // Init_E raises an internal error when the record's initialized flag is already set, so this
    // entry is for a fresh record.
    floorServices.initRecord_E = Init_E;
    floorServices.startRunning_E = StartRunning_E;
    // The hourly limit behind this entry is kept in the record passed, not in the process.
    floorServices.periodicTasks_E = DoPeriodicTasks_E;
    // Ignores both arguments: it works on the master record's list and unloads at most one
    // configuration a call.
    floorServices.purgeInactiveDatabases_E = PurgeInactiveDatabases_E;
    floorServices.progressDisplay_E = GenerateProgressDisplay_E;
    floorServices.schedulingPage_E = GenerateSchedulingPage_E;
    floorServices.runScheduledItem_E = RunScheduledItem_E;
    floorServices.cancelProcessing_E = CancelProcessing_E;
    floorServices.logLastOperation_E = LogLastOperation_E;
    floorServices.storeAdministrativePassword_E = StoreAdministrativePassword_E;
    floorServices.passesMenuCheck_E = PassesMenuCheck_E;
    floorServices.mainMenu_E = MainMenu_E;
    floorServices.listedConfigurationNames_E = ListedConfigurationNames_E;
    floorServices.configurationsMenu_E = GenerateConfigurationsMenu_E;
    floorServices.expandCollapseButton_E = AddExpandCollapseButton_E;
}
