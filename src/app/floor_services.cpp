#include "app/floor_services.h"

#include "database/database_folder.h"
#include "foundation/process_globals.h"
#include "reports/page_descriptor.h"

void InstallFloorServices() {
    floorServices.releaseDatabaseStorage = ReleaseDatabaseStorage;
    floorServices.apparentRootItem = ApparentRootItem;
}
