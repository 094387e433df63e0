#include "app/floor_services.h"

#include "database/write_database.h"
#include "foundation/process_globals.h"

void InstallFloorServices() {
    floorServices.releaseDatabaseStorage = ReleaseDatabaseStorage;
}
