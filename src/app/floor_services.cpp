#include "app/floor_services.h"

#include "database/write_database.h"
#include "foundation/process_globals.h"
#include "reports/html_images.h"
#include "reports/page_descriptor.h"

void InstallFloorServices() {
    floorServices.releaseDatabaseStorage = ReleaseDatabaseStorage;
    floorServices.apparentRootItem = ApparentRootItem;
    floorServices.imageTag_E = GenerateHTMLImageString_E;
}
