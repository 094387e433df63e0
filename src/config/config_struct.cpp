/*
 * Builds and tears down a configuration record, and releases what a run holds in its database
 * record. The destructor frees the record's own descriptors and lists, while CleanupConfig works
 * on the globals' side, so neither does the other's part.
 */
#include "config/config_struct.h"

#include "config/config_types.h"
#include "database/database_info.h"
#include "foundation/allocator.h"
#include "foundation/globals_struct.h"
#include "log/log_field_info.h"
#include "log/log_source.h"
#include "reports/page_descriptor.h"

ConfigStruct::ConfigStruct(GlobalsStruct& gs) {
    filters = new std::vector<Filter*>;
    stats_page_descriptor = new PageDescriptor(gs, *this, 0);
    get_hits_descriptor = new PageDescriptor(gs, *this, 0);
    apparent_root_descriptor = new PageDescriptor(gs, *this, 0);
}

ConfigStruct::~ConfigStruct() {
    delete stats_page_descriptor;
    delete get_hits_descriptor;
    delete apparent_root_descriptor;
    // The Filter objects themselves go with the run's clean-up.
    delete filters;
    if (seen_data_checksums) {
        // Both optional lists own their entries, so the entries go before the vector that holds
        // them.
        for (ChecksumInfo* info : *seen_data_checksums) delete info;
        delete seen_data_checksums;
    }
    if (config_commands) {
        for (ConfigCommand* command : *config_commands) delete command;
        delete config_commands;
    }
}

void CleanupConfig(GlobalsStruct& gs, ConfigStruct&) {
    DatabaseInfo* db = gs.dbInfo;
    // The database record is emptied only by the run that owns it. The null pointers keep a second
    // call from deleting the same fields again.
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
    gs.splitArgCount = 0;
}
